/*
 * Applies a gamma curve to samples through two lookup tables, so the power function runs only when
 * the tables are built. SetGamma rebuilds both; the row functions only read them and limit their
 * count to what the spans hold.
 */
#include "image/gamma_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/rounding.h"

namespace qor {
namespace {

// A negative count becomes 0, and 10 with room for 4 becomes 4.
int Bounded(int n, std::size_t available) {
  return static_cast<int>(
      std::clamp<std::int64_t>(n, 0, static_cast<std::int64_t>(std::min<std::size_t>(available, INT32_MAX))));
}

}  // namespace

CGammaTable::CGammaTable() { Build(); }

void CGammaTable::SetGamma(double gamma) {
  // Build divides by the gamma, so 0 must not get through.
  if (gamma == 0.0) gamma = 1.0;
  if (gamma == m_Gamma) return;
  m_Gamma = gamma;
  Build();
}

void CGammaTable::Build() {
  const double exponent = 1.0 / m_Gamma;
  // Gamma 2 and input 64: 255 x (64 / 255)^0.5 is 127.7, stored as 127.
  for (int i = 0; i < 256; ++i) m_Table8[i] = Truncate<std::uint8_t>(255.0 * std::pow(i / 255.0, exponent));
  // The cap at 31 keeps a value from spilling into the neighbouring field when ApplyRow555 packs
  // three of them.
  for (int i = 0; i < 32; ++i)
    m_Table5[i] = Truncate<std::uint8_t>(std::min(31.0, 31.0 * std::pow(i / 31.0, exponent)));
}

void CGammaTable::ApplyRow8(std::span<const std::uint8_t> source, std::span<std::uint8_t> target, int n) const {
  n = Bounded(n, std::min(source.size(), target.size()));
  for (int i = 0; i < n; ++i) target[i] = m_Table8[source[i]];
}

void CGammaTable::ApplyRow24(std::span<const std::uint8_t> source, std::span<std::uint8_t> target, int n) const {
  // The count is limited in whole pixels before it is tripled: 10 bytes hold 3 pixels, and the
  // tenth byte is left alone.
  ApplyRow8(source, target, Bounded(n, std::min(source.size(), target.size()) / 3) * 3);
}

void CGammaTable::ApplyRow24InPlace(std::span<std::uint8_t> row, int n) const { ApplyRow24(row, row, n); }

void CGammaTable::ApplyRow32InPlace(std::span<std::uint8_t> row, int n) const {
  n = Bounded(n, row.size() / 4);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) row[4 * i + c] = m_Table8[row[4 * i + c]];
  }
}

void CGammaTable::ApplyRow555(std::span<const std::uint16_t> source, std::span<std::uint16_t> target, int n) const {
  n = Bounded(n, std::min(source.size(), target.size()));
  for (int i = 0; i < n; ++i) {
    const int p = source[i];
    target[i] =
        static_cast<std::uint16_t>(m_Table5[p >> 10 & 31] << 10 | m_Table5[p >> 5 & 31] << 5 | m_Table5[p & 31]);
  }
}

void ApplyGamma(std::span<RGBQUAD> entries, double gamma) {
  // Returns before any table is built.
  if (gamma == 1.0) return;
  CGammaTable curve;
  curve.SetGamma(gamma);
  for (RGBQUAD& entry : entries) {
    entry.rgbBlue = curve.Map8(entry.rgbBlue);
    entry.rgbGreen = curve.Map8(entry.rgbGreen);
    entry.rgbRed = curve.Map8(entry.rgbRed);
  }
}

}  // namespace qor
