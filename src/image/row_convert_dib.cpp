/*
 * Works back from each target pixel to the source pixels it comes from, to turn images and to
 * shrink 1-bit pictures to grey. Both functions reject unsuitable arguments before they create the
 * target, then fill it through views flipped to count rows from the top. ForEachRow may share the
 * rows among threads, so a row's body writes only its own target row.
 */
#include "image/row_convert_dib.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/packed_indices.h"
#include "image/row_driver.h"
#include "platform/rounding.h"

namespace qor {

DIBHandle IP_RotateRightAngle(const CDIB& source, int angle) {
  angle %= 360;
  // The remainder keeps its sign, so 450 arrives here as 90 and -450 as -90. An angle of 0 matches
  // no case below and gives the empty result.
  if (angle == 270 || angle == -270) angle = angle > 0 ? -90 : 90;
  if (angle == -180) angle = 180;
  if (angle != 90 && angle != -90 && angle != 180) return {};
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  const bool quarter = angle != 180;
  const int bitCount = source.GetBitCount();
  const std::size_t bytes = bitCount / 8;

  DIBLayout layout = source.GetLayout();
  if (quarter) std::swap(layout.Width, layout.Height);
  return Filled(NewDIB(layout), [&](CDIB& result) {
    const auto in = ReadBytes(source).Flipped();
    const auto out = WriteBytes(result).Flipped();
    // Where target pixel (x, y from the top) comes from. 90 turns clockwise as displayed, like the engine's other
    // right-angle rotation, so that one angle means one direction everywhere.
    const auto from = [&](int x, int y) -> std::pair<int, int> {
      if (angle == 180) return {width - 1 - x, height - 1 - y};
      // With a source 3 wide and 2 high, target pixel (0, 0) comes from (0, 1), so the bottom left
      // corner moves to the top left.
      if (angle == 90) return {y, height - 1 - x};
      return {width - 1 - y, x};
    };
    ForEachRow(out.Height(), [&](int y) {
      const auto to = out.Row(y);
      // Pixels below 8 bits share bytes and are set one by one; clearing first leaves the spare
      // bits of the last byte 0.
      if (bitCount < 8) std::ranges::fill(to, std::uint8_t{0});
      for (int x = 0; x < result.GetWidth(); ++x) {
        const auto [sx, sy] = from(x, y);
        const auto row = in.Row(sy);
        if (bitCount < 8) {
          SetIndex(to, bitCount, x, GetIndex(row, bitCount, sx));
        } else {
          std::memcpy(&to[x * bytes], &row[sx * bytes], bytes);
        }
      }
    });
    return true;
  });
}

DIBHandle IP_ShrinkBitsToGrey(const CDIB& source, SIZE target, int levels, bool countDown) {
  if (source.GetBitCount() != 1 || levels < 2 || levels > 256) return {};
  if (target.cx <= 0 || target.cy <= 0 || target.cx > source.GetWidth() || target.cy > source.GetHeight()) return {};
  std::array<RGBQUAD, 256> ramp{};
  for (int i = 0; i < levels; ++i) {
    // Five levels give 0, 63, 127, 191 and 255; at least two are needed to keep the divisor above
    // 0.
    const auto level = static_cast<BYTE>(i * 255 / (levels - 1));
    ramp[i] = {level, level, level, 0};
  }
  const double sx = static_cast<double>(source.GetWidth()) / target.cx;
  const double sy = static_cast<double>(source.GetHeight()) / target.cy;
  const int stepX = std::max(Truncate(sx / 15), 1);
  const int stepY = std::max(Truncate(sy / 15), 1);
  // Neighbouring spans meet without gap or overlap: 10 pixels to 4 give 0-1, 2-4, 5-6 and 7-9.
  const auto span = [](int i, double scale, int size) {
    return std::pair{Truncate(i * scale), std::min(Truncate((i + 1) * scale) - 1, size - 1)};
  };
  return Filled(NewDIB({target.cx, target.cy, 8, std::span(ramp).first(levels)}), [&](CDIB& result) {
    const auto in = ReadBytes(source).Flipped();
    const auto out = WriteView<Grey8>(result).Flipped();
    ForEachRow(target.cy, [&](int j) {
      const auto [top, bottom] = span(j, sy, source.GetHeight());
      for (int i = 0; i < target.cx; ++i) {
        const auto [left, right] = span(i, sx, source.GetWidth());
        std::int64_t set = 0;
        std::int64_t samples = 0;
        for (int y = top + stepY / 2; y <= bottom; y += stepY) {
          for (int x = left + stepX / 2; x <= right; x += stepX) {
            set += GetIndex(in.Row(y), 1, x);
            ++samples;
          }
        }
        // With 17 levels and 100 of 225 samples set, 16 x 100 / 225 gives 7, or 9 when counting
        // down.
        const int value = samples == 0 ? 0 : static_cast<int>((levels - 1) * set / samples);
        out(i, j) = static_cast<Grey8>(countDown ? levels - 1 - value : value);
      }
    });
    return true;
  });
}

}  // namespace qor
