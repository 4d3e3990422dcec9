// The host side of the display colour transform that the engine ships: the choices that a viewer would offer, set
// from any thread, and a settings object for the images' profile and the engine.
#pragma once

#include <mutex>
#include <string>

#include "display/display_color_transform.h"

namespace qor {

/// What to draw through. Profile names are files; an empty monitor profile turns the transform off.
struct DisplayProfileChoice {
  std::string MonitorProfileName;
  std::string ProofProfileName;
  int RenderingIntent = 0;  ///< For the proof profile: 0 perceptual .. 3 absolute colorimetric.
  bool SoftProofing = false;
  bool GamutCheck = false;
};

/// Transforms 24-bit B, G, R rows (Little CMS unless a settings object chooses the Windows colour system) whenever
/// a monitor profile is chosen.
class CDefaultDisplayColorTransform : public CDisplayColorTransform {
 public:
  CDefaultDisplayColorTransform() = default;
  explicit CDefaultDisplayColorTransform(DisplayProfileChoice choice) : m_Choice(std::move(choice)) {}

  /// Takes the new choice and asks for a rebuild, which keeps the present transform when nothing really changed.
  void SetChoice(DisplayProfileChoice choice);
  DisplayProfileChoice GetChoice() const;

  bool ShouldTransform(const std::uint8_t* rows, int rowCount, int width) override;
  std::string GetMonitorProfileName() override;
  std::string GetProofProfileName() override;
  int GetRenderingIntent() override;
  bool IsSoftProofing() override;
  bool IsGamutCheck() override;

 private:
  mutable std::mutex m_ChoiceLock;
  DisplayProfileChoice m_Choice;
};

/// A settings object of plain values. Change them only while holding the lock of the holder that shares it, then
/// ask the transforms for a rebuild.
class CDefaultDisplayColorSettings : public CDisplayColorSettings {
 public:
  std::string GetSourceProfileName() const override { return SourceProfileName; }
  bool UseWindowsColorSystem() const override { return WindowsColorSystem; }

  std::string SourceProfileName;
  bool WindowsColorSystem = false;
};

}  // namespace qor
