// The Develop engine from the host's call to the finished picture: a RAW mosaic develops to the colours it was made
// from, neutral settings change nothing, geometry gives the size it promises, and threads change no pixel.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "develop/processor/apply_develop.h"
#include "develop/settings/no_stored_raw_defaults.h"
#include "develop/settings/settings_operations.h"
#include "develop/stages/demosaic.h"
#include "dng/dng_matrix.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
using Vector = std::array<double, 3>;

// Published primaries, both relative to the D50 white: linear sRGB (Bradford-adapted) and ProPhoto to XYZ.
constexpr Matrix kSrgbToXyz = {
    {{0.4360747, 0.3850649, 0.1430804}, {0.2225045, 0.7168786, 0.0606169}, {0.0139322, 0.0971045, 0.7141733}}};
constexpr Matrix kProPhotoToXyz = {
    {{0.7976749, 0.1351917, 0.0313534}, {0.2880402, 0.7118741, 0.0000857}, {0.0000000, 0.0000000, 0.8252100}}};

Vector Times(const Matrix& m, const Vector& v) {
  Vector out{};
  for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
  return out;
}

Matrix Inverse(const Matrix& m) {
  const auto at = [&](int r, int c) { return m[r % 3][c % 3]; };
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out[c][r] = (at(r + 1, c + 1) * at(r + 2, c + 2) - at(r + 1, c + 2) * at(r + 2, c + 1)) / det;
    }
  }
  return out;
}

double SrgbDecode(double v) { return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92; }

// Red and green on even storage rows, green and blue on odd ones.
constexpr std::uint32_t kBayer = 0x94949494u;
// What the camera's channels gain relative to a ProPhoto sensor: red half, blue two thirds. The white balance that
// undoes it is the as-shot balance.
constexpr std::array<double, 4> kAsShot = {2.0, 1.0, 1.5, 1.0};
constexpr std::uint32_t kWhiteLevel = 16383;

// Six flat patches of 7 x 6 pixels in a 21 x 12 picture: three colours and three greys, so that a patch's middle is a
// flat field for the demosaic.
constexpr int kPatchWidth = 7;
constexpr int kPatchHeight = 6;
const std::array<std::array<Bgr24, 3>, 2> kPatches = {{
    {Rgb8(200, 60, 40), Rgb8(50, 160, 70), Rgb8(40, 80, 190)},
    {Rgb8(30, 30, 30), Rgb8(128, 128, 128), Rgb8(230, 230, 230)},
}};

// The camera's samples of the patches: the colour in linear ProPhoto, seen through the channel gains, in 14 bits.
DIBHandle CameraMosaic() {
  const Matrix toProPhoto = [] {
    const Matrix xyzToProPhoto = Inverse(kProPhotoToXyz);
    Matrix m{};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) m[r][c] += xyzToProPhoto[r][k] * kSrgbToXyz[k][c];
      }
    }
    return m;
  }();
  const int width = 3 * kPatchWidth;
  const int height = 2 * kPatchHeight;
  DIBHandle image = NewDIB(width, height, PF_RGBA64);
  const auto view = WriteView<Rgba64>(*image);
  for (int row = 0; row < height; ++row) {
    const int y = height - 1 - row;  // from the top
    for (int x = 0; x < width; ++x) {
      const Bgr24 colour = kPatches[y / kPatchHeight][x / kPatchWidth];
      const Vector linear = {SrgbDecode(colour.R / 255.0), SrgbDecode(colour.G / 255.0), SrgbDecode(colour.B / 255.0)};
      const Vector proPhoto = Times(toProPhoto, linear);
      const int code = CFAColourAt(kBayer, row, x);
      const double channel = proPhoto[code == 3 ? 1 : code] / kAsShot[code];
      std::array<std::uint16_t, 4> words{};
      words[code] = static_cast<std::uint16_t>(std::lround(std::clamp(channel, 0.0, 1.0) * kWhiteLevel));
      view(x, row) = Rgba64{words[0], words[1], words[2], words[3]};
    }
  }
  return image;
}

