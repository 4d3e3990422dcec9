/*
 * Tracks which strokes a cached picture already carries and decides whether it can be reused.
 * Validate discards a cache that the settings no longer extend, while IsCloneHealCacheCurrent only
 * reports whether the two lists match in full.
 */
#include "develop/processor/clone_heal_cache.h"

#include <algorithm>

#include "develop/settings/develop_params.h"

namespace qor {
// Stroke texts hold numbers, commas and a few ASCII words; folding only A to Z keeps the comparison free of the locale.
bool IsSameStrokeText(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return fold(x) == fold(y); });
}

std::string CCloneHealCacheMgr::GetInstruction(int index) const {
  if (index < 0 || index >= GetInstructionCount()) return {};
  return m_Strokes[static_cast<std::size_t>(index)];
}

void CCloneHealCacheMgr::Clear() {
  m_Image.Reset();
  m_Strokes.clear();
}

void CCloneHealCacheMgr::Validate(const CDevelopParams* settings) {
  if (settings == nullptr) return;
  const std::vector<std::string>& wanted = settings->CloneHeal.Strokes;
  // The size test must come first, since std::equal reads as many wanted strokes as are held. Held
  // A, B survives wanted A, B, C, but not A, C or A alone.
  if (m_Strokes.size() > wanted.size() || !std::equal(m_Strokes.begin(), m_Strokes.end(), wanted.begin())) Clear();
}

bool IsCloneHealCacheCurrent(const CloneHealCacheHandle& cache, const CDevelopParams* settings) {
  if (!cache || settings == nullptr) return false;
  const std::vector<std::string>& wanted = settings->CloneHeal.Strokes;
  // Equal counts also keep the index into the wanted list within range below.
  if (cache->GetInstructionCount() != static_cast<int>(wanted.size())) return false;
  for (int i = 0; i < cache->GetInstructionCount(); ++i) {
    if (!IsSameStrokeText(cache->GetInstruction(i), wanted[static_cast<std::size_t>(i)])) return false;
  }
  return true;
}

}  // namespace qor
