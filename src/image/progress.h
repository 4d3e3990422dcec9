#pragma once

#include "platform/rounding.h"

namespace qor {

/// Returns non-zero to go on and 0 to cancel. It is called on the thread that started the operation.
using ProgressCallback = int (*)(void* context, int current, int total);

/// A caller's callback, with the slice of the whole task that the present step covers. The default one never cancels.
struct Progress {
  ProgressCallback Callback = nullptr;
  void* Context = nullptr;
  double Start = 0.0;
  double End = 1.0;

  /// Passes the two numbers on as they are. False means cancelled.
  [[nodiscard]] bool Report(int current, int total) const {
    return !Callback || Callback(Context, current, total) != 0;
  }

  /// Reports a fraction of this step as a percentage of the whole task, truncated. False means cancelled.
  [[nodiscard]] bool ReportFraction(double fraction) const { return Report(Truncate(At(fraction) * 100), 100); }

  /// Where a fraction of this step lies in the whole task.
  double At(double fraction) const { return fraction * (End - Start) + Start; }

  /// The progress of a part of this step, given in fractions of it.
  Progress Slice(double from, double to) const { return {Callback, Context, At(from), At(to)}; }

  /// The same callback for a step that covers the slice [start, end] of the whole task, given directly.
  Progress Between(double start, double end) const { return {Callback, Context, start, end}; }

  /// The same callback for a step that reports as if it were the whole task.
  Progress Whole() const { return {Callback, Context}; }
};

}  // namespace qor
