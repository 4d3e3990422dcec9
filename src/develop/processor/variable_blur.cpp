#include "develop/processor/variable_blur.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

#include "develop/settings/overlay_masks.h"
#include "image/plane.h"
#include "imaging/blend.h"
#include "imaging/region_offsets.h"
#include "platform/rect.h"

namespace qor {
namespace {

// More passes than this would only make a run that never ends.
constexpr int kMaxPasses = 1000;
// Keeps the windows' ends within 64 bits and the radius table's ceilings within an int, far beyond any image.
constexpr float kMaxRadius = 1e9f;
constexpr float kByteScale = 1.0f / 255;
// Blurred 64-bit pixels get this fourth word.
constexpr std::uint16_t kBlurredFourthWord = 255;

using Sums = std::vector<std::uint64_t>;

// sums[i x channels + c] is the sum of channel c over pixels 0 .. i - 1 of the line.
template <class Pixel, class At>
void PrefixSums(Sums& sums, int count, const At& at) {
  constexpr int kC = kChannels<Pixel>;
  sums.assign(static_cast<std::size_t>(count + 1) * kC, 0);
  for (int i = 0; i < count; ++i) {
    const Pixel& pixel = at(i);
    for (int c = 0; c < kC; ++c) sums[(i + 1) * kC + c] = sums[i * kC + c] + Channel(pixel, c);
  }
}

// The mean of one channel over [from, to) of a line of `count` pixels, cut to the line; unsigned division.
template <class Pixel>
std::uint64_t WindowMean(const Sums& sums, std::int64_t from, std::int64_t to, int count, int c) {
  constexpr int kC = kChannels<Pixel>;
  from = std::max<std::int64_t>(from, 0);
  to = std::min<std::int64_t>(to, count);
  return (sums[to * kC + c] - sums[from * kC + c]) / static_cast<std::uint64_t>(to - from);
}

template <class Pixel>
void MarkBlurred(Pixel& pixel) {
  if constexpr (std::is_same_v<Pixel, Rgba64>) pixel.A = kBlurredFourthWord;
}

// The box mean of radius r about pixel i.
template <class Pixel>
Pixel BoxMean(const Sums& sums, int i, std::int64_t r, int count, Pixel pixel) {
  for (int c = 0; c < kChannels<Pixel>; ++c) {
    Channel(pixel, c) = static_cast<SampleOf<Pixel>>(WindowMean<Pixel>(sums, i - r, i + r + 1, count, c));
  }
  MarkBlurred(pixel);
  return pixel;
}

// A fractional radius: the window of radius r, mixed towards the one of radius r - 1 by `toInner`.
template <class Pixel>
Pixel MixedWindows(const Sums& sums, int i, std::int64_t r, float toInner, int count, Pixel pixel) {
  for (int c = 0; c < kChannels<Pixel>; ++c) {
    const auto outer = static_cast<std::int32_t>(WindowMean<Pixel>(sums, i - r, i + r + 1, count, c));
    const auto inner = static_cast<std::int32_t>(WindowMean<Pixel>(sums, i - r + 1, i + r, count, c));
    const float mixed = static_cast<float>(inner - outer) * toInner + static_cast<float>(outer);
    Channel(pixel, c) = static_cast<SampleOf<Pixel>>(Truncate<int>(mixed));
  }
  MarkBlurred(pixel);
  return pixel;
}

// The selected mask over the picture, at most 150 / 255 opaque. Grey pictures take the colour's luminance.
void Tint(Bgr24& pixel, int m, const Bgr24& colour, const Rgba64&) {
  IP_BlendPixel8(pixel, colour, Truncate<std::uint32_t>(m / 255.0 * 150), BlendMode::Normal);
}
void Tint(Rgba64& pixel, int m, const Bgr24&, const Rgba64& colour) {
  IP_BlendPixel16(pixel, colour, Truncate<std::uint32_t>(m / 255.0 * 38550), BlendMode::Normal);
}
template <class Grey>
requires std::is_integral_v<Grey>
void Tint(Grey& pixel, int m, const Bgr24& colour, const Rgba64&) {
  const int luminance = ((306 * colour.R + 601 * colour.G + 117 * colour.B + 512) >> 10) << kLevelShift<Grey>;
  const int opacity = Truncate<int>(m / 255.0 * (sizeof(Grey) == 1 ? 150 : 38550));
  pixel = static_cast<Grey>(pixel + (((luminance - pixel) * std::int64_t{opacity}) >> (8 * sizeof(Grey))));
}

// Calls fn(std::type_identity<Pixel>{}) for the working depth of the image; false for any other.
template <class Fn>
bool ForDepth(const CDIB& image, const Fn& fn) {
  switch (image.GetBitCount()) {
    case 8: return fn(std::type_identity<Grey8>{});
    case 16: return fn(std::type_identity<Grey16>{});
    case 24: return fn(std::type_identity<Bgr24>{});
    case 64: return fn(std::type_identity<Rgba64>{});
    default: return false;
  }
}

}  // namespace

VariableBlurRadiusTable::VariableBlurRadiusTable(float radius, int passes) {
  const float limited = radius > 0 ? std::min(radius, kMaxRadius) : 0.0f;
  const float onePass = limited * 0.7f / static_cast<float>(std::max(passes, 1));
  for (int v = 0; v < 256; ++v) {
    Fraction[v] = static_cast<float>(v) * onePass * kByteScale;
    Whole[v] = Ceil(Fraction[v]);
  }
}

// What the brush mode works out once for every pass: the region, the masks' offsets, each pixel's radius and the
// tint.
struct CVariableBlur::BrushPlan {
  int Width = 0;
  int Height = 0;
  /// Where the region starts in the source, rows from the bottom; only the first pass reads the source.
  int SourceRow = 0;
  int SourceColumn = 0;
  /// -1 leaves the pixel; 0 or more blurs it with that radius (0 is the pixel itself).
  Plane<int> Radius;
  DIBHandle Selected;
  Bgr24 Colour8{};
  Rgba64 Colour16{};
  double Scale = 1;
  int MaskRow = 0;
  int MaskColumn = 0;

