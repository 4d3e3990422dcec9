/*
 * Compares two images of equal size pixel by pixel, either drawing their differences into a third
 * image or gathering statistics for a tone curve. The difference maps compute each target pixel
 * from the two at its position. The curve first sums the second image's luminance by the first
 * image's level over all rows, then turns the sums into means, and may write them to a text file.
 * A size or depth mismatch is refused before any pixel is read.
 */
#include "imaging/compare_images.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/row_driver.h"
#include "imaging/hsl.h"
#include "platform/rounding.h"

namespace qor {
namespace {

bool AllOf24(const CDIB& first, const CDIB& second, const CDIB& target) {
  return Holds<Bgr24>(first) && Holds<Bgr24>(second) && Holds<Bgr24>(target) && first.GetSize() == second.GetSize() &&
         first.GetSize() == target.GetSize();
}

std::uint8_t Amplified(int difference, std::uint32_t gain) {
  // The product is taken in 64 bits because a large gain times 255 passes 32 bits. With gain 20, a
  // difference of -15 gives 300, held at 255.
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(std::uint64_t{gain} * std::abs(difference), 255));
}

float HslPart(const Hsl& hsl, DifferenceMode mode) {
  // Any mode other than Hue and Saturation reads the lightness; IP_DifferenceMap deals with
  // Channels before it calls this.
  return mode == DifferenceMode::Hue ? hsl.H : mode == DifferenceMode::Saturation ? hsl.S : hsl.L;
}

// 0.3 R + 0.59 G + 0.11 B truncated; the weights add up to 1, and white must stay 255.
int ToneLevel(Bgr24 pixel) { return std::min(Truncate(0.3 * pixel.R + 0.59 * pixel.G + 0.11 * pixel.B), 255); }

constexpr const char* kCurveFileName = "Curve.txt";

void WriteCurveFile(const std::array<int, 255>& curve) {
  std::error_code error;
  // symlink_status describes a link itself, not its destination, so the test below can tell a link
  // from a regular file. A missing file does not count as existing and is created by the open.
  const auto status = std::filesystem::symlink_status(kCurveFileName, error);
  // Replace a regular file only: never write through a link or into anything else that bears the name.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return;
  // Binary mode keeps each line end a single byte on every platform, and trunc drops the old
  // content.
  std::ofstream file(kCurveFileName, std::ios::binary | std::ios::trunc);
  if (!file) return;
  for (const int level : curve) {
    char text[16];
    // One byte of the buffer is held back for the line end. The text needs no terminator, as it is
    // written by length.
    const auto end = std::to_chars(text, text + sizeof(text) - 1, level).ptr;
    *end = '\n';
    file.write(text, end + 1 - text);
  }
}

}  // namespace

bool IP_DifferenceMap(const CDIB& first, const CDIB& second, CDIB& target, std::uint32_t gain, DifferenceMode mode,
                      const Progress& progress) {
  // An enum variable can hold a number that names no mode; the unsigned comparison rejects every
  // value above the last one.
  if (!AllOf24(first, second, target) ||
      static_cast<std::uint32_t>(mode) > static_cast<std::uint32_t>(DifferenceMode::Channels)) {
    return false;
  }
  const auto a = ReadView<Bgr24>(first);
  const auto b = ReadView<Bgr24>(second);
  const auto out = WriteView<Bgr24>(target);
  return ForEachRow(out.Height(), progress, [&](int y) {
    std::ranges::transform(a.Row(y), b.Row(y), out.Row(y).begin(), [&](Bgr24 p, Bgr24 q) {
      if (mode == DifferenceMode::Channels) {
        // The bytes are subtracted as ints, so a negative difference reaches Amplified intact.
        return Bgr24{Amplified(p.B - q.B, gain), Amplified(p.G - q.G, gain), Amplified(p.R - q.R, gain)};
      }
      const float u = HslPart(HslOf(p), mode), v = HslPart(HslOf(q), mode);
      // The gain plays no part in the HSL modes. Values of 0.75 and 0.5 give 0.25 x 255 = 63.75,
      // stored as 63 in red; equal values take the green branch with level 0 and so come out
      // black.
      const auto level = Truncate<std::uint8_t>(std::abs(double{u} - v) * 255);
      return u > v ? WithRgb(Bgr24{}, level, 0, 0) : WithRgb(Bgr24{}, 0, level, 0);
    });
  });
}

