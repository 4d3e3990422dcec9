// Finding and removing red eyes in photographs. All of it works on 24-bit (B, G, R bytes) and 64-bit (R, G, B, A
// words) images whose compression is plain RGB or 16 bits per channel; anything else is refused.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "effects/filters/redeye/connected_components.h"
#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// The dark colour that corrected pupils are pulled toward. Any other value stands for the caller's own colour.
enum class RedEyeTint : int {
  Black = 0,  ///< Red, green, blue 16, 16, 16.
  Blue = 1,   ///< 16, 32, 48.
  Hazel = 2,  ///< 32, 32, 0.
  Green = 3,  ///< 16, 48, 32.
  Grey = 4,   ///< 32, 32, 32.
};

/// The colour of a preset, or `custom` for any value that names none.
COLORREF RedEyeTintColour(RedEyeTint preset, COLORREF custom);

/// How IP_RedeyeEllipse recolours a red pixel; d is the channel maximum, R, G, B the pixel's levels. Any other value
/// recolours to the caller's colour.
enum class RedEyeRecolour : int {
  /// Red (R + 2(G + B)) / 5, green kept, blue max(G, B + 10), where B + 10 counts only while it stays within d.
  Bluish = 0,
  /// Red (R + 2(G + B)) / 5, green and blue min(G, B).
  Neutral = 1,
  /// Red max(G, B), green G + 10 while that stays within d, blue kept.
  Greenish = 2,
  /// All three (min + max) / 2 x 0.8, rounded.
  Grey = 3,
};

// The measures that the search is built on. Levels are those of the pixel's own depth unless said otherwise.

/// R > G, R > B and R >= 61, on 8-bit levels.
constexpr bool IsRedPixel(int red, int green, int blue) { return red > green && red > blue && red >= 61; }

/// max(0.1R / (0.8G + 0.1R + 0.1B) - 0.1, 0) x 10/9: 0 for grey, 1 for pure red, 0 for black. The same for any scale.
double RednessMetric(double red, double green, double blue);

/// 7 x the redness, times the luma L = 0.299R + 0.587G + 0.114B over 0.33 where L passes 0.33, clamped to 0..1; the
/// channels lie in 0..1. 0 for black.
double RedLumaMetric(double red, double green, double blue);

/// dx^2/a^2 + dy^2/b^2 <= 1.
constexpr bool IsInsideEllipse(double dx, double dy, double a, double b) {
  return dx * dx / (a * a) + dy * dy / (b * b) <= 1;
}

/// Whether the centre of pixel (x, y) of a w x h box lies in the ellipse inscribed in the box.
constexpr bool IsPixelInEllipse(int x, int y, int width, int height) {
  return IsInsideEllipse(x + 0.5 - width / 2.0, y + 0.5 - height / 2.0, width / 2.0, height / 2.0);
}

// The steps of IP_RedeyeRemove, for an area given in rows in memory order (row 0 is the first row stored). Each
// refuses an image of another format or an area that is empty or leaves the image. Positions and arrays are in the
// area's coordinates, row by row.

struct RedEyeAreaStatistics {
  double Max = 0;
  double Mean = 0;
};

/// The largest and the mean redness (on 8-bit levels) of the red pixels in the ellipse inscribed in the area; none
/// when there is no such pixel.
std::optional<RedEyeAreaStatistics> GetRedEyeAreaStatistics(const CDIB& image, const RECT& area);
/// The same over the pixels of `area` whose centres lie in the ellipse inscribed in `ellipseBox`, a rectangle in the
/// same coordinates that may reach beyond the area and the image: an area cut to the image keeps the caller's ellipse.
std::optional<RedEyeAreaStatistics> GetRedEyeAreaStatistics(const CDIB& image, const RECT& area,
                                                            const RECT& ellipseBox);

/// 1 where the redness passes the threshold, else 0; empty when refused.
std::vector<int> GetRedEyeMask(const CDIB& image, const RECT& area, double threshold);

/// The score (average redness x roundness x the brightest minimum channel around it) at which an eye counts:
/// max(0.67 x the best score, the second best), so that at most the two best and those tied with the second pass.
double EyeScoreThreshold(std::span<const double> scores);

