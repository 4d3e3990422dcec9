// The running time drawn onto a frame with the system's text output.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "videofilter/qorfx_api.h"

namespace qor {

/// Whole seconds as "HH:MM:SS" (hours of two digits or more); negative times count as 0.
std::string FormatHMS(std::int64_t seconds);

/// The text of a frame: its time, then "/" and the duration when that is not 0 (times in 100-ns units).
std::string TimeStampText(const TimeStampSettings& settings);

/// Draws the time stamp of `settings` onto `bits`, a frame of `header`'s geometry (24 bits, rows padded to 4 bytes,
/// rows in either order). Returns false, leaving the frame as it was, when the frame is skipped for blinking, the
/// header or the bytes do not describe a whole frame, or the drawing surface cannot be made.
///
/// Blinking: when Blink is set and BlinkPeriod is not 0, a counter shared by every filter of the process counts the
/// frames, and each BlinkPeriod-th frame gets no stamp.
bool DrawTimeStamp(const BITMAPINFOHEADER& header, std::span<std::uint8_t> bits, const TimeStampSettings& settings);

}  // namespace qor
