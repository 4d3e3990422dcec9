#include "effects/filters/stylise/perlin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "image/row_driver.h"
#include "platform/rounding.h"
#include "platform/trace.h"

namespace qor {
namespace {

// An octave above this frequency would alias, so it and all finer ones are dropped.
constexpr float kFrequencyLimit = 15.0f;
// With a positive base frequency no more octaves can stay under the limit while the lattice fits in memory; with any
// other base none of them adds to the noise. The cap keeps the tables small for any request.
constexpr int kMaxOctaves = 1024;
// Lattice values that one run may hold: 1 GiB.
constexpr std::int64_t kMaxLatticeValues = std::int64_t{1} << 28;
// Pi as the interpolation has always used it: in single precision.
constexpr double kPi = 3.1415927410125732;

}  // namespace

float CPerlinNoise::GetNormalizer() const {
  float sum = 1.0f;
  for (int i = 1; i < Octaves; ++i) {
    // The terms shrink, so once one leaves the sum as it is (or the sum is not finite) every later one does too:
    // stopping there gives the same bits as summing up to 2^31 octaves, in a few million steps at most.
    const float next = sum + Persistence / static_cast<float>(i);
    if (next == sum || !std::isfinite(next)) return next;
    sum = next;
  }
  return sum;
}

double CloudNormalizer(int octaves, double persistence) {
  // Summed term by term below 2^20 octaves. The double sum would keep changing up to 2^31 terms, which takes seconds,
  // so the rest of the harmonic series, H(n - 1) - H(2^20 - 1), comes from its expansion
  // H(n) = ln n + gamma + 1/(2n) - 1/(12n^2) + 1/(120n^4), whose error there lies far below a double's rounding.
  constexpr int kSummedTerms = 1 << 20;
  double sum = 1.0;
  for (int i = 1; i < std::min(octaves, kSummedTerms); ++i) sum += persistence / i;
  if (octaves <= kSummedTerms) return sum;
  const auto expansion = [](double n) {
    return std::log(n) + 1 / (2 * n) - 1 / (12 * n * n) + 1 / (120 * n * n * n * n);
  };
  return sum + persistence * (expansion(octaves - 1.0) - expansion(kSummedTerms - 1.0));
}

bool CPerlinNoise2D::Init() {
  m_Frequencies.clear();
  m_Amplitudes.clear();
  m_Lattice.clear();
  const int asked = std::clamp(Octaves, 0, kMaxOctaves);
  int kept = asked;
  for (int i = 0; i < asked; ++i) {
    const float frequency = std::pow(static_cast<float>(i + 1), 2.0f) * BaseFrequency;
    if (frequency > kFrequencyLimit) {
      kept = i;
      break;
    }
    m_Frequencies.push_back(frequency);
  }
  Octaves = kept;
  float amplitude = 1.0f;
  for (int i = 0; i < kept; ++i) m_Amplitudes.push_back(amplitude *= Persistence);

  DebugTrace("%d Frequencies\n", kept);
  for (int i = 0; i < kept; ++i) DebugTrace("Frequency=%f, Amplitude=%f\n", m_Frequencies[i], m_Amplitudes[i]);
  DebugTrace("\n");

  // Enough lattice before pixel 0 for the neighbours that the smoothing reads.
  // A base of 0 or near it has no border that fits; it is counted at the limit of 32 bits, and the lattice is refused.
  const std::int64_t border = 2 - std::int64_t{Truncate<std::int32_t>(-1.0 / BaseFrequency)};
  m_Border = static_cast<int>(std::clamp<std::int64_t>(border, INT32_MIN, INT32_MAX));
  // Only a positive frequency ever lands inside the area, so otherwise no lattice is read.
  if (kept == 0 || !(BaseFrequency > 0) || Width < 1 || Height < 1) return true;
  const std::int64_t width = std::int64_t{Width} + 2 * border;
  const std::int64_t height = std::int64_t{Height} + 2 * border;
  if (width > kMaxLatticeValues || height > kMaxLatticeValues || width * height > kMaxLatticeValues) return false;
  try {
    m_Lattice.resize(static_cast<std::size_t>(width * height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_LatticeWidth = static_cast<int>(width);
  m_LatticeHeight = static_cast<int>(height);
  ForEachRow(m_LatticeHeight, [&](int y) {
    float* row = m_Lattice.data() + std::int64_t{y} * m_LatticeWidth;
    for (int x = 0; x < m_LatticeWidth; ++x) row[x] = LatticeNoise(x, y);
  });
  return true;
}

float CPerlinNoise2D::LatticeNoise(int x, int y) const {
  // Wraps around in 32 bits, as the hash is defined.
  std::uint32_t n = static_cast<std::uint32_t>(x) + 57u * static_cast<std::uint32_t>(y);
  n = (n << 13) ^ n;
  const std::uint32_t v = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
  return static_cast<float>(1.0 - v * 9.313225746154785e-10);
}

float CPerlinNoise2D::At(std::int64_t x, std::int64_t y) const {
  if (x >= 0 && x < m_LatticeWidth && y >= 0 && y < m_LatticeHeight) {
    return m_Lattice[static_cast<std::size_t>(y * m_LatticeWidth + x)];
  }
  // What the lattice would hold there; positions beyond 32 bits wrap, as the hash does.
  return LatticeNoise(static_cast<int>(x), static_cast<int>(y));
}

float CPerlinNoise2D::SmoothNoise(int x, int y, int) const {
  const std::int64_t l = std::int64_t{x} - 1, r = std::int64_t{x} + 1;
  const std::int64_t b = std::int64_t{y} - 1, t = std::int64_t{y} + 1;
  const float corners = At(l, b) + At(r, b) + At(l, t) + At(r, t);
  const float sides = At(l, y) + At(r, y) + At(x, b) + At(x, t);
  return At(x, y) * 0.25f + sides * 0.125f + corners * 0.0625f;
}

float CPerlinNoise2D::InterpolatedNoise(float x, float y, int octave) const {
  const int ix = Truncate(x);
  const int iy = Truncate(y);
  const int X = static_cast<int>(std::int64_t{m_Border} + ix);
  const int Y = static_cast<int>(std::int64_t{m_Border} + iy);
  const float c00 = SmoothNoise(X, Y, octave);
  const int X1 = static_cast<int>(std::int64_t{X} + 1);
  const int Y1 = static_cast<int>(std::int64_t{Y} + 1);
  const float c10 = SmoothNoise(X1, Y, octave);
  const float c01 = SmoothNoise(X, Y1, octave);
  const float c11 = SmoothNoise(X1, Y1, octave);
  const auto weight = [](float fraction) { return static_cast<float>((1.0 - std::cos(fraction * kPi)) / 2); };
  const float tx = weight(x - static_cast<float>(ix));
  const float ty = weight(y - static_cast<float>(iy));
  return ((1 - tx) * c00 + tx * c10) * (1 - ty) + ((1 - tx) * c01 + tx * c11) * ty;
}

float CPerlinNoise2D::Noise(float x, float y) const {
  if (m_Lattice.empty()) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < Octaves; ++i) {
    const float fx = m_Frequencies[i] * x;
    const float fy = m_Frequencies[i] * y;
    if (fx > 0 && fx < static_cast<float>(Width) && fy > 0 && fy < static_cast<float>(Height)) {
      sum += InterpolatedNoise(fx, fy, i) * m_Amplitudes[i];
    }
  }
  return sum;
}

}  // namespace qor
