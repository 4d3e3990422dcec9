/*
 * Removes noise by replacing a sample with a hybrid median of its surroundings when the two differ
 * by less than a limit. Render dispatches on the pixel type to Clean, which builds the stages,
 * drops those the picture is too small for and cleans row by row. Grey samples are cleaned
 * directly, while colour is split into three planes that are cleaned separately and merged again.
 * Medians read only unchanged input, so no row depends on another row's result.
 */
#include "effects/detail/hybrid_median.h"

#include <span>

#include "effects/detail/jfif_rows.h"
#include "effects/detail/median_networks.h"
#include "image/plane.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// The stages that can change anything in a plane of this size: those of a radius from 1 up to where every sample
// lies within the radius of a border.
std::vector<HybridMedianStage> UsableStages(std::span<const HybridMedianStage> stages, SIZE size) {
  std::vector<HybridMedianStage> usable;
  for (const HybridMedianStage& stage : stages) {
    // Radius 5 needs 11 samples each way: 10 < 11 keeps the stage for the single centre it fits,
    // and a side of 10 drops it.
    if (stage.Radius >= 1 && 2 * std::int64_t{stage.Radius} < std::min(size.cx, size.cy)) usable.push_back(stage);
  }
  return usable;
}

template <class Sample>
Sample CleanSample(ImageView<const Sample> plane, int x, int y, std::span<const HybridMedianStage> stages) {
  const Sample original = plane(x, y);
  for (const HybridMedianStage& stage : stages) {
    const Sample median = HybridMedian(plane, x, y, stage.Radius);
    const std::int64_t change = std::int64_t{median} - original;
    // With limits of 10 and then 15, a median 10 away is refused here and the next stage tried. An
    // equal median moves on too, so a later stage may still change the sample.
    if (change != 0 && (change < 0 ? -change : change) < stage.Threshold) return median;
  }
  return original;
}

template <class Sample>
void CleanRow(ImageView<const Sample> plane, int y, std::span<const HybridMedianStage> stages, std::span<Sample> out) {
  for (int x = 0; x < plane.Width(); ++x) out[x] = CleanSample(plane, x, y, stages);
}

template <class Pixel>
bool Clean(ImageView<const Pixel> in, ImageView<Pixel> out, const CHybridMedianNoiseRemovalParams& params) {
  constexpr bool kDeep = sizeof(SampleOf<Pixel>) == 2;
  const auto luma = UsableStages(MakeHybridMedianStages(params.Radius, params.LumaThreshold, kDeep), in.Size());
  const RowReporter report = ByPercent(params.GetProgress());
  if constexpr (!ColourPixel<Pixel>) {
    return ForEachRow(in.Height(), report, [&](int y) { CleanRow(in, y, luma, out.Row(y)); });
  } else {
    using Sample = SampleOf<Pixel>;
    const auto chroma = UsableStages(MakeHybridMedianStages(params.Radius, params.ChromaThreshold, kDeep), in.Size());
    Plane<Sample> y(in.Width(), in.Height()), cb(in.Width(), in.Height()), cr(in.Width(), in.Height());
    const JfifRows<Pixel> jfif;
    // Medians reach into the rows above and below, so all three planes must be complete before
    // cleaning starts.
    ForEachRow(in.Height(), [&](int row) { jfif.Split(in.Row(row), y.Row(row), cb.Row(row), cr.Row(row)); });
    const auto makeRows = [&] {
      return std::array{std::vector<Sample>(in.Width()), std::vector<Sample>(in.Width()),
                        std::vector<Sample>(in.Width())};
    };
    return ForEachRow(in.Height(), report, makeRows, [&](int row, std::array<std::vector<Sample>, 3>& clean) {
      CleanRow(y.ConstView(), row, luma, std::span(clean[0]));
      CleanRow(cb.ConstView(), row, chroma, std::span(clean[1]));
      CleanRow(cr.ConstView(), row, chroma, std::span(clean[2]));
      jfif.Merge(clean[0], clean[1], clean[2], out.Row(row));
    });
  }
}

}  // namespace

std::array<HybridMedianStage, 4> MakeHybridMedianStages(int radius, double threshold, bool deepSamples) {
  const std::int64_t T = std::int64_t{RoundHalfUp(threshold * 100)} << (deepSamples ? 8 : 0);
  const auto radiusOf = [](int r) { return std::max(r, 0); };
  // A T of 30 gives limits 10, 15, 60 and 300; the last exceeds any 8-bit change, so there a
  // differing radius 1 median is accepted whatever its distance.
  return {{{radiusOf(radius / 2), T / 3}, {radiusOf(radius / 5), T / 2}, {radiusOf(radius / 9), 2 * T}, {1, 10 * T}}};
}

template <class Sample>
Sample HybridMedian(ImageView<const Sample> plane, int x, int y, int R) {
  const Sample c = plane(x, y);
  if (R < 1 || x < R || x >= plane.Width() - R || y < R || y >= plane.Height() - R) return c;
  // Radius 5 samples at 3 and 5 steps. At radius 1 both offsets are 1, so each line reduces to the
  // median of the centre and its two neighbours.
  const int h = (R + 1) / 2;
  const auto at = [&](int dx, int dy) { return plane(x + dx, y + dy); };
  Sample vertical[5] = {at(0, -R), at(0, -h), c, at(0, h), at(0, R)};
  Sample horizontal[5] = {at(-R, 0), at(-h, 0), c, at(h, 0), at(R, 0)};
  Sample diagonal[5] = {at(-R, -R), at(-h, -h), c, at(h, h), at(R, R)};
  Sample antidiagonal[5] = {at(R, -R), at(h, -h), c, at(-h, h), at(-R, R)};
  // A lone 200 among 100s becomes 100, as all four lines give 100. On a one-pixel vertical line of
  // 200 the first inner median stays 200, and so does the result.
  return Median3(c, Median3(c, MedianOf5(vertical), MedianOf5(diagonal)),
                 Median3(c, MedianOf5(horizontal), MedianOf5(antidiagonal)));
}

// The header only declares the template, so callers elsewhere link against these two sample types.
template std::uint8_t HybridMedian(ImageView<const std::uint8_t>, int, int, int);
template std::uint16_t HybridMedian(ImageView<const std::uint16_t>, int, int, int);

CHybridNoiseRemoval::CHybridNoiseRemoval()
    : Effect({.FilterID = 9, .NameStringID = 8154, .Bands = Banding::Pieces, .Formats = {PF_BGR24, PF_RGBA64}}) {}

int CHybridNoiseRemoval::GetOverlapRows(int, const CFilterParams& params) const {
  const Params* own = OwnParams(params);
  // The last stage has radius 1 whatever the radius, so even a radius of 0 needs a row of context.
  return own && own->Radius > 0 ? own->Radius / 2 + 1 : 1;
}

DIBHandle CHybridNoiseRemoval::Render(const DIBHandle& source, const Params& params) {
  // The filter is defined over one block of pixels: a source in strips (large deep images may be kept so) is refused,
  // and so is a result that lands in strips.
  if (source->IsInStrips()) return {};
  return Filled(NewDIBLike(*source), [&](CDIB& result) {
    return !result.IsInStrips() && TransformPixels<Grey8, Grey16, Bgr24, Rgba64>(
                                       *source, result, [&](auto in, auto out) { return Clean(in, out, params); });
  });
}

}  // namespace qor
