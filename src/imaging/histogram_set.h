// Up to three image histograms side by side, one of them current, with statistics over the current one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/dib.h"
#include "image/progress.h"
#include "imaging/levels.h"

namespace qor {

/// The red, green, blue and luminance counts of one image over 256 levels (65536 only while a 64-bit count waits
/// to be folded), the largest count of each, a valid flag and a small picture of the image.
class HistogramChannels {
 public:
  /// Cleared arrays of `bins` levels (held at 1 or more), maxima 0, valid.
  explicit HistogramChannels(int bins = 256);
  /// Copies the counts, the maxima and the valid flag, but not the thumbnail.
  HistogramChannels(const HistogramChannels& other);
  HistogramChannels& operator=(const HistogramChannels& other);

  /// Gives the arrays `bins` levels (held at 1 or more) when they have another count; in every case clears them,
  /// sets the maxima to 0 and marks the record valid.
  void Resize(int bins);
  /// Sums each run of 256 levels of a 65536-level record into one, leaving 256 levels; does nothing at any other
  /// level count. Maxima and valid flag stay as they were.
  void FoldTo256();
  /// Equal level counts, valid flags and counts; maxima and thumbnails are not compared.
  bool operator==(const HistogramChannels& other) const;

  /// A non-zero flag is stored as it is. 0 leaves 256 empty levels with maxima 0, marked invalid.
  void SetValid(int flag);
  int IsValid() const { return m_Valid; }
  /// Sets each maximum to the largest count of its array.
  void UpdateMaxima();

  /// The thumbnail becomes the image by nearest rows, at its own size when both sides are below 251 and otherwise
  /// with its long side 250 and the short side in proportion, truncated but at least 1. False, with the thumbnail
  /// emptied, for an empty image, a depth that cannot be stretched or when memory runs out.
  bool MakeThumbnail(const DIBHandle& image);
  const DIBHandle& GetThumbnail() const { return m_Thumbnail; }

  int GetBinCount() const { return m_Bins; }
  std::span<std::uint32_t> Red() { return m_Red; }
  std::span<std::uint32_t> Green() { return m_Green; }
  std::span<std::uint32_t> Blue() { return m_Blue; }
  std::span<std::uint32_t> Luminance() { return m_Luminance; }
  std::span<const std::uint32_t> Red() const { return m_Red; }
  std::span<const std::uint32_t> Green() const { return m_Green; }
  std::span<const std::uint32_t> Blue() const { return m_Blue; }
  std::span<const std::uint32_t> Luminance() const { return m_Luminance; }
  std::uint32_t GetMaxRed() const { return m_MaxRed; }
  std::uint32_t GetMaxGreen() const { return m_MaxGreen; }
  std::uint32_t GetMaxBlue() const { return m_MaxBlue; }
  std::uint32_t GetMaxLuminance() const { return m_MaxLuminance; }

 private:
  void CopyCounts(const HistogramChannels& other);

  int m_Bins = 0;
  int m_Valid = 1;
  std::vector<std::uint32_t> m_Red;
  std::vector<std::uint32_t> m_Green;
  std::vector<std::uint32_t> m_Blue;
  std::vector<std::uint32_t> m_Luminance;
  std::uint32_t m_MaxRed = 0;
  std::uint32_t m_MaxGreen = 0;
  std::uint32_t m_MaxBlue = 0;
  std::uint32_t m_MaxLuminance = 0;
  DIBHandle m_Thumbnail;
};

/// The channel codes of the statistics, in this order: any code above 2 is the luminance.
enum class HistogramChannel : std::int32_t { Red = 0, Blue = 1, Green = 2, Luminance = 3 };

/// Counts below, inside and above a level range, as shares of their total in percent, with the mean level and the
/// median. All 0 when the channel holds no counts.
struct HistogramStatistics {
  double PercentBelow = 0;
  std::uint64_t CountBelow = 0;
  double PercentInside = 0;
  std::uint64_t CountInside = 0;
  double PercentAbove = 0;
  std::uint64_t CountAbove = 0;
  /// The count-weighted mean level, truncated.
  std::uint32_t Mean = 0;
  /// The highest level whose running count from level 0, itself included, is still below half the pixel count
  /// (truncated); 0 when level 0 alone reaches it.
  std::uint32_t Median = 0;
};

/// Shares of the pixels in the top and in the bottom level, 0..1.
struct HistogramClipping {
  double Top = 0;
  double Bottom = 0;
};

/// Three histograms in slots 0, 1 and 2, of which one is current; every reader works on the current slot. Slot
/// arguments take kCurrentSlot for the current one; where a call selects a slot, 1 and 2 select those and any other
/// value slot 0. Used by one thread at a time.
class CHistogramSet {
 public:
  static constexpr int kCurrentSlot = -1;
  static constexpr int kSlotCount = 3;