// A camera whose colour matrix (XYZ to camera) is that of a ProPhoto sensor with the channel gains above.
RawImageInfo Camera() {
  RawImageInfo raw;
  raw.CfaPattern = kBayer;
  raw.MaxSampleValue = kWhiteLevel;
  raw.WhiteBalance = kAsShot;
  const Matrix xyzToProPhoto = Inverse(kProPhotoToXyz);
  Matrix m{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m[r][c] = xyzToProPhoto[r][c] / kAsShot[r];
  }
  raw.RenderProfile.CameraProfile.SetColorMatrix1(
      dng_matrix_3by3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]));
  raw.RenderProfile.CameraProfile.SetCalibrationIlluminant1(23);  // D50
  return raw;
}

using DevelopRawMosaic = NoStoredRawDefaults;

// Tolerance, in 8-bit levels: the 14-bit samples are within 1/32766 of the colour, under 0.1 levels even after the
// sRGB encoding of the darkest patch; the 16-bit transfer tables truncate (under a level); the reduction to 8 bits
// rounds or truncates (one level). Greys must come out neutral to within one level between channels.
constexpr int kColourTolerance = 2;

TEST_F(DevelopRawMosaic, DevelopsToTheColoursItWasMadeFromWithGreysNeutral) {
  const RawImageInfo raw = Camera();
  DevelopRequest request;
  request.IsRaw = true;
  request.RawInfo = &raw;
  request.WhiteBalance = {{2.0f, 1.0f, 1.5f, 1.0f}};
  request.EightBitOutput = true;
  // Sharpening is on by default for a RAW picture; flat patches would not show it, but their borders would.
  CDevelopParams params(true);
  params.Sharpening.Active = 0;
  const std::string text = WriteAllDevelopSettings(params);
  request.SettingsText = text;
  const DIBHandle developed = ApplyDevelopProcessing(CameraMosaic(), request);
  ASSERT_TRUE(developed);
  ASSERT_EQ(developed->GetPixelFormat(), PF_BGR24);
  ASSERT_EQ(developed->GetSize(), (SIZE{21, 12}));

  for (int py = 0; py < 2; ++py) {
    for (int px = 0; px < 3; ++px) {
      const Bgr24 expected = kPatches[py][px];
      // The middle of the patch, three pixels from the other patches, beyond the demosaic's reach.
      const int x = px * kPatchWidth + 3;
      const int y = py * kPatchHeight + 3;
      const Bgr24 got = PixelAt<Bgr24>(developed, x, y);
      SCOPED_TRACE(testing::Message() << "patch " << px << ", " << py << " at " << x << ", " << y);
      EXPECT_NEAR(int{got.R}, int{expected.R}, kColourTolerance);
      EXPECT_NEAR(int{got.G}, int{expected.G}, kColourTolerance);
      EXPECT_NEAR(int{got.B}, int{expected.B}, kColourTolerance);
      if (py == 1) {
        EXPECT_LE(std::abs(int{got.R} - int{got.G}), 1);
        EXPECT_LE(std::abs(int{got.B} - int{got.G}), 1);
      }
    }
  }
}

// Settings that are on but ask for nothing: every group at its neutral values.
std::string NeutralSettings() {
  CDevelopParams params;
  params.Exposure.Active = 1;
  params.ToneCurves.Active = 1;
  params.Rotation.Active = 1;
  params.Crop.Active = 1;
  return WriteAllDevelopSettings(params);
}

TEST(DevelopEndToEnd, NeutralSettingsAreTheIdentityAtEveryDepth) {
  const std::string neutral = NeutralSettings();
  for (const PixelFormatCode format : kWorkingFormats) {
    const DIBHandle source = MakeScene(13, 7, format);
    const ByteRows before = BytesOf(source);
    for (const std::string_view text : {std::string_view{}, std::string_view{neutral}}) {
      SCOPED_TRACE(testing::Message() << "format " << format << (text.empty() ? ", no settings" : ", neutral"));
      DevelopRequest request;
      request.SettingsText = text;
      const DIBHandle developed = ApplyDevelopProcessing(source, request);
      ASSERT_TRUE(developed);
      EXPECT_EQ(developed->GetPixelFormat(), format);
      EXPECT_EQ(BytesOf(developed), before);
      EXPECT_EQ(BytesOf(source), before) << "the source never changes";
    }
  }
}

