/*
 * Builds, applies and deletes colour transforms with the Windows colour system, and compares
 * profile headers. A transform is made from profiles opened and checked by OpenProfileFile, which
 * are closed again at once; the caller then owns the transform and passes it to the translate and
 * delete functions.
 */
#include <windows.h>
// After windows.h.
#include <icm.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/display_color_transform.h"
#include "display/windows_color_system.h"

namespace qor {
namespace {

// Compared with strlen, so the terminating zero is not counted.
constexpr std::size_t kLongestProfileName = 259;

// Opens a profile file for reading, or null.
HPROFILE OpenForReading(const std::string& name) {
  PROFILE profile{};
  profile.dwType = PROFILE_FILENAME;
  // The structure wants a pointer to non-const data, though the profile is opened only for
  // reading. The size next to it includes the terminating zero.
  profile.pProfileData = const_cast<char*>(name.c_str());
  profile.cbDataSize = static_cast<DWORD>(name.size() + 1);
  return OpenColorProfileA(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

}  // namespace

// Gives a handle that the caller must close, or null for a missing or overlong name, a file that
// does not open or a profile that is not valid.
HPROFILE CDisplayColorTransform::OpenProfileFile(const char* name) {
  if (!name) return nullptr;
  const std::size_t length = std::strlen(name);
  if (length > kLongestProfileName) return nullptr;
  const std::string copy(name, length);
  HPROFILE profile = OpenForReading(copy);
  BOOL valid = FALSE;
  if (profile && (!IsColorProfileValid(profile, &valid) || !valid)) {
    CloseColorProfile(profile);
    return nullptr;
  }
  return profile;
}

namespace detail {

void* CreateWindowsColorTransform(const std::string& source, const std::string& monitor, const std::string& proof,
                                  bool softProofing, int intent) {
  // The order of the profiles is the path of the colours: source, proof when soft-proofing, then
  // monitor. The intents come to one for two profiles or three for three; the call accepts either
  // a single intent or one for each profile.
  std::vector<HPROFILE> profiles = {CDisplayColorTransform::OpenProfileFile(source.c_str())};
  std::vector<DWORD> intents;
  if (softProofing) {
    profiles.push_back(CDisplayColorTransform::OpenProfileFile(proof.c_str()));
    intents = {static_cast<DWORD>(intent), static_cast<DWORD>(intent)};
  }
  profiles.push_back(CDisplayColorTransform::OpenProfileFile(monitor.c_str()));
  intents.push_back(CDisplayColorTransform::kRelativeColorimetric);

  HTRANSFORM transform = nullptr;
  // One profile that failed to open is enough to leave the transform null, but those that did open
  // are still closed below.
  if (std::ranges::find(profiles, nullptr) == profiles.end()) {
    transform = CreateMultiProfileTransform(profiles.data(), static_cast<DWORD>(profiles.size()), intents.data(),
                                            static_cast<DWORD>(intents.size()), NORMAL_MODE, INDEX_DONT_CARE);
  }
  for (HPROFILE profile : profiles) {
    if (profile) CloseColorProfile(profile);
  }
  return transform;
}

void DeleteWindowsColorTransform(void* transform) {
  if (transform) DeleteColorTransform(static_cast<HTRANSFORM>(transform));
}

void TranslateWindowsColorRows(void* transform, std::uint8_t* rows, int rowCount, int width, std::ptrdiff_t stride) {
  for (int y = 0; y < rowCount; ++y) {
    std::uint8_t* row = rows + y * stride;
    // Source and destination are the same row. Going row by row with a height of 1 lets the
    // caller's stride apply between rows, so the call's own strides can stay 0.
    TranslateBitmapBits(static_cast<HTRANSFORM>(transform), row, BM_RGBTRIPLETS, static_cast<DWORD>(width), 1, 0, row,
                        BM_RGBTRIPLETS, 0, nullptr, 0);
  }
}

bool SameProfileFileHeader(const std::string& name1, const std::string& name2) {
  // Sharing for reading lets both names be the same file. Validity is not checked here, and only
  // the headers count: profiles that differ just in their later data compare as the same.
  HPROFILE profile1 = OpenForReading(name1);
  HPROFILE profile2 = OpenForReading(name2);
  PROFILEHEADER header1{}, header2{};
  const bool same = profile1 && profile2 && GetColorProfileHeader(profile1, &header1) &&
                    GetColorProfileHeader(profile2, &header2) && std::memcmp(&header1, &header2, sizeof header1) == 0;
  if (profile1) CloseColorProfile(profile1);
  if (profile2) CloseColorProfile(profile2);
  return same;
}

}  // namespace detail
}  // namespace qor
