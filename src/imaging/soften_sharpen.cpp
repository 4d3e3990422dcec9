#include "imaging/soften_sharpen.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/row_driver.h"
#include "imaging/reciprocal_division.h"
#include "platform/wide_kernels.h"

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

// A sum is the centre's term and the half, plus (softening) or minus (sharpening) the ring of the eight neighbours,
// whose weights all have one sign. Kept apart, no lane ever holds a negative value.
struct RingSums {
  explicit RingSums(const Kernel3x3& k)
      : Corner(std::abs(k.Corner)), Side(std::abs(k.Side)), Centre(k.Centre), Half(k.Divisor / 2) {}

  int Corner, Side, Centre, Half;
};

// The largest sum before the division: the centre's term and the half, and the ring when it adds.
template <class Sample>
std::uint32_t LargestSum(const Kernel3x3& k) {
  const std::int64_t weights = k.Centre + (k.Corner > 0 ? 4 * k.Corner + 4 * k.Side : 0);
  return static_cast<std::uint32_t>(weights * std::numeric_limits<Sample>::max() + k.Divisor / 2);
}

// 16-bit sums reach 22 bits, beyond a 16-bit lane; they divide in 32-bit lanes, as divisions.
struct PlainDivisor {
  std::uint32_t Divisor;
  std::uint32_t Divide(std::uint32_t n) const { return n / Divisor; }
};

// The shifts that the reciprocals of the 8-bit divisors take (1 to 4 for the amounts, tested), each compiled into a
// row kernel of its own: GCC widens 16-bit lanes to 32 bits for a shift by a count known only at run time, and also
// for a shift of 0, which the reciprocals therefore avoid.
constexpr auto kFixedShifts = std::integer_sequence<int, 1, 2, 3, 4>();
constexpr int kLeastShift = 1;
constexpr int kRunTimeShift = -1;

// 8-bit sums stay below 2^15, so they and the reciprocal of every divisor fit 16-bit lanes: twice as many to a vector
// as 32-bit ones (tested for every amount).
template <class Sample>
auto DivisorFor(const Kernel3x3& k) {
  const auto divisor = static_cast<std::uint32_t>(k.Divisor);
  if constexpr (sizeof(Sample) == 1) {
    return ReciprocalDivisor<std::uint16_t>::For(divisor, LargestSum<Sample>(k), kLeastShift).value();
  } else {
    return PlainDivisor{divisor};
  }
}

// One row of samples, `kStep` samples a pixel, from the rows above and below it: the samples of the inner pixels.
// Lanes are 16 bits for 8-bit samples and 32 for 16-bit ones. A sum that sharpening takes below 0 gives 0, as its
// quotient truncated towards zero and clipped would.
template <class Sample, int kStep, bool kRingSubtracts, int kShift, class Divisor>
QORFX_KERNEL_BODY void Filter3x3RowBody(const Sample* above, const Sample* middle, const Sample* below, Sample* out,
                                        int count, RingSums weights, Divisor divisor) {
  using Lane = std::conditional_t<sizeof(Sample) == 1, std::uint16_t, std::uint32_t>;
  constexpr Lane kMax = std::numeric_limits<Sample>::max();
  const auto corner = static_cast<Lane>(weights.Corner);
  const auto side = static_cast<Lane>(weights.Side);
  const auto centre = static_cast<Lane>(weights.Centre);
  const auto half = static_cast<Lane>(weights.Half);
  for (int i = kStep; i < count - kStep; ++i) {
    const auto corners = static_cast<Lane>(above[i - kStep] + above[i + kStep] + below[i - kStep] + below[i + kStep]);
    const auto sides = static_cast<Lane>(above[i] + below[i] + middle[i - kStep] + middle[i + kStep]);
    const auto ring = static_cast<Lane>(corner * corners + side * sides);
    const auto held = static_cast<Lane>(centre * middle[i] + half);
    Lane sum;
    if constexpr (kRingSubtracts) {
      sum = static_cast<Lane>(held - std::min(held, ring));
    } else {
      sum = static_cast<Lane>(held + ring);
    }
    Lane quotient;
    if constexpr (kShift == kRunTimeShift) {
      quotient = static_cast<Lane>(divisor.Divide(sum));
    } else {
      quotient = divisor.template DivideShifted<kShift>(sum);
    }
    out[i] = static_cast<Sample>(std::min(quotient, kMax));
  }
}

