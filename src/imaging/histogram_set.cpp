/*
 * Counts image levels into slots of 256 bins and derives maxima, statistics, percentile levels and
 * clipping shares from them. Counts come from an image through Calculate and Compute, or
 * ready-made through SetFromArrays; either way 65536 levels are folded to 256. A successful fill
 * then marks its slot valid and refreshes the stored maxima, which GetMaxCount reads without
 * scanning the bins. The pixel count is held once for the whole set and follows the latest fill,
 * while the queries take their counts from the current slot.
 */
#include "imaging/histogram_set.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/nearest_rows_resize.h"
#include "image/row_convert.h"
#include "imaging/histogram.h"
#include "platform/rounding.h"

namespace qor {
namespace {

constexpr int kFoldedBins = 256;
constexpr int kDeepBins = 65536;
constexpr int kThumbnailSide = 250;

// The long side becomes 250; the short one keeps the proportion, truncated, and never vanishes.
SIZE ThumbnailSize(SIZE image) {
  if (image.cx <= kThumbnailSide && image.cy <= kThumbnailSide) return image;
  // The factor 0.004 is 1 / 250, so the short side is divided by long side / 250. 4000 x 3000
  // gives 3000 / 16 = 187.5, hence 250 x 187; 10 x 5000 gives 0.5, which truncates to 0 and is
  // raised to 1.
  if (image.cx < image.cy) {
    return {std::max(Truncate(image.cx / (image.cy * 0.004)), 1), kThumbnailSide};
  }
  return {kThumbnailSide, std::max(Truncate(image.cy / (image.cx * 0.004)), 1)};
}

std::uint32_t LargestCount(std::span<const std::uint32_t> counts) {
  // std::ranges::max must not be given an empty range.
  return counts.empty() ? 0 : std::ranges::max(counts);
}

}  // namespace

// ---- HistogramChannels ----

HistogramChannels::HistogramChannels(int bins) { Resize(bins); }

HistogramChannels::HistogramChannels(const HistogramChannels& other) { CopyCounts(other); }

HistogramChannels& HistogramChannels::operator=(const HistogramChannels& other) {
  if (this != &other) CopyCounts(other);
  return *this;
}

// The thumbnail is not copied: a record that is assigned to keeps the one it had.
void HistogramChannels::CopyCounts(const HistogramChannels& other) {
  m_Bins = other.m_Bins;
  m_Valid = other.m_Valid;
  m_Red = other.m_Red;
  m_Green = other.m_Green;
  m_Blue = other.m_Blue;
  m_Luminance = other.m_Luminance;
  m_MaxRed = other.m_MaxRed;
  m_MaxGreen = other.m_MaxGreen;
  m_MaxBlue = other.m_MaxBlue;
  m_MaxLuminance = other.m_MaxLuminance;
}

// Besides zeroing the counts this marks the record valid, so code that resizes and then fails has
// to call SetValid(0) afterwards. There is at least one bin, whatever is asked for.
void HistogramChannels::Resize(int bins) {
  m_Bins = std::max(bins, 1);
  for (auto* counts : {&m_Red, &m_Green, &m_Blue, &m_Luminance}) counts->assign(m_Bins, 0);
  m_MaxRed = m_MaxGreen = m_MaxBlue = m_MaxLuminance = 0;
  m_Valid = 1;
}

// Each run of 256 neighbouring levels becomes one bin, so level 4660 is counted in bin 4660 / 256
// = 18. Any other bin count is left alone, which lets callers fold unconditionally. The maxima are
// not refreshed here; UpdateMaxima has to follow.
void HistogramChannels::FoldTo256() {
  if (m_Bins != kDeepBins) return;
  for (auto* counts : {&m_Red, &m_Green, &m_Blue, &m_Luminance}) {
    std::vector<std::uint32_t> folded(kFoldedBins);
    for (int level = 0; level < kFoldedBins; ++level) {
      const auto run = std::span(*counts).subspan(static_cast<std::size_t>(level) * 256, 256);
      folded[level] = std::accumulate(run.begin(), run.end(), std::uint32_t{0});
    }
    *counts = std::move(folded);
  }
  m_Bins = kFoldedBins;
}

// Maxima and thumbnail take no part: the former follow from the counts, and the latter is no
// count.
bool HistogramChannels::operator==(const HistogramChannels& other) const {
  return m_Bins == other.m_Bins && m_Valid == other.m_Valid && m_Red == other.m_Red && m_Green == other.m_Green &&
         m_Blue == other.m_Blue && m_Luminance == other.m_Luminance;
}

void HistogramChannels::SetValid(int flag) {
  // Invalidating also wipes the counts. The flag has to be stored after Resize, which sets it to
  // 1.
  if (flag == 0) Resize(kFoldedBins);
  m_Valid = flag;
}

void HistogramChannels::UpdateMaxima() {
  m_MaxRed = LargestCount(m_Red);
  m_MaxGreen = LargestCount(m_Green);
  m_MaxBlue = LargestCount(m_Blue);
  m_MaxLuminance = LargestCount(m_Luminance);
}

// The former thumbnail is given up even when no new one can be made.
bool HistogramChannels::MakeThumbnail(const DIBHandle& image) {
  m_Thumbnail = image ? IP_ResizeByNearestRows(image, ThumbnailSize(image->GetSize())) : DIBHandle{};
  return static_cast<bool>(m_Thumbnail);
}

// ---- CHistogramSet ----

bool CHistogramSet::operator==(const CHistogramSet& other) const {
  return m_Pixels == other.m_Pixels && m_Bins == other.m_Bins && m_Grey == other.m_Grey &&
         std::ranges::equal(m_Slots, other.m_Slots);
}

HistogramChannels& CHistogramSet::GetSlotChannels(int slot) {
  const int resolved = ResolveSlot(slot);
  // Whatever does not resolve to 1 or 2 falls back to slot 0, so callers get a usable record for
  // any number.
  return m_Slots[resolved == 1 || resolved == 2 ? resolved : 0];
}

const HistogramChannels& CHistogramSet::GetSlotChannels(int slot) const {
  return const_cast<CHistogramSet*>(this)->GetSlotChannels(slot);
}

bool CHistogramSet::Calculate(const DIBHandle& image) {
  if (Compute(image, 0)) {
    m_Current = 0;
    return true;
  }
  // A failure clears every slot, not just the one that was counted into, so no older counts
  // remain.
  for (int slot = 0; slot < kSlotCount; ++slot) SetValid(slot, 0);
  return false;
}

bool CHistogramSet::CountInto(HistogramChannels& channels, const CDIB& image) {
  const PixelFormatCode format = image.GetPixelFormat();
  // Grey formats are taken first, since an 8-bit grey image would otherwise match the palette case
  // below. Resize leaves red, green and blue at zero, and Compute recognises grey by that.
  if (format == PF_Grey8 || format == PF_Grey16) {
    channels.Resize(kFoldedBins);
    return format == PF_Grey8 ? IP_HistogramGrey8(image, channels.Luminance())
                              : IP_HistogramGrey16(image, channels.Luminance());
  }
  switch (image.GetBitCount()) {
    case 1:
    case 4:
    case 8:
    case 24:
      channels.Resize(kFoldedBins);
      return IP_HistogramRGBL(image, channels.Red(), channels.Green(), channels.Blue(), channels.Luminance());
    case 64:
      // The count needs one entry for each 16-bit level; folding afterwards brings the record to
      // the same 256 bins as the other depths.
      channels.Resize(kDeepBins);
      if (!IP_HistogramRGBL(image, channels.Red(), channels.Green(), channels.Blue(), channels.Luminance())) {
        return false;
      }
      channels.FoldTo256();
      return true;
    default: return false;
  }
}

// A failure invalidates the record that was worked on, also when an out-of-range slot led to slot 0.
bool CHistogramSet::Compute(const DIBHandle& image, int slot) {
  HistogramChannels& channels = GetSlotChannels(slot);
  if (!image) {
    channels.SetValid(0);
    return false;
  }
  m_Pixels = std::int64_t{image->GetWidth()} * image->GetHeight();
  if (!CountInto(channels, *image)) {
    channels.SetValid(0);
    return false;
  }
  channels.SetValid(1);
  channels.UpdateMaxima();
  // Relies on the maxima just refreshed. A colour image counts each pixel in some red bin, level 0
  // included: 100 black pixels give a red maximum of 100. Zero maxima therefore mean that the
  // channels were never counted.
  m_Grey = channels.GetMaxRed() == 0 && channels.GetMaxGreen() == 0;
  return true;
}

bool CHistogramSet::SetFromArrays(std::span<const std::uint32_t> red, std::span<const std::uint32_t> green,
                                  std::span<const std::uint32_t> blue, std::span<const std::uint32_t> luminance,
                                  int bins, std::int64_t pixels, int slot) {
  HistogramChannels& channels = GetSlotChannels(slot);
  m_Pixels = pixels;
  // A negative bin count is raised to 0 before the cast, which would otherwise turn it into a huge
  // size.
  const auto size = static_cast<std::size_t>(std::max(bins, 0));
  const bool fits = (bins == kFoldedBins || bins == kDeepBins) &&
                    std::ranges::all_of(std::array{red, green, blue, luminance},
                                        [&](std::span<const std::uint32_t> array) { return array.size() >= size; });
  if (!fits) {
    channels.SetValid(0);
    return false;
  }
  channels.Resize(bins);
  std::ranges::copy(red.first(size), channels.Red().begin());
  std::ranges::copy(green.first(size), channels.Green().begin());
  std::ranges::copy(blue.first(size), channels.Blue().begin());
  std::ranges::copy(luminance.first(size), channels.Luminance().begin());
  // Folding comes before UpdateMaxima, as a folded bin can hold more than any single level did.
  channels.FoldTo256();
  channels.SetValid(1);
  channels.UpdateMaxima();
  return true;
}

void CHistogramSet::SetValid(int slot, int flag) {
  const int resolved = ResolveSlot(slot);
  // Unlike GetSlotChannels, a slot out of range is ignored here and does not lead to slot 0.
  if (resolved >= 0 && resolved < kSlotCount) m_Slots[resolved].SetValid(flag);
}

bool CHistogramSet::IsValid() const {
  return m_Current >= 0 && m_Current < kSlotCount && m_Slots[m_Current].IsValid() != 0;
}

std::uint32_t CHistogramSet::GetMaxCount(bool useRed, bool useGreen, bool useBlue, bool useLuminance) const {
  const HistogramChannels& channels = Current();
  std::uint32_t largest = 0;
  if (useRed) largest = std::max(largest, channels.GetMaxRed());
  if (useGreen) largest = std::max(largest, channels.GetMaxGreen());
  if (useBlue) largest = std::max(largest, channels.GetMaxBlue());
  if (useLuminance) largest = std::max(largest, channels.GetMaxLuminance());
  return largest;
}

std::span<const std::uint32_t> CHistogramSet::ChannelCounts(HistogramChannel channel) const {
  const HistogramChannels& channels = Current();
  switch (channel) {
    case HistogramChannel::Red: return channels.Red();
    case HistogramChannel::Blue: return channels.Blue();
    case HistogramChannel::Green: return channels.Green();
    default: return channels.Luminance();
  }
}

HistogramStatistics CHistogramSet::GetStatistics(HistogramChannel channel, int low, int high) const {
  const auto counts = ChannelCounts(channel);
  const int bins = std::min(m_Bins, static_cast<int>(counts.size()));
  // Both bounds belong to the inner range, and `hi` is never below `lo`: low 200 with high 100
  // leaves just level 200 inside. A low of `bins` or more puts every level below.
  const int lo = std::clamp(low, 0, bins);
  const int hi = std::max(std::min(high, bins), lo);
  std::uint64_t below = 0, inside = 0, above = 0, weighted = 0, cumulative = 0;
  std::uint32_t median = 0;
  bool medianOpen = true;
  for (int level = 0; level < bins; ++level) {
    const std::uint64_t count = counts[level];
    if (level < lo) {
      below += count;
    } else if (level > hi) {
      above += count;
    } else {
      inside += count;
    }
    weighted += static_cast<std::uint64_t>(level) * count;
    // The median is the last level at which the running sum is still under half the pixels, or 0
    // if the first level already reaches half. With 10 pixels counted as 2, 2, 4, 2 the sums are
    // 2, 4, 8 against 5, so the result is 1.
    if (medianOpen) {
      cumulative += count;
      if (static_cast<std::int64_t>(cumulative) < m_Pixels / 2) {
        median = static_cast<std::uint32_t>(level);
      } else {
        medianOpen = false;
      }
    }
  }
  const std::uint64_t total = below + inside + above;
  // Without any counts the shares and the mean would divide by zero.
  if (total == 0) return {};
  const auto percent = [&](std::uint64_t part) { return static_cast<double>(part) / static_cast<double>(total) * 100; };
  return {percent(below),
          below,
          percent(inside),
          inside,
          percent(above),
          above,
          static_cast<std::uint32_t>(weighted / total),
          median};
}

// Walks from one end until the sum exceeds the threshold; reaching it is not enough. For 1000
// pixels and fraction 0.01 the threshold is 10: counts of 6, 4, 3 from the top sum to 6, 10, 13,
// so level 253 is returned. If the sum never exceeds it, the result is 0 in either direction.
int CHistogramSet::FindPercentileLevel(HistogramChannel channel, double fraction, bool fromBottom) const {
  const auto counts = ChannelCounts(channel);
  const int bins = std::min(m_Bins, static_cast<int>(counts.size()));
  const auto threshold = Truncate<std::int64_t>(static_cast<double>(m_Pixels) * fraction);
  std::int64_t sum = 0;
  for (int step = 0; step < bins; ++step) {
    const int level = fromBottom ? step : bins - 1 - step;
    sum += counts[level];
    if (sum > threshold) return level;
  }
  return 0;
}

std::optional<HistogramClipping> CHistogramSet::GetClipping() const {
  if (!IsValid() || m_Pixels <= 0) return std::nullopt;
  const HistogramChannels& channels = Current();
  const auto top = static_cast<std::size_t>(m_Bins - 1);
  const auto pixels = static_cast<double>(m_Pixels);
  // Grey images have nothing in the colour channels, so their shares come from the luminance.
  if (m_Grey) return HistogramClipping{channels.Luminance()[top] / pixels, channels.Luminance()[0] / pixels};
  // The mean share of the three channels: with 100 pixels, 30 of them at this level in red alone,
  // it is 30 / 300 = 0.1. The sum is made in doubles, so it cannot wrap at 32 bits.
  const auto share = [&](std::size_t level) {
    return (static_cast<double>(channels.Red()[level]) + channels.Green()[level] + channels.Blue()[level]) /
           (3 * pixels);
  };
  return HistogramClipping{share(top), share(0)};
}

std::optional<ChannelLevelPoints> IP_AutoLevelPointsFromSet(const CHistogramSet& set, double lowPercent,
                                                            double highPercent, const Progress& progress) {
  // Validity is tested first, so an invalid set reports no progress. A refused report ends the
  // call without a result.
  if (!set.IsValid() || !progress.Report(0, 1)) return std::nullopt;
  const std::int64_t pixels = set.GetPixelCount();
  return FindLevelPointsRGB(set.GetRed(), set.GetGreen(), set.GetBlue(), set.GetBinCount(),
                            ClipLimit(lowPercent, pixels), ClipLimit(highPercent, pixels));
}

}  // namespace qor
