/*
 * Keeps the host's display choice behind a mutex and answers the transform's questions from it.
 * Each getter locks and copies on its own, so answers gathered one after another can straddle a
 * SetChoice; the rebuild that SetChoice then requests gathers them again.
 */
#include "display/default_display_transform.h"

#include <utility>

namespace qor {

void CDefaultDisplayColorTransform::SetChoice(DisplayProfileChoice choice) {
  {
    const std::scoped_lock lock(m_ChoiceLock);
    m_Choice = std::move(choice);
  }
  // Asked for only after the choice is stored, so the rebuild that clears this request reads the
  // new choice and not the old one.
  RequestRebuild();
}

DisplayProfileChoice CDefaultDisplayColorTransform::GetChoice() const {
  const std::scoped_lock lock(m_ChoiceLock);
  return m_Choice;
}

bool CDefaultDisplayColorTransform::ShouldTransform(const std::uint8_t*, int, int) {
  const std::scoped_lock lock(m_ChoiceLock);
  return !m_Choice.MonitorProfileName.empty();
}

std::string CDefaultDisplayColorTransform::GetMonitorProfileName() {
  const std::scoped_lock lock(m_ChoiceLock);
  return m_Choice.MonitorProfileName;
}

std::string CDefaultDisplayColorTransform::GetProofProfileName() {
  const std::scoped_lock lock(m_ChoiceLock);
  return m_Choice.ProofProfileName;
}

int CDefaultDisplayColorTransform::GetRenderingIntent() {
  const std::scoped_lock lock(m_ChoiceLock);
  return m_Choice.RenderingIntent;
}

bool CDefaultDisplayColorTransform::IsSoftProofing() {
  const std::scoped_lock lock(m_ChoiceLock);
  return m_Choice.SoftProofing;
}

bool CDefaultDisplayColorTransform::IsGamutCheck() {
  const std::scoped_lock lock(m_ChoiceLock);
  return m_Choice.GamutCheck;
}

}  // namespace qor
