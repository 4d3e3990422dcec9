#include "imaging/resample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <span>
#include <vector>

#include "image/image_view.h"
#include "image/packed_indices.h"
#include "image/row_driver.h"
#include "platform/cpu_features.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// Holds a level of -256..511 within 0..255 by looking it up; anything further out takes the nearest end. Built once
// per process, on first use, before any thread can read it.
class ClampTable {
 public:
  static const ClampTable& Get() {
    static const ClampTable table;
    return table;
  }

  std::uint8_t operator()(std::int64_t level) const {
    return m_Levels[static_cast<std::size_t>(256 + std::clamp<std::int64_t>(level, -256, 511))];
  }

 private:
  ClampTable() {
    for (int i = 0; i < std::ssize(m_Levels); ++i) m_Levels[i] = static_cast<std::uint8_t>(std::clamp(i - 256, 0, 255));
  }

  std::array<std::uint8_t, 768> m_Levels;
};

// How the weighted values of the taps become one level. Sums are 64-bit so that no weight can overflow them; for the
// weights that lists really have, 32 bits would give the same results.
struct ByteSums {
  using Sum = std::int64_t;
  using Level = std::uint8_t;

  static Sum Add(Sum sum, std::int32_t weight, std::int32_t value) { return sum + std::int64_t{weight} * value; }
  // The shift floors: no rounding term.
  Level Finish(Sum sum) const { return m_Clamp(sum >> 16); }

  const ClampTable& m_Clamp = ClampTable::Get();
};

struct WordSums {
  using Sum = std::int64_t;
  using Level = std::uint16_t;

  static Sum Add(Sum sum, std::int32_t weight, std::int32_t value) { return sum + std::int64_t{weight} * value; }
  static Level Finish(Sum sum) { return static_cast<Level>(std::clamp<Sum>(sum >> 16, 0, 65535)); }
};

// The vector path for 64-bit images, lane by lane. The divisor is 65535, not the 65536 of the weights, which makes
// its results up to one level brighter than the integer path's.
template <class Result>
struct FloatSums {
  using Sum = float;
  using Level = Result;

  static Sum Add(Sum sum, std::int32_t weight, std::int32_t value) {
    return sum + static_cast<float>(value) * static_cast<float>(weight);
  }
  static Level Finish(Sum sum) { return static_cast<Level>(RoundToEven(std::clamp(sum / 65535.0f, 0.0f, 65535.0f))); }
};

template <int kCount>
using Values = std::array<std::int32_t, kCount>;

// What one tap reads. `At` gives the raw value that decides whether all taps agree; `Value` the channels that are
// summed, in the order of the target's memory.
enum class PaletteRead { RawIndex, Green, Colour };

template <PaletteRead kRead>
struct PaletteReader {
  static constexpr int kChannels = kRead == PaletteRead::Colour ? 3 : 1;
  using Row = std::span<const std::uint8_t>;
  using Raw = int;

  Row RowAt(int y) const { return Rows.Row(y); }
  Raw At(Row row, int x) const { return GetIndex(row, BitCount, x); }
  static bool Same(Raw a, Raw b) { return a == b; }

  Values<kChannels> Value(Raw index) const {
    if constexpr (kRead == PaletteRead::RawIndex) {
      return {index};
    } else {
      // An index beyond a short table takes its last entry.
      const RGBQUAD entry = Table.empty() ? RGBQUAD{} : Table[std::min<std::size_t>(index, Table.size() - 1)];
      if constexpr (kRead == PaletteRead::Green) {
        return {entry.rgbGreen};
      } else {
        return {entry.rgbBlue, entry.rgbGreen, entry.rgbRed};
      }
    }
  }

  ImageView<const std::uint8_t> Rows;
  int BitCount;
  std::span<const RGBQUAD> Table;
};

template <class Pixel>
struct PixelReader {
  using Row = std::span<const Pixel>;
  using Raw = Pixel;

  Row RowAt(int y) const { return Rows.Row(y); }
  static Raw At(Row row, int x) { return row[x]; }

  ImageView<const Pixel> Rows;
};

