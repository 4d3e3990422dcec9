// The one call through which a host renders a picture with the Develop engine, from a settings text to the finished
// picture, and the reader of the curve text that comes with a RAW picture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "develop/processor/develop_render_params.h"
#include "develop/settings/develop_params.h"
#include "develop/settings/overlay_list.h"
#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// The curve text of a RAW render: the text itself, or the number of a string resource of the host module that holds
/// it. String resources exist on Windows only; elsewhere a number reads as a text that is not valid.
using CurveTextSource = std::variant<std::string, std::uint32_t>;

/// What a host hands ApplyDevelopProcessing beside the picture.
struct DevelopRequest {
  /// The source is a camera mosaic of four 16-bit words a pixel (or its demosaiced form): the settings record takes
  /// the stored RAW defaults and the render takes the RAW road. RawInfo must then be given.
  bool IsRaw = false;
  /// RAW only: the as-shot multipliers per CFA colour (red, green, blue, second green). None leaves them 0, which the
  /// camera colour counts as 1.
  std::optional<std::array<float, 4>> WhiteBalance;
  /// RAW only: the camera data; copied.
  const RawImageInfo* RawInfo = nullptr;
  /// RAW only: the four tone curves of the render (ParseCurveSettings). A text that cannot be read leaves them off.
  CurveTextSource CurveText;
  /// The Develop settings text. Empty gives a new record's defaults, as does a text that does not parse.
  std::string_view SettingsText;
  /// The size of the source relative to the full-resolution picture; scales the sizes of the detail steps.
  double DetailScale = 1.0;
  ProgressCallback Callback = nullptr;
  void* CallbackContext = nullptr;
  /// Lets the stages write into the source itself.
  bool InPlace = false;
  /// The result is reduced to 8 bits per channel.
  bool EightBitOutput = false;
  /// Masks of the seven TuningBrushes records; a record whose handle is empty keeps its own. When given, the list's
  /// TransformPending becomes `TransformPending`.
  const std::array<DIBHandle, OverlayList::kRecordCount>* Masks = nullptr;
  int TransformPending = 0;
};

/// Renders `source` as `request` says, with a processor of its own that lives for this call only: reads the settings
/// text into a new record (for a RAW source with the stored RAW defaults and, when the text leaves the colour profile
/// inactive, the camera profile's name as an active profile of at most 259 characters), gives it the masks, and runs
/// a full render. Empty, with the trace "ApplyDevelopProcessing: Failed!\n", for an empty source, a RAW request
/// without camera data, and a render that fails or is cancelled. Without InPlace the source does not change.
DIBHandle ApplyDevelopProcessing(DIBHandle source, const DevelopRequest& request);

/// Reads a curve text: a command document of "int" values, four tone curves drawn in a control of W x H pixels
/// ("CurveControlWidthEx", "CurveControlHeightEx"), with node counts "NumRGBNodesEx", "NumRedNodesEx",
/// "NumGreenNodesEx", "NumBlueNodesEx" and nodes "RGBNodesExX<i>", "RGBNodesExY<i>" (and Red, Green, Blue) in control
/// pixels, y downwards. A node (x, y) becomes the curve point (x / W, 1 - y / H); a missing node key reads as 0.
///
/// Into `render` (when given): its four curves, and UseCurves, which is false unless the text is valid. Into `group`
/// (when given): the RGB, R, G and B channels, the black point of each channel x 255 / W of its first node and the
/// white point of its last node (truncated); the group is left inactive, at Version 7, without the legacy camera
/// curve. False, with the curves of both as they were, for a text that is not a document, W or H below 1, or a
/// node count below 2 or above 256.
bool ParseCurveSettings(std::string_view text, DevelopRenderSettings* render, ToneCurveGroup* group);

/// The text of string resource `id` of the host executable (LoadResourceString); none when it has no such text, and
/// always off Windows.
std::optional<std::string> LoadCurveTextResource(std::uint32_t id);

}  // namespace qor
