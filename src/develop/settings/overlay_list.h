// The local adjustments of a Develop render: brushes and gradients, each a painted mask with its own values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/dib.h"
#include "platform/win32_types.h"

namespace qor {

/// The adjustment values of one brush or gradient, in the order in which OverlayList::SetRecord takes them.
struct OverlayValues {
  /// In EV.
  double Exposure = 0.0;
  double FillLight = 0.0;
  int Contrast = 0;
  int Saturation = 0;
  int Clarity = 0;
  /// Positive sharpens, negative blurs. Only the detail lists use it.
  int Sharpness = 0;
  /// Has no key in the settings text: only copies, comparisons and queries see it.
  int ExtraAmount = 0;
  /// Only the radial gradient lists use it.
  int Feathering = 30;
  /// 1 marks the record whose mask is shown as the coloured overlay.
  int ShowMask = 0;
};

/// One brush or gradient. Copies share the mask and copy the strokes.
struct OverlayRecord : OverlayValues {
  /// The painted 8-bit mask, or empty.
  DIBHandle Mask;
  /// The record is in use.
  int Enabled = 0;
  /// The record's adjustment applies.
  int Active = 0;
  /// The brush stroke instructions, in the order they were painted.
  std::vector<std::string> Strokes;

  /// Whether the gatherers take this record: it has a mask and is Active. Enabled does not matter.
  bool IsSelected() const { return Mask.IsValid() && Active != 0; }

  /// Whether the adjustment values differ: Exposure or FillLight by 1e-5 or more, or any integer value. Feathering,
  /// ShowMask, the mask, the flags and the strokes are not looked at.
  static bool IsDifferent(const OverlayRecord& a, const OverlayRecord& b);
};

/// What OverlayList::HasOverlayAdjustment asks about.
enum class OverlayAdjustment {
  Any = 0,
  Exposure = 1,
  FillLight = 2,
  Contrast = 3,
  Saturation = 4,
  Clarity = 5,
  Sharpness = 6,
  Sharpening = 7,
  Blurring = 8,
  ExtraAmount = 9,
};

/// One list of brushes or gradients. It always has kRecordCount records: nothing adds or removes any.
struct OverlayList {
  static constexpr int kRecordCount = 7;

  std::vector<OverlayRecord> Records = std::vector<OverlayRecord>(kRecordCount);
  int Active = 0;
  int Version = 7;
  /// The colour of the shown mask: red in the low byte, then green and blue.
  COLORREF OverlayColor = 255;
  /// Where the masks lie over the image.
  RECT MaskRect{};
  /// The part of the image that the list affects; empty means all of it.
  RECT AffectedArea{};
  /// Asks the tone stage for its fast gain. Has no key in the settings text.
  int FastGain = 0;
  int SelectedIndex = -1;
  /// 1 asks the geometry stage to bring the masks into the turned geometry; that stage clears it. Reset keeps it.
  int TransformPending = 0;

  /// Active, Version, the record count, the colour and, record by record, Active, the adjustment values and the strokes
  /// agree. Nothing else is compared.
  friend bool operator==(const OverlayList& a, const OverlayList& b);

  /// Appends a stroke to a record. Does nothing for a record that does not exist.
  void AddStroke(int record, std::string stroke);
  /// A copy of a stroke; empty when the record or the stroke does not exist.
  std::string GetStroke(int record, int stroke) const;
  /// Gives an existing record its mask, its values from Exposure to ShowMask and its two flags. Does nothing for a
  /// record that does not exist.
  void SetRecord(int record, DIBHandle mask, const OverlayValues& values, int enabled, int active);

  /// Whether the list is Active and has a masked, Enabled and Active record while some masked Active record has an
  /// adjustment or that record's mask is shown.
  bool HasActiveOverlay() const;
  /// Whether the list is Active and one of its masked Active records has the adjustment. Enabled is not looked at.
  bool HasOverlayAdjustment(OverlayAdjustment adjustment) const;
  /// The size of the last record's mask that holds an image, whether or not the record is in use; none without masks.
  std::optional<SIZE> GetOverlayMaskSize() const;
  /// The first Enabled and Active record with a mask that is shown; -1 when there is none or the list is not Active.
  int GetActiveOverlayIndex() const;

  /// Back to an unused list: the list's fields but TransformPending, and each record's mask, flags and strokes. The
  /// records' values and ShowMask flags stay.
  void Reset();
};

}  // namespace qor