struct GreyWordReader : PixelReader<std::uint16_t> {
  static constexpr int kChannels = 1;
  static bool Same(Raw a, Raw b) { return a == b; }
  static Values<1> Value(Raw word) { return {word}; }
};

struct Rgb555Reader : PixelReader<Rgb555> {
  static constexpr int kChannels = 3;
  static bool Same(Raw a, Raw b) { return a == b; }
  static Values<3> Value(Raw pixel) {
    const Bgr24 colour = ToBgr24(pixel);
    return {colour.B, colour.G, colour.R};
  }
};

struct Bgr24Reader : PixelReader<Bgr24> {
  static constexpr int kChannels = 3;
  static bool Same(Raw a, Raw b) { return a == b; }
  static Values<3> Value(Raw pixel) { return {pixel.B, pixel.G, pixel.R}; }
};

// The fourth word is summed but takes no part in deciding whether the taps agree.
struct Rgba64Reader : PixelReader<Rgba64> {
  static constexpr int kChannels = 4;
  static bool Same(Raw a, Raw b) { return a.R == b.R && a.G == b.G && a.B == b.B; }
  static Values<4> Value(Raw pixel) { return {pixel.R, pixel.G, pixel.B, pixel.A}; }
};

// The column buffer, for the vertical step: the same rules on what the horizontal step left there.
template <class Element>
struct ColumnReader {
  static constexpr int kChannels = std::tuple_size_v<Element>;
  using Row = std::span<const Element>;
  using Raw = Element;

  static Raw At(Row column, int y) { return column[y]; }
  static bool Same(const Raw& a, const Raw& b) {
    return std::equal(a.begin(), a.begin() + std::min(kChannels, 3), b.begin());
  }
  static Values<kChannels> Value(const Raw& element) {
    Values<kChannels> values;
    std::ranges::copy(element, values.begin());
    return values;
  }
};

// One output level per channel from the taps. Where every tap reads what the first reads, its value is taken as it is,
// which keeps flat areas exact.
template <class Sums, class Reader>
std::array<typename Sums::Level, Reader::kChannels> FilterTaps(const Sums& sums, const Reader& reader,
                                                               typename Reader::Row row,
                                                               std::span<const ResampleContribution> taps) {
  constexpr int kChannels = Reader::kChannels;
  std::array<typename Sums::Level, kChannels> levels;
  const auto first = reader.At(row, taps.front().Index);
  const bool flat = std::ranges::all_of(
      taps, [&](const ResampleContribution& tap) { return Reader::Same(reader.At(row, tap.Index), first); });
  if (flat) {
    const Values<kChannels> values = reader.Value(first);
    for (int c = 0; c < kChannels; ++c) levels[c] = static_cast<typename Sums::Level>(values[c]);
    return levels;
  }
  std::array<typename Sums::Sum, kChannels> totals{};
  for (const ResampleContribution& tap : taps) {
    const Values<kChannels> values = reader.Value(reader.At(row, tap.Index));
    for (int c = 0; c < kChannels; ++c) totals[c] = Sums::Add(totals[c], tap.Weight, values[c]);
  }
  for (int c = 0; c < kChannels; ++c) levels[c] = sums.Finish(totals[c]);
  return levels;
}

// Reports the share of finished columns in whole percent, each time it grows: as it is, or placed in the progress
// slice, truncated.
RowReporter ColumnReporter(const Progress& progress, bool inSlice) {
  if (!progress.Callback) return {};
  return [progress, inSlice](RowsDone done) {
    const int percent = MulDiv(done.Count, 100, done.Total);
    if (percent == MulDiv(done.Count - 1, 100, done.Total)) return true;
    if (!inSlice) return progress.Report(percent, 100);
    return progress.Report(Truncate(progress.Start * 100 + (progress.End - progress.Start) * percent), 100);
  };
}

// The source rows that a band reads: its own half and the kernel's reach beyond it. Without a band, all.
RowRange BandSourceRows(const std::optional<RowRange>& band, int sourceHeight, double yScale, double support) {
  if (!band || sourceHeight < 2) return sourceHeight;
  const int half = sourceHeight / 2;
  const int reach = std::min(yScale >= 1 ? Truncate(support) : Truncate(support / yScale + 0.5), half);
  return band->First == 0 ? RowRange(0, half + reach) : RowRange(half - reach, sourceHeight);
}

