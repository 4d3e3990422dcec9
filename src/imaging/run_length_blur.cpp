#include "imaging/run_length_blur.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "image/image_view.h"
#include "image/row_driver.h"

namespace qor {
namespace {

// The weight at which the table ends, relative to the centre.
const double kLogOfLast = std::log(1.0 / 255.0);

// The largest table radius that GaussianTable255 makes: 2^28 entries a side are a gigabyte each.
constexpr int kLargestTableRadius = 1 << 28;

int RadiusFor(double q) { return Ceil<int>(std::sqrt(-(kLogOfLast * q))); }

// trunc(255 exp(-k^2 / q)); never rises with |k|.
std::int32_t Weight(int k, double q) {
  if (k == 0) return 255;
  const double kk = static_cast<double>(k) * k;
  return Truncate<std::int32_t>(std::exp(-kk * (1.0 / q)) * 255.0);
}

// The sum of the weights from `from` to `to` (1 <= from), without visiting each of them when there are many: as the
// weights never rise, the k whose weight reaches a level v are a prefix of the range, found by bisection.
std::int64_t WeightSum(int from, int to, double q) {
  if (from > to) return 0;
  std::int64_t sum = 0;
  if (to - from < 4096) {
    for (std::int64_t k = from; k <= to; ++k) sum += Weight(static_cast<int>(k), q);
    return sum;
  }
  for (int level = 1; level <= 255 && Weight(from, q) >= level; ++level) {
    int reached = from;
    int beyond = to;
    while (reached < beyond) {
      const int middle = reached + (beyond - reached + 1) / 2;
      if (Weight(middle, q) >= level) {
        reached = middle;
      } else {
        beyond = middle - 1;
      }
    }
    sum += reached - from + 1;
  }
  return sum;
}

// C(o), the sum of the weights from -R to o - 1, for the offsets that a line of `length` values can reach
// (-span..span), with C(-R) = 0 and C(R) = the normaliser beyond them. Sums are 64-bit: 16-bit values times the
// weights of a wide window pass 2^31.
class WeightPrefix {
 public:
  WeightPrefix(int radius, double q, int length) : m_Radius(radius), m_Span(std::min(radius, std::max(length - 1, 0))) {
    const std::int64_t tail = WeightSum(m_Span + 1, m_Radius, q);
    m_Sums.resize(2 * static_cast<std::size_t>(m_Span) + 1);
    m_Sums[0] = tail;
    for (int i = 0; i < 2 * m_Span; ++i) m_Sums[i + 1] = m_Sums[i] + Weight(i - m_Span, q);
    m_Total = m_Sums.back();
    if (m_Span < m_Radius) m_Total += Weight(m_Span, q) + tail - Weight(m_Radius, q);
  }

  std::int64_t At(int offset) const {
    if (offset <= -m_Radius) return 0;
    if (offset >= m_Radius) return m_Total;
    QOR_CHECK(offset >= -m_Span && offset <= m_Span);
    return m_Sums[static_cast<std::size_t>(std::int64_t{offset} + m_Span)];
  }
  std::int64_t Total() const { return m_Total; }
  int Radius() const { return m_Radius; }

