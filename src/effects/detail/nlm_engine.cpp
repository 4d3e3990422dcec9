#include "effects/detail/nlm_engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/detail/image_pyramid.h"
#include "effects/detail/pyramid_level_filters.h"
#include "image/dib_factory.h"
#include "image/plane.h"
#include "image/row_driver.h"
#include "platform/rounding.h"
#include "platform/wide_kernels.h"

namespace qor {
namespace {

// Settings text can ask for anything: a wider search would run for hours, a taller patch would overflow the sums.
constexpr float kMaxSearchRadius = 16.0f;
constexpr int kMaxPatchRadius = 7;
constexpr int kMaxLevelCount = 10;

float NaNAsZero(float value) { return value == value ? value : 0.0f; }

struct Offset {
  int Dx, Dy;
};

// Half of the disc without its centre: every pair of pixels up to R apart is met once.
std::vector<Offset> HalfDisc(float radius) {
  const int whole = Ceil(radius);
  std::vector<Offset> offsets;
  for (int dy = -whole; dy <= 0; ++dy) {
    for (int dx = -whole; dx <= whole; ++dx) {
      if ((dy < 0 || dx < 0) && std::sqrt(static_cast<float>(dx * dx + dy * dy)) <= radius) offsets.push_back({dx, dy});
    }
  }
  return offsets;
}

// Reports the share of the work done, the rows of each band times the offsets it has compared, no more often than
// every hundredth. Every band adds its rows after each offset; only the calling thread reports.
class OffsetProgress {
 public:
  OffsetProgress(const Progress& progress, std::int64_t total)
      : m_Progress(progress), m_Total(std::max<std::int64_t>(total, 1)) {}

  void Add(int rows) { m_Done.fetch_add(rows, std::memory_order_relaxed); }
  RowReporter Reporter() {
    return [this](RowsDone) {
      const double fraction = static_cast<double>(m_Done.load(std::memory_order_relaxed)) / m_Total;
      if (fraction < m_Last + 0.01) return true;
      m_Last = fraction;
      return m_Progress.ReportFraction(fraction);
    };
  }

 private:
  Progress m_Progress;
  std::int64_t m_Total;
  std::atomic<std::int64_t> m_Done = 0;
  double m_Last = 0.0;
};

// Rows of a working array used round robin: row y lives in slot y mod the number of slots, so a pass down the picture
// keeps only the few rows that it still needs, in cache. Each row has `pad` zero elements on either side, so that a box
// sum can run over the whole row without tests at its ends.
template <class Element>
class RowRing {
 public:
  RowRing(int width, int rows, int pad = 0) : m_Slots(width + 2 * pad, rows, Element{0}), m_Pad(pad) {}

  /// Element 0 of row y; elements -pad to width + pad - 1 may be read.
  Element* Row(int y) { return m_Slots.Row(y % m_Slots.Height()).data() + m_Pad; }

 private:
  Plane<Element> m_Slots;
  int m_Pad;
};

// What every band of a level shares: the level, read only while the bands run, and the geometry of patch and block.
template <class Sample>
struct LevelPlan {
  ImageView<const Sample> In;
  int Width = 0, Height = 0;
  int PatchHalfWidth = 0;   // columns on either side of the centre: C - 1, at least 0
  int PatchHalfHeight = 0;  // rows on either side: C
  int BlockRadius = 0;      // 0 credits the centre of a similar patch alone
  int BlockStep = 1;
  int MaxRise = 0;  // the largest -Dy of the offsets
  std::uint32_t Threshold = 0;
  std::vector<std::uint8_t> OnGridColumn;  // 1 where x is a multiple of the block step
};

// The working rows of one band of output rows. The row sums of patch distances of a row serve the 2C + 1 masks
// around it, each mask row the 2r + 1 credit rows around it, and each credit row the output rows Dy above and below,
// so every stage keeps that many rows and no more.
template <class Sample, class Sum>
struct BandScratch {
  BandScratch(const LevelPlan<Sample>& plan, RowRange band)
      : Differences(plan.Width, 1, plan.PatchHalfWidth),
        RowSums(plan.Width, 2 * plan.PatchHalfHeight + 2),
        Columns(plan.Width, 1),
        Mask(plan.Width, 1, plan.BlockRadius),
        Across(plan.Width, 2 * plan.BlockRadius + 1),
        Credits(plan.Width, plan.MaxRise + 1),
        Sums(plan.Width, band.Count(), 0),
        Counts(plan.Width, band.Count(), 0) {}

