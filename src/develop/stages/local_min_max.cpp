#include "develop/stages/local_min_max.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "image/plane.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"

namespace qor {
namespace {

using LevelPlane = Plane<std::uint8_t>;
using ConstLevels = ImageView<const std::uint8_t>;
using Levels = ImageView<std::uint8_t>;

constexpr int kMaxRadii = 32;

int DebugInt(const char* section, const char* key, int defaultValue) {
  return static_cast<int>(ReadDebugSetting(section, key, defaultValue));
}

/// A debug value, or its default when `usable` rejects it.
template <class Usable>
int CheckedDebugInt(const char* section, const char* key, int defaultValue, const Usable& usable) {
  const int value = DebugInt(section, key, defaultValue);
  return usable(value) ? value : defaultValue;
}

bool Positive(int value) { return value > 0; }

/// Passes rows on to `report` at most every 31 ms, the first at once: the weighted levels and the plane builders
/// report no more often than that, while a box-mean level reports every row.
RowReporter AtMostEvery31Ms(const RowReporter& report) {
  using Clock = std::chrono::steady_clock;
  auto last = std::make_shared<std::optional<Clock::time_point>>();
  return RowReporter([report, last](RowsDone done) {
    const Clock::time_point now = Clock::now();
    if (*last && now - **last < std::chrono::milliseconds(31)) return true;
    *last = now;
    return report(done);
  });
}

int Median3(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

/// Means over windows of `count` = 2 half + 1 cells along one axis, cut at the edges. A full window rounds through
/// min((sum + half + 1) / count, 255); a cut one truncates sum / cells.
struct WindowMean {
  std::int64_t Half;
  std::int64_t Count;

  std::uint8_t operator()(std::int64_t sum, std::int64_t cells) const {
    // The rounding leans up by up to half a level; for a single cell it would add a whole one, so that mean is exact.
    if (cells == Count && Count > 1)
      return static_cast<std::uint8_t>(std::min<std::int64_t>((sum + Half + 1) / Count, 255));
    return static_cast<std::uint8_t>(sum / cells);
  }
};

/// The box mean of `in` over (2 half + 1) squares into `out`: rows first, then columns, each with running sums.
bool BoxMean(ConstLevels in, Levels out, int half, const RowReporter& report) {
  const int width = in.Width();
  const int height = in.Height();
  // A window wider than the picture is cut on every pixel, whatever its width: the result stays the same.
  const std::int64_t cut = std::min<std::int64_t>(half, std::max(width, height));
  const WindowMean window{cut, 2 * cut + 1};
  LevelPlane across(width, height);
  const Levels rows = across.View();
  const bool rowsDone = ForEachRow(height, report, [&](int y) {
    const auto source = in.Row(y);
    const auto target = rows.Row(y);
    std::int64_t sum = 0;
    std::int64_t first = 0;  // The window of x is [x - half, x + half] within the row.
    std::int64_t end = 0;
    for (int x = 0; x < width; ++x) {
      const std::int64_t wantFirst = std::max<std::int64_t>(0, x - window.Half);
      const std::int64_t wantEnd = std::min<std::int64_t>(width, x + window.Half + 1);
      for (; end < wantEnd; ++end) sum += source[end];
      for (; first < wantFirst; ++first) sum -= source[first];
      target[x] = window(sum, end - first);
    }
  });
  if (!rowsDone) return false;
  return ForEachBlock(height, RowReporter(), [&](RowRange block, RowFinished finished) {
    std::vector<std::int64_t> sums(width, 0);
    std::int64_t first = std::max<std::int64_t>(0, block.First - window.Half);
    std::int64_t end = first;
    for (int y = block.First; y < block.End; ++y) {
      const std::int64_t wantFirst = std::max<std::int64_t>(0, y - window.Half);
      const std::int64_t wantEnd = std::min<std::int64_t>(height, y + window.Half + 1);
      for (; end < wantEnd; ++end) {
        const auto row = rows.Row(static_cast<int>(end));
        for (int x = 0; x < width; ++x) sums[x] += row[x];
      }
      for (; first < wantFirst; ++first) {
        const auto row = rows.Row(static_cast<int>(first));
        for (int x = 0; x < width; ++x) sums[x] -= row[x];
      }
      const auto target = out.Row(y);
      for (int x = 0; x < width; ++x) target[x] = window(sums[x], end - first);
      if (!finished(y)) return;
    }
  });
}

/// Where the samples c - k + j step (0 <= j <= 2k / step) of one axis fall once limited to [0, size): each distinct
/// position with the number of samples there.
struct AxisSample {
  int Position;
  std::int64_t Count;
};

std::vector<AxisSample> SampleAxis(int centre, std::int64_t reach, std::int64_t step, int size) {
  std::vector<AxisSample> samples;
  const std::int64_t last = 2 * reach / step;  // Index of the last sample.
  const std::int64_t firstInside = std::max<std::int64_t>(0, (reach - centre + step - 1) / step);
  const std::int64_t lastInside = std::min(last, (size - 1 - centre + reach) / step);
  const std::int64_t below = std::min(firstInside, last + 1);
  if (below > 0) samples.push_back({0, below});
  for (std::int64_t j = firstInside; j <= lastInside; ++j) {
    samples.push_back({static_cast<int>(centre - reach + j * step), 1});
  }
  const std::int64_t above = last - std::min(std::max(lastInside, firstInside - 1), last);
  if (above > 0) samples.push_back({size - 1, above});
  return samples;
}

/// The weights of the differences -256 to 255 in 4096ths, and the centre weight, of a weighted variant.
struct LevelWeights {
  std::array<std::int64_t, 512> Table{};
  std::int64_t Centre = 4096;

  std::int64_t operator[](int difference) const { return Table[difference + 256]; }
};

std::int64_t CentreWeight(const char* section) {
  return Truncate<std::int64_t>(CheckedDebugInt(section, "10CenterWeight", 10, Positive) * 0.1 * 4096);
}

std::optional<LevelWeights> MakeWeights(int variant) {
  LevelWeights weights;
  const auto fill = [&](const auto& weightOf) {
    for (int difference = -256; difference < 256; ++difference) weights.Table[difference + 256] = weightOf(difference);
  };
  switch (variant) {
    case LocalLevelsVariant::kSigma: {
      const int sigma = DebugInt("Sigma", "Sigma", 30);
      weights.Centre = CentreWeight("Sigma");
      fill([&](int difference) { return std::abs(difference) <= sigma ? 1 : 0; });
      return weights;
    }
    case LocalLevelsVariant::kInversePower: {
      const auto nonNegative = [](int value) { return value >= 0; };
      const double scale = CheckedDebugInt("GIWO", "DivFac", 120, Positive);
      const double exponent = CheckedDebugInt("GIWO", "100000exp", 600000, nonNegative) / 100000.0;
      const double power = CheckedDebugInt("GIWO", "100000pow", 100000, nonNegative) / 100000.0;
      weights.Centre = CentreWeight("GIWO");
      fill([&](int difference) -> std::int64_t {
        if (difference == 0) return 4096;
        return Truncate<std::int64_t>(std::pow(std::pow(std::abs(difference), power) / scale + 1, -exponent) * 4096);
      });
      return weights;
    }
    case LocalLevelsVariant::kGaussian: {
      // A base below 1 would grow the weights without bound; a scale of 0 divides by zero.
      const double base =
          CheckedDebugInt("SMCM", "100000e", 271828, [](int value) { return value >= 100000; }) / 100000.0;
      const double scale = CheckedDebugInt("SMCM", "T", 35, [](int value) { return value != 0; });
      weights.Centre = CentreWeight("SMCM");
      fill([&](int difference) {
        return Truncate<std::int64_t>(std::pow(base, -static_cast<double>(difference * difference) / (scale * scale)) *
                                      4096);
      });
      return weights;
    }
    default:
      // A variant past the Gaussian reads the tuning keys of its own section like the others, but they weigh
      // nothing: no weights are built, and the pass refuses the variant.
      if (variant > LocalLevelsVariant::kGaussian) {
        static_cast<void>(DebugInt("SUSAN", "100000e", 271828));
        static_cast<void>(DebugInt("SUSAN", "T", 45));
        static_cast<void>(DebugInt("SUSAN", "100000s", 100000));
      }
      return std::nullopt;
  }
}

/// The caller's progress over a chain of levels, shared by the rows of each level.
struct ChainProgress {
  std::atomic<bool> Cancelled = false;
  std::atomic<double> Fraction = 0.0;
  int LevelsDone = 0;
  int LevelsTotal = 1;

  void Update(RowsDone done) {
    const double rows = done.Total > 0 ? static_cast<double>(done.Count) / done.Total : 1.0;
    Fraction = (rows + LevelsDone) / LevelsTotal;
  }
};

/// One chain, unthreaded: the caller's callback is asked after every row.
RowReporter SingleChainReporter(ChainProgress& chain, const Progress& progress) {
  return RowReporter([&chain, progress](RowsDone done) {
    if (chain.Cancelled) return false;
    chain.Update(done);
    if (!progress.Callback) return true;
    if (!progress.Report(RoundHalfAway(progress.At(chain.Fraction) * 100), 100)) chain.Cancelled = true;
    return !chain.Cancelled;
  });
}

/// Applies the levels of `radii` from the last (smallest) to the first, starting from `plane`, and leaves the last
/// result in `map`.
bool RunChain(ConstLevels plane, Levels map, const std::vector<int>& radii, int variant, ChainProgress& chain,
              const RowReporter& report) {
  const int width = plane.Width();
  const int height = plane.Height();
  // Two planes written in turn: each pass reads the one that the pass before wrote.
  LevelPlane first(width, height);
  LevelPlane second(width, height);
  ConstLevels input = plane;
  int next = 0;
  for (auto radius = radii.rbegin(); radius != radii.rend(); ++radius, next ^= 1) {
    LevelPlane& target = next == 0 ? first : second;
    const bool done = variant == LocalLevelsVariant::kBoxMean
                          ? BoxMeanPass(input, target.View(), *radius, report)
                          : WeightedMeanPass(input, target.View(), *radius, variant, report);
    if (!done) return false;
    ++chain.LevelsDone;
    input = target.ConstView();
  }
  CopyPixels(input, map);
  return true;
}

bool IsMapOf(const CDIB& map, const CDIB& source) {
  return map.GetBitCount() == 8 && map.GetSize() == source.GetSize();
}

/// The 8-bit plane of one colour pixel.
template <class Pixel>
std::uint8_t Luminance(const Pixel& pixel) {
  if constexpr (std::is_same_v<Pixel, Bgr24>) {
    return static_cast<std::uint8_t>((114 * pixel.B + 587 * pixel.G + 299 * pixel.R + 500) / 1000);
  } else {
    return static_cast<std::uint8_t>((299 * std::int64_t{pixel.R} + 587 * pixel.G + 114 * pixel.B) / 256000);
  }
}

template <class Pixel>
std::uint8_t ToLevel(int sample) {
  return static_cast<std::uint8_t>(sample >> kLevelShift<Pixel>);
}

template <class Pixel>
std::uint8_t Smallest(const Pixel& pixel) {
  return ToLevel<Pixel>(std::min({pixel.R, pixel.G, pixel.B}));
}

template <class Pixel>
std::uint8_t Largest(const Pixel& pixel) {
  return ToLevel<Pixel>(std::max({pixel.R, pixel.G, pixel.B}));
}

bool ValidRequest(const CDIB& source, const CDIB& firstMap, const CDIB& secondMap, int variant) {
  return source.GetWidth() > 0 && source.GetHeight() > 0 && IsMapOf(firstMap, source) && IsMapOf(secondMap, source) &&
         variant >= LocalLevelsVariant::kBoxMean && variant <= LocalLevelsVariant::kGaussian;
}

}  // namespace

std::vector<int> LocalLevelRadii(int radius, int variant) {
  int divisor = 2;
  int minimum = 10;
  if (variant != LocalLevelsVariant::kBoxMean) {
    // A divisor below 2 never shrinks the radius, and 0 divides by zero.
    divisor = CheckedDebugInt("LocalLevels", "IterDivFac", 5, [](int value) { return value >= 2; });
    minimum = CheckedDebugInt("LocalLevels", "IterMinRad", 1, Positive);
  }
  std::vector<int> radii{std::max(radius, 0)};
  for (int next = (radii.back() + std::int64_t{1}) / divisor; next >= minimum && radii.size() < kMaxRadii;
       next = static_cast<int>((radii.back() + std::int64_t{1}) / divisor)) {
    radii.push_back(next);
  }
  return radii;
}

bool BoxMeanPass(ConstLevels in, Levels out, int radius, const RowReporter& report) {
  if (in.Size() != out.Size()) return false;
  const int width = in.Width();
  const int height = in.Height();
  if (width == 0 || height == 0) return true;
  radius = std::max(radius, 0);
  const int half = radius / 2;
  // Distances beyond the picture land on its edges whatever their size.
  const int reach = static_cast<int>(std::min<std::int64_t>(radius - half, std::max(width, height)));
  LevelPlane box(width, height);
  if (!BoxMean(in, box.View(), half, RowReporter())) return false;
  const ConstLevels means = box.ConstView();
  return ForEachRow(height, report, [&](int y) {
    const auto source = in.Row(y);
    const auto target = out.Row(y);
    const auto above = means.Row(std::max(0, y - reach));
    // Rows below stay as far from the last row as the reach, and inside the picture.
    const auto below = means.Row(std::clamp(std::min(y + reach, height - reach), 0, height - 1));
    const auto centre = means.Row(y);
    for (int x = 0; x < width; ++x) {
      const int left = std::max(0, x - reach);
      const int right = std::min(width - 1, x + reach);
      const int s = source[x];
      const int vertical = Median3(above[x], s, below[x]);
      const int horizontal = Median3(centre[left], s, centre[right]);
      const int diagonal = Median3(above[left], s, below[right]);
      const int antiDiagonal = Median3(above[right], s, below[left]);
      target[x] =
          static_cast<std::uint8_t>(Median3(Median3(vertical, s, horizontal), s, Median3(diagonal, s, antiDiagonal)));
    }
  });
}

bool WeightedMeanPass(ConstLevels in, Levels out, int radius, int variant, const RowReporter& report) {
  if (in.Size() != out.Size()) return false;
  const std::optional<LevelWeights> weights = MakeWeights(variant);
  if (!weights) return false;
  const int width = in.Width();
  const int height = in.Height();
  if (width == 0 || height == 0) return true;
  radius = std::max(radius, 0);
  const int boxFactor = CheckedDebugInt("LocalLevels", "MFac", 2, Positive);
  // A step factor beyond 65536 would let the sample counts of a huge radius overflow the weighted sums.
  const int stepFactor =
      CheckedDebugInt("LocalLevels", "DFac", 2, [](int value) { return value > 0 && value <= 65536; });
  const int half = radius / boxFactor;
  const std::int64_t reach = radius - half;
  const std::int64_t step = std::max<std::int64_t>(1, (2 * reach + 1) / stepFactor);
  LevelPlane box(width, height);
  if (!BoxMean(in, box.View(), half, RowReporter())) return false;
  const ConstLevels means = box.ConstView();
  std::vector<std::vector<AxisSample>> columns(width);
  for (int x = 0; x < width; ++x) columns[x] = SampleAxis(x, reach, step, width);
  return ForEachRow(height, AtMostEvery31Ms(report), [&](int y) {
    const std::vector<AxisSample> rows = SampleAxis(y, reach, step, height);
    const auto source = in.Row(y);
    const auto target = out.Row(y);
    for (int x = 0; x < width; ++x) {
      const int s = source[x];
      std::int64_t weightSum = weights->Centre;
      std::int64_t valueSum = weights->Centre * s;
      for (const AxisSample& row : rows) {
        const auto sampleRow = means.Row(row.Position);
        for (const AxisSample& column : columns[x]) {
          const int v = sampleRow[column.Position];
          const std::int64_t w = (*weights)[v - s] * row.Count * column.Count;
          weightSum += w;
          valueSum += w * v;
        }
      }
      target[x] = static_cast<std::uint8_t>((weightSum / 2 + valueSum) / weightSum);
    }
  });
}

namespace {

bool BuildLocalLevels(const CDIB& source, CDIB& firstMap, CDIB& secondMap, int firstRadius, int secondRadius, int mode,
                      int variant, const Progress& progress) {
  if (!ValidRequest(source, firstMap, secondMap, variant)) return false;
  const bool colour = source.GetBitCount() >= 24;
  if (colour && mode == LocalLevelsMode::kSmallestAndLargest) {
    return BuildLocalLevelsThreaded(source, firstMap, secondMap, firstRadius, secondRadius, variant, progress);
  }
  const std::vector<int> firstRadii = LocalLevelRadii(firstRadius, variant);
  const std::vector<int> secondRadii =
      firstRadius == secondRadius ? std::vector<int>{} : LocalLevelRadii(secondRadius, variant);
  const bool ownLevels = Holds<Grey8>(source);
  ChainProgress chain;
  chain.LevelsTotal = static_cast<int>(firstRadii.size() + secondRadii.size()) + (ownLevels ? 0 : 1);
  const RowReporter report = SingleChainReporter(chain, progress);

  const int width = source.GetWidth();
  const int height = source.GetHeight();
  LevelPlane plane;
  ConstLevels levels;
  if (ownLevels) {
    levels = ReadView<Grey8>(source);
  } else {
    plane = LevelPlane(width, height);
    const Levels target = plane.View();
    const auto derive = [&](auto in, const auto& levelOf) {
      return ForEachRow(height, AtMostEvery31Ms(report),
                        [&](int y) { std::ranges::transform(in.Row(y), target.Row(y).begin(), levelOf); });
    };
    const bool derived = ReadPixels<Grey16, Bgr24, Rgba64>(source, [&](auto in) {
      using Pixel = typename decltype(in)::Value;
      if constexpr (std::is_same_v<Pixel, Grey16>) {
        return derive(in, [](Grey16 level) { return HighByte(level); });
      } else if (mode <= LocalLevelsMode::kLuminance) {
        return derive(in, [](const Pixel& pixel) { return Luminance(pixel); });
      } else {
        return derive(in, [](const Pixel& pixel) { return Largest(pixel); });
      }
    });
    if (!derived) return false;
    ++chain.LevelsDone;
    levels = plane.ConstView();
  }
  const Levels first = WriteView<Grey8>(firstMap);
  const Levels second = WriteView<Grey8>(secondMap);
  if (!RunChain(levels, first, firstRadii, variant, chain, report)) return false;
  if (secondRadii.empty()) {
    CopyPixels<std::uint8_t>(first, second);
    return true;
  }
  return RunChain(levels, second, secondRadii, variant, chain, report);
}

}  // namespace

bool IP_LocalMinMax(const CDIB& source, CDIB& firstMap, CDIB& secondMap, int firstRadius, int secondRadius, int mode,
                    int variant, const Progress& progress) {
  try {
    return BuildLocalLevels(source, firstMap, secondMap, firstRadius, secondRadius, mode, variant, progress);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool BuildLocalLevelsThreaded(const CDIB& source, CDIB& firstMap, CDIB& secondMap, int firstRadius, int secondRadius,
                              int variant, const Progress& progress) try {
  if (source.GetBitCount() < 24 || !ValidRequest(source, firstMap, secondMap, variant)) return false;
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  const std::array<std::vector<int>, 2> radii = {LocalLevelRadii(firstRadius, variant),
                                                 LocalLevelRadii(secondRadius, variant)};
  std::array<ChainProgress, 2> chains;
  for (int i = 0; i < 2; ++i) chains[i].LevelsTotal = static_cast<int>(radii[i].size()) + 1;
  const auto cancelBoth = [&] {
    for (ChainProgress& each : chains) each.Cancelled = true;
  };
  // Only the thread that called us may call the callback, with the mean of both chains' progress. It does so while it
  // runs a chain itself, and while it waits for the other thread, after each of that thread's rows.
  const std::thread::id caller = std::this_thread::get_id();
  const auto reportMean = [&] {
    if (!progress.Callback || chains[0].Cancelled || chains[1].Cancelled) return;
    const double mean = (chains[0].Fraction + chains[1].Fraction) * 0.5;
    if (!progress.Report(Truncate(progress.At(mean) * 100 + 0.5), 100)) cancelBoth();
  };
  std::mutex mutex;
  std::condition_variable woken;
  std::uint64_t rowsSeen = 0;  // Rows finished on the other thread; guarded by `mutex`.
  bool secondEnded = false;    // Guarded by `mutex`.
  // `chain` is the one that has just finished a row, or -1 for both while the planes are made.
  const auto reporterOf = [&](int chain) {
    return RowReporter([&, chain](RowsDone done) {
      const auto cancelled = [&] {
        return chain < 0 ? chains[0].Cancelled || chains[1].Cancelled : chains[chain].Cancelled.load();
      };
      if (cancelled()) return false;
      for (int i = 0; i < 2; ++i) {
        if (chain < 0 || chain == i) chains[i].Update(done);
      }
      if (std::this_thread::get_id() == caller) {
        reportMean();
      } else {
        {
          const std::lock_guard lock(mutex);
          ++rowsSeen;
        }
        woken.notify_one();
      }
      return !cancelled();
    });
  };

  LevelPlane smallest(width, height);
  LevelPlane largest(width, height);
  const bool derived = ReadPixels<Bgr24, Rgba64>(source, [&](auto in) {
    return ForEachRow(height, AtMostEvery31Ms(reporterOf(-1)), [&](int y) {
      const auto row = in.Row(y);
      const auto low = smallest.Row(y);
      const auto high = largest.Row(y);
      for (int x = 0; x < width; ++x) {
        low[x] = Smallest(row[x]);
        high[x] = Largest(row[x]);
      }
    });
  });
  if (!derived) return false;
  for (ChainProgress& chain : chains) chain.LevelsDone = 1;

  const std::array<ConstLevels, 2> planes = {smallest.ConstView(), largest.ConstView()};
  const std::array<Levels, 2> maps = {WriteView<Grey8>(firstMap), WriteView<Grey8>(secondMap)};
  std::array<bool, 2> built = {false, false};
  const auto runChain = [&](int i) {
    built[i] = RunChain(planes[i], maps[i], radii[i], variant, chains[i], reporterOf(i));
  };
  // The second chain runs where it is first taken up: on its own thread, or on the calling thread once the first is
  // done when the tasks run one after another. Only a chain that has started elsewhere is waited for.
  std::atomic<bool> secondTaken = false;
  RunInParallel(2, [&](int task) {
    if (task == 1) {
      if (secondTaken.exchange(true)) return;
      struct Ended {
        std::mutex& Mutex;
        std::condition_variable& Woken;
        bool& Flag;
        ~Ended() {
          {
            const std::lock_guard lock(Mutex);
            Flag = true;
          }
          Woken.notify_one();
        }
      } ended{mutex, woken, secondEnded};
      try {
        runChain(1);
      } catch (...) {
        cancelBoth();
        throw;
      }
      return;
    }
    try {
      runChain(0);
    } catch (...) {
      cancelBoth();
      throw;
    }
    if (!built[0]) cancelBoth();
    if (!secondTaken.exchange(true)) {
      if (built[0]) runChain(1);
      return;
    }
    // Report at least once here: the other thread may have ended before this one came to wait, and its last rows
    // must still reach the callback (which may cancel them).
    std::unique_lock lock(mutex);
    std::uint64_t seen = rowsSeen;
    bool ended = false;
    do {
      woken.wait(lock, [&] { return secondEnded || rowsSeen != seen; });
      seen = rowsSeen;
      ended = secondEnded;
      lock.unlock();
      reportMean();
      lock.lock();
    } while (!ended);
  });
  return built[0] && built[1] && !chains[0].Cancelled && !chains[1].Cancelled;
} catch (const std::bad_alloc&) {
  return false;
}

}  // namespace qor
