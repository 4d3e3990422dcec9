/*
 * Runs LibRaw on the synthetic mosaic held in memory. The constructor flattens the mosaic to one
 * word a pixel; Open then sets the options and loads those samples, and Develop processes them.
 * Each Develop needs an Open before it, which the rows pass to MedianMs as the untimed
 * preparation.
 */
#include "support/raw_peer.h"

#include <cstdio>

#include <libraw/libraw.h>

#include "support/pictures.h"

namespace qor::bench {

namespace {

// The peer's codes for interpolations and output colour spaces.
constexpr int kAhdQuality = 3;
constexpr int kRawColour = 0;
constexpr int kSrgbColour = 1;
// 14-bit samples in 16-bit words.
constexpr unsigned kUnusedBits = 2;

}  // namespace

RawPeer::RawPeer(const CDIB& mosaic, RawPeerOutput output)
    : m_Samples(MosaicSamples(mosaic)),
      m_Width(mosaic.GetWidth()),
      m_Height(mosaic.GetHeight()),
      m_Output(output),
      m_Decoder(std::make_unique<LibRaw>()) {}

// Defined here because the header only declares LibRaw, and unique_ptr needs the complete type to
// delete it.
RawPeer::~RawPeer() = default;

void RawPeer::Open() {
  m_Decoder->recycle();
  libraw_output_params_t& params = m_Decoder->imgdata.params;
  params.user_qual = kAhdQuality;
  // These multipliers undo the division by the same gains in MakeMosaic, so greys come out
  // neutral.
  for (int c = 0; c < 4; ++c) params.user_mul[c] = static_cast<float>(kAsShotBalance[c]);
  // Otherwise LibRaw would scale the brightness by the picture's histogram.
  params.no_auto_bright = 1;
  if (m_Output == RawPeerOutput::CameraColours16) {
    params.output_color = kRawColour;
    params.output_bps = 16;
    // A gamma of 1 with a slope of 1 keeps the output linear.
    params.gamm[0] = params.gamm[1] = 1.0;
  } else {
    params.output_color = kSrgbColour;
    params.output_bps = 8;
  }
  auto* bytes = reinterpret_cast<unsigned char*>(m_Samples.data());
  const auto length = static_cast<unsigned>(m_Samples.size() * sizeof(std::uint16_t));
  // The mosaic's storage row 0 is the buffer's first row: red and green, as the pattern word says.
  if (m_Decoder->open_bayer(bytes, length, static_cast<ushort>(m_Width), static_cast<ushort>(m_Height), 0, 0, 0, 0, 0,
                            LIBRAW_OPENBAYER_RGGB, kUnusedBits, 0, 0) != LIBRAW_SUCCESS ||
      m_Decoder->unpack() != LIBRAW_SUCCESS) {
    // Only reported here; the caller learns of it when the next Develop returns false.
    std::fprintf(stderr, "the peer's decoder cannot open the mosaic\n");
  }
}

bool RawPeer::Develop() {
  if (m_Decoder->dcraw_process() != LIBRAW_SUCCESS) return false;
  if (m_Output == RawPeerOutput::CameraColours16) return true;
  int error = 0;
  libraw_processed_image_t* picture = m_Decoder->dcraw_make_mem_image(&error);
  LibRaw::dcraw_clear_mem(picture);
  return picture && error == LIBRAW_SUCCESS;
}

}  // namespace qor::bench
