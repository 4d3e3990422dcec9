#include "dng/dng_temperature.h"

#include <algorithm>
#include <cmath>

#include "dng/colour_science_tables.h"

namespace qor {

namespace {

// One tint step moves this far across an isotemperature line in (u, v); positive tints move against the line's
// direction (1, slope), towards green.
constexpr double kTintScale = -1.0 / 3000.0;

struct UV {
  double U;
  double V;
};

UV ToUV(const dng_xy_coord& coord) {
  const double denominator = 1.5 - coord.X + 6.0 * coord.Y;
  return {2.0 * coord.X / denominator, 3.0 * coord.Y / denominator};
}

UV Direction(const IsotemperatureLine& line) {
  const double length = std::sqrt(1.0 + line.Slope * line.Slope);
  return {1.0 / length, line.Slope / length};
}

}  // namespace

void dng_temperature::Set_xy_coord(const dng_xy_coord& coord) {
  dng_xy_coord white = coord;
  if (!std::isfinite(white.X) || !std::isfinite(white.Y) || !(1.5 - white.X + 6.0 * white.Y > 0.0)) white = PCStoXY();
  const UV point = ToUV(white);

  // The signed distance from each line falls as the lines move towards lower temperatures; the point lies between
  // the last line with a positive distance and the first without one.
  double lastDistance = 0.0;
  UV lastDirection{};
  constexpr std::size_t kLast = kIsotemperatureLines.size() - 1;
  for (std::size_t index = 1; index <= kLast; ++index) {
    const IsotemperatureLine& line = kIsotemperatureLines[index];
    const UV direction = Direction(line);
    // Distance of the point from the line, measured along the line's normal (-slope, 1) / length.
    const double distance = ((point.V - line.V) * direction.U - (point.U - line.U) * direction.V);
    if (index == 1) {
      const IsotemperatureLine& first = kIsotemperatureLines[0];
      const UV firstDirection = Direction(first);
      lastDistance = (point.V - first.V) * firstDirection.U - (point.U - first.U) * firstDirection.V;
      lastDirection = firstDirection;
    }
    if (distance <= 0.0 || index == kLast) {
      const IsotemperatureLine& previous = kIsotemperatureLines[index - 1];
      // The share of the way from the previous line to this one.
      const double spread = lastDistance - distance;
      const double share = spread != 0.0 ? lastDistance / spread : 0.0;
      const double mired = previous.Mired + (line.Mired - previous.Mired) * share;
      m_Temperature = 1.0e6 / std::clamp(mired, kIsotemperatureLines[1].Mired, kIsotemperatureLines[kLast].Mired);

      // The tint is how far the point lies from the locus, along the interpolated line direction.
      const UV onLocus{previous.U + (line.U - previous.U) * share, previous.V + (line.V - previous.V) * share};
      UV across{lastDirection.U + (direction.U - lastDirection.U) * share,
                lastDirection.V + (direction.V - lastDirection.V) * share};
      const double length = std::hypot(across.U, across.V);
      across = {across.U / length, across.V / length};
      const double offset = (point.U - onLocus.U) * across.U + (point.V - onLocus.V) * across.V;
      m_Tint = offset / kTintScale;
      return;
    }
    lastDistance = distance;
    lastDirection = direction;
  }
}

dng_xy_coord dng_temperature::Get_xy_coord() const {
  const double temperature = m_Temperature >= 1.0 ? m_Temperature : 1.0;
  const double mired = 1.0e6 / temperature;
  constexpr std::size_t kLastPair = kIsotemperatureLines.size() - 2;
  std::size_t index = 0;
  while (index < kLastPair && mired >= kIsotemperatureLines[index + 1].Mired) ++index;
  const IsotemperatureLine& low = kIsotemperatureLines[index];
  const IsotemperatureLine& high = kIsotemperatureLines[index + 1];
  const double share = (mired - low.Mired) / (high.Mired - low.Mired);

  const UV lowDirection = Direction(low);
  const UV highDirection = Direction(high);
  UV across{lowDirection.U + (highDirection.U - lowDirection.U) * share,
            lowDirection.V + (highDirection.V - lowDirection.V) * share};
  const double length = std::hypot(across.U, across.V);
  across = {across.U / length, across.V / length};

  const double offset = m_Tint * kTintScale;
  const double u = low.U + (high.U - low.U) * share + across.U * offset;
  const double v = low.V + (high.V - low.V) * share + across.V * offset;
  const double denominator = u - 4.0 * v + 2.0;
  const dng_xy_coord result{1.5 * u / denominator, v / denominator};
  if (!std::isfinite(result.X) || !std::isfinite(result.Y) || denominator == 0.0) return PCStoXY();
  return result;
}

}  // namespace qor
