#include "display/display_color_transform.h"

#include <lcms2.h>

#include <utility>

#include "display/windows_color_system.h"

namespace qor {
namespace {

static_assert(CDisplayColorTransform::kBgr8Format == TYPE_BGR_8);
static_assert(CDisplayColorTransform::kRelativeColorimetric == INTENT_RELATIVE_COLORIMETRIC);

// The Windows colour system's transforms are always made in this mode.
constexpr std::uint32_t kWindowsNormalMode = 2;

// Closes a Little CMS profile when it goes.
struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Profile OpenProfile(const std::string& name) { return Profile(cmsOpenProfileFromFile(name.c_str(), "r")); }

}  // namespace

CDisplayColorTransform::~CDisplayColorTransform() {
  if (m_LittleCmsTransform) cmsDeleteTransform(m_LittleCmsTransform);
  detail::DeleteWindowsColorTransform(m_WindowsTransform);
}

void CDisplayColorTransform::SetSettingsHolder(std::shared_ptr<DisplaySettingsHolder> holder) {
  const std::scoped_lock lock(m_Lock);
  m_Holder = std::move(holder);
}

void CDisplayColorTransform::SetDefaultSourceProfileName(std::string name) {
  const std::scoped_lock lock(m_Lock);
  m_DefaultSourceName = std::move(name);
}

void CDisplayColorTransform::SetSourceProfileName(std::string name) {
  const std::scoped_lock lock(m_Lock);
  m_SourceName = std::move(name);
}

void CDisplayColorTransform::SetPixelFormat(std::uint32_t format) {
  const std::scoped_lock lock(m_Lock);
  m_PixelFormat = format;
}

std::string CDisplayColorTransform::GetSourceProfileName() const {
  std::shared_ptr<DisplaySettingsHolder> holder;
  std::string name;
  {
    const std::scoped_lock lock(m_Lock);
    if (!m_SourceName.empty()) return m_SourceName;
    holder = m_Holder;
    name = m_DefaultSourceName;
  }
  // The holder's lock is never taken while the object's own is held.
  if (holder) {
    const std::scoped_lock lock(holder->Lock);
    if (holder->Settings) return holder->Settings->GetSourceProfileName();
  }
  return name;
}

bool CDisplayColorTransform::UsesWindowsColorSystem() const {
  std::shared_ptr<DisplaySettingsHolder> holder;
  {
    const std::scoped_lock lock(m_Lock);
    holder = m_Holder;
  }
  if (!holder) return false;
  const std::scoped_lock lock(holder->Lock);
  return holder->Settings && holder->Settings->UseWindowsColorSystem();
}

bool CDisplayColorTransform::SameProfileHeader(const std::string& name1, const std::string& name2) {
  return detail::SameProfileFileHeader(name1, name2);
}

bool CDisplayColorTransform::TransformRows(std::uint8_t* rows, int rowCount, int width, std::ptrdiff_t stride) {
  if (!rows || rowCount <= 0 || width <= 0 || !ShouldTransform(rows, rowCount, width)) return false;
  if (m_RebuildRequested) Rebuild();
  const bool windowsEngine = UsesWindowsColorSystem();

  // A rebuild on another thread replaces the handles under this lock; they are only ever read under it.
  const std::scoped_lock lock(m_Lock);
  if (windowsEngine) {
    if (!m_WindowsTransform) return false;
    detail::TranslateWindowsColorRows(m_WindowsTransform, rows, rowCount, width, stride);
    return true;
  }
  if (!m_LittleCmsTransform || cmsGetTransformInputFormat(m_LittleCmsTransform) != TYPE_BGR_8) return false;
  for (int y = 0; y < rowCount; ++y) {
    std::uint8_t* row = rows + y * stride;
    cmsDoTransform(m_LittleCmsTransform, row, row, static_cast<cmsUInt32Number>(width));
  }
  return true;
}

bool CDisplayColorTransform::UnchangedFor(const Inputs& now, bool sourceUnchanged) const {
  const Inputs& built = m_Built;
  const bool common = sourceUnchanged && now.Monitor == built.Monitor && now.Proof == built.Proof && built.Valid &&
                      now.Flags == built.Flags && now.SoftProofing == built.SoftProofing &&
                      now.Intent == built.Intent && now.WindowsEngine == built.WindowsEngine;
  if (now.WindowsEngine) return m_WindowsTransform && common;
  return m_LittleCmsTransform && common && now.PixelFormat == built.PixelFormat;
}

bool CDisplayColorTransform::Rebuild() {
  // Cleared first, so that a request made while this rebuild runs is not lost.
  if (!m_RebuildRequested.exchange(false)) return false;

  Inputs now;
  now.Source = GetSourceProfileName();
  now.Monitor = GetMonitorProfileName();
  now.Proof = GetProofProfileName();
  now.Intent = GetRenderingIntent();
  now.WindowsEngine = UsesWindowsColorSystem();
  now.SoftProofing = IsSoftProofing();
  if (now.WindowsEngine) {
    now.Flags = kWindowsNormalMode;
  } else if (now.SoftProofing) {
    now.Flags = cmsFLAGS_SOFTPROOFING | (IsGamutCheck() ? cmsFLAGS_GAMUTCHECK : 0);
  }
  now.Valid = true;

  std::string builtSource;
  {
    const std::scoped_lock lock(m_Lock);
    builtSource = m_Built.Source;
  }
  // Reading two profile files is slow: not under the lock.
  const bool sourceUnchanged = now.Source == builtSource || SameProfileHeader(now.Source, builtSource);

  const std::scoped_lock lock(m_Lock);
  now.PixelFormat = m_PixelFormat;
  // Another thread may have rebuilt while the files were read: the comparison then says nothing about what is built
  // now, so build again.
  if (UnchangedFor(now, sourceUnchanged && m_Built.Source == builtSource)) return true;
  if (now.WindowsEngine) {
    BuildWindows(now);
  } else {
    BuildLittleCms(now);
  }
  m_Built = std::move(now);
  return true;
}

void CDisplayColorTransform::BuildWindows(const Inputs& now) {
  detail::DeleteWindowsColorTransform(std::exchange(m_WindowsTransform, nullptr));
  m_WindowsTransform =
      detail::CreateWindowsColorTransform(now.Source, now.Monitor, now.Proof, now.SoftProofing, now.Intent);
}

void CDisplayColorTransform::BuildLittleCms(const Inputs& now) {
  if (m_LittleCmsTransform) cmsDeleteTransform(std::exchange(m_LittleCmsTransform, nullptr));
  // The library is never called with a profile that is missing.
  const Profile source = OpenProfile(now.Source);
  const Profile monitor = OpenProfile(now.Monitor);
  if (!source || !monitor) return;
  const cmsUInt32Number format = now.PixelFormat;
  if (now.SoftProofing) {
    const Profile proof = OpenProfile(now.Proof);
    if (!proof) return;
    m_LittleCmsTransform =
        cmsCreateProofingTransform(source.get(), format, monitor.get(), format, proof.get(),
                                   static_cast<cmsUInt32Number>(now.Intent), INTENT_RELATIVE_COLORIMETRIC, now.Flags);
  } else {
    // Without a proof the intent is relative colorimetric, whatever the host asks for.
    m_LittleCmsTransform =
        cmsCreateTransform(source.get(), format, monitor.get(), format, INTENT_RELATIVE_COLORIMETRIC, now.Flags);
  }
}

}  // namespace qor
