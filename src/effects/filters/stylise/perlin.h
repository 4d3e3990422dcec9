// Lattice value noise summed over octaves, the texture under the clouds.
#pragma once

#include <cstdint>
#include <vector>

namespace qor {

/// A noise generator over an area of Width x Height pixels. Set the five settings, then call Init once before asking
/// for noise. The lattice hash has no seed: equal settings always give equal noise.
class CPerlinNoise {
 public:
  virtual ~CPerlinNoise() = default;

  /// Octaves asked for; Init keeps those below the frequency limit. Below 0 counts as 0.
  int Octaves = 0;
  /// The frequency of octave 0; octave i has (i + 1)^2 times it.
  float BaseFrequency = 0;
  /// The amplitude of octave i is Persistence^(i + 1).
  float Persistence = 0;
  int Width = 0;
  int Height = 0;

  /// Builds the octave tables and the lattice. False when the lattice does not fit in memory; true also when no
  /// octave is kept. Traces the octaves that it keeps.
  virtual bool Init() = 0;
  /// The sum of the octaves at a pixel position; 0 where no octave counts (column and row 0 among them).
  virtual float Noise(float x, float y) const = 0;
  /// The lattice value at a lattice position blurred with its eight neighbours, 1/4 : 1/8 : 1/16. Any position is
  /// allowed; those outside the lattice are hashed on the spot.
  virtual float SmoothNoise(int x, int y, int octave) const = 0;
  /// The hash of a lattice position, in (-1, 1].
  virtual float LatticeNoise(int x, int y) const = 0;
  /// The smoothed values of the four lattice points around a position, mixed by cosine weights.
  virtual float InterpolatedNoise(float x, float y, int octave) const = 0;

  /// 1 + the sum of Persistence / i for i = 1 to Octaves - 1.
  float GetNormalizer() const;

  /// What Init kept: one entry per counted octave.
  const std::vector<float>& GetFrequencies() const { return m_Frequencies; }
  const std::vector<float>& GetAmplitudes() const { return m_Amplitudes; }
  /// The lattice columns and rows that lie before pixel 0.
  int GetBorder() const { return m_Border; }

 protected:
  CPerlinNoise() = default;

  std::vector<float> m_Frequencies;
  std::vector<float> m_Amplitudes;
  /// Every octave reads the same hash, so one lattice serves them all. Empty when no octave can count.
  std::vector<float> m_Lattice;
  int m_Border = 0;
  int m_LatticeWidth = 0;
  int m_LatticeHeight = 0;
};

/// The two-dimensional generator.
class CPerlinNoise2D : public CPerlinNoise {
 public:
  bool Init() override;
  float Noise(float x, float y) const override;
  float SmoothNoise(int x, int y, int octave) const override;
  float LatticeNoise(int x, int y) const override;
  float InterpolatedNoise(float x, float y, int octave) const override;

 private:
  float At(std::int64_t x, std::int64_t y) const;
};

/// The sum of CPerlinNoise::GetNormalizer in double precision, for `octaves` octaves. Beyond 2^20 octaves, a count
/// that no cloud uses, the remaining terms are summed in closed form, to within rounding, so that any count is quick.
double CloudNormalizer(int octaves, double persistence);

}  // namespace qor
