// The peer's RAW decoder, fed the synthetic camera's mosaic from memory: it opens a plain buffer of 16-bit samples
// with the mosaic's filter pattern, so no camera file has to be written.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/dib.h"

class LibRaw;

namespace qor::bench {

/// What the peer's run ends with: the camera's colours (for the demosaic row), or sRGB at 8 bits (for the render).
enum class RawPeerOutput { CameraColours16, Srgb8 };

class RawPeer {
 public:
  /// Holds a copy of the mosaic's samples; `mosaic` is a PF_RGBA64 mosaic of the synthetic camera.
  RawPeer(const CDIB& mosaic, RawPeerOutput output);
  ~RawPeer();

  /// Opens and unpacks the buffer anew, so that each Develop starts from the same state. Not part of the timing.
  void Open();
  /// AHD interpolation with the camera's as-shot balance, then the output's conversion; for Srgb8 also the finished
  /// 8-bit picture in memory. False when the decoder fails.
  bool Develop();

 private:
  std::vector<std::uint16_t> m_Samples;
  int m_Width = 0;
  int m_Height = 0;
  RawPeerOutput m_Output;
  std::unique_ptr<LibRaw> m_Decoder;
};

}  // namespace qor::bench
