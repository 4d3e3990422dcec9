// The display colour transform: composed 24-bit rows are converted from the image's colour profile to the monitor's
// just before they are drawn, optionally soft-proofing through a third profile. Two engines: Little CMS, and on
// Windows the Windows colour system. Building a transform is expensive, so it is cached with the inputs it was built
// from and rebuilt only when a rebuild was requested and the inputs really changed.
//
// The host application derives the object and answers its questions; it is shared through an ObjectHandle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/object_handle.h"

#ifdef _WIN32
#include "platform/win32_types.h"
// After windows.h.
#include <icm.h>
#endif

namespace qor {

/// The settings object of the host, shared by many transforms through a DisplaySettingsHolder.
class CDisplayColorSettings {
 public:
  virtual ~CDisplayColorSettings() = default;
  /// The file of the images' colour profile.
  virtual std::string GetSourceProfileName() const = 0;
  /// True for the Windows colour system, false for Little CMS.
  virtual bool UseWindowsColorSystem() const = 0;
};

/// Settings shared between transforms. Whoever reads or changes the settings object holds `Lock` meanwhile.
struct DisplaySettingsHolder {
  std::shared_ptr<CDisplayColorSettings> Settings;
  std::mutex Lock;
};

class CDisplayColorTransform {
 public:
  /// The Little CMS pixel format of 8-bit B, G, R rows: the only one that TransformRows applies.
  static constexpr std::uint32_t kBgr8Format = 0x40419;
  /// The rendering intent that every transform leaves the last profile with: relative colorimetric.
  static constexpr int kRelativeColorimetric = 1;

  virtual ~CDisplayColorTransform();
  CDisplayColorTransform(const CDisplayColorTransform&) = delete;
  CDisplayColorTransform& operator=(const CDisplayColorTransform&) = delete;

  // ---- The host's answers. They may be asked from any drawing thread. ----

  /// Whether these rows are to be transformed at all.
  virtual bool ShouldTransform(const std::uint8_t* rows, int rowCount, int width) = 0;
  /// The file of the monitor's colour profile.
  virtual std::string GetMonitorProfileName() = 0;
  /// The file of the profile that soft-proofing simulates.
  virtual std::string GetProofProfileName() = 0;
  /// 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute colorimetric: for the proof profile.
  virtual int GetRenderingIntent() = 0;
  virtual bool IsSoftProofing() = 0;
  /// Marks colours that the proof profile cannot show; only together with soft-proofing, only with Little CMS.
  virtual bool IsGamutCheck() = 0;

  // ---- The engine's side ----

  /// Transforms `rowCount` rows of `width` B, G, R pixels in place, `stride` bytes apart (negative for rows that
  /// lie upwards in memory), rebuilding first when a rebuild was requested. Bytes beyond each row's pixels stay.
  /// False, with the rows unchanged, when the host declines, the rows are null or empty, there is no transform of
  /// the chosen engine, or it was built for another pixel format than kBgr8Format.
  bool TransformRows(std::uint8_t* rows, int rowCount, int width, std::ptrdiff_t stride);

  /// False when no rebuild was requested. Otherwise gathers the inputs and, when they differ from those of the
  /// present transform of the chosen engine (or there is none), builds a new one, and returns true whatever the
  /// outcome. A profile that cannot be opened leaves no transform; the next request tries again.
  bool Rebuild();
  /// Asks the next TransformRows to rebuild. Any thread may call it.
  void RequestRebuild() { m_RebuildRequested = true; }

  /// The explicit source profile when set; else the settings object's answer, asked under the holder's lock; else
  /// the default source profile.
  std::string GetSourceProfileName() const;
  /// The settings object's answer under the holder's lock; false (Little CMS) without one.
  bool UsesWindowsColorSystem() const;

  /// True when both profile files open and their 128-byte headers are equal.
  static bool SameProfileHeader(const std::string& name1, const std::string& name2);

  void SetSettingsHolder(std::shared_ptr<DisplaySettingsHolder> holder);
  void SetDefaultSourceProfileName(std::string name);
  /// Wins over the settings and the default when not empty.
  void SetSourceProfileName(std::string name);
  /// The Little CMS format of both sides of the next transform built; kBgr8Format unless changed.
  void SetPixelFormat(std::uint32_t format);

#ifdef _WIN32
  /// Opens a profile file for the Windows colour system, or null for a null or longer than 259-character name, a
  /// file that cannot be opened, or one that is not a valid profile. The caller closes it with CloseColorProfile.
  static HPROFILE OpenProfileFile(const char* name);
#endif

 protected:
  CDisplayColorTransform() = default;

 private:
  // What a transform was built from.
  struct Inputs {
    std::string Source, Monitor, Proof;
    bool Valid = false;
    int Intent = 0;
    std::uint32_t Flags = 0;
    bool SoftProofing = false;
    std::uint32_t PixelFormat = 0;
    bool WindowsEngine = false;
  };

  bool UnchangedFor(const Inputs& now, bool sourceUnchanged) const;
  void BuildLittleCms(const Inputs& now);
  void BuildWindows(const Inputs& now);

  std::shared_ptr<DisplaySettingsHolder> m_Holder;
  std::string m_DefaultSourceName;
  std::string m_SourceName;

  // Guards everything below, and the holder pointer and names above while they are changed or copied.
  mutable std::mutex m_Lock;
  void* m_LittleCmsTransform = nullptr;  // Owned.
  void* m_WindowsTransform = nullptr;    // Owned.
  Inputs m_Built;
  std::uint32_t m_PixelFormat = kBgr8Format;

  // Set by the owner, cleared by every rebuild attempt. The first use builds.
  std::atomic<bool> m_RebuildRequested = true;
};

using DisplayTransformHandle = ObjectHandle<CDisplayColorTransform>;

}  // namespace qor
