/*
 * Maps the channels of colour pictures through tone curves. The master curve is first folded into
 * each channel's table, so the pixel loop does three look-ups and, on request, a clipping test
 * against the unmapped pixel. The same effect, run with a fixed low-contrast curve, also supplies
 * the image filter's cached curves picture.
 */
#include "effects/filters/colour/curves.h"

#include <algorithm>
#include <vector>

#include "effects/filters/colour/level_table.h"

namespace qor {
namespace {

// The master curve folded into each channel's, once, so that the pixels need one look-up per channel.
template <class Sample>
LevelTable<Sample> Combined(std::span<const std::uint32_t> channel, std::span<const std::uint32_t> master) {
  return LevelTable<Sample>([&](int v) {
    // Signed 64-bit arithmetic lets the sum go below 0 before the clamp instead of wrapping round.
    // At v = 100, a channel entry of 120 and a master entry of 90 give 110; at v = 50, two entries
    // of 0 give -50, held at 0.
    const std::int64_t level = std::int64_t{channel[v]} + master[v] - v;
    return std::clamp<std::int64_t>(level, 0, kMaxLevel<Sample>);
  });
}

template <ColourPixel Pixel>
Pixel MarkedClipping(Pixel from, Pixel to) {
  constexpr int kMax = kMaxLevel<Pixel>;
  // A channel that was already at the limit does not count, so areas that were white or black in
  // the source stay unmarked.
  const auto newly = [&](int level, auto from, auto to) { return to == level && from != level; };
  const auto any = [&](int level) {
    return newly(level, from.R, to.R) || newly(level, from.G, to.G) || newly(level, from.B, to.B);
  };
  // White is tested first, so a pixel that newly clips at both ends in different channels is
  // painted red.
  if (any(kMax)) return WithRgb(to, kMax, 0, 0);
  if (any(0)) return WithRgb(to, 0, kMax, 0);
  return to;
}

template <class Pixel>
bool ApplyCurves(ImageView<const Pixel> in, ImageView<Pixel> out, const CCurvesParams& params) {
  using Sample = SampleOf<Pixel>;
  constexpr std::size_t kLevels = std::size_t{kMaxLevel<Pixel>} + 1;
  const std::span<const std::uint32_t> master = params.MasterCurve;
  // Combined reads an entry for every level, so a shorter table would be read past its end. An
  // unset curve has size 0 and stops the run here; entries beyond the last level are ignored.
  for (const std::span<const std::uint32_t> table : {master, params.RedCurve, params.GreenCurve, params.BlueCurve}) {
    if (table.size() < kLevels) return false;
  }
  const LevelTable<Sample> red = Combined<Sample>(params.RedCurve, master);
  const LevelTable<Sample> green = Combined<Sample>(params.GreenCurve, master);
  const LevelTable<Sample> blue = Combined<Sample>(params.BlueCurve, master);
  const Progress progress = params.GetProgress();
  const RowReporter everyTwentiethRow = [progress](RowsDone done) {
    // Rows in between return true without asking the callback, so a cancel takes effect only at
    // rows 0, 20, 40 and so on.
    return done.Row % 20 != 0 || progress.Report(done.Row, done.Total);
  };
  const bool mark = params.ShowClipping;
  return MapPixels(in, out, everyTwentiethRow, [&](Pixel pixel) {
    const Pixel mapped = WithRgb(pixel, red(pixel.R), green(pixel.G), blue(pixel.B));
    return mark ? MarkedClipping(pixel, mapped) : mapped;
  });
}

}  // namespace

CCurves::CCurves() : Effect({.FilterID = 41, .NameStringID = 8145, .Formats = {PF_BGR24, PF_RGBA64}}) {}

DIBHandle CCurves::Render(const DIBHandle& source, const Params& params) {
  return RenderLike<Bgr24, Rgba64>(*source, [&](auto in, auto out) { return ApplyCurves(in, out, params); });
}

DIBHandle CImageFilter::GetCurvesImage(const Progress& progress) {
  const DIBHandle from = m_Source;
  if (!from) return {};
  const CacheKey key(from->GetWidth(), from->GetHeight(), from->GetPixelFormat());
  return m_Caches.CurvesImage.Get(key, [&] {
    CCurves curves;
    // The tables must fit the depth that Apply works in, which for 16-bit grey is the 64-bit one.
    const bool deep = FindNearestFormat(from->GetPixelFormat(), curves.GetSupportedFormats()) == PF_RGBA64;
    const int n = deep ? 65536 : 256;
    // The levels squeezed linearly into 40 to 60 percent of the range, the channels' own curves the identity.
    const int low = Truncate(n * 0.4);
    const int high = Truncate(n * 0.6);
    // For 256 levels, low is 102, high is 153 and the step 51 / 256, so level 0 maps to 102, 128
    // to 127 and 255 to 152.
    const double step = static_cast<double>(high - low) / n;
    std::vector<std::uint32_t> master(n);
    std::vector<std::uint32_t> identity(n);
    double level = low;
    for (int i = 0; i < n; ++i, level += step) {
      master[i] = Truncate<std::uint32_t>(level);
      identity[i] = static_cast<std::uint32_t>(i);
    }
    CCurvesParams params;
    // With identity channel curves, the sum v + master[v] - v leaves just the master curve. The
    // record only points at the two vectors, which must outlive the Apply call.
    params.MasterCurve = master;
    params.RedCurve = params.GreenCurve = params.BlueCurve = identity;
    params.SetProgress(progress);
    return curves.Apply(from, params);
  });
}

}  // namespace qor
