// The demosaic of a 24 MP mosaic at quality 1, against the peer's AHD interpolation without colour conversion.
#include "develop/stages/demosaic.h"
#include "image/dib_factory.h"
#include "rows.h"
#include "support/pictures.h"
#include "support/raw_peer.h"

namespace qor::bench {

void AddDemosaicRows(const BenchSetup& setup, Table& table) {
  const DIBHandle mosaic = MakeMosaic(*MakePicture(setup.BmpPath, {6000, 4000}));

  CDemosaikParams params;
  params.CFAPattern = kBayerPattern;
  params.Quality = 1;
  params.WhiteBalance = kAsShotBalance;
  params.m_nEndRow = mosaic->GetHeight();
  CDemosaik demosaic;
  // The demosaic works in place: each call gets a fresh copy of the mosaic, made outside the timing.
  DIBHandle working, ours;
  const double oursMs = MedianMs(
      setup.LargeRepeats, [&] { ours = demosaic.Apply(working, params); }, [&] { working = CopyDIB(mosaic); });

  RawPeer peer(*mosaic, RawPeerOutput::CameraColours16);
  bool peerDone = true;
  const double peerMs = MedianMs(
      setup.LargeRepeats, [&] { peerDone &= peer.Develop(); }, [&] { peer.Open(); });
  if (!ours || !peerDone) std::fprintf(stderr, "demosaic: a side failed\n");
  table.Add({"demosaic", oursMs, peerMs, 0.33}, HashImage(ours));
}

}  // namespace qor::bench
