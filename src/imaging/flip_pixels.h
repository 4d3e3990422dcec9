// What flips and right-angle rotations share: one way to reach a pixel at every depth they accept, the mirror of a
// row, and their progress rule. Only their own .cpp files include this.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>

#include "image/image_view.h"
#include "image/packed_indices.h"
#include "image/row_driver.h"
#include "platform/rounding.h"

namespace qor::flip_detail {

/// Pixels of 1 or 4 bits, the leftmost in the highest bits of a byte. They are placed into a row that was cleared
/// first, by ORing them in.
template <int kBits>
struct PackedPixels {
  using Value = int;
  static constexpr bool kNeedsClearing = true;

  static ImageView<const std::uint8_t> Read(const CDIB& image) { return ReadBytes(image); }
  static ImageView<std::uint8_t> Write(CDIB& image) { return WriteBytes(image); }
  static Value Get(std::span<const std::uint8_t> row, int x) { return GetIndex(row, kBits, x); }

  static void Put(std::span<std::uint8_t> row, int x, Value value) {
    const auto [byte, shift] = Place(x);
    row[byte] = static_cast<std::uint8_t>(row[byte] | value << shift);
  }
  /// For rows that other threads write at the same time: their pixels share bytes.
  static void PutShared(std::span<std::uint8_t> row, int x, Value value) {
    const auto [byte, shift] = Place(x);
    std::atomic_ref(row[byte]).fetch_or(static_cast<std::uint8_t>(value << shift), std::memory_order_relaxed);
  }

 private:
  struct Location {
    std::size_t Byte;
    int Shift;
  };
  static Location Place(int x) {
    const std::size_t bit = static_cast<std::size_t>(x) * kBits;
    return {bit / 8, static_cast<int>(8 - kBits - bit % 8)};
  }
};

/// Pixels of whole bytes, copied as they are.
template <class Pixel>
struct WholePixels {
  using Value = Pixel;
  static constexpr bool kNeedsClearing = false;

  static ImageView<const Pixel> Read(const CDIB& image) { return ReadView<Pixel>(image); }
  static ImageView<Pixel> Write(CDIB& image) { return WriteView<Pixel>(image); }
  static Value Get(std::span<const Pixel> row, int x) { return row[x]; }
  static void Put(std::span<Pixel> row, int x, Value value) { row[x] = value; }
  static void PutShared(std::span<Pixel> row, int x, Value value) { row[x] = value; }
};

/// Calls body(kind) with the kind of pixels of this depth: 1, 4, 8, 16, 24 or 64 bits. False for any other.
template <class Body>
bool WithGeometryPixels(int bitCount, const Body& body) {
  switch (bitCount) {
    case 1: return body(PackedPixels<1>{});
    case 4: return body(PackedPixels<4>{});
    case 8: return body(WholePixels<std::uint8_t>{});
    case 16: return body(WholePixels<std::uint16_t>{});
    case 24: return body(WholePixels<Bgr24>{});
    case 64: return body(WholePixels<Rgba64>{});
    default: return false;
  }
}

/// Clears every row of a target of packed pixels, which are then ORed in.
template <class Kind>
void PrepareTarget(CDIB& target) {
  if constexpr (Kind::kNeedsClearing) {
    const auto rows = WriteBytes(target);
    for (int y = 0; y < rows.Height(); ++y) std::ranges::fill(rows.Row(y), std::uint8_t{0});
  }
}

/// Target pixel w - 1 - x gets source pixel x. The target row must have been cleared for packed pixels.
template <class Kind, class In, class Out>
void MirrorRow(In in, Out out, int width) {
  for (int x = 0; x < width; ++x) Kind::Put(out, width - 1 - x, Kind::Get(in, x));
}

/// After source row y of n: the callback gets the percentage of the slice reached, f(y + 1) with
/// f(k) = (start + (end - start) x k / n) x 100 rounded half away from zero, whenever it is above f(y).
inline RowReporter ReportRows(const Progress& progress, int rows) {
  if (!progress.Callback) return {};
  return [progress, rows](RowsDone done) {
    const auto reached = [&](int k) {
      return RoundHalfAway((progress.Start + (progress.End - progress.Start) * k / rows) * 100);
    };
    const int percent = reached(done.Row + 1);
    return percent <= reached(done.Row) || progress.Report(percent, 100);
  };
}

}  // namespace qor::flip_detail
