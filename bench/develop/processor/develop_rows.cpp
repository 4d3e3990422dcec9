// The RAW render of a 24 MP mosaic with the default settings, how its memory and time grow, and the redraw of the
// colour and tone view after an exposure change.
#include <cstdio>

#include "develop/processor/apply_develop.h"
#include "develop/processor/develop_processor.h"
#include "develop/settings/develop_params.h"
#include "develop/stages/demosaic.h"
#include "rows.h"
#include "support/pictures.h"
#include "support/raw_peer.h"

namespace qor::bench {

namespace {

constexpr SIZE k24MP = {6000, 4000};
constexpr std::uint64_t kMegabyte = 1 << 20;

DevelopRequest RawRequest(const RawImageInfo& camera) {
  DevelopRequest request;
  request.IsRaw = true;
  request.RawInfo = &camera;
  request.WhiteBalance = {{static_cast<float>(kAsShotBalance[0]), static_cast<float>(kAsShotBalance[1]),
                           static_cast<float>(kAsShotBalance[2]), static_cast<float>(kAsShotBalance[3])}};
  request.EightBitOutput = true;
  return request;
}

DIBHandle MosaicOf(const BenchSetup& setup, SIZE size) { return MakeMosaic(*MakePicture(setup.BmpPath, size)); }

// The view image of the colour and tone view: the demosaiced camera picture at the size of a 1080p screen.
DIBHandle ViewImage(const BenchSetup& setup) {
  CDemosaikParams params;
  params.CFAPattern = kBayerPattern;
  params.WhiteBalance = kAsShotBalance;
  params.m_nEndRow = 1080;
  return CDemosaik().Apply(MosaicOf(setup, {1620, 1080}), params);
}

}  // namespace

void AddDevelopRows(const BenchSetup& setup, Table& table) {
  const RawImageInfo camera = CameraInfo();
  const DevelopRequest request = RawRequest(camera);
  const DIBHandle mosaic = MosaicOf(setup, k24MP);
  const std::uint64_t sourceBytes = std::uint64_t{8} * k24MP.cx * k24MP.cy;

  // The peak of one render, with the source that it holds counted in.
  const std::uint64_t before = CurrentResident();
  const bool peakReset = ResetPeakResident();
  DIBHandle ours = ApplyDevelopProcessing(mosaic, request);
  const double peakMB = static_cast<double>(PeakResident() - before + sourceBytes) / kMegabyte;
  if (!peakReset) std::fprintf(stderr, "develop-peak-MB: the peak could not be reset; it counts the whole run\n");

  const double oursMs = MedianMs(setup.LargeRepeats, [&] { ours = ApplyDevelopProcessing(mosaic, request); });
  RawPeer peer(*mosaic, RawPeerOutput::Srgb8);
  bool peerDone = true;
  const double peerMs = MedianMs(
      setup.LargeRepeats, [&] { peerDone &= peer.Develop(); }, [&] { peer.Open(); });
  if (!ours || ours->GetSize() != k24MP || ours->GetBitCount() != 24 || !peerDone) {
    std::fprintf(stderr, "develop: a side failed\n");
  }
  table.Add({"develop", oursMs, peerMs, 1.0}, HashImage(ours));
  // Five 64-bit images of 24 MP.
  table.Add({"develop-peak-MB", peakMB, 960, 1.0}, 0);

  // Milliseconds per megapixel from 6 to 48 MP; the last row sets 48 MP against eight times 6 MP.
  struct Step {
    SIZE Size;
    double Ms;
  };
  Step steps[] = {{{3000, 2000}, 0}, {{4242, 2828}, 0}, {k24MP, oursMs}, {{8484, 5656}, 0}};
  std::uint64_t growthHash = 0;
  for (Step& step : steps) {
    DIBHandle result;
    if (step.Ms == 0) {
      const DIBHandle scaled = MosaicOf(setup, step.Size);
      step.Ms = MedianMs(3, [&] { result = ApplyDevelopProcessing(scaled, request); });
      growthHash ^= HashImage(result);
    }
    const double megapixels = static_cast<double>(step.Size.cx) * step.Size.cy / 1e6;
    std::printf("growth\t%.1f MP\t%.1f ms\t%.1f ms/MP\n", megapixels, step.Ms, step.Ms / megapixels);
  }
  const double pixelRatio = static_cast<double>(steps[3].Size.cx) * steps[3].Size.cy /
                            (static_cast<double>(steps[0].Size.cx) * steps[0].Size.cy);
  table.Add({"develop-growth", steps[3].Ms, steps[0].Ms * pixelRatio, 1.2}, growthHash);

  // The redraw: a warm processor on the view image, whose exposure changes between calls.
  const DIBHandle view = ViewImage(setup);
  DevelopRenderSettings render;
  render.Mode = DevelopMode::ColourTone;
  render.FirstSource = mosaic;
  render.ViewImage = view;
  render.DetailScale = 1620.0 / k24MP.cx;
  render.EightBitOutput = true;
  render.IsRaw = true;
  render.Raw = camera;
  render.AsShotWhiteBalance = kAsShotBalance;
  CDevelopProcessor processor;
  processor.SetRenderSettings(render);
  CDevelopParams settings(true);
  settings.Exposure.Active = 1;
  int step = 0;
  const double redrawMs = MedianMs(setup.SmallRepeats, [&] {
    settings.Exposure.Exposure = 0.1 * (++step % 10);
    processor.Apply(view, settings);
  });
  settings.Exposure.Exposure = 0.5;
  const DIBHandle redrawn = processor.Apply(view, settings);
  if (!redrawn) std::fprintf(stderr, "redraw: the view did not render\n");
  table.Add({"redraw", redrawMs, oursMs, 0.05}, HashImage(redrawn));
}

}  // namespace qor::bench
