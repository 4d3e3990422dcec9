#include "effects/framework/directional_line_table.h"

#include <cmath>
#include <exception>

#include "effects/framework/image_filter.h"
#include "image/image_view.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// The sine of an angle just below a quarter of pi: the offsets of a family reach past the picture by this factor.
const double kDiagonalSine = std::sin(0.7853981625);
constexpr double kRadiansPerDegree = 0.0174532925;

// How the lines of one angle lie: their offsets k0 <= k < k1, whether the steps run along the columns (x) or along the
// rows (y), and the slope of the other coordinate per step.
struct LineFamily {
  std::int64_t FirstOffset = 0;
  std::int64_t EndOffset = 0;
  bool AlongX = true;
  double Slope = 0;
  int Direction = -1;
};

LineFamily FamilyOf(int width, int height, int angle) {
  const auto beyond = [](int side) { return Truncate<std::int64_t>(side / kDiagonalSine); };
  const double flat = std::tan(angle * kRadiansPerDegree);
  // Only the families between 46 and 315 degrees use this one, so the difference cannot overflow.
  const double steep = std::tan((90.0 - angle) * kRadiansPerDegree);
  const std::int64_t acrossX = Truncate<std::int64_t>(width / kDiagonalSine + height);
  const std::int64_t acrossY = Truncate<std::int64_t>(height / kDiagonalSine + width);
  if (angle < 46) return {-beyond(width), height, true, flat, -1};
  if (angle <= 90) return {-beyond(height), width, false, steep, -1};
  if (angle <= 135) return {0, acrossY, false, steep, -1};
  if (angle <= 180) return {0, acrossX, true, flat, +1};
  if (angle <= 225) return {-beyond(width), height, true, flat, +1};
  if (angle <= 270) return {-beyond(height), width, false, steep, +1};
  if (angle <= 315) return {0, acrossY, false, steep, +1};
  return {0, acrossX, true, flat, -1};
}

}  // namespace

std::span<const LinePixel> DirectionalLine::Inside() const {
  if (First < 0 || Last < First) return {};
  return {Pixels.get() + First, static_cast<std::size_t>(Last - First + 1)};
}

bool CDirectionalLineTable::Build(const CDIB& image, int angle) try {
  Clear();
  if (!Holds<Bgr24>(image)) return false;
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  const LineFamily family = FamilyOf(width, height, angle);
  m_Direction = family.Direction;
  const std::int64_t count = family.EndOffset - family.FirstOffset;
  if (count <= 0) return true;
  m_Lines.resize(static_cast<std::size_t>(count));
  const int total = Truncate(1.0 / m_ProgressScale * static_cast<double>(count));
  m_Capacity = Truncate(std::sqrt(double(width) * width + double(height) * height) + 0.5);

  const ImageView<const Bgr24> pixels = ReadView<Bgr24>(image);
  const int steps = family.AlongX ? width : height;
  const int across = family.AlongX ? height : width;
  for (std::int64_t i = 0; i < count; ++i) {
    DirectionalLine& line = m_Lines[static_cast<std::size_t>(i)];
    line.Pixels = std::make_unique_for_overwrite<LinePixel[]>(static_cast<std::size_t>(m_Capacity));
    const double offset = static_cast<double>(family.FirstOffset + i);
    for (int t = 0; t < steps; ++t) {
      // Truncation toward zero: offsets just below 0 still land on the first row or column.
      const std::int64_t u = Truncate<std::int64_t>(t * family.Slope + offset + 0.5);
      if (u < 0 || u >= across) continue;
      const int x = family.AlongX ? t : static_cast<int>(u);
      const int y = family.AlongX ? static_cast<int>(u) : t;
      if (line.First < 0) line.First = t;
      line.Last = t;
      line.Pixels[t] = {x, y, pixels(x, y)};
    }
    if (!m_Progress.Report(static_cast<int>(i), total)) return false;
  }
  return true;
} catch (const std::exception&) {  // Out of memory, or more lines than a vector holds.
  return false;
}

const DirectionalLine* CDirectionalLineTable::GetLine(int index) const {
  return index >= 0 && index < GetCount() ? &m_Lines[static_cast<std::size_t>(index)] : nullptr;
}

void CDirectionalLineTable::Clear() {
  m_Lines = std::vector<DirectionalLine>();
  m_Direction = 0;
  m_Capacity = 0;
}

std::shared_ptr<const CDirectionalLineTable> CImageFilter::GetDirectionalLineTable(int angle,
                                                                                   const Progress& progress) {
  const DIBHandle from = m_Source;
  return m_Caches.DirectionalLines.Get(CacheKey(angle), [&]() -> std::shared_ptr<const CDirectionalLineTable> {
    if (!from) return nullptr;
    auto table = std::make_shared<CDirectionalLineTable>(progress, 1.0);
    return table->Build(*from, angle) ? table : nullptr;
  });
}

}  // namespace qor
