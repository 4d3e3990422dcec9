// A named square kernel of integers, as the convolution reads it and as records of several effects embed it, with
// its one-line text and the built-in presets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qor {

struct ConvolutionKernel {
  /// The largest size that the record holds.
  static constexpr int kMaxSize = 7;

  std::string Name;
  /// Row-major, Size x Size of them used and the rest 0. Row 0 meets the lowest stored row of the window, which is
  /// the bottom one of the picture.
  std::array<int, kMaxSize * kMaxSize> Coefficients{};
  /// Odd, 1 to kMaxSize.
  int Size = 3;
  /// Above 1, each sum is divided by it. At 1 or below, a coefficient sum above 1 divides instead.
  int Divisor = 1;
  /// Added after the division.
  int Bias = 0;
  /// 0 to kKernelPresetCount - 1 for a preset; the convolved-image cache is keyed by it. -1 for none.
  int PresetIndex = -1;

  /// The coefficients in use.
  std::span<const int> Used() const { return std::span(Coefficients).first(static_cast<std::size_t>(Size) * Size); }

  bool operator==(const ConvolutionKernel&) const = default;
};

inline constexpr int kKernelPresetCount = 33;

/// Preset 0 to 32 with its coefficients, size, divisor, bias and index. The name is the host's text for the preset's
/// name string (LoadHostString), up to 259 characters, or the built-in English name when the host has none.
/// Empty for any other index.
std::optional<ConvolutionKernel> GetKernelPreset(int index);

/// The name string ID of a preset; 0 for an index that names none.
std::uint32_t GetKernelPresetNameID(int index);

/// "name,size,c0,c1,...,divisor,bias" with the Size x Size coefficients in row-major order. The preset index is not
/// written. A name that holds a comma gives a text that KernelFromString refuses.
std::string KernelToString(const ConvolutionKernel& kernel);

/// Reads the text of KernelToString into the kernel: all but its preset index, which stays as it is, and with the
/// coefficients beyond Size x Size set to 0. Numbers may have spaces around them and a sign. False, with the kernel
/// untouched, when the text has another number of fields, a field that is no integer, or a size that is not odd and
/// 1 to 7.
bool KernelFromString(std::string_view text, ConvolutionKernel& kernel);

}  // namespace qor
