#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "effects/framework/effect.h"

namespace qor {

/// A list of integer points that holds at most its capacity, in the order they were added.
class CPointList {
 public:
  /// Empties the list and sets its capacity. False, leaving it empty with capacity 0, for a negative capacity or when
  /// memory runs out.
  bool Init(int capacity);
  /// Appends a point; false when the list is full.
  bool Add(int x, int y);
  bool Contains(int x, int y) const;
  /// Turns every point about the origin by `angle` degrees, keeping its distance sqrt(x^2 + y^2), to the nearest
  /// integers (halves up).
  void Rotate(int angle);

  int Capacity() const { return m_Capacity; }
  int Count() const { return static_cast<int>(m_Points.size()); }
  const std::vector<POINT>& Points() const { return m_Points; }

 private:
  static std::uint64_t KeyOf(int x, int y) {
    return std::uint64_t{static_cast<std::uint32_t>(x)} << 32 | static_cast<std::uint32_t>(y);
  }

  int m_Capacity = 0;
  std::vector<POINT> m_Points;
  // The same points, so that a look-up does not walk the list.
  std::unordered_set<std::uint64_t> m_Index;
};

/// The largest BrushSize that counts: a walk five times as long as the diagonal. Every dab follows its brush's walk,
/// which in a large picture may wander for up to 8 million steps; beyond this length it only costs time.
inline constexpr int kLargestBrushSize = 10000;

/// The settings of the dabs; also the key of the cached dauber image.
struct CDauberParams : EffectParams<CDauberParams> {
  /// The length of a brush's walk, per mille of half the picture's diagonal; at least 2 pixels. Above
  /// kLargestBrushSize counts as kLargestBrushSize.
  int BrushSize = 500;
  /// The chance that a pixel starts a dab is about (8 x density + 1) / 32768.
  int Density = 200;
  /// Non-zero paints the dabs over the picture; 0 over the background colour.
  int KeepSource = 1;
  COLORREF Background = 0;
  /// The same seed always gives the same dabs.
  int Seed = 1;
};

/// Paints a 24-bit picture with random brush dabs. Thirty brushes are random walks of diagonal steps from the origin,
/// each point kept once. Pixels are visited in stored order, and one whose place in a repeating table of 3000 chance
/// flags is set lays a randomly chosen brush there: its points up to the first that falls outside the picture all
/// take the mean of the source's colours under them, when there are at least two. Runs on one thread.
///
/// Empty for another depth, when memory runs out or the callback cancels. Progress is reported as (row, height).
class CDauber : public Effect<CDauber, CDauberParams> {
 public:
  CDauber();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
