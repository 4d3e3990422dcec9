// The bell-shaped weight curves that tone curves and tints are built from.
#pragma once

#include <span>

namespace qor {

/// Samples a bell over 0..1: out[i], at x = i / (n - 1) for the n entries, is base + amplitude x
/// e^(-(x - centre)^2 / (2 sigma^2)), or base + amplitude where the curve is held: below the centre with
/// `holdBelow`, above it with `holdAbove`. A single entry lies at x = 0. Nothing is written to an empty span. With
/// sigma 0 the bell is its peak at the centre and base everywhere else.
void BuildGaussianCurve(double centre, double base, double amplitude, double sigma, bool holdBelow, bool holdAbove,
                        std::span<double> out);

}  // namespace qor
