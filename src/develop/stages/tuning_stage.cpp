/*
 * Applies the final tonal, vignette and colour changes to a picture in one pass. Render picks or
 * copies the target image, and the depth-specific entry points lead to ApplyTuning, which checks
 * the input, builds the lookup tables, resolves the frames, blurs the source and gathers the masks
 * into one PassSetup. TuningPass then reads that setup without changing it and works row by row,
 * each step taking the levels left by the step before. The setup holds spans into the effect's
 * member tables and views of mask images, so both must stay alive and unresized until the rows are
 * done. Failures come back as false, which Render turns into an empty handle.
 */
#include "develop/stages/tuning_stage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>

#include "develop/settings/overlay_masks.h"
#include "effects/framework/params/detail_params.h"
#include "imaging/blend.h"
#include "imaging/gaussian_curve.h"
#include "imaging/shared_primitives.h"
#include "platform/rect.h"
#include "platform/rounding.h"

namespace qor {
namespace {

/// Rounded to the nearest integer, ties to even, in single precision.
int Nearest(double value) { return RoundToEven(static_cast<float>(value)); }

// Places outside the matrix read as 0, so a matrix smaller than 3 x 3 can be copied without a size
// check by the caller.
double Entry(const dng_matrix& matrix, std::uint32_t row, std::uint32_t col) {
  return row < matrix.Rows() && col < matrix.Cols() ? matrix[row][col] : 0.0;
}

bool IsTransferType(TransferType type) {
  const int code = static_cast<int>(type);
  return code >= 0 && code <= 5;
}

/// One gathered mask, with its rows counted from the top, and its clarity.
struct ClarityMask {
  ImageView<const Grey8> Rows;
  double Value = 0;
};

/// Everything that the pass reads, worked out before the rows.
struct PassSetup {
  // Highest level of the depth, 255 or 65535; it is also the last valid index of the lookup
  // tables.
  int MaxLevel = 255;
  double OverlayMid = 127.5;
  // Opacity at a full mask value of 255, on the scale of the depth: 150 for 8 bits and 38550,
  // which is 150 * 257, for 16 bits.
  int OverlayOpacity = 150;

  // The frames: F the full picture, P the source within it, R the region of the source, all top-down.
  SIZE Full{};
  RECT Placement{};
  RECT Region{};
  // Centre of the vignette in the full picture's frame. CentreX counts from the left and CentreY
  // counts up from the bottom, unlike the rectangles above.
  double CentreX = 0;
  double CentreY = 0;

  bool Clarity = false;
  bool LocalClarity = false;
  // Holds one of two scales. With local clarity it is the plain global strength, and ApplyClarity
  // scales it after adding the masks; without it, the factor 0.25 * MaxLevel is already included.
  double ClarityAmount = 0;
  std::span<const double> ClarityCurve;
  std::span<const double> ClaritySine;

  bool SoftFocus = false;
  double SoftFocusWidth = 0;  // W

  bool Vignette = false;
  VignetteShape Shape;

  // Empty when there is no colour step; ApplyColour tests this rather than the matrix.
  std::span<const std::uint32_t> TransferIn;
  std::span<const std::uint32_t> TransferOut;
  std::array<std::array<double, 3>, 3> Matrix{};