  POINT MaskPosition(int x, int y) const {
    return {Saturate<int>(std::int64_t{Truncate<int>(x * Scale)} + MaskColumn),
            Saturate<int>(std::int64_t{Truncate<int>(y * Scale)} + MaskRow)};
  }
};

namespace {

struct DetailListUse {
  const OverlayList* List;
  OverlayValueGatherer Gather;
};

std::optional<SIZE> FirstMaskSize(const CDevelopParams& settings) {
  for (const OverlayList* list :
       {&settings.DetailBrushes, &settings.DetailGradients, &settings.DetailRadialGradients}) {
    if (const std::optional<SIZE> size = list->GetOverlayMaskSize()) return size;
  }
  return std::nullopt;
}

}  // namespace

CVariableBlur::CVariableBlur()
    : Effect({.FilterID = 49, .NameStringID = 8152, .Formats = {PF_BGR24, PF_RGBA64, PF_Grey8, PF_Grey16}}) {}

std::optional<CVariableBlur::BrushPlan> CVariableBlur::PlanBrushes(const CDIB& source, const Params& params) {
  const CDevelopParams* settings = params.Settings;
  if (!settings) return std::nullopt;
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  BrushPlan plan;
  const DetailListUse lists[] = {{&settings->DetailBrushes, GetDetailBrushSharpnessForBlur},
                                 {&settings->DetailGradients, GetDetailGradientSharpnessForBlur},
                                 {&settings->DetailRadialGradients, GetDetailRadialGradientSharpnessForBlur}};
  const auto inUse = [](const OverlayList& list) { return list.Active != 0 && list.HasActiveOverlay(); };
  const std::optional<SIZE> maskSize = FirstMaskSize(*settings);
  if (!maskSize) return std::nullopt;

  // The affected area sizes the result only when the brush list that it belongs to is in use; otherwise the
  // region is the whole source.
  const OverlayList& brushes = settings->DetailBrushes;
  const bool areaInUse = inUse(brushes) && !IsEmpty(brushes.AffectedArea);
  const SIZE wanted = areaInUse
                          ? SIZE{Saturate<int>(std::int64_t{brushes.AffectedArea.right} - brushes.AffectedArea.left),
                                 Saturate<int>(std::int64_t{brushes.AffectedArea.bottom} - brushes.AffectedArea.top)}
                          : source.GetSize();
  plan.Scale = params.m_fSizeScale;
  // Matched by position to the routine's own names, which speak of a mask where this speaks of the output.
  const RegionOffsetInput input{.Clip = brushes.MaskRect,
                                .MaskArea = brushes.AffectedArea,
                                .Crop = params.WorkRect,
                                .Scale = plan.Scale,
                                .MaskSize = wanted,
                                .SourceSize = source.GetSize(),
                                .ImageSize = *maskSize,
                                .HasMask = inUse(brushes),
                                .HasClip = true};
  RegionOffsets mapped{.MaskAreaCopy = {0, 0, width, height}, .RowEnd = height, .ColumnEnd = width};
  IP_MapRegionOffsets(input, mapped);
  // Every pixel read lies in the source, whatever the settings say.
  plan.SourceRow = std::clamp(mapped.MaskRow, 0, height);
  plan.SourceColumn = std::clamp(mapped.MaskColumn, 0, width);
  plan.Width = std::min(mapped.ColumnEnd, width - plan.SourceColumn);
  plan.Height = std::min(mapped.RowEnd, height - plan.SourceRow);
  if (plan.Width < 1 || plan.Height < 1) return std::nullopt;
  plan.MaskRow = mapped.ImageRow;
  plan.MaskColumn = mapped.ImageColumn;

  std::vector<OverlayMaskSet> sets;
  for (const DetailListUse& use : lists) {
    if (!inUse(*use.List)) continue;
    use.Gather(nullptr, settings, &sets.emplace_back());
  }
  const float amount = static_cast<float>(settings->Sharpening.Amount);
  plan.Radius = Plane<int>(plan.Width, plan.Height);
  ForEachRow(plan.Height, [&](int y) {
    for (int x = 0; x < plan.Width; ++x) {
      const POINT at = plan.MaskPosition(x, y);
      float total = amount;
      for (const OverlayMaskSet& set : sets) {
        for (std::size_t i = 0; i < set.Masks.size() && i < set.IntValues.size(); ++i) {
          const DIBHandle& mask = set.Masks[i];
          if (!mask || !Holds<Grey8>(*mask)) continue;
          // Each mask has a size of its own: the position is held inside it.
          const int m = ReadView<Grey8>(*mask).Clamped(at.x, at.y);
          if (m != 0) total += static_cast<float>(set.IntValues[i]) * static_cast<float>(m) * kByteScale;
        }
      }
      plan.Radius(x, y) = total < 0 ? -RoundToEven(static_cast<float>(double{total} * 0.1)) : -1;
    }
  });

  if (params.Overlay) {
    BYTE colour8[3] = {};
    WORD colour16[4] = {};
    plan.Selected = settings->GetSelectedDetailMask(true, true, true, colour8, colour16);
    if (plan.Selected && !Holds<Grey8>(*plan.Selected)) plan.Selected.Release();
    plan.Colour8 = {colour8[0], colour8[1], colour8[2]};
    plan.Colour16 = {colour16[0], colour16[1], colour16[2], colour16[3]};
  }
  return plan;
}

DIBHandle CVariableBlur::Render(const DIBHandle& source, const Params& params) {
  const DIBHandle& map = params.RadiusMap;
  const CDevelopParams* settings = params.Settings;
  if ((!map && !settings) || params.Passes < 1 || params.Passes > kMaxPasses) return {};
  if (map && map->GetBitCount() != 8) return {};
  if (!settings && map->GetSize() != source->GetSize()) return {};

  BrushPlan plan;
  if (settings) {
    std::optional<BrushPlan> planned = PlanBrushes(*source, params);
    if (!planned) return {};
    plan = std::move(*planned);
  }

  const SIZE size = settings ? SIZE{plan.Width, plan.Height} : source->GetSize();
  DIBLayout layout = source->GetLayout();
  layout.Width = size.cx;
  layout.Height = size.cy;
  DIBHandle output = source->IsInStrips() ? CDIBFactory::GetInstance()->GetStripDIB(layout) : NewDIB(layout);

  m_LinesDone = 0;
  m_LinesTotal = (std::int64_t{size.cx} + size.cy) * params.Passes;
  return Filled(std::move(output), [&](CDIB& out) {
    const CDIB* current = source.Get();
    for (int pass = 0; pass < params.Passes; ++pass) {
      const bool ok = ForDepth(*source, [&](auto depth) {
        using Pixel = typename decltype(depth)::type;
        return settings ? BrushPass<Pixel>(out, *current, plan, params) : MapPass<Pixel>(out, *current, *map, params);
      });
      if (!ok) return false;
      current = &out;
    }
    return true;
  });
}

bool CVariableBlur::BlurPass8(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params) {
  return MapPass<Grey8>(destination, source, map, params);
}
bool CVariableBlur::BlurPass16(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params) {
  return MapPass<Grey16>(destination, source, map, params);
}
bool CVariableBlur::BlurPass24(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params) {
  return MapPass<Bgr24>(destination, source, map, params);
}
bool CVariableBlur::BlurPass64(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params) {
  return MapPass<Rgba64>(destination, source, map, params);
}
bool CVariableBlur::BlurPass24Strips(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params) {
  return MapPass<Bgr24>(destination, source, map, params);
}
bool CVariableBlur::BlurPass64Strips(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params) {
  return MapPass<Rgba64>(destination, source, map, params);
}

bool CVariableBlur::BlurPassBrushes24(CDIB& destination, const CDIB& source, const Params& params) {
  const std::optional<BrushPlan> plan = PlanBrushes(source, params);
  if (!plan) return false;
  m_LinesDone = 0;
  m_LinesTotal = std::int64_t{plan->Width} + plan->Height;
  return BrushPass<Bgr24>(destination, source, *plan, params);
}

template <class Pixel>
bool CVariableBlur::MapPass(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params) {
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  if (!Holds<Pixel>(source) || !Holds<Pixel>(destination) || destination.GetSize() != source.GetSize() ||
      map.GetBitCount() != 8 || map.GetSize() != source.GetSize()) {
    return false;
  }
  // Lines of 16-bit samples are limited to 65535 pixels, so that the sum of a line fits 32 bits.
  if (sizeof(SampleOf<Pixel>) == 2 && (width > 65535 || height > 65535)) return false;
  const VariableBlurRadiusTable table(params.Radius, params.Passes);
  const auto in = ReadView<Pixel>(source);
  const auto out = WriteView<Pixel>(destination);
  const auto radii = ReadView<Grey8>(map);
  const bool inPlace = &source == &destination;
  const Progress progress = params.GetProgress();
  const RowReporter report([&](RowsDone) { return progress.ReportFraction(1.0 * m_LinesDone / m_LinesTotal); });
  const auto makeSums = [] { return Sums(); };

  const bool rowsDone = ForEachRow(height, report, makeSums, [&](int y, Sums& sums) {
    const auto mapRow = radii.Row(y);
    const auto inRow = in.Row(y);
    const auto outRow = out.Row(y);
    if (std::ranges::all_of(mapRow, [](Grey8 m) { return m == 0; })) {
      if (!inPlace) std::ranges::copy(inRow, outRow.begin());
    } else {
      PrefixSums<Pixel>(sums, width, [&](int i) -> const Pixel& { return inRow[i]; });
      for (int x = 0; x < width; ++x) {
        const int m = mapRow[x];
        const int r = table.Whole[m];
        outRow[x] = r == 0 ? inRow[x] : MixedWindows(sums, x, r, r - table.Fraction[m], width, inRow[x]);
      }
    }
    ++m_LinesDone;
  });
  if (!rowsDone) return false;

  // Columns as the lines of the loop; each is summed before any of it is written.
  return ForEachRow(
      width, report, [] { return std::pair<Sums, std::vector<Pixel>>(); },
      [&](int x, auto& scratch) {
        // Named members rather than a structured binding: lambdas cannot capture bindings on every compiler.
        auto& sums = scratch.first;
        auto& column = scratch.second;
        bool any = false;
        for (int y = 0; y < height && !any; ++y) any = radii(x, y) != 0;
        if (any) {
          column.resize(height);
          for (int y = 0; y < height; ++y) column[y] = out(x, y);
          PrefixSums<Pixel>(sums, height, [&](int i) -> const Pixel& { return column[i]; });
          for (int y = 0; y < height; ++y) {
            const int m = radii(x, y);
            const int r = table.Whole[m];
            if (r > 0) out(x, y) = MixedWindows(sums, y, r, r - table.Fraction[m], height, column[y]);
          }
        }
        ++m_LinesDone;
      });
}

template <class Pixel>
bool CVariableBlur::BrushPass(CDIB& destination, const CDIB& source, const BrushPlan& plan, const Params& params) {
  const int width = plan.Width;
  const int height = plan.Height;
  // The first pass reads the source into a new image; each later one works on the result in place.
  const bool firstPass = &destination != &source;
  // Later passes read the result of the one before, which has the region's size.
  const int sourceRow = firstPass ? plan.SourceRow : 0;
  const int sourceColumn = firstPass ? plan.SourceColumn : 0;
  if (!Holds<Pixel>(source) || !Holds<Pixel>(destination) || destination.GetSize() != SIZE{width, height} ||
      std::int64_t{sourceColumn} + width > source.GetWidth() || std::int64_t{sourceRow} + height > source.GetHeight()) {
    return false;
  }
  const auto in = ReadView<Pixel>(source).Window(sourceColumn, sourceRow, width, height);
  const auto out = WriteView<Pixel>(destination);
  const auto radius = plan.Radius.View();
  const Progress progress = params.GetProgress();
  const RowReporter report([&](RowsDone) { return progress.ReportFraction(1.0 * m_LinesDone / m_LinesTotal); });

  // The first pass writes every pixel from the source, so a tint drawn before it would not be seen: only the tint
  // of the last pass remains, blurred by that pass where the brushes blur.
  if (!firstPass && plan.Selected) {
    const auto selected = ReadView<Grey8>(*plan.Selected);
    ForEachRow(height, [&](int y) {
      const auto row = out.Row(y);
      for (int x = 0; x < width; ++x) {
        const POINT at = plan.MaskPosition(x, y);
        if (const int m = selected.Clamped(at.x, at.y)) Tint(row[x], m, plan.Colour8, plan.Colour16);
      }
    });
  }

  const bool rowsDone = ForEachRow(
      height, report, [] { return Sums(); },
      [&](int y, Sums& sums) {
        const auto inRow = in.Row(y);
        const auto outRow = out.Row(y);
        const auto radii = radius.Row(y);
        PrefixSums<Pixel>(sums, width, [&](int i) -> const Pixel& { return inRow[i]; });
        for (int x = 0; x < width; ++x)
          outRow[x] = radii[x] < 1 ? inRow[x] : BoxMean(sums, x, radii[x], width, inRow[x]);
        ++m_LinesDone;
      });
  if (!rowsDone) return false;

  return ForEachRow(
      width, report, [] { return std::pair<Sums, std::vector<Pixel>>(); },
      [&](int x, auto& scratch) {
        // Named members rather than a structured binding: lambdas cannot capture bindings on every compiler.
        auto& sums = scratch.first;
        auto& column = scratch.second;
        column.resize(height);
        for (int y = 0; y < height; ++y) column[y] = out(x, y);
        PrefixSums<Pixel>(sums, height, [&](int i) -> const Pixel& { return column[i]; });
        for (int y = 0; y < height; ++y) {
          const int r = radius(x, y);
          if (r >= 0) out(x, y) = BoxMean(sums, y, r, height, column[y]);
        }
        ++m_LinesDone;
      });
}

}  // namespace qor
