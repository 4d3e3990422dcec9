/*
 * Turns the fuzzer's bytes into bounded numbers, edge values, text and small images. Every draw
 * shortens the same span from the front, so the order of calls decides which bytes feed which
 * choice, and moving a call changes what a stored input means. Numbers go through Raw, which
 * yields zero once the bytes are gone; MakeSmallImage builds on those draws and then takes its
 * pixels row by row.
 */
#include "fuzz_input.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "image/dib_factory.h"
#include "image/pixel_format.h"

namespace qor::fuzz {

int FuzzInput::Int(int lo, int hi) {
  // As few bytes as the range needs, so that a choice in front of a text costs the fuzzer one byte.
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
  // The span was computed in 64 bits, so the full int range gives 2^32 instead of overflowing.
  const std::uint64_t raw = span <= 0x100     ? Raw<std::uint8_t>()
                            : span <= 0x10000 ? Raw<std::uint16_t>()
                                              : Raw<std::uint32_t>();
  // With -1100 to 1100 the span is 2201, so a raw 5000 leaves 598 and gives -502.
  return static_cast<int>(lo + static_cast<std::int64_t>(raw % span));
}

int FuzzInput::Setting() {
  switch (Raw<std::uint8_t>() % 8) {
    case 0: return Raw<int>();
    case 1: return Pick<int>(std::array{std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -1, 0, 1});
    default: return Int(-1100, 1100);
  }
}

// About one draw in sixteen ignores lo and hi. An exhausted input draws 0 here, then index 0, and
// so returns the smallest int.
int FuzzInput::Extent(int lo, int hi) {
  if (Int(0, 15) != 0) return Int(lo, hi);
  return Pick<int>(std::array{std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -1, 0, 4097, 1 << 30});
}

double FuzzInput::Real() {
  switch (Raw<std::uint8_t>() % 8) {
    case 0: return Raw<double>();
    case 1:
      return Pick<double>(std::array{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(), 0.0, 1e300, -1e-300});
    default: return Int(-20000, 20000) / 10.0;
  }
}

std::string FuzzInput::RestAsText() {
  std::string text(m_Data.begin(), m_Data.end());
  m_Data = {};
  return text;
}

std::span<const std::uint8_t> FuzzInput::Take(std::size_t count) {
  // The clamp is needed because first() requires a count within the span.
  const auto taken = m_Data.first(std::min(count, m_Data.size()));
  m_Data = m_Data.subspan(taken.size());
  return taken;
}

DIBHandle MakeSmallImage(FuzzInput& input) {
  static constexpr std::array kFormats = {PF_BGR24, PF_RGBA64, PF_BGRA32,   PF_RGB555,   PF_Grey1,   PF_Grey4,
                                          PF_Grey8, PF_Grey16, PF_Indexed1, PF_Indexed4, PF_Indexed8};
  const PixelFormatCode format = input.Pick<PixelFormatCode>(kFormats);
  const int width = input.Int(1, 33);
  const int height = input.Int(1, 17);
  DIBHandle image = NewDIB(width, height, format);
  if (!image) return image;
  if (image->GetColorCount() > 0 && input.Bool()) {
    std::vector<RGBQUAD> palette(static_cast<std::size_t>(image->GetColorCount()));
    for (auto& colour : palette) colour = input.Raw<RGBQUAD>();
    image->SetColorTable(palette);
  }
  // Rounded up to whole bytes: 33 pixels at 1 bit need 5.
  const auto rowBytes = (static_cast<std::size_t>(width) * image->GetBitCount() + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image->GetRowBits(y);
    const auto bytes = input.Take(rowBytes);
    std::copy(bytes.begin(), bytes.end(), row);
    // Fixed bytes complete a short row, so the image's content depends on the input alone.
    std::fill(row + bytes.size(), row + rowBytes, std::uint8_t{0x5A});
  }
  return image;
}

}  // namespace qor::fuzz