  bool ReadMasks = false;
  // Mask pixels per pixel of the full picture; one pair serves all the masks.
  double MaskScaleX = 1;
  double MaskScaleY = 1;
  std::vector<ClarityMask> Masks;
  std::optional<ImageView<const Grey8>> ShownMask;
  Bgr24 Colour8{};
  Rgba64 Colour16{};
};

/// The mask's value at (column, row from the top), with both held inside the mask.
int MaskAt(const ImageView<const Grey8>& rows, std::int64_t column, std::int64_t row) {
  // Holding the position matters at the lower edge: when Placement ends at the bottom of the full
  // picture, bitmap row 0 asks for the row just below the mask and gets its last row instead.
  const auto x = static_cast<int>(std::clamp<std::int64_t>(column, 0, rows.Width() - 1));
  const auto y = static_cast<int>(std::clamp<std::int64_t>(row, 0, rows.Height() - 1));
  return rows(x, y);
}

/// The shown mask's value at (column, row from the top), as a pixel read of it gives: 0 outside the mask. The row
/// under the bottom row of the picture is one such place, so that row shows no mask.
int ShownMaskAt(const ImageView<const Grey8>& rows, std::int64_t column, std::int64_t row) {
  if (column < 0 || row < 0 || column >= rows.Width() || row >= rows.Height()) return 0;
  return rows(static_cast<int>(column), static_cast<int>(row));
}

// Works on one pixel at a time for one pixel type, with grey and colour paths chosen at compile
// time. It keeps references, so the params and the setup must outlive it.
template <class Pixel>
struct TuningPass {
  static constexpr bool kColour = ColourPixel<Pixel>;
  static constexpr int kCount = kColour ? 3 : 1;
  // Far beyond any level, yet small enough that products with a level stay exact in a double.
  static constexpr std::int64_t kUnclamped = std::int64_t{1} << 30;
  using Channels = std::array<int, kCount>;

  const CDevelopTuningPartIIIParams& Params;
  const PassSetup& Setup;

  // Fixes the channel order as red, green, blue, whatever the order in memory; the tone weights
  // and the matrix rows rely on it.
  static Channels Read(const Pixel& pixel) {
    if constexpr (kColour) {
      return {pixel.R, pixel.G, pixel.B};
    } else {
      return {pixel};
    }
  }

  int Clamp(std::int64_t value) const { return static_cast<int>(std::clamp<std::int64_t>(value, 0, Setup.MaxLevel)); }

  // The weights add up to 1, so levels within the range give a tone within the range. The result
  // is left unrounded.
  static double Tone(const Channels& c) {
    if constexpr (kColour) {
      return 0.7152 * c[1] + 0.2126 * c[0] + 0.0722 * c[2];
    } else {
      return c[0];
    }
  }

  // Pushes each channel away from its blurred value. The difference goes through the sine table,
  // which flattens for large differences, and the result is scaled by the amount and by a weight
  // looked up by tone. It must run first, while the channels are still source levels, because the
  // difference serves as a table index.
  void ApplyClarity(Channels& c, const Channels& blurred, double localSum) const {
    const int top = Setup.MaxLevel;
    // The values from the masks are in hundredths. With a global 0.2, one mask of value 50 at full
    // coverage and 8 bits, this is (0.2 + 0.5) * 0.25 * 255 = 44.625.
    const double amount =
        Setup.LocalClarity ? (Setup.ClarityAmount + localSum * 0.01) * 0.25 * top : Setup.ClarityAmount;
    std::size_t index = 0;
    // Colour takes the weight from the tone of the pixel itself, grey from the blurred level. The
    // clamp keeps the index inside the curve.
    if constexpr (kColour) {
      index =
          static_cast<std::size_t>(std::clamp(RoundToEven(0.7152f * c[1] + 0.2126f * c[0] + 0.0722f * c[2]), 0, top));
    } else {
      index = static_cast<std::size_t>(std::clamp(blurred[0], 0, top));
    }
    const double weight = Setup.ClarityCurve[index];
    for (int i = 0; i < kCount; ++i) {
      const int d = c[i] - blurred[i];
      // The table covers non-negative differences, so the sign is put back here. At 8 bits d = -64
      // gives about -0.709; with an amount of 44.625 and a weight of 1 the level drops by 32.
      const double t = d < 0 ? -Setup.ClaritySine[-d] : Setup.ClaritySine[d];
      const std::int64_t value = std::int64_t{c[i]} + Nearest(t * amount * weight);
      // A grey value carries on unclamped to the soft focus and the vignette; the clamp before writing catches it.
      c[i] = kColour ? Clamp(value) : static_cast<int>(std::clamp<std::int64_t>(value, -kUnclamped, kUnclamped));
    }
  }

