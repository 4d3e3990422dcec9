/*
 * Makes the input pictures and the synthetic camera's view of them. MakePicture gives a 24-bit
 * picture, from the BMP or generated; ToMat copies it for OpenCV, and MakeMosaic turns it into RAW
 * samples, which MosaicSamples then packs for the RAW peer. CameraInfo describes the same camera
 * to the render. The mosaic divides by the gains in kAsShotBalance and the colour matrix uses them
 * too, so a change to one without the other would shift the colours.
 */
#include "support/pictures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "develop/stages/demosaic.h"
#include "dng/dng_matrix.h"
#include "image/bitmap_file.h"
#include "image/dib_factory.h"
#include "image/image_view.h"
#include "videofilter/frame_resize.h"
#include "videofilter/qorfx_api.h"

namespace qor::bench {

namespace {

// A triangle wave of period 512 in 0..255.
int Ramp(int v) { return std::min(std::abs(v % 512 - 256), 255); }

// Hash noise in -8..8 that depends only on the position.
int Noise(int x, int y) {
  // Unsigned arithmetic wraps by definition, so the products may overflow. The remainder by 17 is
  // 0 to 16, which the subtraction centres on zero.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h = (h ^ (h >> 13)) * 0x5bd1e995u;
  return static_cast<int>((h ^ (h >> 15)) % 17) - 8;
}

std::uint8_t Clip(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

DIBHandle GeneratedScene(SIZE size) {
  DIBHandle image = NewDIB(size.cx, size.cy, PF_BGR24);
  if (!image) return {};
  const ImageView<Bgr24> view = WriteView<Bgr24>(*image);
  // Ramps on a scale of the picture, so that every size shows the same scene.
  const int unit = std::max<int>(size.cx / 640, 1);
  for (int y = 0; y < size.cy; ++y) {
    for (int x = 0; x < size.cx; ++x) {
      // At a width of 6000 the unit is 6000 / 640 = 9, so pixels 0 to 8 share u = 0.
      const int u = x / unit;
      const int v = y / unit;
      int r = Ramp(2 * u + v);
      int g = Ramp(3 * v + 128);
      int b = Ramp(u + 5 * v / 2 + 300);
      // Discs on a grid of 80 units: flat inside, hard edges for the filters to find.
      const int dx = u % 80 - 40;
      const int dy = v % 80 - 40;
      // Radius 24 about the cell's centre at 40, edge excluded: on the centre row u = 63 is inside
      // and u = 64 is not.
      if (dx * dx + dy * dy < 24 * 24) {
        r = 255 - r / 2;
        g = g / 3;
        // Blue steps through 40, 80, 120, 160 and 200 from one column of discs to the next, then
        // repeats.
        b = 40 + (u / 80 % 5) * 40;
      }
      // Taken from the pixel position, not from u and v, so the grain stays one pixel fine at
      // every size. The ramps reach 0 and 255, hence the clipping after it is added.
      const int n = Noise(x, y);
      view(x, y) = Bgr24{Clip(b + n), Clip(g + n), Clip(r + n)};
    }
  }
  return image;
}

}  // namespace

DIBHandle MakePicture(const std::string& bmpPath, SIZE size) {
  if (bmpPath.empty()) return GeneratedScene(size);
  static DIBHandle given;
  // Read once and kept for the whole process: after a successful read, the path of later calls is
  // not looked at.
  if (!given) given = ReadDIBFromDisk(bmpPath, false, false);
  if (!given || given->GetBitCount() != 24) {
    std::fprintf(stderr, "cannot read %s as a 24-bit BMP\n", bmpPath.c_str());
    // Ends the whole run, not just the row that asked.
    std::exit(1);
  }
  // Even at the right size the caller gets a copy, so that work in place cannot change the kept
  // picture.
  return given->GetSize() == size ? CopyDIB(given) : ResizeByFlag(given, size, kResizeStretch);
}

cv::Mat ToMat(const CDIB& picture) {
  const ImageView<const std::uint8_t> rows = ReadBytes(picture);
  cv::Mat mat(rows.Height(), picture.GetWidth(), CV_8UC3);
  // Copied row by row because the two sides may pad their rows differently.
  for (int y = 0; y < rows.Height(); ++y) std::ranges::copy(rows.Row(y), mat.ptr<std::uint8_t>(y));
  return mat;
}

RawImageInfo CameraInfo() {
  RawImageInfo raw;
  raw.CfaPattern = kBayerPattern;
  raw.MaxSampleValue = kWhiteLevel;
  raw.WhiteBalance = kAsShotBalance;
  // XYZ (D50) to linear ProPhoto, each row divided by the channel's gain: the colour matrix of the camera.
  const double m[3][3] = {
      {1.3459433, -0.2556075, -0.0511118}, {-0.5445989, 1.5081673, 0.0205351}, {0.0000000, 0.0000000, 1.2118128}};
  // Only the first three gains are used; red's first entry becomes 1.3459433 / 2 = 0.673.
  const auto at = [&](int r, int c) { return m[r][c] / kAsShotBalance[r]; };
  raw.RenderProfile.CameraProfile.SetColorMatrix1(
      dng_matrix_3by3(at(0, 0), at(0, 1), at(0, 2), at(1, 0), at(1, 1), at(1, 2), at(2, 0), at(2, 1), at(2, 2)));
  raw.RenderProfile.CameraProfile.SetCalibrationIlluminant1(23);  // D50
  return raw;
}

DIBHandle MakeMosaic(const CDIB& picture) {
  // sRGB level to linear light, per filter colour, in 14-bit samples.
  std::array<std::array<std::uint16_t, 256>, 4> samples{};
  for (int code = 0; code < 4; ++code) {
    for (int level = 0; level < 256; ++level) {
      const double v = level / 255.0;
      const double linear = v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
      // Level 255 gives 16383 in green and 16383 / 1.5 = 10922 in blue. No gain is below 1, so no
      // sample passes the white level. The table saves a pow for each pixel.
      samples[code][level] = static_cast<std::uint16_t>(std::lround(linear / kAsShotBalance[code] * kWhiteLevel));
    }
  }
  DIBHandle mosaic = NewDIB(picture.GetWidth(), picture.GetHeight(), PF_RGBA64);
  if (!mosaic) return {};
  const ImageView<const Bgr24> in = ReadView<Bgr24>(picture);
  const ImageView<Rgba64> out = WriteView<Rgba64>(*mosaic);
  for (int y = 0; y < in.Height(); ++y) {
    for (int x = 0; x < in.Width(); ++x) {
      const Bgr24 p = in(x, y);
      const int code = CFAColourAt(kBayerPattern, y, x);
      // Codes 1 and 3 are both green, but each keeps its own word: the sample of code 3 goes to A.
      const int level = code == 0 ? p.R : code == 2 ? p.B : p.G;
      std::array<std::uint16_t, 4> words{};
      words[code] = samples[code][level];
      out(x, y) = Rgba64{words[0], words[1], words[2], words[3]};
    }
  }
  return mosaic;
}

std::vector<std::uint16_t> MosaicSamples(const CDIB& mosaic) {
  const ImageView<const Rgba64> in = ReadView<Rgba64>(mosaic);
  std::vector<std::uint16_t> samples;
  samples.reserve(static_cast<std::size_t>(in.Width()) * in.Height());
  for (int y = 0; y < in.Height(); ++y) {
    // Three of the four words are zero, so the OR yields the one sample without asking for the
    // filter colour: 0, 5000, 0, 0 gives 5000.
    for (const Rgba64 p : in.Row(y)) samples.push_back(static_cast<std::uint16_t>(p.R | p.G | p.B | p.A));
  }
  return samples;
}

}  // namespace qor::bench