TEST(DevelopEndToEnd, TheDevelopedSizeIsTheSizeTheGeometryGives) {
  struct Case {
    const char* What;
    int Rotate90;
    double Left, Top, Right, Bottom;
    SIZE Expected;
  };
  // A 13 x 7 picture. The crop is taken of the turned picture W x H: its left edge is trunc(W x Left + 0.5) and its
  // width trunc((Right - Left) x W + 0.5), cut at the picture's edge; the same for the top and the height.
  const Case cases[] = {
      {"a quarter turn", 1, 0.0, 0.0, 1.0, 1.0, {7, 13}},
      {"a half turn", 2, 0.0, 0.0, 1.0, 1.0, {13, 7}},
      {"a crop", 0, 0.1, 0.2, 0.6, 0.9, {7, 5}},                          // 6.5 + 0.5 and 4.9 + 0.5
      {"a crop after a turn back", -1, 0.25, 0.1, 0.75, 0.5, {4, 5}},     // 3.5 + 0.5 and 5.2 + 0.5
      {"a crop that ends past the edge", 0, 0.5, 0.0, 1.0, 0.5, {6, 4}},  // left 7, width 7: cut to 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    CDevelopParams params;
    params.Rotation.Active = 1;
    params.Rotation.Rotate90 = c.Rotate90;
    params.Crop.Active = c.Left != 0.0 || c.Right != 1.0 ? 1 : 0;
    params.Crop.Left = c.Left, params.Crop.Top = c.Top, params.Crop.Right = c.Right, params.Crop.Bottom = c.Bottom;
    const std::string text = WriteAllDevelopSettings(params);
    DevelopRequest request;
    request.SettingsText = text;
    const DIBHandle developed = ApplyDevelopProcessing(MakeScene(13, 7), request);
    ASSERT_TRUE(developed);
    EXPECT_EQ(developed->GetSize(), c.Expected);
  }
}

TEST_F(DevelopRawMosaic, ARawRenderIsTheSameAtAnyThreadCount) {
  const RawImageInfo raw = Camera();
  DevelopRequest request;
  request.IsRaw = true;
  request.RawInfo = &raw;
  request.WhiteBalance = {{2.0f, 1.0f, 1.5f, 1.0f}};
  const DIBHandle mosaic = CameraMosaic();
  const DIBHandle one = WithThreads(1, [&] { return ApplyDevelopProcessing(mosaic, request); });
  ASSERT_TRUE(one);
  for (const int threads : {2, 5}) {
    EXPECT_TRUE(SameImage(WithThreads(threads, [&] { return ApplyDevelopProcessing(mosaic, request); }), one))
        << threads << " threads";
  }
}

TEST(DevelopEndToEnd, AFullRenderIsTheSameAtAnyThreadCount) {
  CDevelopParams params;
  params.Exposure.Active = 1;
  params.Exposure.Exposure = 0.4;
  params.Exposure.Contrast = 20;
  params.Exposure.Saturation = 15;
  params.Rotation.Active = 1;
  params.Rotation.StraightenAngle = 3.0;
  params.Sharpening.Active = 1;
  params.Sharpening.Amount = 80;
  params.NoiseReduction.Active = 1;
  params.Vignette.Active = 1;
  params.Vignette.Strength = -40;
  const std::string text = WriteAllDevelopSettings(params);
  DevelopRequest request;
  request.SettingsText = text;
  const DIBHandle source = MakeScene(61, 37);
  const DIBHandle one = WithThreads(1, [&] { return ApplyDevelopProcessing(source, request); });
  ASSERT_TRUE(one);
  EXPECT_FALSE(SameImage(one, source, 2)) << "the settings must change the picture for this test to show anything";
  for (const int threads : {2, 3, 8}) {
    EXPECT_TRUE(SameImage(WithThreads(threads, [&] { return ApplyDevelopProcessing(source, request); }), one))
        << threads << " threads";
  }
}

}  // namespace
}  // namespace qor
