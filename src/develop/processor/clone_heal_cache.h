// An image together with the clone and heal strokes already painted on it, so that a render paints only the strokes
// that were added since.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "image/dib.h"
#include "platform/object_handle.h"

namespace qor {

class CDevelopParams;

/// The cached image and, in painting order, the stroke texts applied to it. Shared through a CloneHealCacheHandle.
class CCloneHealCacheMgr {
 public:
  /// No image, no strokes.
  CCloneHealCacheMgr() = default;
  virtual ~CCloneHealCacheMgr() = default;

  /// The cached image, shared; empty when nothing is cached.
  DIBHandle GetCachedDIB() const { return m_Image; }
  /// Replaces the cached image; the strokes stay.
  void SetCachedDIB(DIBHandle image) { m_Image = std::move(image); }

  /// A copy of the stroke text at `index`; empty when the index is negative or not below the count.
  std::string GetInstruction(int index) const;
  /// Appends a stroke text.
  void AddInstruction(std::string text) { m_Strokes.push_back(std::move(text)); }
  int GetInstructionCount() const { return static_cast<int>(m_Strokes.size()); }

  /// Drops the image and the strokes.
  void Clear();

  /// Keeps the cache only while its strokes begin the settings' CloneHeal strokes, text for text and byte for byte;
  /// otherwise clears it. An empty cache always stays. Nothing happens for a null pointer.
  void Validate(const CDevelopParams* settings);

 private:
  DIBHandle m_Image;
  std::vector<std::string> m_Strokes;
};

using CloneHealCacheHandle = ObjectHandle<CCloneHealCacheMgr>;

/// Whether two stroke texts are the same when the case of the letters A to Z is ignored.
bool IsSameStrokeText(std::string_view a, std::string_view b);

/// Whether the cache holds exactly the settings' CloneHeal strokes: as many, and each pair of texts equal when the
/// case of the letters A to Z is ignored. Two empty lists are current; an empty handle or a null pointer is not.
bool IsCloneHealCacheCurrent(const CloneHealCacheHandle& cache, const CDevelopParams* settings);

}  // namespace qor
