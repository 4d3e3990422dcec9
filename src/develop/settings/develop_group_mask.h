// A choice of settings groups: which ones to write, which ones a text held, which ones to copy.
#pragma once

#include <array>
#include <cstdint>

namespace qor {

class CDevelopParams;

/// The flags of a DevelopGroupMask. The Exposure group has one flag per field; it counts as chosen as a whole (its
/// Active and Version) when any of them is set.
enum class DevelopGroup : int {
  ExposureTreatment = 0,
  ExposureExposure = 1,
  ExposureHighlightRecovery = 2,
  ExposureContrast = 3,
  ExposureFillLight = 4,
  ExposureSaturation = 5,
  ExposureVibrance = 6,
  WhiteBalance = 7,
  ColorProfile = 8,
  ToneCurves = 9,
  BrightnessContrastCurves = 10,
  Lighting = 11,
  Sharpening = 12,
  NoiseReduction = 13,
  ChromaticAberration = 14,
  LensDistortion = 15,
  Rotation = 16,
  Perspective = 17,
  Vignette = 18,
  Crop = 19,
  AdvancedHSL = 20,
  AdvancedBlackAndWhite = 21,
  SplitTone = 22,
  RedEye = 23,
  ExposureClarityStrength = 24,
  TuningBrushes = 25,
  TuningGradients = 26,
  TuningRadialGradients = 27,
  DetailBrushes = 28,
  DetailGradients = 29,
  DetailRadialGradients = 30,
  PostCropVignette = 31,
  SoftFocus = 32,
  Style = 33,
  CloneHeal = 34,
};

/// 35 flags, one per DevelopGroup; a flag is set when it is not 0. A new mask has none set.
///
/// The set operations work on the packed word, in which the six local-adjustment lists share one bit: their results
/// hold only 0 and 1, and the six list flags always come out equal.
struct DevelopGroupMask {
  static constexpr int kFlagCount = 35;

  std::array<std::uint32_t, kFlagCount> Flags{};

  bool Has(DevelopGroup group) const { return Flags[static_cast<int>(group)] != 0; }
  void Set(DevelopGroup group, bool on = true) { Flags[static_cast<int>(group)] = on ? 1 : 0; }
  /// Whether any of the eight Exposure flags is set.
  bool HasExposure() const;

  void SetAll() { Fill(1); }
  void Fill(std::uint32_t value) { Flags.fill(value); }

  /// One bit per flag: bits 0-4 flags 0-4, 7-12 flags 5-10, 14-20 flags 11-17, 21-23 flags 19-21, 24 flag 18, 25-27
  /// flags 22-24, 28 any of the lists (flags 25-30), 29-32 flags 31-34. The other bits are 0.
  std::uint64_t Pack() const;
  /// Each flag becomes its bit, 0 or 1; the six lists all take bit 28. Bits without a flag are ignored.
  void Unpack(std::uint64_t word);

  void And(const DevelopGroupMask& other) { Unpack(Pack() & other.Pack()); }
  void Or(const DevelopGroupMask& other) { Unpack(Pack() | other.Pack()); }
  void Xor(const DevelopGroupMask& other) { Unpack(Pack() ^ other.Pack()); }
  void Not() { Unpack(~Pack()); }

  /// Clears RedEye and the six lists; CloneHeal stays.
  void ClearLocalEdits();
  /// Sets LensDistortion, Rotation, Perspective and Crop.
  void SetGeometry();
};

/// Copies the chosen groups from one record to another. Each Exposure field goes by its own flag (its Active and
/// Version with any of them; the fields without keys never); other groups go whole, fields without keys included.
/// Platform is never copied, and groups not chosen stay as they are. Null records do nothing.
void CopyDevelopGroups(const CDevelopParams* from, CDevelopParams* to, const DevelopGroupMask* groups);

}  // namespace qor
