#include "platform/feature_switches.h"

namespace qor {
namespace {

constexpr int kDefaultOff[] = {50, 55, 63, 85};

constexpr std::array<std::uint8_t, kFeatureSwitchCount> StartValues() {
  std::array<std::uint8_t, kFeatureSwitchCount> switches{};
  switches.fill(1);
  for (const int index : kDefaultOff) switches[index] = 0;
  return switches;
}

}  // namespace

// Constant-initialised, so the values are there before any code of the module runs.
constinit std::array<std::uint8_t, kFeatureSwitchCount> g_FeatureSwitches = StartValues();

std::uint8_t GetFeatureSwitch(int index) {
  return index >= 0 && index < kFeatureSwitchCount ? g_FeatureSwitches[index] : 0;
}

void InitFeatureSwitches() { g_FeatureSwitches = StartValues(); }

void ClearDefaultOffFeatureSwitches() {
  for (const int index : kDefaultOff) g_FeatureSwitches[index] = 0;
}

}  // namespace qor
