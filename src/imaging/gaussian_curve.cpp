#include "imaging/gaussian_curve.h"

#include <cmath>

namespace qor {

void BuildGaussianCurve(double centre, double base, double amplitude, double sigma, bool holdBelow, bool holdAbove,
                        std::span<double> out) {
  // One entry would divide by zero to find its position; it is taken to stand at the start.
  const double last = out.size() > 1 ? static_cast<double>(out.size() - 1) : 1.0;
  const double twoSigmaSquared = 2.0 * sigma * sigma;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double x = static_cast<double>(i) / last;
    const bool held = (holdBelow && x < centre) || (holdAbove && x > centre);
    const double distance = x - centre;
    // At the centre the weight is 1 whatever the width: a bell of no width is its peak there, not 0 / 0.
    const double weight = distance == 0 ? 1.0 : std::exp(-(distance * distance) / twoSigmaSquared);
    out[i] = held ? base + amplitude : base + amplitude * weight;
  }
}

}  // namespace qor
