#include "effects/detail/nlm_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "effects/detail/image_pyramid.h"
#include "effects/detail/pyramid_level_filters.h"
#include "image/dib_factory.h"
#include "image/plane.h"
#include "image/row_driver.h"
#include "platform/rounding.h"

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

// Reports (position in the pass + offsets done) / offsets, no more often than every hundredth.
class OffsetProgress {
 public:
  OffsetProgress(const Progress& progress, int total) : m_Progress(progress), m_Total(std::max(total, 1)) {}

  bool Report(double fraction) {
    if (fraction < m_Last + 0.01) return true;
    m_Last = fraction;
    return m_Progress.ReportFraction(fraction);
  }
  bool AfterOffsets(int done) { return Report(static_cast<double>(done) / m_Total); }
  RowReporter InPass(int done) {
    return
        [this, done](RowsDone rows) { return Report((static_cast<double>(rows.Count) / rows.Total + done) / m_Total); };
  }

 private:
  Progress m_Progress;
  int m_Total;
  double m_Last = 0.0;
};

template <class Sample>
class LevelFilter {
 public:
  static constexpr bool kDeep = sizeof(Sample) == 2;
  static constexpr int kShift = kDeep ? 8 : 0;
  static constexpr std::uint32_t kMaxRowSum = kDeep ? 0xFFFFFFFFu : 65535u;

  LevelFilter(ImageView<Sample> level, int patchRadius, bool blocks, int blockStep)
      : m_Level(level),
        m_Width(level.Width()),
        m_Height(level.Height()),
        m_C(patchRadius),
        m_BlockRadius(blocks && patchRadius > 1 ? patchRadius - 1 : 0),
        m_BlockStep(blocks ? std::max(blockStep, 1) : 1),
        m_RowSums(m_Width, m_Height),
        m_Mask(m_Width, m_Height),
        m_Credits(m_Width, m_Height),
        m_Sums(m_Width, m_Height, 0),
        m_Counts(m_Width, m_Height, 0) {
    if (m_BlockRadius > 0) m_Across = Plane<std::uint8_t>(m_Width, m_Height);
  }

  /// Marks the pixels whose patch resembles the patch at the pixel plus the offset.
  bool MakeMask(Offset d, std::uint32_t threshold, const RowReporter& report) {
    const ImageView<const Sample> in = m_Level;
    if (m_C < 1) {
      return ForEachRow(m_Height, report, [&](int y) {
        const auto row = in.Row(y);
        const auto other = in.ClampedRow(y + d.Dy);
        const auto mask = m_Mask.Row(y);
        for (int x = 0; x < m_Width; ++x) mask[x] = SquaredDifference(other[Clamp(x + d.Dx)], row[x]) < threshold;
      });
    }
    const int half = m_C - 1;
    const bool rowsDone = ForEachRow(m_Height, report, [&](int y) {
      const auto row = in.Row(y);
      const auto other = in.ClampedRow(y + d.Dy);
      const auto sums = m_RowSums.Row(y);
      const auto difference = [&](int x) -> std::uint64_t { return SquaredDifference(other[Clamp(x + d.Dx)], row[x]); };
      std::uint64_t running = 0;
      for (int x = 0; x < std::min(half, m_Width); ++x) running += difference(x);
      for (int x = 0; x < m_Width; ++x) {
        if (x + half < m_Width) running += difference(x + half);
        if (x - half - 1 >= 0) running -= difference(x - half - 1);
        sums[x] = static_cast<std::uint32_t>(std::min<std::uint64_t>(running, kMaxRowSum));
      }
    });
    if (!rowsDone) return false;
    return ForEachBlock(m_Height, report, [&](RowRange block, RowFinished finished) {
      std::vector<std::uint64_t> columns(static_cast<std::size_t>(m_Width), 0);
      const auto add = [&](int y, int sign) {
        if (y < 0 || y >= m_Height) return;
        const auto sums = m_RowSums.Row(y);
        for (int x = 0; x < m_Width; ++x) columns[x] += sign > 0 ? sums[x] : 0 - std::uint64_t{sums[x]};
      };
      for (int y = block.First - m_C; y <= block.First + m_C; ++y) add(y, 1);
      for (int y = block.First; y < block.End; ++y) {
        const auto mask = m_Mask.Row(y);
        for (int x = 0; x < m_Width; ++x) mask[x] = columns[x] < threshold;
        add(y - m_C, -1);
        add(y + m_C + 1, 1);
        if (!finished(y)) return;
      }
    });
  }