 private:
  int m_Radius;
  int m_Span;
  std::vector<std::int64_t> m_Sums;
  std::int64_t m_Total = 0;
};

template <class Sample>
int BuildRunTable(std::span<const Sample> line, std::span<RunEntry> out, int count, int step) {
  if (step < 1 || count < 1 || line.empty()) return 0;
  const std::size_t available = (line.size() - 1) / static_cast<std::size_t>(step) + 1;
  const int n = static_cast<int>(std::min({static_cast<std::size_t>(count), out.size(), available}));
  const auto at = [&](int i) { return static_cast<std::int32_t>(line[static_cast<std::size_t>(i) * step]); };
  int start = 0;
  for (int i = 1; i <= n; ++i) {
    if (i < n && at(i) == at(start)) continue;
    const std::int32_t value = at(start);
    for (int j = start; j < i; ++j) out[j] = {i - j, value};
    start = i;
  }
  return n;
}

// Blurs one line given as its run table; write(p, value) takes each result.
template <class Write>
void BlurLine(std::span<const RunEntry> runs, const WeightPrefix& weights, const Write& write) {
  const int n = static_cast<int>(runs.size());
  const int radius = weights.Radius();
  const std::int64_t first = runs.front().Value;
  const std::int64_t last = runs.back().Value;
  for (int p = 0; p < n; ++p) {
    const int a = std::max(-radius, -p);
    const int b = std::min(radius, n - 1 - p);
    // The part of the window before the first value repeats it.
    std::int64_t sum = weights.At(a) * first;
    for (int o = a; o < b;) {
      const RunEntry& run = runs[p + o];
      const int end = std::min(o + run.Remaining, b);
      sum += (weights.At(end) - weights.At(o)) * run.Value;
      o = end;
    }
    if (b < radius) sum += (weights.Total() - weights.At(b)) * last;
    write(p, sum / weights.Total());
  }
}

template <class Sample>
struct LineScratch {
  explicit LineScratch(int length) : Values(length), Runs(length) {}
  std::vector<Sample> Values;
  std::vector<RunEntry> Runs;
};

// `channels` samples make a pixel; the views hold width x channels samples a row.
template <class Sample>
bool RunBlur(ImageView<const Sample> in, ImageView<Sample> out, int channels, int radius, const Progress& progress) {
  const int width = in.Width() / channels;
  const int height = in.Height();
  if (radius == 0) {
    if (in.Row(0).data() != out.Row(0).data()) CopyPixels(in, out);
    return true;
  }
  const double r = radius;
  const double sigma = std::sqrt(-(r * r) / (kLogOfLast * 2.0));
  const double q = sigma * 2.0 * sigma;
  const int longer = std::max(width, height);
  const WeightPrefix weights(RadiusFor(q), q, longer);
  const auto makeScratch = [&] { return LineScratch<Sample>(longer); };

  const RowReporter byColumn([&](RowsDone done) { return progress.Report(done.Count - 1, 2 * width); });
  const bool columnsDone = ForEachRow(RowRange(width), byColumn, makeScratch, [&](int x, LineScratch<Sample>& s) {
    const auto values = std::span(s.Values).first(height);
    const auto runs = std::span(s.Runs).first(height);
    for (int c = 0; c < channels; ++c) {
      const int column = x * channels + c;
      for (int y = 0; y < height; ++y) values[y] = in(column, y);
      BuildRunTable<Sample>(values, runs, height, 1);
      BlurLine(runs, weights, [&](int y, std::int64_t v) { out(column, y) = static_cast<Sample>(v); });
    }
  });
  if (!columnsDone) return false;

  const RowReporter byRow([&](RowsDone done) { return progress.Report(height + done.Count - 1, 2 * height); });
  return ForEachRow(RowRange(height), byRow, makeScratch, [&](int y, LineScratch<Sample>& s) {
    const auto row = out.Row(y);
    const auto runs = std::span(s.Runs).first(width);
    for (int c = 0; c < channels; ++c) {
      BuildRunTable<Sample>(std::span<const Sample>(row).subspan(c), runs, width, channels);
      BlurLine(runs, weights, [&](int x, std::int64_t v) { row[x * channels + c] = static_cast<Sample>(v); });
    }
  });
}

bool Matches(const CDIB& source, const CDIB& target) {
  return source.GetSize() == target.GetSize() && source.GetBitCount() == target.GetBitCount();
}

}  // namespace

int BuildRunTable8(std::span<const std::uint8_t> line, std::span<RunEntry> out, int count, int step) {
  return BuildRunTable(line, out, count, step);
}

int BuildRunTable16(std::span<const std::uint16_t> line, std::span<RunEntry> out, int count, int step) {
  return BuildRunTable(line, out, count, step);
}

GaussianTable GaussianTable255(double sigma) {
  const double q = sigma * 2.0 * sigma;
  // q is the same for -sigma, and 0 (or NaN) gives the centre alone.
  const int radius = RadiusFor(q);
  if (radius > kLargestTableRadius) return {};
  GaussianTable table;
  try {
    table.Values.resize(2 * static_cast<std::size_t>(radius) + 1);
  } catch (const std::bad_alloc&) {
    return {};
  }
  table.Radius = radius;
  for (int k = 0; k <= radius; ++k) table.Values[radius + k] = table.Values[radius - k] = Weight(k, q);
  return table;
}

bool IP_RunGaussianBlur8(const CDIB& source, CDIB& target, int radius, const Progress& progress) {
  const int bitCount = source.GetBitCount();
  if ((bitCount != 8 && bitCount != 24 && bitCount != 32) || !Matches(source, target)) return false;
  try {
    return RunBlur<std::uint8_t>(ReadBytes(source), WriteBytes(target), bitCount / 8, radius, progress);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool IP_RunGaussianBlur64(const CDIB& source, CDIB& target, int radius, const Progress& progress) {
  if (source.GetBitCount() != 64 || !Matches(source, target)) return false;
  try {
    return RunBlur<std::uint16_t>(ReadView<Rgba64>(source).Samples(), WriteView<Rgba64>(target).Samples(), 4, radius,
                                  progress);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace qor
