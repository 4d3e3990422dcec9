// The pictures that both sides of a row work on, and their copies in the peers' own forms.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

#include "develop/processor/develop_render_params.h"
#include "image/dib.h"

namespace qor::bench {

/// A 24-bit picture of `size`: the given BMP stretched to it, or, without one, a generated scene of smooth colour
/// ramps, hard-edged discs and fine noise, made of integers only so that it is the same on every machine.
DIBHandle MakePicture(const std::string& bmpPath, SIZE size);

/// A copy of a 24-bit picture as an 8-bit, 3-channel matrix in blue, green, red order, rows in storage order.
cv::Mat ToMat(const CDIB& picture);

/// The synthetic camera: red and green on even storage rows, green and blue on odd ones, 14-bit samples, its red
/// channel at half and its blue at two thirds of a ProPhoto sensor's gain.
inline constexpr std::uint32_t kBayerPattern = 0x94949494u;
inline constexpr std::uint32_t kWhiteLevel = 16383;
inline constexpr std::array<double, 4> kAsShotBalance = {2.0, 1.0, 1.5, 1.0};

/// What the Develop render is told about that camera.
RawImageInfo CameraInfo();

/// The camera's mosaic of a 24-bit picture: its sRGB levels made linear, seen through the channel gains, one sample
/// a pixel in the word of the pixel's filter colour (PF_RGBA64, as the Develop render takes RAW sources).
DIBHandle MakeMosaic(const CDIB& picture);

/// The same samples as one 16-bit word a pixel, storage row 0 first: the buffer that the peer's decoder reads.
std::vector<std::uint16_t> MosaicSamples(const CDIB& mosaic);

}  // namespace qor::bench
