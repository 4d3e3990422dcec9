// The negative (a raw picture's description) as far as the colour maths needs it, and the host that makes one.
#pragma once

#include <cstdint>
#include <memory>

namespace qor {

/// What the colour maths needs to know of a raw picture: how many colours its camera records.
class dng_negative {
 public:
  /// Three colours.
  dng_negative() = default;

  std::uint32_t ColorChannels() const { return m_ColorChannels; }
  /// Any count may be set; colour work refuses counts that no profile can be valid for.
  void SetColorChannels(std::uint32_t channels) { m_ColorChannels = channels; }

 private:
  std::uint32_t m_ColorChannels = 3;
};

/// Makes the objects of a raw rendering. It needs no allocator and no way to be aborted: nothing it makes is large.
class dng_host {
 public:
  dng_host() = default;

  /// A new negative of three colours; never null.
  std::unique_ptr<dng_negative> Make_dng_negative() const { return std::make_unique<dng_negative>(); }
};

}  // namespace qor