template <class Sample, int kStep, bool kRingSubtracts, int kShift, class Divisor>
void Filter3x3RowPlain(const Sample* above, const Sample* middle, const Sample* below, Sample* out, int count,
                       RingSums weights, Divisor divisor) {
  Filter3x3RowBody<Sample, kStep, kRingSubtracts, kShift>(above, middle, below, out, count, weights, divisor);
}

template <class Sample, int kStep, bool kRingSubtracts, int kShift, class Divisor>
QORFX_WIDE_KERNEL void Filter3x3RowWide(const Sample* above, const Sample* middle, const Sample* below, Sample* out,
                                        int count, RingSums weights, Divisor divisor) {
  Filter3x3RowBody<Sample, kStep, kRingSubtracts, kShift>(above, middle, below, out, count, weights, divisor);
}

template <class Sample, int kStep, bool kRingSubtracts, int kShift, class Divisor>
auto PickRow() {
  return PickKernel(Filter3x3RowPlain<Sample, kStep, kRingSubtracts, kShift, Divisor>,
                    Filter3x3RowWide<Sample, kStep, kRingSubtracts, kShift, Divisor>);
}

// The kernel compiled for this shift, or the one that reads it from the divisor.
template <class Sample, int kStep, bool kRingSubtracts, class Divisor, int... kShifts>
auto PickRowForShift(int shift, std::integer_sequence<int, kShifts...>) {
  auto row = PickRow<Sample, kStep, kRingSubtracts, kRunTimeShift, Divisor>();
  ((row = shift == kShifts ? PickRow<Sample, kStep, kRingSubtracts, kShifts, Divisor>() : row), ...);
  return row;
}

// The row kernel for this depth, sign of the ring and, for 8-bit samples, shift of the reciprocal; picked once per
// picture.
template <class Sample, int kStep, class Divisor>
auto PickFilter3x3Row(bool ringSubtracts, const Divisor& divisor) {
  if constexpr (std::is_same_v<Divisor, PlainDivisor>) {
    return ringSubtracts ? PickRow<Sample, kStep, true, kRunTimeShift, Divisor>()
                         : PickRow<Sample, kStep, false, kRunTimeShift, Divisor>();
  } else {
    return ringSubtracts ? PickRowForShift<Sample, kStep, true, Divisor>(divisor.Shift, kFixedShifts)
                         : PickRowForShift<Sample, kStep, false, Divisor>(divisor.Shift, kFixedShifts);
  }
}

template <class Pixel>
bool Filter3x3(ImageView<const Pixel> in, ImageView<Pixel> out, const Kernel3x3& k, const Progress& progress) {
  using Sample = SampleOf<Pixel>;
  constexpr int kStep = kSamplesPerPixel<Pixel>;
  const int width = in.Width();
  const int height = in.Height();
  if (height < 4) {
    CopyPixels(in, out);
    return true;
  }
  std::ranges::copy(in.Row(0), out.Row(0).begin());
  std::ranges::copy(in.Row(height - 1), out.Row(height - 1).begin());
  const auto divisor = DivisorFor<Sample>(k);
  const auto filterRow = PickFilter3x3Row<Sample, kStep>(k.Corner < 0, divisor);
  const RingSums weights(k);
  const auto from = in.Samples();
  const auto to = out.Samples();
  return ForEachRow(RowRange(1, height - 1), ByRow(progress, height), [&](int y) {
    const auto middle = from.Row(y);
    const auto row = to.Row(y);
    // The end pixels are the source's.
    std::ranges::copy(middle.first(kStep), row.begin());
    std::ranges::copy(middle.last(kStep), row.end() - kStep);
    filterRow(from.Row(y - 1).data(), middle.data(), from.Row(y + 1).data(), row.data(), static_cast<int>(row.size()),
              weights, divisor);
    // So is every fourth word, which the kernel treats as a channel.
    if constexpr (kStep == 4) {
      const auto source = in.Row(y);
      const auto target = out.Row(y);
      for (int x = 0; x < width; ++x) target[x].A = source[x].A;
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
