#include "imaging/histogram.h"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include "image/image_view.h"
#include "image/packed_indices.h"

namespace qor {
namespace {

// The weights of red, green and blue times each byte level, so that the luminance of an 8-bit sample costs three
// look-ups and a shift. Built once for the process, before any thread can read them.
struct LumaWeightTables {
  std::array<std::uint32_t, 256> Red;
  std::array<std::uint32_t, 256> Green;
  std::array<std::uint32_t, 256> Blue;
};

const LumaWeightTables& LumaWeights() {
  static const LumaWeightTables tables = [] {
    LumaWeightTables built;
    for (std::uint32_t n = 0; n < 256; ++n) {
      built.Red[n] = 306 * n;
      built.Green[n] = 601 * n;
      built.Blue[n] = 117 * n;
    }
    return built;
  }();
  return tables;
}

// The weights add up to 1024, so white stays 255.
int Luma8(const LumaWeightTables& weights, int red, int green, int blue) {
  return static_cast<int>((weights.Red[red] + weights.Green[green] + weights.Blue[blue]) >> 10);
}

int Luma16(const Rgba64& pixel) { return static_cast<int>((299u * pixel.R + 587u * pixel.G + 114u * pixel.B) / 1000); }

struct Levels {
  int Red, Green, Blue, Luma;
};

// The arrays to count into; an empty one is skipped.
class Counts {
 public:
  Counts(std::span<std::uint32_t> red, std::span<std::uint32_t> green, std::span<std::uint32_t> blue,
         std::span<std::uint32_t> luminance)
      : m_Arrays{red, green, blue, luminance} {}

  /// Whether each array that is given holds `levels` entries; if so they are cleared.
  bool Clear(int levels) {
    const auto size = static_cast<std::size_t>(levels);
    if (std::ranges::any_of(m_Arrays, [&](auto array) { return !array.empty() && array.size() < size; })) {
      return false;
    }
    for (auto array : m_Arrays) std::ranges::fill(array.first(array.empty() ? 0 : size), 0u);
    return true;
  }

  void Add(const Levels& levels) {
    const int at[] = {levels.Red, levels.Green, levels.Blue, levels.Luma};
    for (int i = 0; i < 4; ++i) {
      if (!m_Arrays[i].empty()) ++m_Arrays[i][at[i]];
    }
  }

  /// Adds the counts of another set of the same arrays.
  void Add(const Counts& other) {
    for (int i = 0; i < 4; ++i) {
      std::ranges::transform(m_Arrays[i], other.m_Arrays[i], m_Arrays[i].begin(), std::plus<>());
    }
  }

  std::span<std::uint32_t> Luminance() const { return m_Arrays[3]; }

  /// Zeroed arrays of `levels` entries for each that this set has, which a thread counts into alone.
  std::array<std::vector<std::uint32_t>, 4> Blank(int levels) const {
    std::array<std::vector<std::uint32_t>, 4> arrays;
    for (int i = 0; i < 4; ++i) {
      if (!m_Arrays[i].empty()) arrays[i].assign(static_cast<std::size_t>(levels), 0u);
    }
    return arrays;
  }

