// Process-wide switches that turn parts of the engine on or off. They hold their start values from the moment the
// module is loaded; the only one the engine reads is kFeatureOpenCL.
#pragma once

#include <array>
#include <cstdint>

namespace qor {

inline constexpr int kFeatureSwitchCount = 89;
/// While on, the shared GPU context may be set up.
inline constexpr int kFeatureOpenCL = 86;

/// Each switch is 0 or 1. Written only by the two calls below, which are for start-up; read by GetFeatureSwitch.
extern std::array<std::uint8_t, kFeatureSwitchCount> g_FeatureSwitches;

/// The switch `index` (0 to 88); 0 for any other index.
std::uint8_t GetFeatureSwitch(int index);

/// Gives every switch its start value again: all on but 50, 55, 63 and 85.
void InitFeatureSwitches();
/// Turns switches 50, 55, 63 and 85 off again and leaves the rest.
void ClearDefaultOffFeatureSwitches();

}  // namespace qor