bool IP_DifferenceMap8(const CDIB& first, const CDIB& second, CDIB& target, std::uint32_t gain,
                       const Progress& progress) {
  if (first.GetBitCount() != 8 || second.GetBitCount() != 8 || target.GetBitCount() != 8 ||
      first.GetSize() != second.GetSize() || first.GetSize() != target.GetSize()) {
    return false;
  }
  const auto a = ReadView<Grey8>(first);
  const auto b = ReadView<Grey8>(second);
  const auto out = WriteView<Grey8>(target);
  return ForEachRow(out.Height(), progress, [&](int y) {
    std::ranges::transform(a.Row(y), b.Row(y), out.Row(y).begin(),
                           [&](Grey8 p, Grey8 q) { return Amplified(p - q, gain); });
  });
}

DIBHandle IP_DifferenceMapDIB(const DIBHandle& first, const DIBHandle& second, std::uint32_t gain, DifferenceMode mode,
                              const Progress& progress) {
  if (!first || !second) return {};
  return Filled(NewDIBLike(*first), [&](CDIB& out) {
    // The first image's depth alone picks the function, which then fails if the second image does
    // not match it.
    return first->GetBitCount() == 8 ? IP_DifferenceMap8(*first, *second, out, gain, progress)
                                     : IP_DifferenceMap(*first, *second, out, gain, mode, progress);
  });
}

std::optional<std::array<int, 255>> IP_ToneCurveLevels(const CDIB& first, const CDIB& second,
                                                       const Progress& progress) {
  if (!Holds<Bgr24>(first) || !Holds<Bgr24>(second) || first.GetSize() != second.GetSize()) return std::nullopt;
  // 64-bit sums are needed: at 255 per pixel, a 32-bit int would overflow after about 8.4 million
  // pixels of one level. There are 256 slots because white pixels have level 255, though the curve
  // returned stops at 254.
  std::array<std::int64_t, 256> sum{}, count{};
  const auto a = ReadView<Bgr24>(first);
  const auto b = ReadView<Bgr24>(second);
  // The rows go one after another because they all add to the same sum and count arrays without a
  // lock.
  const bool done = ForEachRowInOrder(a.Height(), progress, [&](int y) {
    const auto from = a.Row(y), to = b.Row(y);
    for (std::size_t x = 0; x < from.size(); ++x) {
      const int level = ToneLevel(from[x]);
      sum[level] += ToneLevel(to[x]);
      ++count[level];
    }
  });
  if (!done) return std::nullopt;
  std::array<int, 255> curve{};
  int previous = 0;
  for (std::size_t level = 0; level < curve.size(); ++level) {
    // Absent levels skip the division by zero and keep the last mean. If level 10 meets 40 and 43
    // in the second image, it gets 83 / 2 = 41, and an absent level 11 repeats 41.
    if (count[level] != 0) previous = static_cast<int>(sum[level] / count[level]);
    curve[level] = previous;
  }
  return curve;
}

bool IP_ToneCurveBetween(const CDIB& first, const CDIB& second, const Progress& progress) {
  const auto curve = IP_ToneCurveLevels(first, second, progress);
  if (!curve) return false;
  WriteCurveFile(*curve);
  return true;
}

bool IP_ToneCurveBetweenDIB(const DIBHandle& first, const DIBHandle& second, const Progress& progress) {
  // The handles are tested first, so an empty one is never dereferenced.
  return first && second && IP_ToneCurveBetween(*first, *second, progress);
}

}  // namespace qor
