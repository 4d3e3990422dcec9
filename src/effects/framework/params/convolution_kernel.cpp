#include "effects/framework/params/convolution_kernel.h"

#include <charconv>
#include <vector>

#include "effects/framework/filter_names.h"

namespace qor {
namespace {

struct KernelPreset {
  std::uint32_t NameStringID;
  const char* Name;
  int Size;
  int Divisor;
  int Bias;
  /// Row-major, the first row applied to the lowest stored row of the window.
  std::array<int, 49> Coefficients;
};

// Several are not symmetric (the north-east Sobel, the shifted outline, the outline trace) and must be used exactly as
// they stand.
// clang-format off: each kernel row on a line of its own, as the kernel is applied.
constexpr KernelPreset kPresets[kKernelPresetCount] = {
    {8102, "Blur 3X3", 3, 1, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {8103, "Blur 5x5", 5, 1, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {8101, "Blur 7x7", 7, 1, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {8104, "Edge Detect 3x3", 3, 1, 0, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
    {8105, "Edge Detect Horizontal 3x3", 3, 1, 0, {-1, -1, -1, 2, 2, 2, -1, -1, -1}},
    {8106, "Edge Detect Vertical 3x3", 3, 1, 0, {-1, 2, -1, -1, 2, -1, -1, 2, -1}},
    {8107, "Edge Detect Left Diagonal 3x3", 3, 1, 0, {2, -1, -1, -1, 2, -1, -1, -1, 2}},
    {8108, "Edge Detect Right Diagonal 3x3", 3, 1, 0, {-1, -1, 2, -1, 2, -1, 2, -1, -1}},
    {8109, "Sobel North 3x3", 3, 1, 0, {-1, -2, -1, 0, 0, 0, 1, 2, 1}},
    {8110, "Sobel West 3x3", 3, 1, 0, {-1, 0, 1, -2, 0, 2, -1, 0, 1}},
    {8111, "Sobel East 3x3", 3, 1, 0, {1, 0, -1, 2, 0, -2, 1, 0, -1}},
    {8112, "Sobel South 3x3", 3, 1, 0, {1, 2, 1, 0, 0, 0, -1, -2, -1}},
    {8113, "Sobel NorthEast 3x3", 3, 1, 0, {-1, -2, 1, 0, -1, 2, 1, 0, 0}},
    {8114, "Sobel SouthWest 3x3", 3, 1, 0, {0, 1, 2, -1, 0, 1, -2, -1, 0}},
    {8115, "Sobel NorthWest 3x3", 3, 1, 0, {-2, -1, 0, -1, 0, 1, 0, 1, 2}},
    {8116, "Sobel SouthEast 3x3", 3, 1, 0, {2, 1, 0, 1, 0, -1, 0, -1, -2}},
    {8117, "Laplacian 3x3", 3, 1, 0, {0, -1, 0, -1, 4, -1, 0, -1, 0}},
    {8118, "Laplacian 5x5", 5, 1, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 24,
                                      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {8119, "Smooth 3x3", 3, 1, 0, {1, 2, 1, 2, 4, 2, 1, 2, 1}},
    {8121, "Smooth 5x5", 5, 1, 0, {1, 1, 1, 1, 1, 1, 4, 4, 4, 1, 1, 4, 12, 4, 1, 1, 4, 4, 4, 1, 1, 1, 1, 1, 1}},
    {8122, "High Pass 3x3", 3, 1, 0, {-1, -1, -1, -1, 9, -1, -1, -1, -1}},
    {8123, "High Pass 5X5", 5, 1, 0, {0,  -1, -1, -1, 0,  -1, 2,  -4, 2,  -1, -1, -4, 13,
                                      -4, -1, -1, 2,  -4, 2,  -1, 0,  -1, -1, -1, 0}},
    {8120, "Gauss 3x3", 3, 1, 0, {1, 2, 1, 2, 4, 2, 1, 2, 1}},
    {8124, "Gauss 5x5", 5, 1, 0, {2,  7,  12, 7,  2,  7,  31, 52, 31, 7,  15, 52, 127,
                                  52, 15, 7,  31, 52, 31, 7,  2,  7,  12, 7,  2}},
    {8125, "Gauss 7x7", 7, 1, 0, {1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 4, 2, 2, 1, 2, 2, 4, 8, 4, 2, 2, 2, 4, 8, 16,
                                  8, 4, 2, 2, 2, 4, 8, 4, 2, 2, 1, 2, 2, 4, 2, 2, 1, 1, 1, 2, 2, 2, 1, 1}},
    {8126, "Outline Weak 3x3", 3, 1, 0, {1, 1, 1, 1, -7, 1, 1, 1, 1}},
    {8127, "Outline Shift 7x7", 7, 1, 0, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, -13,
                                          0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
    {8128, "Outline Strong 7x7", 7, 1, 0, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, -23,
                                           0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
    {8129, "OutlineTrace 5x5", 5, 1, 0, {1, 1,  1, 1,  1,  1,  -3, -3, -3, 1, 1, -3, 10,
                                         1, -3, 1, -3, -3, -3, 1,  1,  1,  1, 1, 1}},
    {8130, "Crosshatch 5x5", 5, 1, 0, {1, 0, -1, 0, 1, 0, 0, 1, 0, 0, -1, 1, 1, 1, -1, 0, 0, 1, 0, 0, 1, 0, -1, 0, 1}},
    {8131, "Emboss 3x3", 3, 1, 128, {-1, 0, 1, -1, 0, 1, -1, 0, 1}},
    {8132, "Tint 3x3", 3, 30, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {8133, "Relief 3x3", 3, 1, 0, {-1, 0, 0, 0, 0, 0, 0, 0, -1}},
};
// clang-format on

// The host's texts come through a buffer of 260 characters, its last one the terminator.
constexpr std::size_t kMaxHostNameLength = 259;

bool IsValidIndex(int index) { return index >= 0 && index < kKernelPresetCount; }

std::string_view Trimmed(std::string_view field) {
  const std::size_t first = field.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return field.substr(first, field.find_last_not_of(" \t") - first + 1);
}

std::optional<int> IntegerOf(std::string_view field) {
  field = Trimmed(field);
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::uint32_t GetKernelPresetNameID(int index) { return IsValidIndex(index) ? kPresets[index].NameStringID : 0; }

std::optional<ConvolutionKernel> GetKernelPreset(int index) {
  if (!IsValidIndex(index)) return std::nullopt;
  const KernelPreset& preset = kPresets[index];
  ConvolutionKernel kernel{.Name = LoadHostString(preset.NameStringID),
                           .Coefficients = preset.Coefficients,
                           .Size = preset.Size,
                           .Divisor = preset.Divisor,
                           .Bias = preset.Bias,
                           .PresetIndex = index};
  if (kernel.Name.empty()) kernel.Name = preset.Name;
  if (kernel.Name.size() > kMaxHostNameLength) kernel.Name.resize(kMaxHostNameLength);
  return kernel;
}

std::string KernelToString(const ConvolutionKernel& kernel) {
  std::string text = kernel.Name;
  const auto append = [&](int value) {
    char digits[16];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
    text += ',';
    text.append(digits, error == std::errc() ? end : digits);
  };
  append(kernel.Size);
  if (kernel.Size > 0 && kernel.Size <= ConvolutionKernel::kMaxSize) {
    for (const int coefficient : kernel.Used()) append(coefficient);
  }
  append(kernel.Divisor);
  append(kernel.Bias);
  return text;
}

bool KernelFromString(std::string_view text, ConvolutionKernel& kernel) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (fields.size() < 2) return false;
  const std::optional<int> size = IntegerOf(fields[1]);
  if (!size || *size < 1 || *size > ConvolutionKernel::kMaxSize || *size % 2 == 0) return false;
  const std::size_t count = static_cast<std::size_t>(*size) * *size;
  if (fields.size() != count + 4) return false;

  ConvolutionKernel read{.Name = std::string(fields[0]), .Size = *size, .PresetIndex = kernel.PresetIndex};
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<int> coefficient = IntegerOf(fields[2 + i]);
    if (!coefficient) return false;
    read.Coefficients[i] = *coefficient;
  }
  const std::optional<int> divisor = IntegerOf(fields[count + 2]);
  const std::optional<int> bias = IntegerOf(fields[count + 3]);
  if (!divisor || !bias) return false;
  read.Divisor = *divisor;
  read.Bias = *bias;
  kernel = std::move(read);
  return true;
}

}  // namespace qor
