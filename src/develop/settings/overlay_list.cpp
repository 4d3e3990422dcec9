/*
 * Answers questions about one list of local adjustments and edits its records in place. The
 * queries for adjustments and shown overlays test the list's own Active flag first and then each
 * record's IsSelected; the two that concern what is in use or on display also want Enabled. An
 * edit with an index out of range changes nothing. Equality rests on IsDifferent and never looks
 * at the masks, so two lists that differ in their masks alone compare equal.
 */
#include "develop/settings/overlay_list.h"

#include <algorithm>
#include <span>

#include "develop/settings/decimal_tolerance.h"

namespace qor {
namespace {

bool HasAdjustment(const OverlayRecord& record, OverlayAdjustment adjustment) {
  switch (adjustment) {
    case OverlayAdjustment::Any:
      // Feathering and ShowMask do not count as adjustments. The doubles are tested against exact
      // zero, so an Exposure of 0.000001 counts here although IsDifferent would not tell it from
      // 0.
      return record.Exposure != 0.0 || record.FillLight != 0.0 || record.Contrast != 0 || record.Saturation != 0 ||
             record.Clarity != 0 || record.Sharpness != 0 || record.ExtraAmount != 0;
    case OverlayAdjustment::Exposure: return record.Exposure != 0.0;
    case OverlayAdjustment::FillLight: return record.FillLight != 0.0;
    case OverlayAdjustment::Contrast: return record.Contrast != 0;
    case OverlayAdjustment::Saturation: return record.Saturation != 0;
    case OverlayAdjustment::Clarity: return record.Clarity != 0;
    case OverlayAdjustment::Sharpness: return record.Sharpness != 0;
    // The sign splits Sharpness in two: -20 answers true to Sharpness and Blurring, but false to
    // Sharpening.
    case OverlayAdjustment::Sharpening: return record.Sharpness > 0;
    case OverlayAdjustment::Blurring: return record.Sharpness < 0;
    case OverlayAdjustment::ExtraAmount: return record.ExtraAmount != 0;
  }
  return false;
}

}  // namespace

bool OverlayRecord::IsDifferent(const OverlayRecord& a, const OverlayRecord& b) {
  constexpr double kTolerance = 1e-5;
  return !IsWithinDecimalTolerance(a.Exposure, b.Exposure, kTolerance) ||
         !IsWithinDecimalTolerance(a.FillLight, b.FillLight, kTolerance) || a.Contrast != b.Contrast ||
         a.Saturation != b.Saturation || a.Clarity != b.Clarity || a.Sharpness != b.Sharpness ||
         a.ExtraAmount != b.ExtraAmount;
}

bool operator==(const OverlayList& a, const OverlayList& b) {
  if (a.Active != b.Active || a.Version != b.Version || a.Records.size() != b.Records.size() ||
      a.OverlayColor != b.OverlayColor) {
    return false;
  }
  // Because of the tolerance this equality does not chain: Exposures of 0 and 0.000006 match, as
  // do 0.000006 and 0.000012, but 0 and 0.000012 do not.
  return std::ranges::equal(a.Records, b.Records, [](const OverlayRecord& left, const OverlayRecord& right) {
    return left.Active == right.Active && !OverlayRecord::IsDifferent(left, right) && left.Strokes == right.Strokes;
  });
}

void OverlayList::AddStroke(int record, std::string stroke) {
  if (record >= 0 && static_cast<std::size_t>(record) < Records.size()) {
    Records[record].Strokes.push_back(std::move(stroke));
  }
}

std::string OverlayList::GetStroke(int record, int stroke) const {
  if (record < 0 || record >= kRecordCount || static_cast<std::size_t>(record) >= Records.size()) return {};
  const std::vector<std::string>& strokes = Records[record].Strokes;
  return stroke >= 0 && static_cast<std::size_t>(stroke) < strokes.size() ? strokes[stroke] : std::string();
}

void OverlayList::SetRecord(int record, DIBHandle mask, const OverlayValues& values, int enabled, int active) {
  if (record < 0 || static_cast<std::size_t>(record) >= Records.size()) return;
  OverlayRecord& target = Records[record];
  target.Mask = std::move(mask);
  // The cast limits the assignment to the OverlayValues part. Strokes is not touched, so a record
  // that gets a new mask keeps the strokes it had.
  static_cast<OverlayValues&>(target) = values;
  target.Enabled = enabled;
  target.Active = active;
}

bool OverlayList::HasOverlayAdjustment(OverlayAdjustment adjustment) const {
  if (Active == 0) return false;
  // The minimum keeps first() within the span, since asking it for more elements than exist is
  // undefined.
  const auto firstSeven = std::span(Records).first(std::min<std::size_t>(Records.size(), kRecordCount));
  return std::ranges::any_of(firstSeven, [&](const OverlayRecord& record) {
    return record.IsSelected() && HasAdjustment(record, adjustment);
  });
}

bool OverlayList::HasActiveOverlay() const {
  if (Active == 0) return false;
  return std::ranges::any_of(Records, [&](const OverlayRecord& record) {
    // The adjustment test asks the whole list, not this record. With record 0 masked, Active and
    // Enabled but all zero, and record 2 masked and Active with Contrast 10 but not Enabled, the
    // result is true.
    return record.IsSelected() && record.Enabled != 0 &&
           (HasOverlayAdjustment(OverlayAdjustment::Any) || record.ShowMask != 0);
  });
}

std::optional<SIZE> OverlayList::GetOverlayMaskSize() const {
  std::optional<SIZE> size;
  for (const OverlayRecord& record : Records) {
    if (record.Mask) size = record.Mask->GetSize();
  }
  return size;
}

int OverlayList::GetActiveOverlayIndex() const {
  if (Active == 0) return -1;
  for (std::size_t i = 0; i < Records.size(); ++i) {
    const OverlayRecord& record = Records[i];
    if (record.Enabled != 0 && record.IsSelected() && record.ShowMask != 0) return static_cast<int>(i);
  }
  return -1;
}

void OverlayList::Reset() {
  Active = 0;
  Version = 7;
  OverlayColor = 255;
  MaskRect = {};
  AffectedArea = {};
  FastGain = 0;
  SelectedIndex = -1;
  // The records are emptied in place, not replaced, which keeps their number at kRecordCount and
  // every index valid.
  for (OverlayRecord& record : Records) {
    record.Mask.Release();
    record.Enabled = 0;
    record.Active = 0;
    record.Strokes.clear();
  }
}

}  // namespace qor
