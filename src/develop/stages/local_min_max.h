// The local level maps of local contrast enhancement: an 8-bit plane of the picture (luminance, or the smallest or
// largest channel) smoothed by a chain of edge-aware levels whose radii shrink geometrically, applied from the smallest
// radius to the largest. Tuning constants come from the debug settings file (platform/ini_file.h):
//   [LocalLevels] IterDivFac (5), IterMinRad (1), MFac (2), DFac (2);
//   [Sigma] Sigma (30), 10CenterWeight (10);
//   [GIWO] DivFac (120), 100000exp (600000), 100000pow (100000), 10CenterWeight (10);
//   [SMCM] 100000e (271828), T (35), 10CenterWeight (10);
//   [SUSAN] 100000e (271828), T (45), 100000s (100000), read for variants above 3 and not used.
// A value that would divide by zero, make a weight larger than a centre weight of one, leave no weight at all or let
// the weighted sums overflow (DFac above 65536) falls back to its default.
#pragma once

#include <cstdint>
#include <vector>

#include "image/dib.h"
#include "image/image_view.h"
#include "image/progress.h"
#include "image/row_driver.h"

namespace qor {

/// Which plane of a colour source the maps are made from. Grey sources always use their own level.
namespace LocalLevelsMode {
inline constexpr int kLuminance = 0;
/// The first map from the per-pixel smallest channel, the second from the largest, built side by side.
inline constexpr int kSmallestAndLargest = 1;
/// This and any larger mode: the largest channel for both maps.
inline constexpr int kLargest = 2;
}  // namespace LocalLevelsMode

/// The operation of each level.
namespace LocalLevelsVariant {
inline constexpr int kBoxMean = 0;
/// Weighted by a hard limit on the difference ([Sigma]).
inline constexpr int kSigma = 1;
/// Weighted by an inverse power of the difference ([GIWO]).
inline constexpr int kInversePower = 2;
/// Weighted by a Gaussian of the difference ([SMCM]).
inline constexpr int kGaussian = 3;
}  // namespace LocalLevelsVariant

/// The radii of one chain, largest first: `radius`, then (r + 1) / div while that is at least the minimum, at most 32
/// of them. The box mean uses div 2 and minimum 10; the weighted variants [LocalLevels] IterDivFac and IterMinRad.
/// A negative radius counts as 0.
std::vector<int> LocalLevelRadii(int radius, int variant);

/// One box-mean level of `radius` (negative counts as 0) from `in` to `out`, which must have one size and must not
/// overlap. Rows are in storage order. With h = radius / 2 and d = radius - h, each pixel becomes the median of itself
/// and four medians of itself with the (2h + 1)-square box means at distance d along the two axes and the two
/// diagonals. A full box rounds its mean through min((sum + h + 1) / (2h + 1), 255), a box cut by an edge truncates,
/// and a box of one cell is the pixel itself. Reports every row. False when cancelled or the sizes differ.
[[nodiscard]] bool BoxMeanPass(ImageView<const std::uint8_t> in, ImageView<std::uint8_t> out, int radius,
                               const RowReporter& report = {});

/// One weighted level of `radius` with variant 1, 2 or 3: each pixel becomes the weighted mean of itself (with the
/// centre weight) and a grid of box means around it, each weighted by its difference from the pixel. Reports at most
/// every 31 ms. False when cancelled, when the sizes differ or for any other variant.
[[nodiscard]] bool WeightedMeanPass(ImageView<const std::uint8_t> in, ImageView<std::uint8_t> out, int radius,
                                    int variant, const RowReporter& report = {});

/// Builds the local-minimum map into `firstMap` with the chain of `firstRadius` and the local-maximum map into
/// `secondMap` with the chain of `secondRadius` (a copy of the first when the radii are equal). Both maps must be 8-bit
/// images of the source's size. The source is 8-bit grey, 16-bit grey (its high byte), 24-bit or 64-bit; `mode` and
/// `variant` are as above (variants 0 to 3). Colour sources in mode 1 are built by BuildLocalLevelsThreaded. Reports
/// through `progress` as a percentage of its slice. False on bad input, cancellation or when memory runs out; the maps
/// are then undefined.
[[nodiscard]] bool IP_LocalMinMax(const CDIB& source, CDIB& firstMap, CDIB& secondMap, int firstRadius,
                                  int secondRadius, int mode, int variant, const Progress& progress = {});

/// The two maps of a colour source side by side: the first from the per-pixel smallest channel, the second from the
/// largest. Only the calling thread calls the callback, with the mean of both chains' progress; a cancel stops both.
/// False for sources of fewer than 24 bits per pixel, bad maps or variants, or cancellation.
[[nodiscard]] bool BuildLocalLevelsThreaded(const CDIB& source, CDIB& firstMap, CDIB& secondMap, int firstRadius,
                                            int secondRadius, int variant, const Progress& progress = {});

}  // namespace qor
