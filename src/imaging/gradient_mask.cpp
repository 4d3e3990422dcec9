#include "imaging/gradient_mask.h"

#include <cmath>

#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/row_driver.h"
#include "imaging/geometry.h"
#include "imaging/points.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// Slightly short of a quarter turn, as the masks saved with older settings were made with it.
constexpr double kQuarterTurn = 1.570796325;
// How far each guide line runs beyond its point on both sides: far beyond any image.
constexpr double kGuideReach = 50000;
constexpr double kFallOff = 0.2;

/// A long line, and the distance of a point from it.
class GuideLine {
 public:
  GuideLine(const PointD& from, const PointD& to)
      : m_From(from), m_Dx(to.x - from.x), m_Dy(to.y - from.y), m_Length(std::hypot(m_Dx, m_Dy)) {}
  double Distance(double x, double y) const {
    return std::abs((x - m_From.x) * m_Dy - (y - m_From.y) * m_Dx) / m_Length;
  }

 private:
  PointD m_From;
  double m_Dx, m_Dy, m_Length;
};

/// The line through `point` at right angles to the segment towards `other`.
GuideLine AcrossAt(const PointD& point, const PointD& middle) {
  const PointD turned = RotatePointAboutCentre(middle, point.x, point.y, kQuarterTurn);
  const PointD end = ExtendSegment(point, turned, kGuideReach);
  return GuideLine(ExtendSegment(end, point, kGuideReach), end);
}

}  // namespace

DIBHandle IP_LinearGradientMaskDIB(SIZE size, POINT a, POINT b, const Progress& progress) {
  if (size.cx < 1 || size.cy < 1 || (a.x == b.x && a.y == b.y)) return {};
  const PointD pa = IP_PointToPointD(a), pb = IP_PointToPointD(b);
  const PointD middle = IP_MidpointD(pa, pb);
  const GuideLine full = AcrossAt(pa, middle), empty = AcrossAt(pb, middle);
  const double span = PointDistanceInt(a, b);
  const RowReporter everyTenthRow([progress](RowsDone done) { return done.Row % 10 != 0 || progress.Report(1, 100); });
  return Filled(NewDIB(size.cx, size.cy, PF_Grey8), [&](CDIB& mask) {
    const auto out = WriteView<Grey8>(mask);
    return ForEachRow(out.Height(), everyTenthRow, [&](int y) {
      const auto row = out.Row(y);
      for (int x = 0; x < out.Width(); ++x) {
        const double d1 = full.Distance(x, y), d2 = empty.Distance(x, y);
        if (d1 + d2 > span + 1) {
          row[x] = d2 > d1 ? 255 : 0;
        } else {
          const double t = d1 / span;
          row[x] = Truncate<Grey8>(255 * std::exp(-(t * t) / kFallOff));
        }
      }
    });
  });
}

}  // namespace qor
