#include "imaging/resample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "image/image_view.h"
#include "image/packed_indices.h"
#include "image/row_driver.h"
#include "platform/cpu_features.h"
#include "platform/rounding.h"
#include "platform/wide_kernels.h"

namespace qor {
namespace {

// How the weighted values of the taps become one level. Sums are 64-bit so that no weight can overflow them; for the
// weights that lists really have, 32 bits would give the same results.
struct ByteSums {
  using Sum = std::int64_t;
  using Level = std::uint8_t;

  static Sum Add(Sum sum, std::int32_t weight, std::int32_t value) { return sum + std::int64_t{weight} * value; }
  // The shift floors: no rounding term.
  static Level Finish(Sum sum) { return static_cast<Level>(std::clamp<Sum>(sum >> 16, 0, 255)); }
};

// The same in 32 bits, for lists whose weights cannot take a sum of levels up to 255 beyond them (see FitsInt32).
struct ByteSums32 {
  using Sum = std::int32_t;
  using Level = std::uint8_t;

  static Sum Add(Sum sum, std::int32_t weight, std::int32_t value) { return sum + weight * value; }
  static Level Finish(Sum sum) { return static_cast<Level>(std::clamp<Sum>(sum >> 16, 0, 255)); }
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
// slice, truncated. The loop runs over strips of columns; `stripEnds` gives the column that each strip ends before.
RowReporter ColumnReporter(const Progress& progress, bool inSlice, const std::vector<int>& stripEnds, int columns) {
  if (!progress.Callback) return {};
  return [progress, inSlice, &stripEnds, columns](RowsDone done) {
    const int percent = MulDiv(stripEnds[done.Count - 1], 100, columns);
    if (percent == MulDiv(done.Count > 1 ? stripEnds[done.Count - 2] : 0, 100, columns)) return true;
    if (!inSlice) return progress.Report(percent, 100);
    return progress.Report(Truncate(progress.Start * 100 + (progress.End - progress.Start) * percent), 100);
  };
}

// The target's columns cut into strips wherever a strip reaches `widest` and, when the progress is reported, after
// every column at which the rounded percentage of columns grows, so that the strips report as the columns would one by
// one. Without reports the strips need not follow the percentages: wider strips keep the vector loops long.
std::vector<int> StripEnds(int columns, int widest, bool reported) {
  std::vector<int> ends;
  int start = 0;
  for (int end = 1; end <= columns; ++end) {
    if (end == columns || end - start == widest ||
        (reported && MulDiv(end, 100, columns) != MulDiv(end - 1, 100, columns))) {
      ends.push_back(end);
      start = end;
    }
  }
  return ends;
}

// Whether the 32-bit sums take every list: the largest sum of |weight| x 255 stays below 2^31.
bool FitsInt32(std::span<const ContributionList> lists) {
  std::int64_t widest = 0;
  for (const ContributionList& taps : lists) {
    std::int64_t reach = 0;
    for (const ResampleContribution& tap : taps) reach += std::abs(std::int64_t{tap.Weight});
    widest = std::max(widest, reach);
  }
  return widest * 255 <= std::numeric_limits<std::int32_t>::max();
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

// The vertical step for one target row of a strip: the strip's rows of horizontal levels, `width` elements each and
// the first of them source row `firstRow`, weighed by the row's taps. Element by element the rules of FilterTaps, with
// the samples of the strip side by side so that the loops run in vector lanes; `sums`, `differences` and `finished`
// are the thread's own, of width x channels each.
template <class Sums, class Element, class Pixel>
QORFX_KERNEL_BODY void VerticalRowBody(const Element* strip, int width, int firstRow, const ResampleContribution* taps,
                                       int tapCount, Pixel* out, typename Sums::Sum* sums,
                                       typename Element::value_type* differences, typename Sums::Level* finished) {
  constexpr int kChannels = std::tuple_size_v<Element>;
  using Sample = typename Element::value_type;
  using Level = typename Sums::Level;
  static_assert(sizeof(Element) == kChannels * sizeof(Sample) && sizeof(Pixel) == kChannels * sizeof(Level));
  const int samples = width * kChannels;
  // The samples of a strip row, element after element.
  const auto rowAt = [&](int index) {
    return reinterpret_cast<const Sample*>(strip + std::size_t(index - firstRow) * width);
  };
  const Sample* first = rowAt(taps[0].Index);
  const std::int32_t firstWeight = taps[0].Weight;
  for (int m = 0; m < samples; ++m) {
    sums[m] = Sums::Add(typename Sums::Sum{0}, firstWeight, first[m]);
    differences[m] = 0;
  }
  for (int t = 1; t < tapCount; ++t) {
    const Sample* row = rowAt(taps[t].Index);
    const std::int32_t weight = taps[t].Weight;
    for (int m = 0; m < samples; ++m) {
      sums[m] = Sums::Add(sums[m], weight, row[m]);
      differences[m] |= static_cast<Sample>(row[m] ^ first[m]);
    }
  }
  for (int m = 0; m < samples; ++m) finished[m] = Sums::Finish(sums[m]);
  // Only the first three channels decide whether the taps agree. The choice is made without branches, and the row
  // is copied out in one piece.
  for (int x = 0; x < width; ++x) {
    typename Element::value_type changed = 0;
    for (int c = 0; c < std::min(kChannels, 3); ++c) changed |= differences[x * kChannels + c];
    for (int c = 0; c < kChannels; ++c) {
      const int m = x * kChannels + c;
      finished[m] = changed == 0 ? static_cast<Level>(first[m]) : finished[m];
    }
  }
  std::memcpy(out, finished, sizeof(Pixel) * std::size_t(width));
}

template <class Sums, class Element, class Pixel>
void VerticalRowPlain(const Element* strip, int width, int firstRow, const ResampleContribution* taps, int tapCount,
                      Pixel* out, typename Sums::Sum* sums, typename Element::value_type* differences,
                      typename Sums::Level* finished) {
  VerticalRowBody<Sums>(strip, width, firstRow, taps, tapCount, out, sums, differences, finished);
}

template <class Sums, class Element, class Pixel>
QORFX_WIDE_KERNEL void VerticalRowWide(const Element* strip, int width, int firstRow, const ResampleContribution* taps,
                                       int tapCount, Pixel* out, typename Sums::Sum* sums,
                                       typename Element::value_type* differences, typename Sums::Level* finished) {
  VerticalRowBody<Sums>(strip, width, firstRow, taps, tapCount, out, sums, differences, finished);
}

// A column of a 24-bit target whose taps read adjacent source pixels, as all but those at the edges do: its taps are
// then one run of bytes, and each channel's sum a product of that run with the weights spread over the channel's
// bytes. The run is read as kRunBytes bytes (and three more, for the comparison of each pixel with the next), the
// weights beyond the taps being 0, so that one loop of fixed length serves every such column.
constexpr int kRunBytes = 32;
constexpr int kRunTaps = kRunBytes / 3;

struct ByteRun {
  std::int32_t Start = -1;                         // the run's first byte in the row; -1 where the taps are no such run
  std::array<std::int32_t, kRunBytes> Weights{};   // the weight of each byte's tap
  std::array<std::uint8_t, kRunBytes> Compared{};  // 255 for the bytes that meet the next pixel's
};

// Which bytes of a run belong to blue, green and red: all bits set, or none.
constexpr auto kChannelOfByte = [] {
  std::array<std::array<std::int32_t, kRunBytes>, 3> masks{};
  for (int j = 0; j < kRunBytes; ++j) masks[j % 3][j] = -1;
  return masks;
}();

// The runs of the target columns, for a source of `sourceWidth` pixels.
std::vector<ByteRun> ByteRuns(std::span<const ContributionList> lists, int sourceWidth) {
  std::vector<ByteRun> runs(lists.size());
  for (std::size_t x = 0; x < lists.size(); ++x) {
    const ContributionList& taps = lists[x];
    const std::int32_t first = taps.front().Index;
    const auto count = static_cast<int>(taps.size());
    bool adjacent = count <= kRunTaps && first + (kRunBytes + 3 + 2) / 3 <= sourceWidth;
    for (int t = 0; t < count && adjacent; ++t) adjacent = taps[t].Index == first + t;
    if (!adjacent) continue;
    ByteRun& run = runs[x];
    run.Start = 3 * first;
    for (int t = 0; t < count; ++t) {
      for (int c = 0; c < 3; ++c) run.Weights[3 * t + c] = taps[t].Weight;
    }
    for (int j = 0; j < 3 * (count - 1); ++j) run.Compared[j] = 255;
  }
  return runs;
}

// Eight adjacent target columns (kLanes, one 32-bit lane each in a vector of 256 bits) whose taps are runs of
// adjacent source pixels are filtered side by side: over the span of source pixels that any of them reads, each pixel
// is weighed once for every column, by the column's weight for it or by 0 where it is none of the column's taps. The
// loops then run across the columns in vector lanes instead of reducing each column's taps on its own. A zero weight
// adds nothing, and no partial sum can leave 32 bits (it is a sum of some of the column's products, and FitsInt32
// bounds the sum of all their magnitudes), so each column's sums are exactly those of its own taps in any order.
constexpr int kLanes = 8;
// A block whose span would be wider is filtered column by column: it bounds the tables at 2 KB a block, and the
// pixels that the blocks of a strip read at kWidestSpan for each kLanes columns.
constexpr int kWidestSpan = 64;

struct TapBlock {
  std::int32_t First = -1;  // the span's first source pixel; -1 where the block is filtered column by column
  std::int32_t Count = 0;   // pixels in the span
  std::size_t Offset = 0;   // of the span's first pixel in the tables of weights and joins, in rows of kLanes
  std::array<std::int32_t, kLanes> Firsts{};  // each column's first tap, as a pixel of the span
};

struct TapBlocks {
  std::vector<TapBlock> Blocks;       // one for each kLanes columns from column 0 on
  std::vector<std::int32_t> Weights;  // a row of kLanes for each pixel of a span: each column's weight, or 0
  std::vector<std::int32_t> Joins;    // the same rows: -1 where this pixel and the next are both the column's taps
};

// The blocks of the target columns: only whole blocks, each of columns whose taps are runs of adjacent pixels.
TapBlocks MakeTapBlocks(std::span<const ContributionList> lists) {
  TapBlocks tables;
  tables.Blocks.resize(lists.size() / kLanes);
  for (std::size_t b = 0; b < tables.Blocks.size(); ++b) {
    const std::span<const ContributionList> columns = lists.subspan(b * kLanes, kLanes);
    std::int32_t first = std::numeric_limits<std::int32_t>::max();
    std::int32_t last = -1;
    bool adjacent = true;
    for (const ContributionList& taps : columns) {
      for (std::size_t t = 0; t < taps.size(); ++t) {
        adjacent = adjacent && taps[t].Index == taps[0].Index + static_cast<std::int32_t>(t);
      }
      first = std::min(first, taps.front().Index);
      last = std::max(last, taps.back().Index);
    }
    if (!adjacent || last - first >= kWidestSpan) continue;
    TapBlock& block = tables.Blocks[b];
    block.First = first;
    block.Count = last - first + 1;
    block.Offset = tables.Weights.size() / kLanes;
    tables.Weights.resize(tables.Weights.size() + std::size_t(block.Count) * kLanes, 0);
    tables.Joins.resize(tables.Weights.size(), 0);
    for (int lane = 0; lane < kLanes; ++lane) {
      const ContributionList& taps = columns[lane];
      block.Firsts[lane] = taps.front().Index - first;
      for (std::size_t t = 0; t < taps.size(); ++t) {
        const std::size_t at = (block.Offset + std::size_t(taps[t].Index - first)) * kLanes + lane;
        tables.Weights[at] = taps[t].Weight;
        if (t + 1 < taps.size()) tables.Joins[at] = -1;
      }
    }
  }
  return tables;
}

// A strip's source pixels as the blocks read them: each channel widened to 32 bits in an array of its own, and
// whether each pixel differs from the next, so that a block's loop broadcasts each value straight from memory.
// `pixels` holds kPlanes x `Count` values.
constexpr int kPlanes = 4;

struct WidePixels {
  std::int32_t First = 0;
  std::int32_t Count = 0;
  std::int32_t* Pixels = nullptr;  // blue, green, red, then the changes to the next pixel (0 where there is none)

  const std::int32_t* Plane(int plane) const { return Pixels + std::size_t(plane) * Count; }
};

QORFX_KERNEL_BODY void WidenPixels(const std::uint8_t* bytes, WidePixels& wide) {
  std::int32_t* blue = wide.Pixels;
  std::int32_t* green = blue + wide.Count;
  std::int32_t* red = green + wide.Count;
  std::int32_t* changes = red + wide.Count;
  const std::uint8_t* from = bytes + 3 * std::size_t(wide.First);
  for (int j = 0; j < wide.Count; ++j) {
    blue[j] = from[3 * j];
    green[j] = from[3 * j + 1];
    red[j] = from[3 * j + 2];
  }
  for (int j = 0; j + 1 < wide.Count; ++j) {
    changes[j] = (blue[j] ^ blue[j + 1]) | (green[j] ^ green[j + 1]) | (red[j] ^ red[j + 1]);
  }
  // No block filtered from these pixels links the last one to a next: a block whose span reaches beyond them is
  // filtered column by column.
  changes[wide.Count - 1] = 0;
}

// One block of kLanes columns (see TapBlock): the weighted sums of the span's pixels in one lane for each column, and
// whether each column's taps all read one pixel, from the changes between the pixels that its joins link.
QORFX_KERNEL_BODY void HorizontalBlockBgr24(const WidePixels& wide, const TapBlock& block, const std::int32_t* weights,
                                            const std::int32_t* joins, std::array<std::uint8_t, 3>* levels) {
  const std::size_t from = std::size_t(block.First - wide.First);
  const std::int32_t* blue = wide.Plane(0) + from;
  const std::int32_t* green = wide.Plane(1) + from;
  const std::int32_t* red = wide.Plane(2) + from;
  const std::int32_t* changes = wide.Plane(3) + from;
  std::array<std::int32_t, kLanes> blues{}, greens{}, reds{}, differences{};
  for (int j = 0; j < block.Count; ++j) {
    const std::int32_t* weight = weights + (block.Offset + j) * kLanes;
    const std::int32_t* joined = joins + (block.Offset + j) * kLanes;
    // Kept a loop, so that it becomes one vector operation a line: unrolled first, it would be vectorised across the
    // span's pixels instead, with every lane's sums spilled to memory.
#pragma GCC unroll 1
    for (int lane = 0; lane < kLanes; ++lane) {
      blues[lane] += weight[lane] * blue[j];
      greens[lane] += weight[lane] * green[j];
      reds[lane] += weight[lane] * red[j];
      differences[lane] |= changes[j] & joined[lane];
    }
  }
  // The sums become levels in vectors; only a flat column's first pixel is picked lane by lane.
  for (int lane = 0; lane < kLanes; ++lane) {
    blues[lane] = std::clamp(blues[lane] >> 16, 0, 255);
    greens[lane] = std::clamp(greens[lane] >> 16, 0, 255);
    reds[lane] = std::clamp(reds[lane] >> 16, 0, 255);
  }
  for (int lane = 0; lane < kLanes; ++lane) {
    const int first = block.Firsts[lane];
    levels[lane] = differences[lane] == 0
                       ? std::array{static_cast<std::uint8_t>(blue[first]), static_cast<std::uint8_t>(green[first]),
                                    static_cast<std::uint8_t>(red[first])}
                       : std::array{static_cast<std::uint8_t>(blues[lane]), static_cast<std::uint8_t>(greens[lane]),
                                    static_cast<std::uint8_t>(reds[lane])};
  }
}

// One column of a 24-bit source row on its own: its run of bytes when it has one (see ByteRun), else its list.
QORFX_KERNEL_BODY std::array<std::uint8_t, 3> HorizontalColumnBgr24(std::span<const Bgr24> row,
                                                                    const ContributionList& taps, const ByteRun& run) {
  if (run.Start >= 0) {
    const std::uint8_t* values = reinterpret_cast<const std::uint8_t*>(row.data()) + run.Start;
    std::int32_t blue = 0, green = 0, red = 0;
    std::uint8_t differences = 0;
    for (int j = 0; j < kRunBytes; ++j) {
      const std::int32_t product = run.Weights[j] * values[j];
      blue += product & kChannelOfByte[0][j];
      green += product & kChannelOfByte[1][j];
      red += product & kChannelOfByte[2][j];
      differences |= static_cast<std::uint8_t>((values[j] ^ values[j + 3]) & run.Compared[j]);
    }
    return differences == 0 ? std::array{values[0], values[1], values[2]}
                            : std::array{ByteSums32::Finish(blue), ByteSums32::Finish(green), ByteSums32::Finish(red)};
  }
  const Bgr24 first = row[taps.front().Index];
  bool flat = true;
  std::int32_t blue = 0, green = 0, red = 0;
  for (const ResampleContribution& tap : taps) {
    const Bgr24 pixel = row[tap.Index];
    flat &= pixel == first;
    blue += tap.Weight * pixel.B;
    green += tap.Weight * pixel.G;
    red += tap.Weight * pixel.R;
  }
  return flat ? std::array<std::uint8_t, 3>{first.B, first.G, first.R}
              : std::array{ByteSums32::Finish(blue), ByteSums32::Finish(green), ByteSums32::Finish(red)};
}

// What the horizontal step of a 24-bit source reads besides the row: the tables of one axis (see AxisTaps).
struct ColumnTables {
  const ContributionList* Lists;
  const ByteRun* Runs;
  const TapBlock* Blocks;
  const std::int32_t* Weights;
  const std::int32_t* Joins;
};

// The horizontal step of a 24-bit source for one source row of the strip of `width` columns from `left`: FilterTaps
// of every column, in 32-bit sums, for lists that FitsInt32 allows. Integer sums do not depend on their order, so a
// run's may be taken byte by byte, and a block's across its columns. `widened` has room for kPlanes x kWidestSpan
// values for each kLanes columns of the strip, or for kPlanes x the source row's pixels where those are fewer (the
// spans lie within the row).
QORFX_KERNEL_BODY void HorizontalBgr24Body(std::span<const Bgr24> row, const ColumnTables& tables, int left, int width,
                                           std::int32_t* widened, std::array<std::uint8_t, 3>* levels) {
  // The whole blocks of the strip, and the pixels that their spans cover.
  const int firstBlock = (left + kLanes - 1) / kLanes;
  const int endBlock = (left + width) / kLanes;
  std::int32_t first = std::numeric_limits<std::int32_t>::max();
  std::int32_t end = 0;
  for (int b = firstBlock; b < endBlock; ++b) {
    const TapBlock& block = tables.Blocks[b];
    if (block.First < 0) continue;
    first = std::min(first, block.First);
    end = std::max(end, block.First + block.Count);
  }
  WidePixels wide;
  if (end > first) {
    // Spans of whole blocks that meet or overlap cover at most their own pixels, within the room given.
    wide = {first, std::min(end - first, kWidestSpan * (endBlock - firstBlock)), widened};
    WidenPixels(reinterpret_cast<const std::uint8_t*>(row.data()), wide);
  }
  for (int x = 0; x < width;) {
    const int column = left + x;
    if (column % kLanes == 0 && x + kLanes <= width) {
      const TapBlock& block = tables.Blocks[column / kLanes];
      if (block.First >= 0 && block.First + block.Count <= wide.First + wide.Count) {
        HorizontalBlockBgr24(wide, block, tables.Weights, tables.Joins, levels + x);
        x += kLanes;
        continue;
      }
    }
    levels[x] = HorizontalColumnBgr24(row, tables.Lists[column], tables.Runs[column]);
    ++x;
  }
}

void HorizontalBgr24Plain(std::span<const Bgr24> row, const ColumnTables& tables, int left, int width,
                          std::int32_t* widened, std::array<std::uint8_t, 3>* levels) {
  HorizontalBgr24Body(row, tables, left, width, widened, levels);
}

QORFX_WIDE_KERNEL void HorizontalBgr24Wide(std::span<const Bgr24> row, const ColumnTables& tables, int left, int width,
                                           std::int32_t* widened, std::array<std::uint8_t, 3>* levels) {
  HorizontalBgr24Body(row, tables, left, width, widened, levels);
}

// The taps of one axis of a call: the lists of positions First <= i < End of Count (the others empty), with the
// indices brought into a band's source rows when BandFirst >= 0. Frame after frame of one size asks for the same.
struct AxisKey {
  double Scale;
  double Support;
  int SourceSize;
  ResampleKernelFunction Function;
  int Origin;
  int Count;
  int First, End;
  int BandFirst, BandEnd;

  bool operator==(const AxisKey&) const = default;
};

struct AxisTaps {
  std::vector<ContributionList> Lists;
  bool Fits32 = false;        // FitsInt32 of the lists
  std::vector<ByteRun> Runs;  // ByteRuns of the lists, made for 24-bit columns
  TapBlocks Blocks;           // MakeTapBlocks of the lists, made with the runs
};

std::shared_ptr<const AxisTaps> MakeAxisTaps(const AxisKey& key, bool withRuns) {
  auto taps = std::make_shared<AxisTaps>();
  taps->Lists.resize(key.Count);
  ForEachRow(RowRange(key.First, key.End), [&](int i) {
    taps->Lists[i] = BuildContributionList(key.Scale, key.Support, key.SourceSize, key.Function, key.Origin + i);
    if (key.BandFirst >= 0) {
      for (ResampleContribution& tap : taps->Lists[i]) tap.Index = IntoBand(tap.Index, {key.BandFirst, key.BandEnd});
    }
  });
  taps->Fits32 = FitsInt32(taps->Lists);
  if (withRuns && taps->Fits32) {
    taps->Runs = ByteRuns(taps->Lists, key.SourceSize);
    taps->Blocks = MakeTapBlocks(taps->Lists);
  }
  return taps;
}

// The taps of the last few axes, shared by all threads. The lists are worked out anew only for a key not met lately.
std::shared_ptr<const AxisTaps> GetAxisTaps(const AxisKey& key, bool withRuns) {
  struct Entry {
    AxisKey Key;
    bool WithRuns;
    std::shared_ptr<const AxisTaps> Taps;
  };
  constexpr std::size_t kEntries = 8;
  static std::mutex lock;
  static std::vector<Entry> entries;
  {
    const std::lock_guard guard(lock);
    for (const Entry& entry : entries) {
      if (entry.Key == key && entry.WithRuns == withRuns) return entry.Taps;
    }
  }
  std::shared_ptr<const AxisTaps> taps = MakeAxisTaps(key, withRuns);
  // Only the axes of pictures of ordinary sizes are kept: at most about 7 MB of lists, runs and blocks an entry (the
  // blocks 4 KB for each 8 columns at most).
  constexpr int kLargestKept = 8192;
  if (key.Count > kLargestKept || key.SourceSize > 4 * kLargestKept) return taps;
  const std::lock_guard guard(lock);
  if (entries.size() == kEntries) entries.erase(entries.begin());
  entries.push_back({key, withRuns, taps});
  return taps;
}

// A strip's levels stay within a few megabytes, however tall the source.
constexpr std::int64_t kStripBytes = std::int64_t{4} << 20;

// The levels of a strip that all threads share: a few megabytes, which a heap may hand out as fresh pages at each call
// (Windows' does for blocks so large), and fresh pages cost more than the resampling of a frame. So the blocks of the
// last calls are kept for the next, two of them for the two bands of a frame that run side by side: at most
// 2 x kStripBytes for the process. A call that finds none large enough makes its own.
struct LevelBlock {
  std::unique_ptr<std::byte[]> Bytes;
  std::size_t Size = 0;
};

class KeptLevels {
 public:
  explicit KeptLevels(std::size_t bytes) {
    {
      const std::lock_guard guard(s_Lock);
      for (LevelBlock& kept : s_Kept) {
        if (kept.Bytes && kept.Size >= bytes) {
          m_Block = std::exchange(kept, LevelBlock{});
          return;
        }
      }
    }
    m_Block = {std::make_unique_for_overwrite<std::byte[]>(bytes), bytes};
  }
  KeptLevels(const KeptLevels&) = delete;
  KeptLevels& operator=(const KeptLevels&) = delete;
  // Keeps the block in place of an empty or a smaller one.
  ~KeptLevels() {
    if (m_Block.Size > static_cast<std::size_t>(kStripBytes)) return;
    const std::lock_guard guard(s_Lock);
    const auto smallest = std::ranges::min_element(s_Kept, {}, &LevelBlock::Size);
    if (smallest->Size < m_Block.Size) *smallest = std::move(m_Block);
  }

  // The block as `count` elements, whose values are left as they were.
  template <class Element>
  Element* As(std::size_t count) {
    static_assert(std::is_trivially_default_constructible_v<Element> && alignof(Element) <= alignof(std::max_align_t));
    std::uninitialized_default_construct_n(reinterpret_cast<Element*>(m_Block.Bytes.get()), count);
    return std::launder(reinterpret_cast<Element*>(m_Block.Bytes.get()));
  }

 private:
  static inline std::mutex s_Lock;
  static inline std::array<LevelBlock, 2> s_Kept;
  LevelBlock m_Block;
};

// What a thread keeps between its strips, or between its rows of a strip that all threads share.
template <class Element, class Sum, class Level>
struct StripScratch {
  std::vector<Element> Levels;  // the strip's horizontal levels, row after row
  std::vector<Sum> Sums;
  std::vector<std::int32_t> Sums32;
  std::vector<typename Element::value_type> Differences;
  std::vector<Level> Finished;        // the levels of a target row's strip
  std::vector<std::int32_t> Widened;  // a 24-bit source row's pixels as the blocks read them (see WidePixels)
};

// The target is worked in strips of adjacent columns. For each strip, every source row that the target rows read is
// filtered horizontally into the strip's rows of levels, and those are then filtered vertically into the strip of
// each target row: both passes walk memory along rows. The result depends neither on the number of threads nor on
// where the strips are cut, since every output pixel is worked out from its own taps alone.
//
// With progress reports, the strips are narrow and follow the percentages of columns, and each thread takes whole
// strips, so that the strips finish in the order of the reports. Without, a strip is as wide as its levels' budget
// allows (for a picture of ordinary height, the whole target), and all threads share each strip: first its source
// rows, each filtered into its row of levels, then its target rows. Both passes then split finely, over whole rows.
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

  // The lists of every column and row, made once for each size.
  constexpr bool kBgr24 = std::is_same_v<Reader, Bgr24Reader> && std::is_same_v<HorizontalSums, ByteSums>;
  const std::shared_ptr<const AxisTaps> rowTaps =
      GetAxisTaps({yScale, kernel.Support, sourceHeight, kernel.Function, origin.y, target.Height(), targetRows.First,
                   targetRows.End, options.Band ? sourceRows.First : -1, options.Band ? sourceRows.End : -1},
                  false);
  const std::shared_ptr<const AxisTaps> columnTaps = GetAxisTaps(
      {xScale, kernel.Support, sourceWidth, kernel.Function, origin.x, target.Width(), 0, target.Width(), -1, -1},
      kBgr24);
  const std::vector<ContributionList>& rowLists = rowTaps->Lists;
  const std::vector<ContributionList>& columnLists = columnTaps->Lists;

  // A strip of a thread's own is at most kWidestStrip columns, so that there are strips for every thread; a shared one
  // is cut after whole blocks of kLanes columns where it can be, so that no block is lost at its edges.
  constexpr int kWidestStrip = 32;
  const bool reported = progress.Callback != nullptr;
  const auto bytesPerColumn = static_cast<std::int64_t>(std::max(sourceRows.Count(), 1) * sizeof(Element));
  const int budget =
      static_cast<int>(std::clamp<std::int64_t>(kStripBytes / bytesPerColumn, 1, std::max(target.Width(), 1)));
  int widest = budget;
  if (reported) {
    widest = std::min(budget, kWidestStrip);
  } else if (budget < target.Width() && budget >= kLanes) {
    widest = budget / kLanes * kLanes;
  }
  const std::vector<int> stripEnds = StripEnds(target.Width(), widest, reported);
  // The scratch is as wide as the widest strip that it can meet, which keeps it off fresh pages.
  int widestStrip = 1;
  for (std::size_t strip = 0; strip < stripEnds.size(); ++strip) {
    widestStrip = std::max(widestStrip, stripEnds[strip] - (strip == 0 ? 0 : stripEnds[strip - 1]));
  }

  // Byte levels are summed vertically in 32-bit lanes where the row lists allow it.
  using VerticalSum = typename VerticalSums::Sum;
  using VerticalLevel = typename VerticalSums::Level;
  using Scratch = StripScratch<Element, VerticalSum, VerticalLevel>;
  constexpr bool kBytes = std::is_same_v<VerticalSums, ByteSums>;
  const bool narrow = kBytes && rowTaps->Fits32;
  using Row32 = void (*)(const Element*, int, int, const ResampleContribution*, int, Pixel*, std::int32_t*,
                         typename Element::value_type*, VerticalLevel*);
  using Row = void (*)(const Element*, int, int, const ResampleContribution*, int, Pixel*, VerticalSum*,
                       typename Element::value_type*, VerticalLevel*);
  Row32 vertical32 = nullptr;
  if constexpr (kBytes) {
    vertical32 = PickKernel<std::remove_pointer_t<Row32>>(VerticalRowPlain<ByteSums32, Element, Pixel>,
                                                          VerticalRowWide<ByteSums32, Element, Pixel>);
  }
  const Row vertical = PickKernel<std::remove_pointer_t<Row>>(VerticalRowPlain<VerticalSums, Element, Pixel>,
                                                              VerticalRowWide<VerticalSums, Element, Pixel>);

  // So are the bytes of a 24-bit source horizontally.
  const bool narrowColumns = kBgr24 && columnTaps->Fits32;
  const ColumnTables columnTables{columnLists.data(), columnTaps->Runs.data(), columnTaps->Blocks.Blocks.data(),
                                  columnTaps->Blocks.Weights.data(), columnTaps->Blocks.Joins.data()};
  const auto horizontal24 = PickKernel(HorizontalBgr24Plain, HorizontalBgr24Wide);

  // What each pass needs of its own: the horizontal one a 24-bit row's widened pixels, which never span more than the
  // source row; the vertical one a strip row's sums and levels.
  const std::size_t samples = std::size_t(widestStrip) * Reader::kChannels;
  const auto horizontalScratch = [&] {
    Scratch scratch;
    if (narrowColumns) {
      scratch.Widened.resize(std::size_t(kPlanes) *
                             std::min<std::size_t>(std::size_t(kWidestSpan) * (widestStrip / kLanes + 1), sourceWidth));
    }
    return scratch;
  };
  const auto verticalScratch = [&] {
    Scratch scratch;
    if (narrow) {
      scratch.Sums32.resize(samples);
    } else {
      scratch.Sums.resize(samples);
    }
    scratch.Differences.resize(samples);
    scratch.Finished.resize(samples);
    return scratch;
  };

  // Source row y filtered horizontally into `levels`, the row of the strip of `width` columns from `left`.
  const HorizontalSums horizontal;
  const auto filterRow = [&](int y, int left, int width, Element* levels, Scratch& scratch) {
    const auto row = reader.RowAt(y);
    if constexpr (kBgr24) {
      if (narrowColumns) {
        horizontal24(row, columnTables, left, width, scratch.Widened.data(), levels);
        return;
      }
    }
    for (int x = 0; x < width; ++x) levels[x] = FilterTaps(horizontal, reader, row, columnLists[left + x]);
  };
  // Target row y's part in the same strip, filtered vertically from the strip's `levels`.
  const auto weighRow = [&](int y, int left, int width, const Element* levels, Scratch& scratch) {
    const ContributionList& taps = rowLists[y];
    Pixel* out = target.Row(y).subspan(left, width).data();
    const auto tapCount = static_cast<int>(taps.size());
    if (narrow) {
      vertical32(levels, width, sourceRows.First, taps.data(), tapCount, out, scratch.Sums32.data(),
                 scratch.Differences.data(), scratch.Finished.data());
      return;
    }
    vertical(levels, width, sourceRows.First, taps.data(), tapCount, out, scratch.Sums.data(),
             scratch.Differences.data(), scratch.Finished.data());
  };

  if (!reported) {
    // One strip's levels at a time, left for the threads to write: each row is written before it is read.
    const std::size_t count = std::size_t(sourceRows.Count()) * widestStrip;
    KeptLevels kept(count * sizeof(Element));
    Element* const levels = kept.As<Element>(count);
    for (std::size_t strip = 0; strip < stripEnds.size(); ++strip) {
      const int left = strip == 0 ? 0 : stripEnds[strip - 1];
      const int width = stripEnds[strip] - left;
      const bool done =
          ForEachRow(sourceRows, {}, horizontalScratch,
                     [&](int y, Scratch& scratch) {
                       filterRow(y, left, width, &levels[std::size_t(y - sourceRows.First) * width], scratch);
                     }) &&
          ForEachRow(targetRows, {}, verticalScratch,
                     [&](int y, Scratch& scratch) { weighRow(y, left, width, levels, scratch); });
      if (!done) return false;
    }
    return true;
  }

  return ForEachRow(
      static_cast<int>(stripEnds.size()), ColumnReporter(progress, options.ReportInSlice, stripEnds, target.Width()),
      [&] {
        Scratch scratch = verticalScratch();
        scratch.Widened = horizontalScratch().Widened;
        scratch.Levels.resize(std::size_t(sourceRows.Count()) * widestStrip);
        return scratch;
      },
      [&](int strip, Scratch& scratch) {
        const int left = strip == 0 ? 0 : stripEnds[strip - 1];
        const int width = stripEnds[strip] - left;
        for (int y = sourceRows.First; y < sourceRows.End; ++y) {
          filterRow(y, left, width, &scratch.Levels[std::size_t(y - sourceRows.First) * width], scratch);
        }
        for (int y = targetRows.First; y < targetRows.End; ++y) {
          weighRow(y, left, width, scratch.Levels.data(), scratch);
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
