/*
 * Builds, copies and compares the camera render profile and lets go of the images that a render
 * record holds.
 */
#include "develop/processor/develop_render_params.h"

namespace qor {

CRAWRenderParams::CRAWRenderParams() {
  CameraProfile.SetCalibrationIlluminant1(lsStandardLightA);
  CameraProfile.SetCalibrationIlluminant2(lsD65);
}

CRAWRenderParams& CRAWRenderParams::operator=(const CRAWRenderParams& other) {
  m_ReservedValue = other.m_ReservedValue;
  m_ExposureBias = other.m_ExposureBias;
  m_LegacyWhiteLevel = other.m_LegacyWhiteLevel;
  m_ProfileName = other.m_ProfileName;
  // The setters normalise and round what they are given, so a matrix can come out slightly
  // different from the source's, and IsEqual may then tell the two apart.
  const dng_camera_profile& from = other.CameraProfile;
  CameraProfile.SetColorMatrix1(from.ColorMatrix1());
  CameraProfile.SetColorMatrix2(from.ColorMatrix2());
  CameraProfile.SetCalibrationIlluminant1(from.CalibrationIlluminant1());
  CameraProfile.SetCalibrationIlluminant2(from.CalibrationIlluminant2());
  CameraProfile.SetReductionMatrix1(from.ReductionMatrix1());
  CameraProfile.SetReductionMatrix2(from.ReductionMatrix2());
  LensWarp = other.LensWarp;
  return *this;
}

bool CRAWRenderParams::IsEqual(const CRAWRenderParams& a, const CRAWRenderParams& b) {
  return a.CameraProfile.EqualData(b.CameraProfile) && a.m_ReservedValue == b.m_ReservedValue &&
         a.m_LegacyWhiteLevel == b.m_LegacyWhiteLevel && a.m_ExposureBias == b.m_ExposureBias &&
         a.m_ProfileName == b.m_ProfileName;
}

void CRAWRenderParams::SetProfileName(std::string_view name) {
  // The text "ab\0cd" is kept as "ab"; without a zero byte find gives npos and substr takes
  // everything.
  name = name.substr(0, name.find('\0'));
  m_ProfileName = name.substr(0, kMaxProfileName);
}

void DevelopRenderSettings::ReleaseImages() {
  FirstSource.Reset();
  LightingReference.Reset();
  ViewImage.Reset();
  // The resets above drop this record's references alone, but copies of the record share the
  // cache, so clearing it empties theirs too.
  if (CloneHealCache) CloneHealCache->Clear();
}

}  // namespace qor