  RowRing<std::uint32_t> Differences;
  RowRing<std::uint32_t> RowSums;
  RowRing<std::uint32_t> Columns;
  RowRing<std::uint8_t> Mask;
  RowRing<std::uint8_t> Across;
  RowRing<std::uint8_t> Credits;
  Plane<Sum> Sums;  // rows from the band's first
  Plane<std::uint32_t> Counts;
};

// The kernels below are integer work in simple loops over contiguous rows, which the compiler widens; the band pass
// is compiled twice from one body, plain and for AVX2, and gives the same bytes either way.

template <class Sample>
QORFX_KERNEL_BODY std::uint32_t SquaredDifference(Sample a, Sample b) {
  constexpr int kShift = sizeof(Sample) == 2 ? 8 : 0;
  const std::uint32_t difference = a > b ? a - b : b - a;
  return (difference * difference) >> kShift;
}

// The squared differences of row y and the row Dy away, shifted by Dx with clamping at the ends, summed over the
// 2C - 1 columns of a patch (those inside the row). At 8 bits a row sum stops at 65535; at 16 bits the shifted
// squares stay below 2^24, so 13 of them, and the 15 rows of a patch, fit in 32 bits without a limit.
template <class Sample>
QORFX_KERNEL_BODY void PatchRowSums(const LevelPlan<Sample>& plan, Offset d, int y, std::uint32_t* differences,
                                    std::uint32_t* sums) {
  constexpr std::uint32_t kMaxRowSum = sizeof(Sample) == 2 ? 0xFFFFFFFFu : 65535u;
  const int w = plan.Width;
  const Sample* row = plan.In.Row(y).data();
  const Sample* other = plan.In.ClampedRow(y + d.Dy).data();
  const int inFirst = std::clamp(-d.Dx, 0, w);
  const int inEnd = std::clamp(w - d.Dx, inFirst, w);
  for (int x = 0; x < inFirst; ++x) differences[x] = SquaredDifference(other[0], row[x]);
  for (int x = inFirst; x < inEnd; ++x) differences[x] = SquaredDifference(other[x + d.Dx], row[x]);
  for (int x = inEnd; x < w; ++x) differences[x] = SquaredDifference(other[w - 1], row[x]);
  const int half = plan.PatchHalfWidth;
  for (int x = 0; x < w; ++x) sums[x] = differences[x - half];
  for (int i = 1 - half; i <= half; ++i) {
    for (int x = 0; x < w; ++x) sums[x] += differences[x + i];
  }
  if constexpr (kMaxRowSum != 0xFFFFFFFFu) {
    for (int x = 0; x < w; ++x) sums[x] = std::min(sums[x], kMaxRowSum);
  }
}

// Turns the patch distances of row y into its mask of similar pairs and, with block credits, into the count of
// similar patches on the block grid among the 2r + 1 centres across each pixel.
template <class Sample>
QORFX_KERNEL_BODY void MaskRow(const LevelPlan<Sample>& plan, const std::uint32_t* distances, int y, std::uint8_t* mask,
                               std::uint8_t* out) {
  const int w = plan.Width;
  const std::uint32_t threshold = plan.Threshold;
  const int r = plan.BlockRadius;
  if (r == 0) {
    for (int x = 0; x < w; ++x) out[x] = distances[x] < threshold;
    return;
  }
  if (y % plan.BlockStep != 0) {
    std::fill_n(out, w, std::uint8_t{0});
    return;
  }
  const std::uint8_t* onGrid = plan.OnGridColumn.data();
  for (int x = 0; x < w; ++x) mask[x] = (distances[x] < threshold) & onGrid[x];
  for (int x = 0; x < w; ++x) out[x] = mask[x - r];
  for (int i = 1 - r; i <= r; ++i) {
    for (int x = 0; x < w; ++x) out[x] = static_cast<std::uint8_t>(out[x] + mask[x + i]);
  }
}

// Each pixel gathers what the pairs it belongs to give it: the partner's sample times the credits of the pair's first
// pixel, once as that first pixel (its partner Dy rows up) and once as the partner (the first pixel Dy rows down).
// Every pixel thus gets what scattering each pair into both would give it, and no two bands write the same sums.
template <class Sample, class Sum>
QORFX_KERNEL_BODY void GatherRow(const LevelPlan<Sample>& plan, BandScratch<Sample, Sum>& scratch, RowRange band,
                                 Offset d, int y) {
  const int w = plan.Width;
  Sum* sums = scratch.Sums.Row(y - band.First).data();
  std::uint32_t* counts = scratch.Counts.Row(y - band.First).data();
  if (y + d.Dy >= 0) {
    const Sample* partner = plan.In.Row(y + d.Dy).data();
    const std::uint8_t* credits = scratch.Credits.Row(y);
    for (int x = std::max(0, -d.Dx); x < std::min(w, w - d.Dx); ++x) {
      sums[x] += Sum{credits[x]} * partner[x + d.Dx];
      counts[x] += credits[x];
    }
  }
  if (y - d.Dy < plan.Height) {
    const Sample* first = plan.In.Row(y - d.Dy).data();
    const std::uint8_t* credits = scratch.Credits.Row(y - d.Dy);
    for (int x = std::max(0, d.Dx); x < std::min(w, w + d.Dx); ++x) {
      sums[x] += Sum{credits[x - d.Dx]} * first[x - d.Dx];
      counts[x] += credits[x - d.Dx];
    }
  }
}

// One offset over one band: a single pass down the rows, each stage running as far behind the one before it as its
// window needs, so that every working row is still in cache when the next stage reads it.
template <class Sample, class Sum>
QORFX_KERNEL_BODY void CompareOffsetBody(const LevelPlan<Sample>& plan, BandScratch<Sample, Sum>& scratch,
                                         RowRange band, Offset d) {
  const int w = plan.Width;
  const int h = plan.Height;
  const int rise = -d.Dy;
  const int r = plan.BlockRadius;
  const int c = plan.PatchHalfHeight;
  const int creditEnd = std::min(band.End + rise, h);
  const int maskFirst = std::max(band.First - r, 0);
  std::uint32_t* columns = scratch.Columns.Row(0);
  std::uint32_t* differences = scratch.Differences.Row(0);
  int nextMask = maskFirst;
  for (int credit = band.First; credit < creditEnd; ++credit) {
    for (; nextMask <= std::min(credit + r, h - 1); ++nextMask) {
      // The patch distances of mask row y: the row sums of rows y - C to y + C inside the level.
      const int y = nextMask;
      if (y == maskFirst) {
        std::fill_n(columns, w, 0u);
        for (int j = std::max(y - c, 0); j <= std::min(y + c, h - 1); ++j) {
          std::uint32_t* sums = scratch.RowSums.Row(j);
          PatchRowSums(plan, d, j, differences, sums);
          for (int x = 0; x < w; ++x) columns[x] += sums[x];
        }
      } else {
        if (y + c < h) {
          std::uint32_t* sums = scratch.RowSums.Row(y + c);
          PatchRowSums(plan, d, y + c, differences, sums);
          for (int x = 0; x < w; ++x) columns[x] += sums[x];
        }
        if (y - c - 1 >= 0) {
          const std::uint32_t* sums = scratch.RowSums.Row(y - c - 1);
          for (int x = 0; x < w; ++x) columns[x] -= sums[x];
        }
      }
      MaskRow(plan, columns, y, scratch.Mask.Row(0), r == 0 ? scratch.Credits.Row(y) : scratch.Across.Row(y));
    }
    if (r > 0) {
      std::uint8_t* credits = scratch.Credits.Row(credit);
      const int last = std::min(credit + r, h - 1);
      std::copy_n(scratch.Across.Row(std::max(credit - r, 0)), w, credits);
      for (int j = std::max(credit - r, 0) + 1; j <= last; ++j) {
        const std::uint8_t* across = scratch.Across.Row(j);
        for (int x = 0; x < w; ++x) credits[x] = static_cast<std::uint8_t>(credits[x] + across[x]);
      }
    }
    if (credit - rise >= band.First) GatherRow(plan, scratch, band, d, credit - rise);
  }
  // Rows whose partners below lie outside the level.
  for (int y = std::max(band.First, creditEnd - rise); y < band.End; ++y) GatherRow(plan, scratch, band, d, y);
}

template <class Sample, class Sum>
void CompareOffsetPlain(const LevelPlan<Sample>& plan, BandScratch<Sample, Sum>& scratch, RowRange band, Offset d) {
  CompareOffsetBody(plan, scratch, band, d);
}
template <class Sample, class Sum>
QORFX_WIDE_KERNEL void CompareOffsetWide(const LevelPlan<Sample>& plan, BandScratch<Sample, Sum>& scratch,
                                         RowRange band, Offset d) {
  CompareOffsetBody(plan, scratch, band, d);
}

// Each sample becomes the mean of itself and what it gathered, blended by the factor.
template <class Sample, class Sum>
void FinishBand(const LevelPlan<Sample>& plan, const BandScratch<Sample, Sum>& scratch, RowRange band,
                const std::array<float, 256>* table, float blend, ImageView<Sample> out) {
  constexpr int kShift = sizeof(Sample) == 2 ? 8 : 0;
  for (int y = band.First; y < band.End; ++y) {
    const auto row = plan.In.Row(y);
    const auto result = out.Row(y);
    const auto sums = scratch.Sums.Row(y - band.First);
    const auto counts = scratch.Counts.Row(y - band.First);
    for (int x = 0; x < plan.Width; ++x) {
      const std::uint64_t v = row[x];
      const std::uint64_t n = std::uint64_t{counts[x]} + 1;
      const std::uint64_t mean = (sums[x] + v + n / 2) / n;
      const float factor = table ? (*table)[static_cast<std::size_t>(mean >> kShift)] : blend;
      std::int64_t value = static_cast<std::int64_t>(mean);
      if (factor != 1.0f) {
        const float change = static_cast<float>(static_cast<std::int64_t>(mean) - static_cast<std::int64_t>(v));
        value = std::int64_t{Truncate<int>(change * factor + 0.5f)} + static_cast<std::int64_t>(v);
      }
      result[x] = static_cast<Sample>(std::clamp<std::int64_t>(value, 0, kMaxLevel<Sample>));
    }
  }
}

template <class Sample>
bool FilterLevel(ImageView<Sample> level, float strength, float blend, float searchRadius, int patchRadius, bool blocks,
                 int blockStep, bool intensityTable, bool centred, const Progress& progress) {
  constexpr float kMaxSample = sizeof(Sample) == 1 ? 255.0f : 65535.0f;
  std::array<float, 256> table{};
  if (intensityTable) {
    const float twoOver255 = 2.0f / 255.0f;
    const float oneOver255 = 1.0f / 255.0f;
    for (int v = 0; v < 256; ++v) {
      const float x =
          centred ? std::abs(static_cast<float>(v) - 127.5f) * twoOver255 : static_cast<float>(v) * oneOver255;
      table[v] = std::min((1.5f - 0.9f * std::pow(x, 3.0f)) * blend, 1.0f);
    }
  }
  const int C = std::clamp(patchRadius, 0, kMaxPatchRadius);
  const float side = static_cast<float>(2 * C + 1);
  const std::vector<Offset> offsets = HalfDisc(std::min(searchRadius, kMaxSearchRadius));

  LevelPlan<Sample> plan;
  plan.In = level;
  plan.Width = level.Width();
  plan.Height = level.Height();
  plan.PatchHalfWidth = std::max(C - 1, 0);
  plan.PatchHalfHeight = C;
  plan.BlockRadius = blocks && C > 1 ? C - 1 : 0;
  plan.BlockStep = blocks ? std::max(blockStep, 1) : 1;
  for (const Offset d : offsets) plan.MaxRise = std::max(plan.MaxRise, -d.Dy);
  plan.Threshold = Truncate<std::uint32_t>(strength * 8.0f * kMaxSample * (side * side) + 0.5f);
  plan.OnGridColumn.resize(static_cast<std::size_t>(plan.Width));
  for (int x = 0; x < plan.Width; ++x) plan.OnGridColumn[x] = x % plan.BlockStep == 0;

  // The bands read the level around them while they run, so the results wait in a plane of their own until all are
  // done; a cancelled run leaves the level as it was.
  Plane<Sample> filtered(plan.Width, plan.Height);
  OffsetProgress report(progress, std::int64_t{plan.Height} * std::ssize(offsets));
  // Each band compares all offsets before it moves on, so that its sums stay in cache and the threads meet once per
  // level instead of at every offset and stage; a band recomputes the few rows of its window beyond its edges.
  const auto filter = [&]<class Sum>() {
    return ForEachBlock(plan.Height, report.Reporter(), [&](RowRange band, RowFinished finished) {
      BandScratch<Sample, Sum> scratch(plan, band);
      for (const Offset d : offsets) {
        PickKernel(CompareOffsetPlain<Sample, Sum>, CompareOffsetWide<Sample, Sum>)(plan, scratch, band, d);
        report.Add(band.Count());
        if (!finished(band.First)) return;
      }
      FinishBand(plan, scratch, band, intensityTable ? &table : nullptr, blend, filtered.View());
    });
  };
  // A pixel gathers at most two partners an offset, each weighing at most the pixels of a block: when that cannot
  // pass 32 bits, as for every search of a 5 x 3 patch, the sums take lanes half as wide.
  const int blockSide = 2 * plan.BlockRadius + 1;
  const std::uint64_t largestSum =
      2 * std::uint64_t{offsets.size()} * static_cast<std::uint64_t>(blockSide * blockSide) * kMaxLevel<Sample>;
  const bool done = largestSum <= 0xFFFFFFFFu ? filter.template operator()<std::uint32_t>()
                                              : filter.template operator()<std::uint64_t>();
  if (!done) return false;
  ForEachRow(plan.Height, [&](int y) { std::ranges::copy(filtered.Row(y), level.Row(y).begin()); });
  return true;
}

}  // namespace

bool IP_NLMFilterLevel(const DIBHandle& level, float strength, float blend, float searchRadius, int patchRadius,
                       bool blockAggregation, int blockStep, bool intensityTable, bool centredTable,
                       const Progress& progress) {
  if (!level || !IsPyramidLevel(*level)) return false;
  return EditPixels<Grey8, Grey16>(*level, [&](auto view) {
    return FilterLevel(view, NaNAsZero(strength), NaNAsZero(blend), NaNAsZero(searchRadius), patchRadius,
                       blockAggregation, blockStep, intensityTable, centredTable, progress);
  });
}

int NLMLevelCount(int width, int height, int maxLevels) {
  const auto shorter = static_cast<float>(std::max(std::min(width, height), 1));
  return std::clamp(Truncate<int>(std::log(shorter) * (1.0f / std::log(2.0f))), 1,
                    std::clamp(maxLevels, 1, kMaxLevelCount));
}

DIBHandle IP_PyramidNLM(const DIBHandle& source, const PyramidNLMSettings& settings, const Progress& progress,
                        bool inPlace) {
  if (!source || !IsPyramidLevel(*source)) return {};
  const float h = NaNAsZero(settings.Strength);
  const float b = NaNAsZero(settings.Blend);
  const float p = NaNAsZero(settings.PrePassStrength);
  const float q = NaNAsZero(settings.LevelFalloff);
  if (!((h > 0 && b > 0) || p > 0)) return source;

  const int count = NLMLevelCount(source->GetWidth(), source->GetHeight(), settings.MaxLevels);
  std::array<float, kMaxLevelCount> strength{};
  std::array<float, kMaxLevelCount> blend{};
  for (int i = 0; i < count; ++i) {
    strength[i] = std::min(std::pow(q, static_cast<float>(i)) * h * h, 1.0f);
    blend[i] = i == 0 ? b : std::min(1.2f * b, 1.0f);
  }
  if (!settings.FilterFinestLevel) strength[0] = 0;

  const double step = (progress.End - progress.Start) / (count + 1 + (p > 0 ? 1 : 0));
  double pos = progress.Start;
  // The pyramid rewrites the image it is built on, so without the in-place flag it is built on a copy.
  DIBHandle work;
  if (p > 0) {
    work = inPlace ? source : NewDIBLike(*source);
    if (!work) return {};
    const bool blended = TransformPixels<Grey8, Grey16>(*source, *work, [&](auto in, auto out) {
      return CrossMedianBlend(in, out, p, progress.Between(pos, pos + step));
    });
    if (!blended) return {};
    pos += step;
  } else {
    work = inPlace ? source : CopyDIB(source);
    if (!work) return {};
  }

  CImagePyramid pyramid;
  if (!pyramid.BuildLaplacian(work, count, progress.Between(pos, pos + step))) return {};
  pos += step;
  while (true) {
    const int i = pyramid.GetLevelCount() - 1;
    const DIBHandle level = pyramid.GetLevel(i);
    if (strength[i] > 0 && !IP_NLMFilterLevel(level, strength[i], blend[i], settings.SearchRadius, settings.PatchRadius,
                                              settings.BlockAggregation, settings.BlockStep, settings.IntensityTable,
                                              settings.CentredTable, progress.Between(pos, pos + step))) {
      return {};
    }
    if (i == 0) return pyramid.GetLevel(0);
    if (!pyramid.CollapseTop()) return {};
    pos += step;
  }
}

bool IP_PyramidDetailPreview(const DIBHandle& image, int otherGain, int finestGain, const Progress& progress) {
  CImagePyramid pyramid;
  if (!pyramid.BuildLaplacian(image, 3, progress.Whole())) return false;
  for (int i = 0; i < pyramid.GetLevelCount(); ++i) {
    if (!progress.Report(1, 1)) return false;
    const std::int64_t gain = i == 0 ? finestGain : otherGain;
    EditPixels<Grey8, Grey16>(*pyramid.GetLevel(i), [&]<class Sample>(ImageView<Sample> level) {
      constexpr std::int64_t kMiddle = kPyramidOffset<Sample>;
      ForEachRow(level.Height(), [&](int y) {
        for (Sample& v : level.Row(y)) {
          v = static_cast<Sample>(std::clamp<std::int64_t>((v - kMiddle) * gain + kMiddle, 0, kMaxLevel<Sample>));
        }
      });
      return true;
    });
  }
  return static_cast<bool>(pyramid.Collapse(progress.Whole()));
}

}  // namespace qor
