// Settings of the earlier generation of the Develop tools: a flat document of integer percentages, curves drawn in a
// curve control, a crop given by four corner points and local-contrast response curves.
#pragma once

#include <optional>
#include <span>

#include "develop/settings/command_document.h"
#include "develop/settings/develop_group_mask.h"
#include "develop/settings/develop_params.h"

namespace qor {

/// Resets `params` for a RAW source (stored "Generic" defaults included) and translates the old document into it.
/// Missing keys take their defaults. Curves with more than 256 nodes, or drawn in a control without a size, keep the
/// curve of the reset, and camera curves drawn so stay off. False, after the reset, without
/// "ExposureCompensationAmount". `groups` loses only its ColorProfile flag, when the document names no known colour
/// space (a missing one included).
bool ImportOldDevelopSettings(const CVARNOXMLParser& document, CDevelopParams& params, DevelopGroupMask& groups);

/// A straighten angle and the crop that it leaves, as fractions of the turned image's bounding box.
struct StraightenedCrop {
  /// In degrees.
  double Angle = 0.0;
  double Left = 0.0;
  double Top = 0.0;
  double Right = 0.0;
  double Bottom = 0.0;
};

/// From four corners (x0, y0, ..., x3, y3) of a turned crop, as fractions of the image with y counted upwards, in
/// order around the rectangle: the angle that makes the crop upright and the crop in the turned image. Corners whose
/// first x equals another's are an upright crop. None when the corners make no rectangle that gives a finite result.
std::optional<StraightenedCrop> CornersToCropAndStraighten(std::span<const double, 8> corners);

struct Fraction {
  int Numerator = 0;
  int Denominator = 1;
};

/// The last convergent of the continued fraction of `value` whose denominator is at most `maxDenominator`: 1.5 gives
/// 3/2 and 0.618034 gives 89/144 with 200. The denominator is at least 1; a negative value gives a negative
/// numerator (-1.5 gives -3/2). None for a value that is not finite or whose integer part does not fit in 32 bits.
std::optional<Fraction> ApproximateFraction(double value, int maxDenominator);

struct Extent {
  double Width = 0.0;
  double Height = 0.0;
};

/// The bounding box of a width x height rectangle turned by the angle in degrees, the angle first folded into the
/// first quadrant.
Extent GetRotatedExtent(double width, double height, double angleDegrees);

/// The angle in radians of the line from p0 to p1 against the x axis, from -pi/2 to pi/2: asin(dy / length).
double GetLineAngle(DoublePoint p0, DoublePoint p1);

}  // namespace qor
