// A 24-bit picture cut into parallel digital lines at one angle, so that an effect that smears or scans along a
// direction can walk each line as a plain array.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "image/dib.h"
#include "image/pixel.h"
#include "image/progress.h"

namespace qor {

/// One position of a line inside the picture: its column, its stored row (row 0 is the first in memory, the bottom of
/// the picture) and the pixel found there.
struct LinePixel {
  int X = 0;
  int Y = 0;
  Bgr24 Colour{};
};

/// The positions of one line, indexed by its step: entry t is step t. The line enters and leaves the picture once, so
/// entries First to Last all hold data and no other entry does.
struct DirectionalLine {
  /// Room for every step of the line; entries outside First..Last are unset.
  std::unique_ptr<LinePixel[]> Pixels;
  /// The first and the last step inside the picture; both -1 when the line misses it.
  int First = -1;
  int Last = -1;

  /// Entries First to Last; none when the line misses the picture.
  std::span<const LinePixel> Inside() const;
};

/// The lines of one angle. Built once, then read.
class CDirectionalLineTable {
 public:
  /// Progress reports (line, count / progressScale) after each line; a cancel stops the build.
  explicit CDirectionalLineTable(const Progress& progress = {}, double progressScale = 1.0)
      : m_Progress(progress), m_ProgressScale(progressScale) {}

  /// Cuts the picture into lines at `angle` whole degrees. Angles below 46 and from 316 up step along the columns,
  /// the others along the rows; the line offsets sweep across the picture a little beyond its diagonal, so that every
  /// pixel lies on some line, and several lines may miss it. Angles are not reduced by full turns: anything below 46
  /// counts as the first family and anything from 316 up as the last. Each line holds room for
  /// trunc(sqrt(width^2 + height^2) + 0.5) steps. False when the picture is not 24-bit, memory runs out or the
  /// callback cancels; the lines made so far then stay until Clear.
  bool Build(const CDIB& image, int angle);

  /// Line `index`, or null when there is no such line.
  const DirectionalLine* GetLine(int index) const;
  /// The number of lines: 0 before a build.
  int GetCount() const { return static_cast<int>(m_Lines.size()); }
  /// +1 or -1, the way the angle's family runs its lines; 0 before a build.
  int GetDirection() const { return m_Direction; }
  /// The room of each line in steps.
  int GetCapacity() const { return m_Capacity; }

  /// Frees every line, leaving the table as it was made.
  void Clear();

 private:
  std::vector<DirectionalLine> m_Lines;
  int m_Direction = 0;
  int m_Capacity = 0;
  Progress m_Progress;
  double m_ProgressScale;
};

}  // namespace qor