  // Mixes the pixel with its blurred copy in up to three rounded steps: a plain blend, a screen
  // part and an overlay part. Each step starts from the level the previous one left, so their
  // order affects the result.
  void ApplySoftFocus(Channels& c, const Channels& blurred) const {
    const double top = Setup.MaxLevel;
    // Distance of the tone from mid grey, from -0.5 at black to 0.5 at white; the effect is
    // strongest at 0.
    const double l = Tone(c) / top - 0.5;
    const double W = Setup.SoftFocusWidth;
    // Gaussian weight over tone. With W = 0.9, black or white still gets exp(-0.25 / 0.405), about
    // 0.54 of the strength.
    const double w = std::exp(-l * l / (0.5 * W * W)) * Params.SoftFocusStrength;
    // The plain blend gives way to the other two parts: it shrinks as brightness and contrast grow
    // and is gone once they add up to 1.
    const double k = (1 - std::min(Params.SoftFocusBrightness + Params.SoftFocusContrast, 1.0)) * w * 0.75;
    const double kb = Params.SoftFocusBrightness * w;
    const double kc = Params.SoftFocusContrast * w;
    for (int i = 0; i < kCount; ++i) {
      const double bl = blurred[i];
      double v = Nearest(k * bl + (1 - k) * c[i]);
      // Moves the level towards the screen of both. For v = 100, bl = 200 and top 255 the product
      // is 78, so the full step adds 122 and kb = 0.5 adds 61.
      if (kb != 0) v = Nearest(v + (bl - std::floor(v * bl / top)) * kb);
      if (kc != 0) {
        // Computed again because the screen step may have changed v.
        const double product = std::floor(v * bl / top);
        // The blurred level chooses the branch. For v = 100 and bl = 200 the overlay is 2 * (100 +
        // 200 - 78) - 255 = 189; a blurred level below the middle doubles the product instead.
        const double overlay = bl >= Setup.OverlayMid ? 2 * (v + bl - product) - top : 2 * product;
        v = Nearest(v + (overlay - v) * kc);
      }
      c[i] = Clamp(static_cast<std::int64_t>(v));
    }
  }

  // Finds the pixel's place relative to the vignette's centre, turns the distance from the edge
  // into a strength, and blends towards white or black.
  void ApplyVignette(Channels& c, int x, int bitmapRow) const {
    const double px = static_cast<double>(Setup.Placement.left) - Setup.CentreX + x;
    // Both terms count upwards: Full.cy - Placement.bottom is the height of the full picture below
    // the source, and bitmapRow rises from the source's bottom row.
    const double py = static_cast<double>(Setup.Full.cy) - Setup.Placement.bottom - Setup.CentreY + bitmapRow;
    const double d = CDevelopTuningPartIII::GetVignetteDistance(px, py, Setup.Shape);
    const double fe = Setup.Shape.Feather;
    // Full strength on and outside the edge, fading inwards with Feather as the Gaussian's width.
    // Both sides meet at 1 when d is 0; at d = -Feather the factor is about 0.61.
    const double f = d <= 0 ? std::exp(-d * d / (2 * fe * fe)) : 1.0;
    // The sign of the strength only selects the target below. With strength -0.5 outside the edge,
    // a level of 200 becomes 100.
    const double amount = std::fabs(Params.VignetteStrength * f);
    const double target = Params.VignetteStrength > 0 ? Setup.MaxLevel : 0;
    for (int& v : c) v = Clamp(Nearest(target * amount + v * (1 - amount)));
  }

  void ApplyColour(Channels& c) const {
    if constexpr (kColour) {
      if (Setup.TransferIn.empty()) return;
      // The levels index the table directly, so they must already lie within 0 to MaxLevel; Row
      // clamps them just before.
      const std::array<double, 3> linear = {static_cast<double>(Setup.TransferIn[c[0]]),
                                            static_cast<double>(Setup.TransferIn[c[1]]),
                                            static_cast<double>(Setup.TransferIn[c[2]])};
      for (int i = 0; i < 3; ++i) {
        const auto& m = Setup.Matrix[i];
        // The matrix can give negative or too large results, and the clamped level is the index
        // into TransferOut.
        c[i] = Clamp(Nearest(m[0] * linear[0] + m[1] * linear[1] + m[2] * linear[2]));
      }
      if (!Setup.TransferOut.empty()) {
        for (int& v : c) v = Clamp(Setup.TransferOut[v]);
      }
    }
  }

