/*
 * Fills whole images, copies pixels between images and averages levels, with each public function
 * checking handles and depths before it picks a pixel type for the templates. Paste and copy of a
 * region are the same MoveRegion call with the two origins exchanged. The averages gather integer
 * sums row by row in parallel and join them afterwards on one thread.
 */
#include "imaging/fill.h"

#include <algorithm>
#include <vector>

#include "image/image_view.h"
#include "image/row_driver.h"

namespace qor {
namespace {

template <class Pixel>
bool Fill(CDIB& image, Pixel value) {
  const auto view = WriteView<Pixel>(image);
  ForEachRow(view.Height(), [&](int y) { std::ranges::fill(view.Row(y), value); });
  return true;
}

/// Moves the pixels (fromX + i, fromY + j) to (toX + i, toY + j) for 0 <= i < width and 0 <= j < height, skipping
/// those that fall outside either image.
void MoveRegion(const CDIB& from, CDIB& to, std::int64_t fromX, std::int64_t fromY, std::int64_t toX, std::int64_t toY,
                std::int64_t width, std::int64_t height) {
  // The bounds on i and j are cut so that both the source and the target position stay inside
  // their images. Pasting with area.left = -10 and area.right = 50 from a source 100 wide gives
  // width 60, i0 = 10 and i1 = 60, so source columns 10 to 59 land on 0 to 49 if the target is
  // that wide. A negative width or height leaves nothing to do.
  const std::int64_t i0 = std::max({std::int64_t{0}, -fromX, -toX});
  const std::int64_t i1 = std::min({width, from.GetWidth() - fromX, to.GetWidth() - toX});
  const std::int64_t j0 = std::max({std::int64_t{0}, -fromY, -toY});
  const std::int64_t j1 = std::min({height, from.GetHeight() - fromY, to.GetHeight() - toY});
  if (i0 >= i1 || j0 >= j1) return;
  const auto in = ReadView<Bgr24>(from);
  const auto out = WriteView<Bgr24>(to);
  for (std::int64_t j = j0; j < j1; ++j) {
    const auto source = in.Row(static_cast<int>(fromY + j)).subspan(static_cast<std::size_t>(fromX + i0));
    std::copy_n(source.begin(), i1 - i0, out.Row(static_cast<int>(toY + j)).begin() + (toX + i0));
  }
}

bool Both24(const DIBHandle& source, const DIBHandle& destination) {
  return source && destination && source->GetBitCount() == 24 && destination->GetBitCount() == 24;
}

/// (R + G + B) / 3 of a pixel, in integers.
template <class Pixel>
std::int64_t LevelOf(const Pixel& pixel) {
  // Truncates for each pixel, before any averaging: 10, 10 and 11 give 31 / 3 = 10. A fourth
  // channel is not counted.
  return (std::int64_t{pixel.R} + pixel.G + pixel.B) / 3;
}

/// The mean level over the pixels that `counts(x, y)` lets in, rows summed on their own so that the threads do not
/// change the result.
template <class Pixel, class Counts>
int MeanLevel(const CDIB& image, const Counts& counts) {
  const auto view = ReadView<Pixel>(image);
  // One slot for each row, starting at 0, lets the threads add without locks, because no two of
  // them write the same element.
  std::vector<std::int64_t> sums(static_cast<std::size_t>(view.Height()));
  std::vector<std::int64_t> numbers(sums.size());
  ForEachRow(view.Height(), [&](int y) {
    const auto row = view.Row(y);
    for (int x = 0; x < view.Width(); ++x) {
      if (!counts(x, y)) continue;
      sums[y] += LevelOf(row[x]);
      ++numbers[y];
    }
  });
  std::int64_t sum = 0;
  std::int64_t number = 0;
  for (std::size_t y = 0; y < sums.size(); ++y) {
    sum += sums[y];
    number += numbers[y];
  }
  // The division truncates a second time, so levels 10 and 11 average to 10. The test for 0 keeps
  // a mask that lets nothing in from dividing by zero; the caller cannot tell that result from a
  // black image.
  return number == 0 ? 0 : static_cast<int>(sum / number);
}

template <class Sample>
auto NonZero(const CDIB& mask) {
  // The predicate holds a view and not the handle, so the mask has to stay alive until MeanLevel
  // returns.
  return [view = ReadView<Sample>(mask)](int x, int y) { return view(x, y) != 0; };
}

}  // namespace

bool IP_FillColor(const DIBHandle& image, COLORREF colour, std::uint16_t fourth) {
  if (!image) return false;
  switch (image->GetBitCount()) {
    case 8: return Fill<Grey8>(*image, RedOf(colour));
    case 16: return Fill<Grey16>(*image, static_cast<Grey16>(RedOf(colour) << 8));
    case 24: return Fill(*image, FromColorRef<Bgr24>(colour));
    case 64: {
      Rgba64 words = FromColorRef<Rgba64>(colour);
      words.A = fourth;
      return Fill(*image, words);
    }
    default: return false;
  }
}

bool IP_FillGrey16(const DIBHandle& image, std::uint16_t value) {
  return image && image->GetBitCount() == 16 && Fill<Grey16>(*image, value);
}

bool IP_CopyPixels(const DIBHandle& source, const DIBHandle& destination) {
  // Formats are compared and not just depths, so 5-5-5 pixels are never copied into a 16-bit grey
  // image.
  if (!source || !destination || source->GetPixelFormat() != destination->GetPixelFormat() ||
      source->GetSize() != destination->GetSize()) {
    return false;
  }
  const auto in = ReadBytes(*source);
  const auto out = WriteBytes(*destination);
  ForEachRow(in.Height(), [&](int y) { std::ranges::copy(in.Row(y), out.Row(y).begin()); });
  return true;
}

bool IP_PasteRegion24(const DIBHandle& source, const DIBHandle& destination, const RECT& area) {
  if (!Both24(source, destination)) return false;
  // The height is top minus bottom, so a RECT whose top is the smaller number gives a negative
  // height: nothing is written and the result is still true. Widening to 64 bits first keeps the
  // subtraction from overflowing.
  MoveRegion(*source, *destination, 0, 0, area.left, area.bottom, std::int64_t{area.right} - area.left,
             std::int64_t{area.top} - area.bottom);
  return true;
}

bool IP_CopyRegion24(const DIBHandle& source, const DIBHandle& destination, const RECT& area) {
  if (!Both24(source, destination)) return false;
  MoveRegion(*source, *destination, area.left, area.bottom, 0, 0, std::int64_t{area.right} - area.left,
             std::int64_t{area.top} - area.bottom);
  return true;
}

int IP_MeanLevel24(const DIBHandle& image, const DIBHandle& mask) {
  if (!image || image->GetBitCount() != 24) return -1;
  if (!mask) return MeanLevel<Bgr24>(*image, [](int, int) { return true; });
  if (mask->GetBitCount() != 8 || mask->GetSize() != image->GetSize()) return -1;
  return MeanLevel<Bgr24>(*image, NonZero<Grey8>(*mask));
}

int IP_MeanLevel64(const DIBHandle& image, const DIBHandle& mask) {
  if (!image || image->GetBitCount() != 64) return -1;
  const int maskBits = mask ? mask->GetBitCount() : 0;
  // No mask counts as depth 0 and so takes this branch too, which is why the mask can be
  // dereferenced below.
  if (maskBits != 8 && maskBits != 16) return MeanLevel<Rgba64>(*image, [](int, int) { return true; });
  if (mask->GetSize() != image->GetSize()) return -1;
  return maskBits == 8 ? MeanLevel<Rgba64>(*image, NonZero<Grey8>(*mask))
                       : MeanLevel<Rgba64>(*image, NonZero<Grey16>(*mask));
}

}  // namespace qor
