#include "imaging/soften_sharpen.h"

#include <algorithm>
#include <optional>

#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/row_driver.h"

namespace qor {
namespace {

// Weights of the eight neighbours and the centre; they add up to the divisor, so flat areas stay as they are.
struct Kernel3x3 {
  int Corner;
  int Side;
  int Centre;
  int Divisor;
};

constexpr bool IsAmount(int amount) { return amount >= 0 && amount <= 100; }

std::optional<Kernel3x3> SoftenKernel(int amount) {
  if (!IsAmount(amount)) return std::nullopt;
  const int centre = Truncate((100 - amount) * 0.5);
  return Kernel3x3{1, 2, centre, std::max(centre + 12, 1)};
}

std::optional<Kernel3x3> SharpenKernel(int amount) {
  if (!IsAmount(amount)) return std::nullopt;
  const int centre = Truncate((140 - amount) * 0.5);
  return Kernel3x3{-1, -2, centre, std::max(centre - 12, 1)};
}

template <class Pixel>
bool Filter3x3(ImageView<const Pixel> in, ImageView<Pixel> out, const Kernel3x3& k, const Progress& progress) {
  const int width = in.Width();
  const int height = in.Height();
  if (height < 4) {
    CopyPixels(in, out);
    return true;
  }
  std::ranges::copy(in.Row(0), out.Row(0).begin());
  std::ranges::copy(in.Row(height - 1), out.Row(height - 1).begin());
  return ForEachRow(RowRange(1, height - 1), ByRow(progress, height), [&](int y) {
    const auto above = in.Row(y - 1);
    const auto middle = in.Row(y);
    const auto below = in.Row(y + 1);
    const auto row = out.Row(y);
    // The end pixels and every fourth word are the source's.
    std::ranges::copy(middle, row.begin());
    for (int x = 1; x < width - 1; ++x) {
      for (int c = 0; c < kChannels<Pixel>; ++c) {
        const auto at = [&](std::span<const Pixel> line, int column) { return int{Channel(line[column], c)}; };
        const int sum = k.Corner * (at(above, x - 1) + at(above, x + 1) + at(below, x - 1) + at(below, x + 1)) +
                        k.Side * (at(above, x) + at(below, x) + at(middle, x - 1) + at(middle, x + 1)) +
                        k.Centre * at(middle, x);
        // Integer division truncates towards zero, also for the negative sums of sharpening.
        Channel(row[x], c) = Saturate<SampleOf<Pixel>>((sum + k.Divisor / 2) / k.Divisor);
      }
    }
  });
}

template <class Pixel>
bool Run3x3(const CDIB& source, CDIB& target, const std::optional<Kernel3x3>& kernel, const Progress& progress) {
  if (!kernel || !Holds<Pixel>(source) || !Holds<Pixel>(target) || source.GetSize() != target.GetSize()) return false;
  // Rows already written must not be read again as source rows.
  DIBHandle copy;
  const CDIB* from = &source;
  if (source.GetRowBits(0) == target.GetRowBits(0)) {
    copy = NewDIBLike(source);
    if (!copy) return false;
    CopyPixels(ReadView<Pixel>(source), WriteView<Pixel>(*copy));
    from = copy.Get();
  }
  return Filter3x3(ReadView<Pixel>(*from), WriteView<Pixel>(target), *kernel, progress);
}

DIBHandle Run3x3DIB(const DIBHandle& source, const std::optional<Kernel3x3>& kernel, const Progress& progress) {
  if (!source || !kernel) return {};
  const PixelFormatCode format = source->GetPixelFormat();
  if (format != PF_BGR24 && format != PF_RGBA64 && format != PF_Grey16) return {};
  return Filled(NewDIBLike(*source), [&](CDIB& result) {
    return TransformPixels<Bgr24, Rgba64, Grey16>(
        *source, result, [&](auto in, auto out) { return Filter3x3(in, out, *kernel, progress); });
  });
}

}  // namespace

bool IP_Soften3x3(const CDIB& source, CDIB& target, int amount, const Progress& progress) {
  return Run3x3<Bgr24>(source, target, SoftenKernel(amount), progress);
}

bool IP_Soften3x3_64(const CDIB& source, CDIB& target, int amount, const Progress& progress) {
  return Run3x3<Rgba64>(source, target, SoftenKernel(amount), progress);
}

bool IP_Sharpen3x3(const CDIB& source, CDIB& target, int amount, const Progress& progress) {
  return Run3x3<Bgr24>(source, target, SharpenKernel(amount), progress);
}

bool IP_Sharpen3x3_64(const CDIB& source, CDIB& target, int amount, const Progress& progress) {
  return Run3x3<Rgba64>(source, target, SharpenKernel(amount), progress);
}

DIBHandle IP_SoftenDIB(const DIBHandle& source, int amount, const Progress& progress) {
  return Run3x3DIB(source, SoftenKernel(amount), progress);
}

DIBHandle IP_SharpenDIB(const DIBHandle& source, int amount, const Progress& progress) {
  return Run3x3DIB(source, SharpenKernel(amount), progress);
}

}  // namespace qor
