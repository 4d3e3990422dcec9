/*
 * Compares records by their shared run settings, and unpacks a Progress into the fields that
 * GetProgress reads.
 */
#include "effects/framework/filter_params.h"

#include <bit>
#include <cstdint>
#include <tuple>
#include <typeinfo>

namespace qor {

bool CFilterParams::IsEqual(const CFilterParams& other) const {
  const auto fields = [](const CFilterParams& p) {
    // Floating-point fields compare by their bits: 0.0 differs from -0.0, and a NaN matches one of
    // the same bits.
    return std::tuple(p.m_bAllowMultithreading, p.m_bConvertFormat, p.m_Destination.Get(), p.m_nFirstRow, p.m_nEndRow,
                      p.m_pfnProgress, p.m_pProgressContext, std::bit_cast<std::uint64_t>(p.m_dProgressStart),
                      std::bit_cast<std::uint64_t>(p.m_dProgressEnd), p.m_bInPlace,
                      std::bit_cast<std::uint32_t>(p.m_fSizeScale));
  };
  // typeid sees the class of the actual object, not the base.
  return typeid(*this) == typeid(other) && fields(*this) == fields(other);
}

void CFilterParams::SetProgress(const Progress& progress) {
  m_pfnProgress = progress.Callback;
  m_pProgressContext = progress.Context;
  m_dProgressStart = progress.Start;
  m_dProgressEnd = progress.End;
}

}  // namespace qor