  /// Credits both pixels of every similar pair: each pixel gathers what the scattered sums would give it, so that no
  /// two rows write the same accumulator.
  bool Accumulate(Offset d, const RowReporter& report) {
    const ImageView<const std::uint8_t> credits = BlockCredits();
    const ImageView<const Sample> in = m_Level;
    return ForEachRow(m_Height, report, [&](int y) {
      const auto sums = m_Sums.Row(y);
      const auto counts = m_Counts.Row(y);
      const bool forwardRow = y + d.Dy >= 0 && y + d.Dy < m_Height;
      const bool backwardRow = y - d.Dy >= 0 && y - d.Dy < m_Height;
      for (int x = 0; x < m_Width; ++x) {
        if (forwardRow && x + d.Dx >= 0 && x + d.Dx < m_Width) {
          const std::uint32_t n = credits(x, y);
          sums[x] += std::uint64_t{n} * in(x + d.Dx, y + d.Dy);
          counts[x] += n;
        }
        if (backwardRow && x - d.Dx >= 0 && x - d.Dx < m_Width) {
          const std::uint32_t n = credits(x - d.Dx, y - d.Dy);
          sums[x] += std::uint64_t{n} * in(x - d.Dx, y - d.Dy);
          counts[x] += n;
        }
      }
    });
  }

  /// Each sample becomes the mean of itself and what it gathered, blended by the factor.
  void Finish(const std::array<float, 256>* table, float blend) {
    ForEachRow(m_Height, [&](int y) {
      const auto row = m_Level.Row(y);
      const auto sums = m_Sums.Row(y);
      const auto counts = m_Counts.Row(y);
      for (int x = 0; x < m_Width; ++x) {
        const std::uint64_t v = row[x];
        const std::uint64_t n = std::uint64_t{counts[x]} + 1;
        const std::uint64_t mean = (sums[x] + v + n / 2) / n;
        const float factor = table ? (*table)[static_cast<std::size_t>(mean >> kShift)] : blend;
        std::int64_t result = static_cast<std::int64_t>(mean);
        if (factor != 1.0f) {
          const float change = static_cast<float>(static_cast<std::int64_t>(mean) - static_cast<std::int64_t>(v));
          result = std::int64_t{Truncate<int>(change * factor + 0.5f)} + static_cast<std::int64_t>(v);
        }
        row[x] = static_cast<Sample>(std::clamp<std::int64_t>(result, 0, kMaxLevel<Sample>));
      }
    });
  }

 private:
  static std::uint32_t SquaredDifference(Sample a, Sample b) {
    const std::uint32_t difference = a > b ? a - b : b - a;
    return (difference * difference) >> kShift;
  }
  int Clamp(int x) const { return std::clamp(x, 0, m_Width - 1); }

  // How many similar patches on the block grid cover each pixel: the mask itself without block aggregation.
  ImageView<const std::uint8_t> BlockCredits() {
    if (m_BlockRadius == 0) return m_Mask.ConstView();
    const int r = m_BlockRadius;
    const int step = m_BlockStep;
    ForEachRow(m_Height, [&](int y) {
      const auto mask = m_Mask.Row(y);
      const auto across = m_Across.Row(y);
      const bool onGrid = y % step == 0;
      for (int x = 0; x < m_Width; ++x) {
        int count = 0;
        for (int i = std::max(x - r, 0); i <= std::min(x + r, m_Width - 1); ++i) {
          count += onGrid && i % step == 0 ? mask[i] : 0;
        }
        across[x] = static_cast<std::uint8_t>(count);
      }
    });
    ForEachRow(m_Height, [&](int y) {
      const auto credits = m_Credits.Row(y);
      std::ranges::fill(credits, 0);
      for (int j = std::max(y - r, 0); j <= std::min(y + r, m_Height - 1); ++j) {
        const auto across = m_Across.Row(j);
        for (int x = 0; x < m_Width; ++x) credits[x] = static_cast<std::uint8_t>(credits[x] + across[x]);
      }
    });
    return m_Credits.ConstView();
  }

  ImageView<Sample> m_Level;
  int m_Width, m_Height;
  int m_C;
  int m_BlockRadius;
  int m_BlockStep;
  Plane<std::uint32_t> m_RowSums;
  Plane<std::uint8_t> m_Mask;
  Plane<std::uint8_t> m_Across;
  Plane<std::uint8_t> m_Credits;
  Plane<std::uint64_t> m_Sums;
  Plane<std::uint32_t> m_Counts;
};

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
  const auto threshold = Truncate<std::uint32_t>(strength * 8.0f * kMaxSample * (side * side) + 0.5f);
  const std::vector<Offset> offsets = HalfDisc(std::min(searchRadius, kMaxSearchRadius));

  LevelFilter<Sample> filter(level, C, blocks, blockStep);
  OffsetProgress report(progress, static_cast<int>(offsets.size()));
  for (int done = 0; done < std::ssize(offsets); ++done) {
    if (!filter.MakeMask(offsets[done], threshold, report.InPass(done))) return false;
    if (!report.AfterOffsets(done)) return false;
    if (!filter.Accumulate(offsets[done], report.InPass(done))) return false;
    if (!report.AfterOffsets(done + 1)) return false;
  }
  filter.Finish(intensityTable ? &table : nullptr, blend);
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