 private:
  std::array<std::span<std::uint32_t>, 4> m_Arrays;
};

// What each palette index counts as. Indices beyond a short colour table count its last entry.
std::array<Levels, 256> PaletteLevels(const CDIB& image) {
  const LumaWeightTables& weights = LumaWeights();
  const auto table = image.GetColorTable();
  std::array<Levels, 256> levels;
  for (int i = 0; i < 256; ++i) {
    const RGBQUAD entry = table.empty() ? RGBQUAD{} : table[std::min<std::size_t>(i, table.size() - 1)];
    levels[i] = {entry.rgbRed, entry.rgbGreen, entry.rgbBlue,
                 Luma8(weights, entry.rgbRed, entry.rgbGreen, entry.rgbBlue)};
  }
  return levels;
}

// Without a callback, each thread counts its run of rows into arrays of its own, which are then added to the caller's
// under a lock: no two threads add to one count, and sums of counts do not depend on where the runs were cut. A
// callback gets each new percent of the rows in order, so with one the rows are counted in order on this thread.
bool CountRows(const CDIB& image, Counts& counts, int levels, const Progress& progress,
               FunctionRef<void(int y, Counts& into)> countRow) try {
  if (progress.Callback) {
    return ForEachRowInOrder(image.GetHeight(), ByNewPercent(progress), [&](int y) { countRow(y, counts); });
  }
  std::mutex adding;
  return ForEachBlock(image.GetHeight(), RowReporter(), [&](RowRange block, RowFinished finished) {
    std::array<std::vector<std::uint32_t>, 4> own = counts.Blank(levels);
    Counts into(own[0], own[1], own[2], own[3]);
    for (int y = block.First; y < block.End; ++y) {
      countRow(y, into);
      if (!finished(y)) return;
    }
    const std::scoped_lock lock(adding);
    counts.Add(into);
  });
} catch (const std::bad_alloc&) {
  return false;
}

// The same for a single array.
bool CountRows(const CDIB& image, std::span<std::uint32_t> levels, const Progress& progress,
               FunctionRef<void(int y, std::span<std::uint32_t> into)> countRow) {
  Counts counts({}, {}, {}, levels);
  return CountRows(image, counts, static_cast<int>(levels.size()), progress,
                   [&](int y, Counts& into) { countRow(y, into.Luminance()); });
}

}  // namespace

bool CHistogram::Allocate(int bins) {
  if (bins <= 0) return false;
  try {
    for (auto* array : {&m_Red, &m_Green, &m_Blue, &m_Luminance}) {
      if (array->empty()) array->resize(static_cast<std::size_t>(bins));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void CHistogram::Free() {
  for (auto* array : {&m_Red, &m_Green, &m_Blue, &m_Luminance}) *array = {};
}

bool CHistogram::IsAllocated() const {
  return !m_Red.empty() && m_Green.size() == m_Red.size() && m_Blue.size() == m_Red.size() &&
         m_Luminance.size() == m_Red.size();
}

bool CHistogram::IsValidFor(int width, int height, bool anySize) const {
  return IsAllocated() && (anySize || (width == m_Width && height == m_Height));
}

bool CHistogram::Compute(const DIBHandle& image, const Progress& progress) {
  if (!image) return false;
  const int levels = HistogramLevels(*image);
  // Arrays counted for the other depth would be read past their end, or leave levels uncounted.
  for (auto* array : {&m_Red, &m_Green, &m_Blue, &m_Luminance}) {
    if (array->size() != static_cast<std::size_t>(levels)) *array = {};
  }
  if (!Allocate(levels)) return false;
  m_Width = image->GetWidth();
  m_Height = image->GetHeight();
  if (!image->IsGrey()) return IP_HistogramRGBL(*image, m_Red, m_Green, m_Blue, m_Luminance, progress);

  for (auto* array : {&m_Red, &m_Green, &m_Blue}) std::ranges::fill(*array, 0u);
  switch (image->GetBitCount()) {
    case 8: return IP_HistogramGrey8(*image, m_Luminance, progress);
    case 16: return IP_HistogramGrey16(*image, m_Luminance, progress);
    // The indices of shallow grey images are not levels: their colour table gives those.
    case 1:
    case 4: return IP_HistogramRGBL(*image, {}, {}, {}, m_Luminance, progress);
    default: return false;
  }
}

int HistogramLevels(const CDIB& image) { return image.GetBitCount() == 64 ? 65536 : 256; }

bool IP_HistogramRGBL(const CDIB& image, std::span<std::uint32_t> red, std::span<std::uint32_t> green,
                      std::span<std::uint32_t> blue, std::span<std::uint32_t> luminance, const Progress& progress) {
  const LumaWeightTables& weights = LumaWeights();
  const DWORD compression = image.GetBitmapInfo()->bmiHeader.biCompression;
  if (compression != BI_RGB && compression != BI_DEEP) return false;
  const int bitCount = image.GetBitCount();
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 64) return false;
  Counts counts(red, green, blue, luminance);
  const int levels = HistogramLevels(image);
  if (!counts.Clear(levels)) return false;

  switch (bitCount) {
    case 64: {
      const auto view = ReadView<Rgba64>(image);
      return CountRows(image, counts, levels, progress, [&](int y, Counts& into) {
        for (const Rgba64& p : view.Row(y)) into.Add({p.R, p.G, p.B, Luma16(p)});
      });
    }
    case 24: {
      const auto view = ReadView<Bgr24>(image);
      return CountRows(image, counts, levels, progress, [&](int y, Counts& into) {
        for (const Bgr24& p : view.Row(y)) into.Add({p.R, p.G, p.B, Luma8(weights, p.R, p.G, p.B)});
      });
    }
    default: {
      const std::array<Levels, 256> palette = PaletteLevels(image);
      const auto bytes = ReadBytes(image);
      const int width = image.GetWidth();
      return CountRows(image, counts, levels, progress, [&](int y, Counts& into) {
        const auto row = bytes.Row(y);
        for (int x = 0; x < width; ++x) into.Add(palette[GetIndex(row, bitCount, x)]);
      });
    }
  }
}

bool IP_HistogramGrey8(const CDIB& image, std::span<std::uint32_t> luminance, const Progress& progress) {
  if (image.GetBitCount() == 24) return IP_HistogramRGBL(image, {}, {}, {}, luminance, progress);
  if (image.GetBitmapInfo()->bmiHeader.biCompression != BI_RGB || image.GetBitCount() != 8 || luminance.size() < 256) {
    return false;
  }
  std::ranges::fill(luminance.first(256), 0u);
  const auto view = ReadView<Grey8>(image);
  return CountRows(image, luminance.first(256), progress, [&](int y, std::span<std::uint32_t> into) {
    for (const Grey8 level : view.Row(y)) ++into[level];
  });
}

bool IP_HistogramGrey16(const CDIB& image, std::span<std::uint32_t> luminance, const Progress& progress) {
  if (image.GetBitCount() != 16 || luminance.size() < 256) return false;
  std::ranges::fill(luminance.first(256), 0u);
  const auto view = ReadView<Grey16>(image);
  return CountRows(image, luminance.first(256), progress, [&](int y, std::span<std::uint32_t> into) {
    for (const Grey16 sample : view.Row(y)) ++into[HighByte(sample)];
  });
}

RowReporter ByNewPercent(const Progress& progress) {
  if (!progress.Callback) return {};
  return [progress, reported = std::int64_t{0}](RowsDone done) mutable {
    const std::int64_t percent = std::int64_t{100} * done.Count / done.Total;
    if (percent <= reported) return true;
    reported = percent;
    return progress.Report(static_cast<int>(percent), 100);
  };
}

}  // namespace qor
