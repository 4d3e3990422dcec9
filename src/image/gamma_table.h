// A gamma curve as lookup tables for 8-bit samples and 5-bit fields, with appliers for whole rows.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/win32_types.h"

namespace qor {

class CGammaTable {
 public:
  /// Starts as the identity, gamma 1.
  CGammaTable();

  /// Output = max x (input / max)^(1 / gamma), truncated, for max 255 and 31. A gamma of 0 counts as 1; a gamma
  /// equal to the present one changes nothing.
  void SetGamma(double gamma);
  double GetGamma() const { return m_Gamma; }

  std::uint8_t Map8(std::uint8_t value) const { return m_Table8[value]; }
  std::uint8_t Map5(int field) const { return m_Table5[field & 31]; }

  /// Each byte of the first n; `source` and `target` may be the same row. Shorter spans bound n.
  void ApplyRow8(std::span<const std::uint8_t> source, std::span<std::uint8_t> target, int n) const;
  /// The three bytes of each of n pixels.
  void ApplyRow24(std::span<const std::uint8_t> source, std::span<std::uint8_t> target, int n) const;
  void ApplyRow24InPlace(std::span<std::uint8_t> row, int n) const;
  /// The first three bytes of each four-byte pixel; the fourth stays.
  void ApplyRow32InPlace(std::span<std::uint8_t> row, int n) const;
  /// Each 5-bit field of n 5-5-5 words through the 5-bit table; bit 15 is cleared.
  void ApplyRow555(std::span<const std::uint16_t> source, std::span<std::uint16_t> target, int n) const;

 private:
  void Build();

  double m_Gamma = 1.0;
  std::array<std::uint8_t, 256> m_Table8{};
  std::array<std::uint8_t, 32> m_Table5{};
};

/// Passes the blue, green and red of each colour-table entry through a gamma curve; exactly 1 changes nothing.
void ApplyGamma(std::span<RGBQUAD> entries, double gamma);

}  // namespace qor
