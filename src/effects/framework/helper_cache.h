// The intermediate results that an effect keeps between requests.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "image/dib.h"

namespace qor {

/// The settings that a result was made with, compared bit for bit.
class CacheKey {
 public:
  CacheKey() = default;
  template <class... Numbers>
  explicit CacheKey(Numbers... numbers) : m_Bits{std::bit_cast<std::uint64_t>(static_cast<double>(numbers))...} {}

  bool operator==(const CacheKey&) const = default;

 private:
  std::vector<std::uint64_t> m_Bits;
};

/// A blur radius, which matches any other within 1e-5.
struct RadiusKey {
  float Radius = 0;
  bool operator==(const RadiusKey& other) const { return Radius - other.Radius < 1e-5 && other.Radius - Radius < 1e-5; }
};

/// One result and its key. `Content` is a handle or a smart pointer; an empty one is never kept.
template <class Content, class Key = CacheKey>
class HelperCacheSlot {
 public:
  bool IsValidFor(const Key& key) const { return m_Content && m_Key == key; }

  /// The kept result if it was made for this key, else that of `build()`.
  template <class Build>
  Content Get(Key key, const Build& build) {
    if (!IsValidFor(key)) {
      Reset();  // First, so that the two are never in memory together.
      m_Content = build();
      m_Key = std::move(key);
    }
    return m_Content;
  }

  void Reset() { m_Content = {}; }

 private:
  Content m_Content;
  Key m_Key;
};

using ImageCache = HelperCacheSlot<DIBHandle>;
using BlurredImageCache = HelperCacheSlot<DIBHandle, RadiusKey>;

}  // namespace qor