  void ShowMask(Pixel& pixel, int mask) const {
    if constexpr (kColour) {
      // Scales the opacity by the mask and drops the fraction: at 8 bits a mask value of 128 gives
      // 75.
      const auto opacity = static_cast<std::uint32_t>(Truncate(mask / 255.0 * Setup.OverlayOpacity));
      if constexpr (std::is_same_v<Pixel, Bgr24>) {
        IP_BlendPixel8(pixel, Setup.Colour8, opacity, BlendMode::Normal);
      } else {
        IP_BlendPixel16(pixel, Setup.Colour16, opacity, BlendMode::Normal);
      }
    }
  }

  // Takes whole rows but writes the region's columns alone. Each pixel is read before the same
  // position is written, so `in` and `out` may be the same row; the blurred row comes from a
  // separate image.
  void Row(std::span<const Pixel> in, std::span<const Pixel> blur, std::span<Pixel> out, int bitmapRow) const {
    const RECT& region = Setup.Region;
    // With Placement.bottom = 1000 and a scale of 0.5, bitmap row 0 maps to mask row 500 and
    // bitmap row 999 to 500 - 499 = 1.
    std::int64_t maskRow = 0;
    if (Setup.ReadMasks) {
      // Rows of the masks count from the top of the full picture, at the mask's scale.
      maskRow = Truncate<std::int64_t>(Setup.Placement.bottom * Setup.MaskScaleY) -
                Truncate<std::int64_t>(bitmapRow * Setup.MaskScaleY);
    }
    for (int x = region.left; x < region.right; ++x) {
      Channels c = Read(in[x]);
      // The zeros used when there is no blur are never read, since clarity and soft focus are what
      // cause the blur to be made.
      const Channels blurred = blur.empty() ? Channels{} : Read(blur[x]);
      std::int64_t maskColumn = 0;
      if (Setup.ReadMasks) {
        const double column = (static_cast<double>(Setup.Placement.left) + x) * Setup.MaskScaleX;
        maskColumn = RoundToEven<std::int64_t>(static_cast<float>(column));
      }
      if (Setup.Clarity) {
        double sum = 0;
        // Overlapping masks add up, each contributing its value in proportion to its coverage at
        // this place.
        if (Setup.LocalClarity) {
          for (const ClarityMask& mask : Setup.Masks) {
            const int m = MaskAt(mask.Rows, maskColumn, maskRow);
            if (m != 0) sum += mask.Value * m / 255.0;
          }
        }
        ApplyClarity(c, blurred, sum);
      }
      if (Setup.SoftFocus) ApplySoftFocus(c, blurred);
      if (Setup.Vignette) ApplyVignette(c, x, bitmapRow);
      // Grey levels may leave clarity out of range, and the colour step needs valid table indexes.
      for (int& v : c) v = Clamp(v);
      // Starting from the source pixel keeps whatever WithRgb does not replace.
      Pixel pixel = in[x];
      if constexpr (kColour) {
        ApplyColour(c);
        // Tested after the colour step, so the limits apply to the output levels rather than the
        // working ones.
        if (Params.ShowClipping) {
          IP_TintClippedPixel(c[0], c[1], c[2], static_cast<std::uint32_t>(Setup.MaxLevel), Params.ClipLow,
                              Params.ClipHigh);
          for (int& v : c) v = Clamp(v);
        }
        pixel = WithRgb(pixel, c[0], c[1], c[2]);
        // Drawn last, so neither the colour matrix nor the clipping tint alters the mask's colour.
        if (Setup.ShownMask) {
          if (const int m = ShownMaskAt(*Setup.ShownMask, maskColumn, maskRow); m != 0) ShowMask(pixel, m);
        }
      } else {
        pixel = static_cast<Pixel>(c[0]);
      }
      out[x] = pixel;
    }
  }
};

using ClarityGatherer = void (*)(void*, const CDevelopParams*, OverlayMaskSet*);
// The order must match `lists` in ApplyTuning, as one index selects the list, its flag and its
// gatherer.
constexpr std::array<ClarityGatherer, 3> kClarityGatherers = {GetTuningBrushClarities, GetTuningGradientClarities,
                                                              GetTuningRadialGradientClarities};

}  // namespace

// Derives the axes from the frame size. With roundness 0 and radius and feathering 0.5, Feather is
// 0.151 and s is 0.676, so the ellipse passes outside the middles of the sides and just cuts off
// the corners.
VignetteShape VignetteShape::Of(const CDevelopTuningPartIIIParams& params, double width, double height) {
  VignetteShape shape;
  const double r = params.VignetteRoundness;
  shape.Roundness = r;
  // Negative roundness narrows the fade, from a factor of 0.3 down to 0.1 at -1. The added 0.001
  // keeps the width above 0 when feathering is 0.
  shape.Feather = (std::min(0.2 * r, 0.0) + 0.3) * params.VignetteFeathering + 0.001;
  const double s = params.VignetteRadius * 0.25 * std::min(0.6 * r + 1, 1.0) + 0.4 + shape.Feather;
  // Splits the roundness so that at most one part is not 0: rp pulls both axes towards their mean,
  // giving a circle at 1, and rn opens the inner rectangle.
  const double rp = std::clamp(r, 0.0, 1.0);
  const double rn = std::clamp(r, -1.0, 0.0);
  shape.A = (width * (1 - rp) + (width + height) * 0.5 * rp) * s;
  shape.B = (height * (1 - rp) + (width + height) * 0.5 * rp) * s;
  // Share of each axis taken by the straight sides; 0 for roundness of 0 or more. At roundness -1
  // with Feather 0.051 it is 0.847, leaving the rest for the rounded corners.
  const double q = -(1 - 3 * shape.Feather) * rn;
  shape.InnerA = shape.A * q;
  shape.InnerB = shape.B * q;
  // Equals 1 - q. It brings distances measured in corner radii to the scale of the full axes, so
  // corner and side distances can be compared.
  shape.Ratio = ((shape.B - shape.InnerB) + (shape.A - shape.InnerA)) / (shape.B + shape.A);
  return shape;
}

// A positive roundness is a plain ellipse. Otherwise the shape is a rectangle with elliptical
// corners centred at (±InnerA, ±InnerB), and the smaller of the side and corner distances counts.
double CDevelopTuningPartIII::GetVignetteDistance(double px, double py, const VignetteShape& shape) {
  const double a = shape.A;
  const double b = shape.B;
  if (shape.Roundness > 0) return std::sqrt(px * px / (a * a) + py * py / (b * b)) - 1;
  const double ca = shape.InnerA;
  const double cb = shape.InnerB;
  // The smaller square belongs to the nearer corner centre, which handles all four corners without
  // looking at signs.
  const double dx2 = std::min((px - ca) * (px - ca), (px + ca) * (px + ca));
  const double dy2 = std::min((py - cb) * (py - cb), (py + cb) * (py + cb));
  const double corner = (std::sqrt(dx2 / ((a - ca) * (a - ca)) + dy2 / ((b - cb) * (b - cb))) - 1) * shape.Ratio;
  const bool insideX = std::fabs(px) <= ca;
  const bool insideY = std::fabs(py) <= cb;
  // Stays 1 beyond both inner ranges, where the corner distance decides. Capping at 1 does not
  // affect the vignette, which treats all positive distances alike.
  double edge = 1;
  if (insideX && insideY) {
    edge = std::max(std::fabs(py) / b - 1, std::fabs(px) / a - 1);
  } else if (insideX) {
    edge = std::min(std::fabs(py) / b - 1, 1.0);
  } else if (insideY) {
    edge = std::min(std::fabs(px) / a - 1, 1.0);
  }
  return std::min(edge, corner);
}

CDevelopTuningPartIII::CDevelopTuningPartIII()
    : Effect({.FilterID = 52, .Formats = {PF_Grey8, PF_Grey16, PF_BGR24, PF_RGBA64}}) {}

// Starting from a full copy is what preserves the pixels outside Region, as the pass does not
// write them. A depth without a pass leaves `done` false.
DIBHandle CDevelopTuningPartIII::Render(const DIBHandle& source, const Params& params) {
  DIBHandle result = params.m_bInPlace ? source : CopyDIB(source);
  if (!result) return {};
  const int bits = source->GetBitCount();
  bool done = false;
  if (bits == 8 || bits == 24) done = ApplyTuning8(*result, source, params);
  if (bits == 16 || bits == 64) done = ApplyTuning16(*result, source, params);
  return done ? result : DIBHandle();
}

bool CDevelopTuningPartIII::ApplyTuning8(CDIB& result, const DIBHandle& source, const Params& params) {
  const int bits = source ? source->GetBitCount() : 0;
  return (bits == 8 || bits == 24) && ApplyTuning(result, source, params, 255);
}

bool CDevelopTuningPartIII::ApplyTuning16(CDIB& result, const DIBHandle& source, const Params& params) {
  const int bits = source ? source->GetBitCount() : 0;
  return (bits == 16 || bits == 64) && ApplyTuning(result, source, params, 65535);
}

// The try block covers the whole body, so running out of memory for the tables or the mask list
// ends as a false result rather than an exception.
bool CDevelopTuningPartIII::ApplyTuning(CDIB& result, const DIBHandle& source, const Params& params, int maxLevel) try {
  const CDIB& image = *source;
  // Rows and columns of both images are addressed by the same indexes, so size and depth must
  // agree. A depth of 16 bits alone does not prove a grey image.
  if (result.GetSize() != image.GetSize() || result.GetBitCount() != image.GetBitCount() ||
      (image.GetBitCount() == 16 && !image.IsGrey())) {
    return false;
  }
  const std::size_t n = static_cast<std::size_t>(maxLevel) + 1;
  PassSetup setup;
  setup.MaxLevel = maxLevel;
  setup.OverlayMid = maxLevel / 2.0;
  setup.OverlayOpacity = maxLevel == 255 ? 150 : 38550;

  // Rebuilt for each run because the transfer types can change between runs; the clarity tables
  // depend on the depth alone and are kept.
  m_TransferIn.clear();
  m_TransferOut.clear();
  if (!params.ColorMatrix.IsEmpty() && image.GetBitCount() != 8 && image.GetBitCount() != 16) {
    if (!IsTransferType(params.TransferIn) || !IsTransferType(params.TransferOut)) return false;
    m_TransferIn.resize(n);
    m_TransferOut.resize(n);
    CColorTemperature::BuildTransferTable(static_cast<int>(params.TransferIn), m_TransferIn);
    CColorTemperature::BuildTransferTable(static_cast<int>(params.TransferOut), m_TransferOut);
    // Taken after the resize, which could move the storage and leave the spans dangling.
    setup.TransferIn = m_TransferIn;
    setup.TransferOut = m_TransferOut;
    for (std::uint32_t i = 0; i < 3; ++i) {
      for (std::uint32_t j = 0; j < 3; ++j) setup.Matrix[i][j] = Entry(params.ColorMatrix, i, j);
    }
  }

  // The frames.
  const SIZE imageSize = image.GetSize();
  const bool fullSet = params.FullSize.cx != 0 && params.FullSize.cy != 0;
  setup.Full = fullSet ? params.FullSize : imageSize;
  const bool placementSet =
      params.Placement.right != params.Placement.left && params.Placement.bottom != params.Placement.top;
  setup.Placement = placementSet ? params.Placement : image.GetRect();
  const bool regionSet = params.Region.right != params.Region.left && params.Region.bottom != params.Region.top;
  setup.Region = regionSet ? params.Region : image.GetRect();
  // Row indexes the pixels by the region's edges without further checks.
  if (!Contains(image.GetRect(), setup.Region) || IsEmpty(setup.Region)) return false;
  double frameWidth = setup.Full.cx;
  double frameHeight = setup.Full.cy;
  setup.CentreX = Nearest(setup.Full.cx * 0.5);
  setup.CentreY = Nearest(setup.Full.cy * 0.5);
  if (regionSet) {
    frameWidth = Width(setup.Region);
    frameHeight = Height(setup.Region);
    setup.CentreX = Nearest((static_cast<double>(setup.Region.left) + setup.Region.right) * 0.5);
    // Turns the region's middle into a height from the bottom: for a full height of 1000 and a
    // region from 100 to 300 it is 800.
    setup.CentreY = Nearest(setup.Full.cy - (static_cast<double>(setup.Region.top) + setup.Region.bottom) * 0.5);
  }
  setup.Shape = VignetteShape::Of(params, frameWidth, frameHeight);

  // The local adjustments.
  const CDevelopParams* develop = params.DevelopParams;
  std::array<const OverlayList*, 3> lists{};
  std::array<bool, 3> clarityFlags{};
  bool listsInUse = false;
  if (develop) {
    lists = {&develop->TuningBrushes, &develop->TuningGradients, &develop->TuningRadialGradients};
    listsInUse = std::ranges::any_of(
        lists, [](const OverlayList* list) { return list->HasActiveOverlay() && list->Active != 0; });
    if (params.FullSize.cx < 1 || setup.Full.cy < 1) listsInUse = false;
    if (listsInUse) {
      for (int i = 0; i < 3; ++i) clarityFlags[i] = lists[i]->HasOverlayAdjustment(OverlayAdjustment::Clarity);
    }
  }
  // Settled before the shown mask sets a flag of its own below, so showing a mask does not switch
  // clarity on.
  setup.LocalClarity = std::ranges::any_of(clarityFlags, [](bool flag) { return flag; });
  // Without a settings record the global clarity counts as switched on.
  const bool exposureActive = !develop || develop->Exposure.Active != 0;
  setup.Clarity = (params.Clarity != 0 && exposureActive) || setup.LocalClarity;
  setup.SoftFocus = params.SoftFocusStrength != 0;
  setup.Vignette = params.VignetteStrength != 0;

  if (setup.Clarity) {
    if (m_ClarityCurve.size() != n) {
      m_ClarityCurve.assign(n, 0.0);
      BuildGaussianCurve(0.5, 0.0, 1.0, 0.15, false, false, m_ClarityCurve);
    }
    if (m_ClaritySineTable.size() != n) {
      m_ClaritySineTable.assign(n, 1.0);
      // Entries from here up stay at 1. The sine has almost reached 1 at this point, so the curve
      // joins the flat part without a visible step.
      const int threshold = maxLevel == 255 ? 128 : 32767;
      for (int i = 0; i < threshold; ++i) m_ClaritySineTable[i] = std::sin(i * (1.0 / maxLevel) * 3.14);
    }
    setup.ClarityCurve = m_ClarityCurve;
    setup.ClaritySine = m_ClaritySineTable;
    setup.ClarityAmount =
        setup.LocalClarity ? (exposureActive ? params.Clarity : 0.0) : params.Clarity * 0.25 * maxLevel;
  }
  // The added 0.4 keeps the divisor in ApplySoftFocus above 0 even for a tonal width of 0.
  setup.SoftFocusWidth = 2 * params.SoftFocusTonalWidth * params.SoftFocusTonalWidth + 0.4;

  const Progress progress = params.GetProgress();
  const double start = progress.Start;
  const double end = progress.End;
  const double at10 = start + 0.1 * (end - start);
  const double at70 = start + 0.7 * (end - start);

  // A blur kept from an earlier run may be of another picture, or of this one before an in-place run changed it.
  m_Caches.BlurredImage.Reset();
  DIBHandle blurred;
  // Made from the source before any row is written, since an in-place pass overwrites the levels
  // it is made from.
  if (setup.Clarity || setup.SoftFocus) {
    blurred = GetBlurredImage(static_cast<float>(params.BlurRadius), GaussianBlurMode::Fast,
                              progress.Between(at10, at70), source);
    if (!blurred || blurred->GetSize() != imageSize || blurred->GetBitCount() != image.GetBitCount()) return false;
  }

  // The shown mask, and the clarity masks with their values.
  DIBHandle shown;
  if (params.ShowOverlayMask && listsInUse) {
    for (int i = 0; i < 3; ++i) {
      // The first list with a selected overlay wins, in the order brushes, gradients, radial
      // gradients.
      if (lists[i]->GetActiveOverlayIndex() == -1) continue;
      std::array<BYTE, 3> colour8{};
      std::array<WORD, 4> colour16{};
      shown = develop->GetSelectedTuningMask(i == 0, i == 1, i == 2, colour8.data(), colour16.data());
      setup.Colour8 = {colour8[0], colour8[1], colour8[2]};
      setup.Colour16 = {colour16[0], colour16[1], colour16[2], colour16[3]};
      // Makes the loop below read this list's mask size even if the list has no clarity
      // adjustment.
      clarityFlags[i] = true;
      break;
    }
    if (shown && Holds<Grey8>(*shown)) setup.ShownMask = ReadView<Grey8>(*shown).Flipped();
  }
  // Owns the masks that the views in setup.Masks look into, so it must live until the pass has
  // ended.
  std::array<OverlayMaskSet, 3> sets;
  if (setup.LocalClarity || setup.ShownMask) {
    setup.ReadMasks = true;
    for (int i = 0; i < 3; ++i) {
      if (!clarityFlags[i]) continue;
      if (const std::optional<SIZE> size = lists[i]->GetOverlayMaskSize()) {
        // A mask 500 wide for a full picture 2000 wide gives 0.25. If several flagged lists report
        // a size, the last one sets the scales.
        setup.MaskScaleX = static_cast<double>(size->cx) / setup.Full.cx;
        setup.MaskScaleY = static_cast<double>(size->cy) / setup.Full.cy;
      }
      if (!setup.LocalClarity) continue;
      kClarityGatherers[i](nullptr, develop, &sets[i]);
      const OverlayMaskSet& set = sets[i];
      // Held to the shortest of the counts, so neither the masks nor their values are read past
      // their end.
      const int count = std::min({set.Count, OverlayList::kRecordCount, static_cast<int>(set.Masks.size()),
                                  static_cast<int>(set.IntValues.size())});
      for (int m = 0; m < count; ++m) {
        const DIBHandle& mask = set.Masks[m];
        if (mask && Holds<Grey8>(*mask))
          setup.Masks.push_back({ReadView<Grey8>(*mask).Flipped(), double(set.IntValues[m])});
      }
    }
  }

  const int height = image.GetHeight();
  // Returning false stops the pass. The callback is asked at every tenth row, so a cancel can take
  // effect a few rows late.
  const RowReporter report = progress.Callback ? RowReporter([progress, height, at70, end](RowsDone done) {
    if (done.Row % 10 != 0) return true;
    return progress.Report(Truncate((static_cast<double>(done.Row) / height * (end - at70) + at70) * 100), 100);
  })
                                               : RowReporter();
  const RowRange loopRows(setup.Region.top, setup.Region.bottom);
  return TransformPixels<Grey8, Grey16, Bgr24, Rgba64>(image, result, [&](auto in, auto out) {
    using Pixel = typename decltype(in)::Value;
    const TuningPass<Pixel> pass{params, setup};
    const auto blur = blurred ? ReadView<Pixel>(*blurred) : decltype(in)();
    // For a height of 100 and a region from 20 to 60, y = 20 gives bitmap row 40 and y = 59 gives
    // 79, which is row 20 from the top.
    return ForEachRow(loopRows, report, [&](int y) {
      // Loop row y is the bitmap row counted up from the region's bottom row.
      const int bitmapRow = height - setup.Region.bottom + (y - setup.Region.top);
      pass.Row(in.Row(bitmapRow), blurred ? blur.Row(bitmapRow) : std::span<const Pixel>(), out.Row(bitmapRow),
               bitmapRow);
    });
  });
} catch (const std::bad_alloc&) {
  return false;
}

}  // namespace qor