/// 1 for each component (in id order) that scores as an eye: at least 10 pixels and a score at the threshold. Writes
/// the scores to `scores` when it has room for them. Empty without components or when refused.
std::vector<int> GetComponentFlags(const CDIB& image, const RECT& area, const CConnectedComponents& components,
                                   std::span<double> scores = {});

/// Weights 0..s for every pixel of the area: the red luma of the pixels in the ellipse of each flagged eye (a third of
/// its box on each axis), fading to 0 at s + 1.4 times that, summed up to 1 and multiplied by s. Empty when refused or
/// when `flags` does not match the components.
std::vector<double> GetRedEyeWeights(const CDIB& image, const RECT& area, const CConnectedComponents& components,
                                     std::span<const int> flags, double s);

/// The pixel pulled toward the tint with a weight 0..1: 0 gives the pixel itself, fourth word included; otherwise a
/// 64-bit pixel gets 0 in its fourth word.
Bgr24 CorrectRedEyePixel(Bgr24 pixel, double weight, COLORREF tint);
Rgba64 CorrectRedEyePixel(Rgba64 pixel, double weight, COLORREF tint);

/// Corrects the red eyes of `source` inside `area` (rows in memory order, clipped to the image; the statistics that
/// set the threshold keep the ellipse of the whole area), writing the area's pixels into `target`, which must have
/// the source's size and depth (it may be the source); pixels outside the area are not written. The search works on
/// a slightly blurred copy of the source: it takes the red pixels in the ellipse of the area, labels those redder
/// than a threshold set by them, keeps the one or two roundest and reddest blobs and pulls them toward the tint.
/// strength 0..100; any other value counts as 50. Reports (row of the area, its height) after each corrected row.
/// False for a wrong format or size, an inverted area, one outside the image, no red pixel, no blob, when memory runs
/// out or when cancelled, which leaves the rows written so far.
bool IP_RedeyeRemove(const DIBHandle& source, CDIB& target, const RECT& area, int strength, RedEyeTint preset,
                     COLORREF customTint, const Progress& progress = {});

/// A square around the red pupil nearest `point` (rows from the top; a point outside is moved to the nearest pixel),
/// searched within a tenth of the smaller side of the image, and clipped to the image; rows from the top, right and
/// bottom exclusive. The caller's progress goes to the cut of the search window. None for a wrong format, no red
/// pixel near the point, an image whose smaller side is below 45 pixels, when memory runs out or when cancelled.
std::optional<RECT> IP_RedeyeRectFromPoint(const DIBHandle& image, POINT point, const Progress& progress = {});
/// The same for pixels that stay the caller's: a header of a bottom-up image (24 or 64 bits per pixel, compression
/// plain RGB or 16 bits per channel) and its rows, which are only read and never kept or freed. None as well for a
/// null header or null bits, and for a header of another kind.
std::optional<RECT> IP_RedeyeRectFromPoint(const BITMAPINFOHEADER* header, const void* bits, POINT point,
                                           const Progress& progress = {});

/// Writes all of `target`, which must have the source's size and depth: a copy of the source in which the red pixels
/// of the ellipse inscribed in `area` (rows from the top; any rectangle, whose ellipse keeps its shape where it reaches
/// beyond the picture, and of which only the pixels inside are visited) are recoloured by `method`. A pixel
/// counts as red when its I chroma (of YIQ on cube roots of the levels) passes a threshold that falls as `level`
/// (0..255, on 8-bit levels) rises, and at least 3 of its 3 x 3 neighbours count too. `colour` serves the methods that
/// name none. Reports (row, height) after every row of each pass. False for a wrong format or size, or when cancelled.
bool IP_RedeyeEllipse(const CDIB& source, CDIB& target, int level, const RECT& area, RedEyeRecolour method,
                      COLORREF colour, const Progress& progress = {});

/// A copy of the source with its red eyes inside `area` corrected as IP_RedeyeRemove does. Empty when that fails.
DIBHandle IP_RedeyeRemoveDIB(const DIBHandle& source, int strength, const RECT& area, RedEyeTint preset,
                             COLORREF customTint, const Progress& progress = {});
/// A copy of the source recoloured as IP_RedeyeEllipse does. Empty when that fails.
DIBHandle IP_RedeyeEllipseDIB(const DIBHandle& source, int level, const RECT& area, RedEyeRecolour method,
                              COLORREF colour, const Progress& progress = {});

}  // namespace qor
