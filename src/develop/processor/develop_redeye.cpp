/*
 * Corrects red eyes by draining saturation and lowering lightness, according to how red a pixel is
 * and how near it lies to an eye's centre. Set records the region, sizes and settings and has to
 * come before the run that uses them. Render then prepares the coordinate mapper and the output
 * picture, and CorrectEyes fills the weight tables and eye rectangles. CorrectRows only reads that
 * shared state, so all of it must be in place before the first row.
 */
#include "develop/processor/develop_redeye.h"

#include <algorithm>
#include <cmath>

#include "imaging/hsl.h"
#include "platform/rect.h"

namespace qor {
namespace {

bool HasArea(SIZE size) { return size.cx > 0 && size.cy > 0; }

// Where a level fraction 0..1 falls in a table of maxLevel + 1 entries; a grey hue (-1) and anything below 0 give 0.
int TableIndex(float fraction, int maxLevel) { return std::clamp(Truncate<int>(maxLevel * fraction), 0, maxLevel); }

// The square about an eye on a picture of `source` pixels without geometry, brought to `view` when that differs.
RECT PlainEyeRect(DoublePoint centre, double size, SIZE source, SIZE view) {
  const double w = source.cx, h = source.cy;
  // The radius is a share of the diagonal. On 4000 x 3000 the diagonal is 5000, so a size of 0.01
  // gives 50 pixels, and an eye at (0.5, 0.5) covers 1950 to 2050 by 1450 to 1550. A view of 2000
  // x 1500 halves that to 975 to 1025 by 725 to 775.
  const double r = Truncate<int>(std::sqrt(w * w + h * h) * size);
  RECT rect{Truncate<LONG>(w * centre.X - r), Truncate<LONG>(h * centre.Y - r), Truncate<LONG>(w * centre.X + r),
            Truncate<LONG>(h * centre.Y + r)};
  if (view != source) {
    // Integer division truncates towards zero, as the fractions of the view would.
    const auto scale = [](LONG v, LONG to, LONG from) { return Saturate<LONG>(std::int64_t{to} * v / from); };
    rect = {scale(rect.left, view.cx, source.cx), scale(rect.top, view.cy, source.cy),
            scale(rect.right, view.cx, source.cx), scale(rect.bottom, view.cy, source.cy)};
  }
  return rect;
}

}  // namespace

// A bell curve that peaks at base + amplitude where x equals mean and keeps about 0.61 of the
// amplitude one sigma away. Sigma must not be 0, as it divides.
double GaussianValue(double mean, double base, double amplitude, double sigma, double x) {
  const double d = x - mean;
  return base + amplitude * std::exp(-(d * d) / (2 * sigma * sigma));
}

// Grey pictures are taken as they are: they hold no red, and a round trip through colour would move their levels.
CDevelopRedEye::CDevelopRedEye() : Effect({.Formats = {PF_RGBA64, PF_BGR24, PF_Grey8, PF_Grey16}}) {}

CDevelopRedEye::~CDevelopRedEye() = default;

// The orientation and mirror are copied out of raw, but settings is kept as a pointer: the record
// has to stay alive until Render has used it. A null raw means no turn and no mirror.
void CDevelopRedEye::Set(const RECT& region, SIZE source, SIZE view, const RawImageInfo* raw,
                         const CDevelopParams* settings) {
  m_Region = region;
  m_SourceSize = source;
  m_ViewSize = view;
  m_OrientationAngle = raw ? raw->OrientationAngle : 0;
  m_Mirror = raw && raw->Mirror;
  m_Settings = settings;
}

DIBHandle CDevelopRedEye::RunOnWholeImage(const DIBHandle& source) {
  if (!source) return {};
  // Without settings Render builds no mapper, so eyes are placed directly on the picture's own
  // pixels.
  Set(source->GetRect(), source->GetSize(), source->GetSize(), nullptr, nullptr);
  return Apply(source, CRedEyeParams());
}

void CDevelopRedEye::BuildWeightTables(int maxLevel) {
  // The tables depend only on the level count, so they are rebuilt only when a run switches
  // between 8-bit and 16-bit channels.
  if (!m_HueWeight.empty() && m_TableMaxLevel == maxLevel) return;
  const std::size_t count = static_cast<std::size_t>(maxLevel) + 1;
  m_HueWeight.resize(count);
  m_SaturationWeight.resize(count);
  m_LightnessWeight.resize(count);
  for (int i = 0; i <= maxLevel; ++i) {
    const double x = static_cast<double>(i) / maxLevel;
    // Red sits at both ends of the hue circle: narrowly at 0, more widely below 1, where its purples lie.
    m_HueWeight[i] = std::max(GaussianValue(0.0, 0.0, 1.0, 0.05, x), GaussianValue(1.0, 0.0, 1.0, 0.2, x));
    // Saturation counts in proportion, while the lightness weight falls from 1 at black through
    // 0.75 at half to 0 at white, so bright reflections in an eye are hardly darkened.
    m_SaturationWeight[i] = x;
    m_LightnessWeight[i] = 1 - x * x;
  }
  m_TableMaxLevel = maxLevel;
}

bool CDevelopRedEye::PlaceEyes(const CRedEyeParams& eyes) {
  m_EyeRects.clear();
  m_Darkening.clear();
  const std::size_t count = eyes.EyePositions.size();
  // The three lists describe the same eyes by index, so differing lengths fail the whole run.
  if (eyes.EyeSizes.size() != count || eyes.EyeDarkeningAmounts.size() != count) return false;
  if (!HasArea(m_SourceSize) || !HasArea(m_RunViewSize)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const DoublePoint centre = eyes.EyePositions[i];
    const double size = eyes.EyeSizes[i];
    const double darkening = eyes.EyeDarkeningAmounts[i];
    m_Darkening.push_back(std::isfinite(darkening) ? darkening : 0.0);
    // An eye with unusable numbers, or one the mapper cannot place, keeps this empty rectangle. It
    // is still stored so that rectangles and darkening amounts stay paired, and its radius of 0
    // matches no pixel.
    RECT rect{};
    if (std::isfinite(centre.X) && std::isfinite(centre.Y) && std::isfinite(size) && size >= 0) {
      if (m_Mapper) {
        const std::optional<MappedRegion> mapped =
            m_Mapper->MapCircleFractions({centre.X, centre.Y}, size, m_RunViewSize);
        if (mapped) rect = mapped->Rect;
      } else {
        rect = PlainEyeRect(centre, size, m_SourceSize, m_RunViewSize);
      }
    }
    m_EyeRects.push_back(rect);
  }
  return true;
}

// Returns nothing for a pixel outside every eye, which tells the caller to leave it alone. Where
// eyes overlap, their weights add up, held to 0..1.
std::optional<CDevelopRedEye::EyeWeights> CDevelopRedEye::GetEyeWeights(int x, int y) const {
  if (m_EyeRects.empty() || m_EyeRects.size() != m_Darkening.size()) return std::nullopt;
  EyeWeights weights;
  bool inside = false;
  for (std::size_t i = 0; i < m_EyeRects.size(); ++i) {
    const RECT& eye = m_EyeRects[i];
    // In 64 bits: a square that reaches beyond the 32-bit range keeps its centre and radius.
    const std::int64_t radius = (std::int64_t{eye.right} - eye.left) / 2;
    const std::int64_t cx = (std::int64_t{eye.left} + eye.right) / 2;
    const std::int64_t cy = (std::int64_t{eye.top} + eye.bottom) / 2;
    const double dx = static_cast<double>(x - cx), dy = static_cast<double>(y - cy);
    const double d = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a radius of 0 is skipped too, which keeps the division below
    // from dividing by zero.
    if (!(d < static_cast<double>(radius))) continue;
    inside = true;
    const double u = d / static_cast<double>(radius);
    // With u running from 0 at the centre to 1 at the rim, removal is full up to 0.5 and then
    // fades: 0.75 gives 0.5. Darkening stays tighter, full up to about 0.35 and gone from 0.7, so
    // the rim loses its red without turning dark.
    weights.Removal = std::clamp(weights.Removal + std::clamp((1 - u) * 2, 0.0, 1.0), 0.0, 1.0);
    weights.Darkening =
        std::clamp(weights.Darkening + std::clamp((0.7 - u) * 2.857, 0.0, 1.0) * m_Darkening[i], 0.0, 1.0);
  }
  if (!inside) return std::nullopt;
  return weights;
}

// Works in hue, saturation and lightness and leaves the hue alone. The weight tables must have
// been built for this pixel type's level count, because m_MaxLevel serves as the index range.
template <class Pixel>
Pixel CDevelopRedEye::CorrectPixel(Pixel pixel, const EyeWeights& weights) const {
  const Hsl hsl = HslOf(pixel);
  const int max = m_MaxLevel;
  // The factor 3.5 lets moderately saturated reds count in full: a pure red hue reaches 1 from a
  // saturation of about 0.29, while 0.2 gives 0.7.
  const double redness =
      std::clamp(3.5 * m_HueWeight[TableIndex(hsl.H, max)] * m_SaturationWeight[TableIndex(hsl.S, max)], 0.0, 1.0);
  const double removal = redness * weights.Removal;
  // Nothing to take: the pixel keeps its levels rather than going through the conversion and back.
  if (removal == 0) return pixel;
  // Multiplying by removal ties darkening to redness. With full removal, a lightness of 0.5 and a
  // darkening weight of 0.4, this is 0.75 x 0.4 = 0.3, and the lightness drops to 0.35.
  const double darkening = removal * m_LightnessWeight[TableIndex(hsl.L, max)] * weights.Darkening;
  const Hsl corrected{hsl.H, static_cast<float>(hsl.S * (1 - removal)), static_cast<float>(hsl.L * (1 - darkening))};
  return WithHsl(pixel, corrected);
}

template <class Pixel>
bool CDevelopRedEye::CorrectRows(ImageView<const Pixel> source, ImageView<Pixel> target,
                                 const Progress& progress) const {
  // Only the columns of some eye can change; the rest of each row keeps what the target holds.
  std::int64_t first = 0, end = 0;
  bool any = false;
  for (const RECT& eye : m_EyeRects) {
    if (IsEmpty(eye)) continue;
    first = any ? std::min<std::int64_t>(first, eye.left) : eye.left;
    end = any ? std::max<std::int64_t>(end, eye.right) : eye.right;
    any = true;
  }
  // Turns picture columns into columns of the region. With the region starting at 100 and 80 wide,
  // eyes spanning 150 to 210 give columns 50 to 80. Without any eye both ends are 0 and no column
  // is visited.
  const int firstColumn = static_cast<int>(std::clamp<std::int64_t>(first - m_Region.left, 0, source.Width()));
  const int endColumn = static_cast<int>(std::clamp<std::int64_t>(end - m_Region.left, firstColumn, source.Width()));
  // Both views are flipped so that row y lines up with picture row m_Region.top + y, the
  // coordinate in which the eyes are placed.
  const auto from = source.Flipped();
  const auto to = target.Flipped();
  return ForEachRow(source.Height(), ByCount(progress), [&](int y) {
    const auto in = from.Row(y);
    const auto out = to.Row(y);
    const int row = m_Region.top + y;
    for (int x = firstColumn; x < endColumn; ++x) {
      if (const std::optional<EyeWeights> weights = GetEyeWeights(m_Region.left + x, row)) {
        out[x] = CorrectPixel(in[x], *weights);
      }
    }
  });
}

bool CDevelopRedEye::CorrectEyes(const CDIB& source, CDIB& target, const CRedEyeParams& eyes,
                                 const Progress& progress) {
  // 64 bits per pixel means four channels of 16 bits. This has to be set before the tables are
  // built and before any pixel is looked up.
  m_MaxLevel = source.GetBitCount() == 64 ? 65535 : 255;
  BuildWeightTables(m_MaxLevel);
  const bool viewGiven = m_ViewSize.cx != 0 || m_ViewSize.cy != 0;
  // A given view wins, then the mapper's final size, then the source size. A view with only one
  // side set counts as given and is then turned down by PlaceEyes for having no area.
  m_RunViewSize = viewGiven ? m_ViewSize : m_Mapper ? m_Mapper->StageSizes().Final : m_SourceSize;
  if (!PlaceEyes(eyes)) return false;

  const RECT& region = m_Region;
  // The region says where the buffer lies in the view, so it must match the buffer's size exactly.
  // These checks come before any pixel is written.
  if (region.left < 0 || region.top < 0 || region.right < region.left || region.bottom < region.top) return false;
  if (source.GetSize() != SizeOf(region) || target.GetSize() != source.GetSize() ||
      target.GetBitCount() != source.GetBitCount()) {
    return false;
  }
  if (source.GetBitCount() != 24 && source.GetBitCount() != 64) {
    // No grey level is red: nothing to correct, but the rows are still reported and may be cancelled.
    return ForEachRow(source.GetHeight(), ByCount(progress), [](int) {});
  }
  // One editable view serves as both input and output, which works because each result depends
  // only on the pixel at its own place.
  if (&source == &target) {
    return EditPixels<Bgr24, Rgba64>(target, [&](auto view) {
      using Pixel = typename decltype(view)::Value;
      return CorrectRows<Pixel>(view, view, progress);
    });
  }
  // Only pixels inside an eye are written, so the target must already hold a copy of the source,
  // as Render provides.
  return TransformPixels<Bgr24, Rgba64>(source, target,
                                        [&](auto in, auto out) { return CorrectRows(in, out, progress); });
}

DIBHandle CDevelopRedEye::Render(const DIBHandle& source, const Params& params) {
  // Dropped first, so that a run without settings cannot place its eyes with the mapper of an
  // earlier run.
  m_Mapper.reset();
  if (m_Settings && HasArea(m_SourceSize)) {
    m_Mapper = std::make_unique<CDevelopCoordinateMapper>(*m_Settings, m_SourceSize, m_OrientationAngle, m_Mirror);
    // CorrectEyes may read the final stage size from the mapper, so the stages are computed here
    // first.
    m_Mapper->ComputeStageSizes();
  }
  DIBHandle output = params.m_bInPlace ? source : CopyDIB(source);
  if (!output) return {};
  // A refused or cancelled run returns an empty handle. When working in place, rows corrected
  // before a cancel stay corrected in the source.
  if (!CorrectEyes(*source, *output, params, params.GetProgress())) return {};
  return output;
}

}  // namespace qor
