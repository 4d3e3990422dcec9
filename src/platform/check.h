#pragma once

namespace qor {

#ifdef QORFX_CHECKED
inline constexpr bool kCheckedBuild = true;
#else
inline constexpr bool kCheckedBuild = false;
#endif

[[noreturn]] void FailCheck(const char* condition, const char* file, int line);

}  // namespace qor

/// Stops a checked build when an invariant of our own code is broken. Never for validating input.
#define QOR_CHECK(condition) \
  (!::qor::kCheckedBuild || (condition) ? void() : ::qor::FailCheck(#condition, __FILE__, __LINE__))
