/*
 * Takes the median of each channel separately over a small neighbourhood, reading one image and
 * writing another. Render picks the input and the pixel type, then hands row ranges to FilterRows,
 * which gets its offsets from NeighbourhoodOf. An output row depends only on the input, never on
 * other output rows.
 */
#include "effects/detail/median.h"

#include <span>

#include "effects/detail/median_networks.h"

namespace qor {
namespace {

struct Offset {
  int Dx, Dy;
};

constexpr Offset kSquare[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
constexpr Offset kPlus[] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr Offset kCross[] = {{0, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// Empty for a value outside the enum, which makes FilterRows copy the pixels.
std::span<const Offset> NeighbourhoodOf(MedianMode mode) {
  switch (mode) {
    case MedianMode::Square: return kSquare;
    case MedianMode::Plus: return kPlus;
    case MedianMode::Cross: return kCross;
  }
  return {};
}

template <class Pixel>
bool FilterRows(ImageView<const Pixel> in, ImageView<Pixel> out, RowRange rows, MedianMode mode,
                const RowReporter& report) {
  using Sample = SampleOf<Pixel>;
  const std::span<const Offset> neighbourhood = NeighbourhoodOf(mode);
  return ForEachRow(rows, report, [&](int y) {
    const auto target = out.Row(y);
    for (int x = 0; x < in.Width(); ++x) {
      // Starting from the centre pixel keeps whatever the channel loop does not write.
      Pixel result = in(x, y);
      for (int c = 0; c < kChannels<Pixel> && !neighbourhood.empty(); ++c) {
        // Sized for kSquare, the largest neighbourhood.
        Sample values[9];
        int count = 0;
        for (const Offset& offset : neighbourhood) {
          if (in.Contains(x + offset.Dx, y + offset.Dy)) values[count++] = Channel(in(x + offset.Dx, y + offset.Dy), c);
        }
        // Only a whole square gives nine values. Cross in the corner of a larger image gives two,
        // so rank (2 - 1) / 2 = 0 picks the smaller.
        Channel(result, c) = count == 9 ? Median9(values) : LowerMedian(std::span(values, count));
      }
      target[x] = result;
    }
  });
}

}  // namespace

CMedian::CMedian()
    : Effect({.FilterID = 31,
              .NameStringID = 8155,
              .Bands = Banding::WholeSource,
              .Formats = {PF_Grey8, PF_Grey16, PF_BGR24, PF_RGBA64}}) {}

DIBHandle CMedian::Render(const DIBHandle& source, const Params& params) {
  // A destination that is the source itself would be read after it was written.
  const DIBHandle input = params.m_Destination.Get() == source.Get() ? CopyDIB(source) : source;
  // Tested after the copy, so that an empty copy also ends here, before its height is read.
  if (!input) return {};
  const RowReporter report = ByRow(params.GetProgress(), input->GetHeight());
  return RenderRows<Grey8, Grey16, Bgr24, Rgba64>(
      *input, params, [&](auto in, auto out, RowRange rows) { return FilterRows(in, out, rows, params.Mode, report); });
}

}  // namespace qor
