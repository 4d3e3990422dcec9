// Settings of the QorFX filter as the graph tests give them: one record, set on the filter through its interfaces
// and on a portable pipeline alike, so that a test can compare the filter's frames with the pipeline's.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "videofilter/directshow/qorfx.h"
#include "videofilter/frame_pipeline.h"

namespace qor::testing_graph {

struct Settings {
  std::vector<EffectStep> Steps{};
  int UnprocessedPercent = 0;
  std::optional<std::array<int, 3>> Resize{};  // width, height, mode
  std::optional<int> Angle{};
  bool KeepRotatedSize = false;
  double BorderFraction = 0;  // Of the frame's width and height; 0 leaves the border as it is.
};

inline Settings One(int kind, void* block) { return {.Steps = {{kind, block}}}; }
inline Settings Resized(int width, int height, int mode) { return {.Resize = std::array{width, height, mode}}; }
inline Settings Turned(int angle, bool keep) { return {.Angle = angle, .KeepRotatedSize = keep}; }

// The interfaces of one filter that settings go through; the border's may be null when no case sets one.
struct FilterControls {
  IQorFX* Effects = nullptr;
  IResize* Resize = nullptr;
  IQorRotateTransform* Rotate = nullptr;
  IQorBorder* Border = nullptr;
};

// The colour of every border that the tests draw: its channels differ, so that a channel out of place shows.
inline constexpr COLORREF kBorderColour = 0x00336699;

// Sets `settings` on the filter through `controls`, and on `reference` alike. `list` keeps the steps that the
// filter was given for as long as the caller keeps it.
inline void ApplySettings(const FilterControls& controls, const Settings& settings, std::vector<EffectStep>& list,
                          FramePipeline& reference) {
  list = settings.Steps;
  const EffectSettings steps = {static_cast<int32_t>(list.size()), list.empty() ? nullptr : list.data(),
                                settings.UnprocessedPercent};
  ASSERT_EQ(controls.Effects->SetEffects(&steps), S_OK);
  reference.SetEffects(steps);
  if (settings.Resize) {
    const auto [width, height, mode] = *settings.Resize;
    ASSERT_EQ(controls.Resize->put_Size(height, width, mode), S_OK);
    reference.SetResize(width, height, mode);
  }
  if (settings.Angle) {
    ASSERT_EQ(controls.Rotate->SetKeepRotatedSize(settings.KeepRotatedSize), S_OK);
    ASSERT_EQ(controls.Rotate->SetAngle(*settings.Angle), S_OK);
    reference.SetKeepRotatedSize(settings.KeepRotatedSize);
    reference.SetAngle(*settings.Angle);
  }
  if (settings.BorderFraction != 0) {
    ASSERT_NE(controls.Border, nullptr);
    ASSERT_EQ(controls.Border->SetBorderColor(kBorderColour), S_OK);
    ASSERT_EQ(controls.Border->SetBorderSize(settings.BorderFraction, settings.BorderFraction), S_OK);
    reference.SetBorderColour(kBorderColour);
    reference.SetBorderSize(settings.BorderFraction, settings.BorderFraction);
  }
}

}  // namespace qor::testing_graph