  /// Three valid slots of 256 empty levels; slot 0 current, no pixels.
  CHistogramSet() = default;

  /// Pixel count, bin count, grey flag and every slot's counts equal; the current slot is not compared.
  bool operator==(const CHistogramSet& other) const;

  /// Counts the image into slot 0 and makes it current. False, with all three slots invalid, when the count fails.
  bool Calculate(const DIBHandle& image);
  /// Counts the image into a slot: 8-bit grey (format 72) and 16-bit grey by their stored levels, with red, green and
  /// blue empty; 1-, 4-, 8- and 24-bit images through their colours; 64-bit ones by the high bytes of their words.
  /// Sets the pixel count, and the grey flag when red and green both stay empty. False, with the slot invalid, for an
  /// empty handle or another depth.
  bool Compute(const DIBHandle& image, int slot);
  /// Fills a slot from arrays the caller counted, of 256 or 65536 levels (the latter folded to 256); sets the pixel
  /// count, not the grey flag. False, with the slot invalid, for another level count or an array shorter than it.
  bool SetFromArrays(std::span<const std::uint32_t> red, std::span<const std::uint32_t> green,
                     std::span<const std::uint32_t> blue, std::span<const std::uint32_t> luminance, int bins,
                     std::int64_t pixels, int slot);

  /// HistogramChannels::SetValid on slot 0, 1, 2 or the current one; other values do nothing.
  void SetValid(int slot, int flag);
  /// The valid flag of the current slot; false when the current slot is not 0..2.
  bool IsValid() const;
  /// Makes a slot current, unchecked: a value outside 0..2 reads as slot 0 but is never valid.
  void SetSlot(int slot) { m_Current = slot; }
  int GetSlot() const { return m_Current; }
  HistogramChannels& GetSlotChannels(int slot);
  const HistogramChannels& GetSlotChannels(int slot) const;

  /// The arrays of the current slot.
  std::span<const std::uint32_t> GetRed() const { return Current().Red(); }
  std::span<const std::uint32_t> GetGreen() const { return Current().Green(); }
  std::span<const std::uint32_t> GetBlue() const { return Current().Blue(); }
  std::span<const std::uint32_t> GetLuminance() const { return Current().Luminance(); }
  /// The largest of the selected maxima of the current slot; 0 when none is selected.
  std::uint32_t GetMaxCount(bool useRed, bool useGreen, bool useBlue, bool useLuminance) const;

  /// Counts of one channel of the current slot below `low`, inside [low, high] and above `high`, where low is held
  /// within 0..bins and high within low..bins; sums are 64-bit.
  HistogramStatistics GetStatistics(HistogramChannel channel, int low, int high) const;
  /// The first level, walking down from the top (or up from 0 when `fromBottom`), at which the running count
  /// exceeds pixels x fraction truncated; 0 when it never does.
  int FindPercentileLevel(HistogramChannel channel, double fraction, bool fromBottom) const;
  /// For a grey set the shares of the luminance's end levels, otherwise of red, green and blue together. None when
  /// the current slot is not 0..2 or not valid, or there are no pixels.
  std::optional<HistogramClipping> GetClipping() const;

  std::int64_t GetPixelCount() const { return m_Pixels; }
  int GetBinCount() const { return m_Bins; }
  bool IsGrey() const { return m_Grey; }

 private:
  const HistogramChannels& Current() const { return GetSlotChannels(m_Current); }
  int ResolveSlot(int slot) const { return slot == kCurrentSlot ? m_Current : slot; }
  std::span<const std::uint32_t> ChannelCounts(HistogramChannel channel) const;
  bool CountInto(HistogramChannels& channels, const CDIB& image);

  int m_Bins = 256;
  std::int64_t m_Pixels = 0;
  bool m_Grey = false;
  std::array<HistogramChannels, kSlotCount> m_Slots;
  int m_Current = 0;
};

/// Black and white points of the current slot's red, green and blue, with limits from the clip percentages of the
/// set's pixel count (see FindLevelPointsRGB). Reports (0, 1). None when the current slot is not valid or when
/// cancelled.
std::optional<ChannelLevelPoints> IP_AutoLevelPointsFromSet(const CHistogramSet& set, double lowPercent,
                                                            double highPercent, const Progress& progress = {});

}  // namespace qor
