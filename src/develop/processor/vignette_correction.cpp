/*
 * Corrects 24-bit and 64-bit pictures by a gain that depends on how far a pixel lies from the
 * middle of the full picture. Render chooses the destination and hands over by bit depth to
 * Correct, which checks the region, gets the radial mask from BuildMask, fills the tone tables for
 * the sign of the strength and then works row by row. The mask and its key outlive the call, so
 * BuildMask has to run before the rows read m_Mask. With DirectGain a 64-bit picture skips the
 * tables and computes its gain from a 16-bit mask.
 */
#include "develop/processor/vignette_correction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/shared_primitives.h"
#include "imaging/tone_adjust.h"
#include "platform/random.h"

namespace qor {
namespace {

constexpr int kDitherVariants = 30;
// The 16-bit amplitude at strength 100 is 65280, and 65280 / 28160 + 1 gives a gain of about 3.32.
constexpr double kDirectGainScale = 1.0 / 28160;

template <class Sample>
void FillGainTables(VignetteGainTables<Sample>& tables, bool brighten, int levelScale, int white) {
  // Sized before the loop, so that each level writes only to its own table.
  tables.assign(256, {});
  ForEachRow(256, [&](int level) {
    // a is 1 at level 0: the identity. Brightening reaches almost 3 at level 255, darkening falls to 1/256.
    const double a = brighten ? level * 0.00390625 * 2 + 1 : (level == 0 ? 1.0 : (256 - level) * 0.00390625);
    auto& table = tables[level];
    for (int i = 0; i < 256; ++i) {
      // With levelScale 256 entry i stands for level i x 256, which passes a low white level: at
      // white 16383, entry 64 gives x just above 1. The clamp below keeps such results within
      // white.
      const double x = static_cast<double>(i * levelScale) / white;
      table[i] = static_cast<Sample>(std::clamp(RoundHalfUp(ToneCurve500(x, a) * white), 0, white));
    }
    table[256] = table[255];
  });
}

// Levels between two steps of the quantised profile take the next level with a chance that grows linearly towards
// the next step, so the steps do not show as rings.
void Dither(std::span<std::uint8_t> variant, std::span<const int> steps, RandomGenerator& random) {
  // Each element of steps is the first index of a new level. With fewer than two steps the variant
  // stays as it is.
  const int count = static_cast<int>(steps.size());
  for (int k = 1; k < count; ++k) {
    const int before = steps[k] - steps[k - 1];
    if (before > 1) {
      // The half of the gap next to the step. For steps at 10 and 18, entries 14 to 17 take the
      // level of entry 18 with chances of about 4/8, 5/8, 6/8 and 7/8.
      for (int j = steps[k] - before / 2; j < steps[k]; ++j) {
        const int t = steps[k] - j;
        if (random.Next() > Truncate(t * (1.0 / before) * RandomGenerator::kMax)) variant[j] = variant[steps[k]];
      }
    }
    if (k < count - 1) {
      const int after = steps[k + 1] - steps[k];
      if (after > 1) {
        // The half of the gap after the step: for steps at 10 and 18, entries 10 to 13 take the
        // next level with chances of about 0, 1/8, 2/8 and 3/8. The two halves do not overlap and
        // the step entries keep their level, so the copied values are still undithered ones.
        for (int j = steps[k]; j < steps[k] + after / 2; ++j) {
          const int t = j - steps[k];
          if (random.Next() < Truncate(t * (1.0 / after) * RandomGenerator::kMax)) variant[j] = variant[steps[k + 1]];
        }
      }
    }
  }
}

// The dither of a mask row depends on that row alone. Nearby seeds of the generator give nearby first numbers, so the
// row is spread over the seeds first.
int VariantOfRow(int row) {
  RandomGenerator random(static_cast<std::uint32_t>(row) * 2654435761u + 1u);
  // The 1 taken off keeps the largest number, kMax, at variant 29 instead of 30, which would be
  // past the last row; for 0 the division truncates to 0.
  return (random.Next() * kDitherVariants - 1) / RandomGenerator::kMax;
}

}  // namespace

CVignetteCorrection::CVignetteCorrection() : Effect({.FilterID = 0, .Formats = {PF_BGR24, PF_RGBA64}}) {}

DIBHandle CVignetteCorrection::Render(const DIBHandle& source, const Params& params) {
  // In place, source and destination are one image. That works because each output pixel is
  // computed from the same input pixel alone.
  const DIBHandle destination = params.m_bInPlace ? source : NewDIBLike(*source);
  return Filled(destination, [&](CDIB& out) {
    switch (source->GetBitCount()) {
      case 24: return Correct24(out, *source, params);
      case 64: return Correct64(out, *source, params);
      default: return false;
    }
  });
}

bool CVignetteCorrection::Correct24(CDIB& destination, const CDIB& source, const Params& params) {
  return Correct<Bgr24>(destination, source, params);
}

bool CVignetteCorrection::Correct64(CDIB& destination, const CDIB& source, const Params& params) {
  return Correct<Rgba64>(destination, source, params);
}

template <class Pixel>
bool CVignetteCorrection::Correct(CDIB& destination, const CDIB& source, const Params& params) {
  if (!Holds<Pixel>(source) || !Holds<Pixel>(destination) || destination.GetSize() != source.GetSize()) return false;
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  // Without a usable full size the picture counts as the whole and Region is ignored.
  const bool hasFull = params.FullSize.cx >= 1 && params.FullSize.cy >= 1;
  const SIZE full = hasFull ? params.FullSize : source.GetSize();
  if (hasFull) {
    const RECT& region = params.Region;
    // The differences are taken in 64 bits so that extreme edges cannot overflow. A later row or
    // column offset relies on this check to stay inside the mask.
    if (region.left < 0 || region.top < 0 || region.right > full.cx || region.bottom > full.cy ||
        std::int64_t{region.right} - region.left != width || std::int64_t{region.bottom} - region.top != height) {
      return false;
    }
  }
  const auto in = ReadView<Pixel>(source);
  const auto out = WriteView<Pixel>(destination);
  const int strength = std::clamp(params.Strength, -100, 100);
  // Tested after the region, so a bad region fails at strength 0 too.
  if (strength == 0) {
    if (&destination != &source) CopyPixels(in, out);
    return true;
  }

  constexpr bool kWide = std::is_same_v<Pixel, Rgba64>;
  // Only this case uses the 16-bit mask. A 64-bit picture without DirectGain reads the 8-bit mask
  // and interpolates in word tables.
  const bool sixteenBit = kWide && params.DirectGain;
  const int white = std::clamp(params.WhiteLevel, 1, 65535);
  // Strength 50 gives -1 + 128 = 127 and strength 100 gives 255, the top of a byte; for 16 bits
  // 255 becomes 65280.
  int amplitude = -1 - Truncate(std::abs(strength) * 0.01 * -256.0);
  if (sixteenBit) amplitude *= 256;
  // The integer halving makes radius 50 and 51 share one mask, since both give 25.
  if (!BuildMask(params.Radius / 2, full, amplitude, sixteenBit)) return false;

  using Sample = SampleOf<Pixel>;
  VignetteGainTables<Sample> brightening;
  VignetteGainTables<Sample> darkening;
  if (!sixteenBit) {
    if constexpr (kWide) {
      BuildGainTables16(brightening, darkening, white, strength);
    } else {
      BuildGainTables8(brightening, darkening, strength);
    }
  }
  const VignetteGainTables<Sample>& tables = strength > 0 ? brightening : darkening;

  // Rows count from the bottom while Region counts from the top: in a full height of 4000, a
  // region with bottom 3000 starts at picture row 1000.
  const int rowOffset = hasFull ? full.cy - params.Region.bottom : 0;
  const int columnOffset = hasFull ? params.Region.left : 0;
  // The mask row of the middle. At a full height of 4000 it is 2000, so picture rows 500 and 3500
  // both read mask row 500.
  const int hh = full.cy / 2;
  const Progress progress = params.GetProgress();
  const RowReporter report([&](RowsDone done) { return done.Row % 10 != 0 || progress.Report(done.Row, height); });

  // The mask holds the top half of the full picture; row y of the picture, counted from the bottom, reads the mask
  // row as far from the middle as it is.
  const auto maskRowOf = [&](int y) { return hh - std::abs(rowOffset - hh + y); };
  if (sixteenBit) {
    const auto mask = ReadView<Grey16>(*m_Mask);
    const bool divide = strength < 0;
    return ForEachRow(height, report, [&](int y) {
      const auto levels = mask.Row(maskRowOf(y)).subspan(columnOffset, width);
      const auto inRow = in.Row(y);
      const auto outRow = out.Row(y);
      for (int x = 0; x < width; ++x) {
        // At least 1, so darkening divides by it: multiplying would brighten.
        const double gain = levels[x] * kDirectGainScale + 1;
        for (int c = 0; c < 4; ++c) {
          const double level = Channel(inRow[x], c);
          // A mask level of 28160 is a gain of 2: level 20000 becomes 40000, or 10000 when
          // dividing. The cut to white comes before the conversion, which could not hold larger
          // values.
          Channel(outRow[x], c) = Truncate<std::uint16_t>(std::min(divide ? level / gain : level * gain, 1.0 * white));
        }
      }
    });
  }
  const auto mask = ReadView<Grey8>(*m_Mask);
  return ForEachRow(height, report, [&](int y) {
    const auto levels = mask.Row(maskRowOf(y)).subspan(columnOffset, width);
    const auto inRow = in.Row(y);
    const auto outRow = out.Row(y);
    for (int x = 0; x < width; ++x) {
      const auto& table = tables[levels[x]];
      if constexpr (kWide) {
        for (int c = 0; c < 4; ++c) {
          const int level = Channel(inRow[x], c);
          const int i = level >> 8;
          // Level 4660 has i = 18 and a remainder of 52, so it lies 52/256 of the way from entry
          // 18 to entry 19.
          const float step = static_cast<float>((table[i + 1] - table[i]) * ((level & 255) * 0.00390625));
          Channel(outRow[x], c) = static_cast<std::uint16_t>(table[i] + RoundToEven(step));
        }
      } else {
        outRow[x] = {table[inRow[x].B], table[inRow[x].G], table[inRow[x].R]};
      }
    }
  });
}

bool CVignetteCorrection::BuildMask(int radius, SIZE fullSize, int amplitude, bool sixteenBit) {
  const MaskKey key{radius, amplitude, fullSize, sixteenBit};
  if (m_Mask && key == m_MaskKey) return true;
  // Dropped before anything can fail: after a failed build the empty mask makes the next call
  // build again, whatever the old key says.
  m_Mask.Release();
  if (fullSize.cx < 1 || fullSize.cy < 1) return false;
  const int width = fullSize.cx;
  const int hh = fullSize.cy / 2;
  DIBHandle mask = NewDIB(width, hh + 1, sixteenBit ? PF_Grey16 : PF_Grey8);
  if (!mask) return false;

  const int hw = width / 2;
  const double diagonal = std::sqrt(1.0 * hh * hh + 1.0 * hw * hw);
  // A picture of one pixel has no diagonal, but its profile still needs the corner entry.
  const int entries = std::max(1, RoundHalfUp(diagonal));
  // For 6000 x 4000 the diagonal is 3605.55 and entries is 3606; radius 25 then gives 1803. The
  // lower bound of 1 keeps the width handed to the curve above 0.
  const int sigma = std::clamp(Truncate(radius * 0.01 * 2 * entries), 1, entries);
  std::vector<float> profile(entries);
  IP_GaussianCurve(0, 0, static_cast<float>(amplitude), sigma * 0.25f, profile);

  // Entry i counts inwards from the corners: the amplitude there, falling towards the middle.
  const int half = width / 2 + 1;
  std::vector<double> dx2(half);
  for (int j = 0; j < half; ++j) dx2[j] = 1.0 * (half - j) * (half - j);
  const auto indexAt = [&](int dy, int j) {
    // The clamp covers the ends of the profile: in a picture of one pixel the distance is 1 and
    // the diagonal 0, so -1 becomes entry 0.
    return std::clamp(Truncate(diagonal - std::sqrt(1.0 * dy * dy + dx2[j])), 0, entries - 1);
  };

  if (sixteenBit) {
    std::vector<std::uint16_t> levels(entries);
    std::ranges::transform(profile, levels.begin(), [](float p) { return RoundHalfUp<std::uint16_t>(p); });
    const auto view = WriteView<Grey16>(*mask);
    ForEachRow(hh + 1, [&](int y) {
      const auto row = view.Row(y);
      // For an even width the two middle columns are written twice, the last time with the same
      // level, so the row stays symmetric.
      for (int j = 0; j < half; ++j) row[j] = row[width - 1 - j] = levels[indexAt(hh - y, j)];
    });
  } else {
    Plane<std::uint8_t> variants(entries, kDitherVariants);
    std::vector<int> steps;
    for (int i = 0; i < entries; ++i) {
      variants(i, 0) = RoundHalfUp<std::uint8_t>(profile[i]);
      if (i > 0 && variants(i, 0) != variants(i - 1, 0)) steps.push_back(i);
    }
    // A separate copy, because variant 0 lies in the same row as the quantised profile and is
    // dithered first.
    const std::vector<std::uint8_t> quantised(variants.Row(0).begin(), variants.Row(0).end());
    // One generator serves the variants in turn, so each depends on the numbers drawn before it
    // and the loop has to keep its order.
    RandomGenerator random;
    for (int v = 0; v < kDitherVariants; ++v) {
      std::ranges::copy(quantised, variants.Row(v).begin());
      Dither(variants.Row(v), steps, random);
    }
    const auto view = WriteView<Grey8>(*mask);
    ForEachRow(hh + 1, [&](int y) {
      const auto variant = variants.Row(VariantOfRow(y));
      const auto row = view.Row(y);
      for (int j = 0; j < half; ++j) row[j] = row[width - 1 - j] = variant[indexAt(hh - y, j)];
    });
  }
  m_Mask = std::move(mask);
  m_MaskKey = key;
  return true;
}

void CVignetteCorrection::BuildGainTables8(VignetteGainTables<std::uint8_t>& brightening,
                                           VignetteGainTables<std::uint8_t>& darkening, int strength) {
  brightening.clear();
  darkening.clear();
  if (strength >= 1) FillGainTables(brightening, true, 1, 255);
  if (strength <= -1) FillGainTables(darkening, false, 1, 255);
}

void CVignetteCorrection::BuildGainTables16(VignetteGainTables<std::uint16_t>& brightening,
                                            VignetteGainTables<std::uint16_t>& darkening, int whiteLevel,
                                            int strength) {
  brightening.clear();
  darkening.clear();
  // Clamped again because this function can also be called directly, and FillGainTables divides by
  // white.
  const int white = std::clamp(whiteLevel, 1, 65535);
  if (strength >= 1) FillGainTables(brightening, true, 256, white);
  if (strength <= -1) FillGainTables(darkening, false, 256, white);
}

}  // namespace qor