// A tap of a band's row list, as an index into the band's source rows: mirrored at the band's first row, and held
// inside its rows should the reach not suffice (a band of other rows than the two halves).
std::int32_t IntoBand(std::int32_t index, RowRange sourceRows) {
  const std::int32_t relative = std::abs(index - sourceRows.First);
  return sourceRows.First + std::min(relative, sourceRows.Count() - 1);
}

template <class HorizontalSums, class VerticalSums, class Reader, class Pixel>
bool Zoom(const Reader& reader, SIZE sourceSize, ImageView<Pixel> target, ResampleKernel kernel,
          const ZoomOptions& options, const Progress& progress) {
  using Element = std::array<typename HorizontalSums::Level, Reader::kChannels>;
  const int sourceWidth = sourceSize.cx;
  const int sourceHeight = sourceSize.cy;
  // The target's pixels are those of the whole picture from the origin on; without a window, the whole picture.
  const SIZE whole = options.Window ? options.Window->Whole : SIZE{target.Width(), target.Height()};
  const POINT origin = options.Window ? options.Window->Origin : POINT{0, 0};
  const double xScale = static_cast<double>(whole.cx) / sourceWidth;
  const double yScale = static_cast<double>(whole.cy) / sourceHeight;

  const RowRange targetRows =
      options.Band ? RowRange(std::max(options.Band->First, 0), std::min(options.Band->End, target.Height()))
                   : RowRange(target.Height());
  const RowRange sourceRows = BandSourceRows(options.Band, sourceHeight, yScale, kernel.Support);

  // Every column uses all row lists, so they are made once; a column's own list only while it is worked on.
  std::vector<ContributionList> rowLists(target.Height());
  ForEachRow(targetRows, [&](int y) {
    rowLists[y] = BuildContributionList(yScale, kernel.Support, sourceHeight, kernel.Function, origin.y + y);
    if (options.Band) {
      for (ResampleContribution& tap : rowLists[y]) tap.Index = IntoBand(tap.Index, sourceRows);
    }
  });

  const HorizontalSums horizontal;
  const VerticalSums vertical;
  const ColumnReader<Element> columnReader;
  return ForEachRow(
      target.Width(), ColumnReporter(progress, options.ReportInSlice),
      [&] { return std::vector<Element>(sourceHeight); },
      [&](int x, std::vector<Element>& column) {
        const ContributionList taps =
            BuildContributionList(xScale, kernel.Support, sourceWidth, kernel.Function, origin.x + x);
        for (int y = sourceRows.First; y < sourceRows.End; ++y) {
          column[y] = FilterTaps(horizontal, reader, reader.RowAt(y), taps);
        }
        for (int y = targetRows.First; y < targetRows.End; ++y) {
          target(x, y) = std::bit_cast<Pixel>(FilterTaps(vertical, columnReader, std::span(column), rowLists[y]));
        }
      });
}

// A window lies inside its whole picture, and a band is not cut from one.
bool IsValidWindow(const ZoomOptions& options, SIZE target) {
  if (!options.Window) return true;
  const ZoomWindow& window = *options.Window;
  const auto fits = [](std::int64_t origin, std::int64_t size, std::int64_t whole) {
    return origin >= 0 && origin + size <= whole;
  };
  return !options.Band && fits(window.Origin.x, target.cx, window.Whole.cx) &&
         fits(window.Origin.y, target.cy, window.Whole.cy);
}

bool IsResamplable(int from, int to) {
  switch (to) {
    case 8: return from == 1 || from == 4 || from == 8;
    case 16: return from == 16;
    case 24: return from == 1 || from == 4 || from == 8 || from == 16 || from == 24;
    case 64: return from == 64;
    default: return false;
  }
}

template <PaletteRead kRead>
PaletteReader<kRead> ReadPalette(const CDIB& source) {
  return {ReadBytes(source), source.GetBitCount(), source.GetColorTable()};
}

}  // namespace

