// Level histograms: how many pixels have each red, green, blue and luminance level.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/dib.h"
#include "image/progress.h"
#include "image/row_driver.h"

namespace qor {

/// The four count arrays of one image, with the size of the image they were counted from. 65536 levels for 64-bit
/// images, 256 for all others. Used by one thread at a time.
class CHistogram {
 public:
  /// Gives each array that is missing `bins` entries; those that exist keep their size. False when `bins` is not
  /// positive or memory runs out, so that some array is still missing.
  bool Allocate(int bins);
  /// Drops the four arrays.
  void Free();
  /// All four arrays exist and, unless `anySize`, were counted from an image of this size.
  bool IsValidFor(int width, int height, bool anySize) const;
  /// All four arrays exist, of equal size.
  bool IsAllocated() const;

  /// Counts the image: red, green, blue and luminance for colour images (IP_HistogramRGBL); for grey ones red, green
  /// and blue are cleared and only the luminance is counted: the stored byte of an 8-bit image, the high byte of a
  /// 16-bit one, the colour table's level at 1 and 4 bits. Arrays of the wrong size for the image are replaced.
  /// Reports each new percent of the rows. False for an empty handle, a depth that has no counts, when memory runs
  /// out or when cancelled; the counts are then not to be used.
  bool Compute(const DIBHandle& image, const Progress& progress = {});

  std::span<std::uint32_t> Red() { return m_Red; }
  std::span<std::uint32_t> Green() { return m_Green; }
  std::span<std::uint32_t> Blue() { return m_Blue; }
  std::span<std::uint32_t> Luminance() { return m_Luminance; }
  std::span<const std::uint32_t> Red() const { return m_Red; }
  std::span<const std::uint32_t> Green() const { return m_Green; }
  std::span<const std::uint32_t> Blue() const { return m_Blue; }
  std::span<const std::uint32_t> Luminance() const { return m_Luminance; }

  /// The size of the image last counted; 0 before the first count.
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }

 private:
  std::vector<std::uint32_t> m_Red;
  std::vector<std::uint32_t> m_Green;
  std::vector<std::uint32_t> m_Blue;
  std::vector<std::uint32_t> m_Luminance;
  int m_Width = 0;
  int m_Height = 0;
};

/// Levels that a histogram of this image has: 65536 at 64 bits per pixel, 256 for every other depth.
int HistogramLevels(const CDIB& image);

/// Counts an image of 1, 4, 8 (palette), 24 or 64 bits per pixel. Each array that is not empty is cleared and counted,
/// and must hold HistogramLevels entries. Palette pixels count their colour table entry (an index beyond the table
/// counts its last entry). Luminance is (306 R + 601 G + 117 B) >> 10 at 8 bits per channel and
/// (299 R + 587 G + 114 B) / 1000 at 16. Reports each new percent of the rows, which are then counted in order on the
/// calling thread; without a callback they are counted in parallel, each thread into arrays of its own. False for
/// another depth or compression, a short array, when memory for the threads' counts runs out, or when cancelled.
bool IP_HistogramRGBL(const CDIB& image, std::span<std::uint32_t> red, std::span<std::uint32_t> green,
                      std::span<std::uint32_t> blue, std::span<std::uint32_t> luminance, const Progress& progress = {});

/// Counts the bytes of an 8-bit image, whatever its colour table says, into 256 entries; a 24-bit image has its
/// luminance counted as by IP_HistogramRGBL. False for other depths, fewer than 256 entries, or when cancelled.
bool IP_HistogramGrey8(const CDIB& image, std::span<std::uint32_t> luminance, const Progress& progress = {});

/// Counts the high byte of each sample of a 16-bit image into 256 entries. False for other depths, fewer than 256
/// entries, or when cancelled.
bool IP_HistogramGrey16(const CDIB& image, std::span<std::uint32_t> luminance, const Progress& progress = {});

/// Reports (p, 100) after a row whenever the finished share of the rows reaches a new whole percent p, truncated: a
/// 3-row loop reports 33, 66 and 100, and a 1000-row loop each percent once.
RowReporter ByNewPercent(const Progress& progress);

}  // namespace qor