bool ZoomBits(const CDIB& source, CDIB& target, ResampleKernel kernel, DeepArithmetic arithmetic,
              const Progress& progress) {
  return IP_Zoom(source, target, kernel, arithmetic, {}, progress);
}

bool IP_Zoom(const CDIB& source, CDIB& target, ResampleKernel kernel, DeepArithmetic arithmetic,
             const ZoomOptions& options, const Progress& progress) try {
  const int from = source.GetBitCount();
  const int to = target.GetBitCount();
  if (!IsResamplable(from, to) || !kernel.Function || &source == &target) return false;
  if (!IsValidWindow(options, target.GetSize())) return false;
  const SIZE size = source.GetSize();
  switch (to) {
    case 8:
      if (from == 8) {
        return Zoom<ByteSums, ByteSums>(ReadPalette<PaletteRead::RawIndex>(source), size, WriteView<Grey8>(target),
                                        kernel, options, progress);
      }
      return Zoom<ByteSums, ByteSums>(ReadPalette<PaletteRead::Green>(source), size, WriteView<Grey8>(target), kernel,
                                      options, progress);
    case 16:
      return Zoom<WordSums, WordSums>(GreyWordReader{{ReadView<std::uint16_t>(source)}}, size,
                                      WriteView<std::uint16_t>(target), kernel, options, progress);
    case 24:
      if (from == 24) {
        return Zoom<ByteSums, ByteSums>(Bgr24Reader{{ReadView<Bgr24>(source)}}, size, WriteView<Bgr24>(target), kernel,
                                        options, progress);
      }
      if (from == 16) {
        return Zoom<ByteSums, ByteSums>(Rgb555Reader{{ReadView<Rgb555>(source)}}, size, WriteView<Bgr24>(target),
                                        kernel, options, progress);
      }
      return Zoom<ByteSums, ByteSums>(ReadPalette<PaletteRead::Colour>(source), size, WriteView<Bgr24>(target), kernel,
                                      options, progress);
    default: {
      const Rgba64Reader reader{{ReadView<Rgba64>(source)}};
      if (arithmetic == DeepArithmetic::Float) {
        return Zoom<FloatSums<std::int32_t>, FloatSums<std::uint16_t>>(reader, size, WriteView<Rgba64>(target), kernel,
                                                                       options, progress);
      }
      return Zoom<WordSums, WordSums>(reader, size, WriteView<Rgba64>(target), kernel, options, progress);
    }
  }
} catch (...) {
  // Only memory can run out here; no exception reaches the caller.
  return false;
}

bool IP_Resample(const CDIB& source, CDIB& target, ResampleMethod method, const Progress& progress) {
  return IP_Resample(source, target, method, true, {}, progress);
}

bool IP_Resample(const CDIB& source, CDIB& target, ResampleMethod method, bool allowFloat, const ZoomOptions& options,
                 const Progress& progress) {
  const DWORD compression = source.GetBitmapInfo()->bmiHeader.biCompression;
  if (compression != BI_RGB && compression != BI_GREY16 && compression != BI_DEEP) return false;
  std::optional<ResampleKernel> kernel = GetResampleKernel(method);
  if (!kernel || !IsResamplable(source.GetBitCount(), target.GetBitCount()) || &source == &target) return false;
  if (!IsValidWindow(options, target.GetSize())) return false;

  // An output narrower or lower than the kernel's support gets the box on both axes; for a window, the whole output.
  const SIZE whole = options.Window ? options.Window->Whole : target.GetSize();
  if (whole.cx < kernel->Support || whole.cy < kernel->Support) kernel = {BoxKernel, 0.5};

  if (target.GetBitCount() == 8) {
    std::array<RGBQUAD, 256> ramp;
    for (int i = 0; i < 256; ++i) ramp[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    target.SetColorTable(ramp);
  }
  const bool vectorPath = allowFloat && source.GetBitCount() == 64 && HasCPUFeature(CPUFeature::SSE2) != 0;
  return IP_Zoom(source, target, *kernel, vectorPath ? DeepArithmetic::Float : DeepArithmetic::Integer, options,
                 progress);
}

}  // namespace qor
