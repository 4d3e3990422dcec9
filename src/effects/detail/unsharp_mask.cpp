/*
 * Sharpens a picture by subtracting from its luminance a gain-weighted part of the difference
 * between a blurred copy and the pixel, then, if a mask is asked for, mixes the result with the
 * source according to an edge map. Render picks one of two paths: SharpenInOnePass keeps its rows
 * in rings local to each block, while Sharpen leaves the blur and the colour planes behind for
 * later runs. GetBlurredLuminance must succeed before those planes are read. The edge map is made
 * after the sharpening and has its own cache, and ClearCache drops all of these.
 */
#include "effects/detail/unsharp_mask.h"

#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "effects/detail/gaussian_blur.h"
#include "effects/detail/unsharp_detail.h"
#include "effects/resize/resample_effect.h"
#include "image/copy_rect.h"
#include "image/depth_conversion.h"
#include "image/format_conversion.h"
#include "platform/rect.h"

namespace qor {
namespace {

// The phases of a run, as slices of its progress.
struct Phases {
  // Each phase owns a fifth of the whole. Render and Sharpen both build this from the same
  // progress, so their slices line up; a phase that is skipped leaves its fifth unreported.
  explicit Phases(const Progress& whole)
      : Converting(whole.Slice(0.0, 0.2)),
        Blurring(whole.Slice(0.2, 0.4)),
        Sharpening(whole.Slice(0.4, 0.6)),
        Edges(whole.Slice(0.6, 0.8)),
        Combining(whole.Slice(0.8, 1.0)) {}

  Progress Converting, Blurring, Sharpening, Edges, Combining;
};

// Reports the rows whose index is a multiple of `every`, as a share of `height`.
RowReporter EveryRows(const Progress& progress, int every, int height) {
  // Without a callback the reporter is empty. With one, rows between the multiples return true
  // without a call, so a cancel takes effect only at a reported row.
  if (!progress.Callback) return {};
  return [progress, every, height](RowsDone done) {
    return done.Row % every != 0 || progress.ReportFraction(static_cast<double>(done.Row) / height);
  };
}

bool IsColour(const CDIB& image) { return image.GetBitCount() == 24 || image.GetBitCount() == 64; }
bool IsDeep(const CDIB& image) { return image.GetBitCount() == 16 || image.GetBitCount() == 64; }

// Whether a grey image can stand for the luminance of `source`: of its size, at its depth.
bool IsLuminanceOf(const DIBHandle& luma, const CDIB& source) {
  if (!luma || luma->GetSize() != source.GetSize()) return false;
  return IsDeep(source) ? Holds<Grey16>(*luma) : Holds<Grey8>(*luma);
}

template <class Pixel, class Luma>
bool SplitIntoPlanes(ImageView<const Pixel> source, CDIB& y, CDIB& cb, CDIB& cr, const Progress& progress) {
  using Forward = typename JfifConverters<Luma>::Forward;
  // The three planes must have the source's size and the depth of Luma, because the source's row
  // index and width are used to write them.
  const auto yView = WriteView<Luma>(y), cbView = WriteView<Luma>(cb), crView = WriteView<Luma>(cr);
  const int width = source.Width();
  return ForEachRow(
      source.Height(), EveryRows(progress, 10, source.Height()), [] { return Forward(); },
      [&](int row, const Forward& converter) {
        converter.ConvertRow(source.Samples().Row(row), yView.Row(row), cbView.Row(row), crView.Row(row), width);
      });
}

// The views that the sharpening reads, all of the source's size.
template <class Luma>
struct LumaViews {
  // For a grey picture Cb and Cr are empty views; SharpenPixels touches them only in its colour
  // branch.
  ImageView<const Luma> Y, Blur, Cb, Cr;
};

template <class Pixel, class Luma>
bool SharpenPixels(ImageView<Pixel> output, const LumaViews<Luma>& in, const GainShape& shape, int amount,
                   const DetailPlan& plan, const Progress& progress) {
  const SharpenRegion& region = plan.Region;
  const int columns = region.EndColumn - region.FirstColumn;
  // Used when no list paints local amounts, so the two divisors are computed once. With local
  // amounts a new gain is built for each pixel, since every amount has its own divisors.
  const TentGain runGain(shape, amount);
  using Backward = typename JfifConverters<Luma>::Backward;
  struct Scratch {
    std::vector<Luma> Sharpened;
    Backward Converter;
  };
  // The buffer and the converter change with every row, so they are handed to the row body by
  // ForEachRow instead of being captured from outside.
  const auto makeScratch = [&] { return Scratch{std::vector<Luma>(columns), Backward()}; };
  // This is where reading starts in the source, while writing starts at FirstColumn. With
  // FirstColumn 20 and an offset of -20, column 0 is read and column 20 is written.
  const int first = region.FirstColumn + region.SourceColumnOffset;
  return ForEachRow(
      RowRange(region.FirstRow, region.EndRow), EveryRows(progress, 10, in.Y.Height()), makeScratch,
      [&](int y, Scratch& scratch) {
        const int sourceRow = y + region.SourceRowOffset;
        const auto luma = in.Y.Row(sourceRow).subspan(first, columns);
        const auto blur = in.Blur.Row(sourceRow).subspan(first, columns);
        auto& sharpened = scratch.Sharpened;
        for (int i = 0; i < columns; ++i) {
          const int level = luma[i];
          // A blur brighter than the pixel gives a positive difference and so darkens the pixel.
          // With threshold 10, amount 100 and 8 bits, level 100 against blur 110 gives d = 10; the
          // rising divisor is 10 x 51200 / 100 = 5120, the correction 5120 x 10 / 5120 = 10, and
          // the new level 90.
          const int difference = blur[i] - level;
          const int correction =
              plan.HasLocalAmounts()
                  ? TentGain(shape, plan.LocalAmount(region.FirstColumn + i, y, amount)).Correction(difference)
                  : runGain.Correction(difference);
          sharpened[i] = Saturate<Luma>(std::int64_t{level} - correction);
        }
        // Only the luminance was sharpened; both chroma planes go back in as they were split off,
        // which keeps the hue from shifting. The samples view counts single samples, hence the
        // factor kSamples on the column. The tint follows the conversion because it blends a
        // colour onto finished pixels, and grey output gets none.
        if constexpr (ColourPixel<Pixel>) {
          constexpr std::size_t kSamples = kSamplesPerPixel<Pixel>;
          scratch.Converter.ConvertRow(
              sharpened, in.Cb.Row(sourceRow).subspan(first, columns), in.Cr.Row(sourceRow).subspan(first, columns),
              output.Samples().Row(y).subspan(kSamples * region.FirstColumn, kSamples * columns), columns);
          plan.TintRow(output.Row(y).subspan(region.FirstColumn, columns), y);
        } else {
          std::ranges::copy(sharpened, output.Row(y).begin() + region.FirstColumn);
        }
      });
}

// The Sobel magnitude of the blurred luminance inside a border of one pixel, which stays 0.
template <class Luma>
bool SobelMagnitude(ImageView<const Luma> blurred, ImageView<Luma> edges, const Progress& progress) {
  const int width = blurred.Width(), height = blurred.Height();
  // A picture this small has no interior. That counts as success, and the map keeps the zeros its
  // caller filled in.
  if (width < 3 || height < 3) return true;
  return ForEachRow(RowRange(1, height - 1), EveryRows(progress, 10, height), [&](int y) {
    const auto below = blurred.Row(y - 1), here = blurred.Row(y), above = blurred.Row(y + 1);
    const auto target = edges.Row(y);
    for (int x = 1; x < width - 1; ++x) {
      // At 16 bits a difference can reach 4 x 65535 = 262140, whose square does not fit in 32
      // bits.
      const std::int64_t gx =
          (below[x - 1] + 2 * here[x - 1] + above[x - 1]) - (below[x + 1] + 2 * here[x + 1] + above[x + 1]);
      const std::int64_t gy =
          (below[x - 1] + 2 * below[x] + below[x + 1]) - (above[x - 1] + 2 * above[x] + above[x + 1]);
      target[x] = RoundHalfUp<Luma>(std::sqrt(static_cast<float>(gx * gx + gy * gy)));
    }
  });
}

// Takes the sharpened picture back towards the source where the edge map is weak.
template <class Pixel, class Luma>
bool CombineWithEdges(ImageView<const Pixel> source, ImageView<Pixel> result, ImageView<const Luma> edges,
                      const CUnsharpMaskParams& params, const Progress& progress) {
  const double strength = params.MaskAmount * 0.01;
  constexpr double kMax = kMaxLevel<Pixel>;
  return ForEachRow(source.Height(), EveryRows(progress, 10, source.Height()), [&](int y) {
    const auto from = source.Row(y);
    const auto to = result.Row(y);
    const auto edge = edges.Row(y);
    for (int x = 0; x < source.Width(); ++x) {
      const double e = edge[x] / kMax;
      // A flat spot (e = 0) gives 1.3 - 1.5 = -0.2, clamped to 0, so the source comes back
      // unchanged. At strength 0.5 an edge of e = 0.2 gives about 0.29, and from about e = 0.8 the
      // weight is 1. The test for strength <= 0 avoids dividing by zero when the mask is shown
      // with no amount.
      const double weight = strength <= 0 ? 1.0 : std::clamp(1.3 - 1.5 * std::exp(-e / strength), 0.0, 1.0);
      for (int c = 0; c < kChannels<Pixel>; ++c) {
        auto& sample = Channel(to[x], c);
        // On entry the sample still holds the sharpened value: source 100, sharpened 140 and
        // weight 0.25 give 110. Showing the mask writes the weight itself as a level and ignores
        // both pictures.
        const double value = params.ShowMask ? weight * kMax : Channel(from[x], c) * (1 - weight) + sample * weight;
        sample = RoundHalfUp<SampleOf<Pixel>>(static_cast<float>(value));
      }
    }
  });
}

// The one-pass path for 64-bit pictures: each thread converts and blurs the rows it needs into a ring of 2r + 1 rows,
// with integer weights (r + 1 - |j - r|)^2 along both axes, and sharpens each row as soon as its ring is full.
bool SharpenInOnePass(ImageView<const Rgba64> source, ImageView<Rgba64> output, bool inPlace, const GainShape& shape,
                      int amount, float radius, const Progress& progress) {
  const int width = source.Width(), height = source.Height();
  // The fraction is dropped: a radius of 2.7 gives r = 2, a span of 5 and the weights 1, 4, 9, 4,
  // 1. Render lets only radii from 1 to below 16 through, so the span is at most 31.
  const int r = Truncate<int>(radius);
  const int span = 2 * r + 1;
  std::vector<std::int64_t> weights(span);
  for (int j = 0; j < span; ++j) weights[j] = std::int64_t{r + 1 - std::abs(j - r)} * (r + 1 - std::abs(j - r));
  // The gain keeps a pointer to the shape instead of a copy, so the caller's shape must live until
  // this call returns.
  const TentGain gain(shape, amount);
  const CRGBToYCbCr16 forward;
  const CYCbCrToRGB16 backward;

  struct Slot {
    // The starting value is itself a row outside the picture, and Empty agrees with it. A fresh
    // slot that is asked for row -1 is therefore already correct.
    int Row = -1;
    bool Empty = true;
    std::vector<Grey16> Y, Cb, Cr, Across;
  };
  // In place, the rows next to a block's ends are read by the neighbouring blocks: those are written last.
  std::mutex heldLock;
  std::vector<std::pair<int, std::vector<std::uint16_t>>> held;

  const bool complete =
      ForEachBlock(height, EveryRows(progress, 100, height), [&](RowRange block, RowFinished finished) {
        std::vector<Slot> ring(span);
        for (Slot& slot : ring) {
          slot.Y.resize(width), slot.Cb.resize(width), slot.Cr.resize(width), slot.Across.resize(width);
        }
        std::vector<Grey16> sharpened(width);
        std::vector<std::uint16_t> converted(std::size_t{kSamplesPerPixel<Rgba64>} * width);
        // The second modulo keeps negative rows in range: with a span of 5, row -2 goes to slot 3.
        // Any 2r + 1 consecutive rows fall into different slots, so a window never overwrites
        // itself.
        const auto slotOf = [&](int row) -> Slot& { return ring[((row % span) + span) % span]; };
        for (int y = block.First; y < block.End; ++y) {
          for (int row = y - r; row <= y + r; ++row) {
            Slot& slot = slotOf(row);
            // The first row of a block fills the whole ring; each later one needs only its newest
            // row. With r = 2, going from y = 10 to 11 puts row 13 into slot 3, where row 8 was.
            if (slot.Row == row) continue;
            slot.Row = row;
            slot.Empty = row < 0 || row >= height;
            if (slot.Empty) continue;
            forward.ConvertRow(source.Samples().Row(row), slot.Y, slot.Cb, slot.Cr, width);
            for (int x = 0; x < width; ++x) {
              std::int64_t sum = 0, total = 0;
              // The bounds cut the window at the picture's sides, and dividing by the weights
              // really used keeps the edges from darkening. At x = 0 with r = 2, in a wide enough
              // picture, only the weights 9, 4 and 1 count, a total of 14. Empty rows are left out
              // of the vertical sum in the same way.
              for (int j = std::max(0, r - x); j < std::min(span, width - x + r); ++j) {
                sum += weights[j] * slot.Y[x - r + j];
                total += weights[j];
              }
              slot.Across[x] = static_cast<Grey16>(sum / total);
            }
          }
          const Slot& centre = slotOf(y);
          for (int x = 0; x < width; ++x) {
            std::int64_t sum = 0, total = 0;
            for (int k = 0; k < span; ++k) {
              const Slot& slot = slotOf(y - r + k);
              if (slot.Empty) continue;
              sum += weights[k] * slot.Across[x];
              total += weights[k];
            }
            const int level = centre.Y[x];
            // NOLINTNEXTLINE(clang-analyzer-core.DivideZero): the centre row is never empty and weighs (r + 1)^2 > 0.
            const int blurred = static_cast<int>(sum / total);
            sharpened[x] = Saturate<Grey16>(std::int64_t{level} - gain.Correction(blurred - level));
          }
          // A neighbouring block's window reaches at most r rows into this one. With r = 2 and
          // rows 0 to 99 in the block, rows 0, 1, 98 and 99 are held. Rows further in can be
          // written at once, because this block has already converted them into its ring and does
          // not read them from the source again.
          const bool hold = inPlace && (y < block.First + r || y >= block.End - r);
          backward.ConvertRow(sharpened, centre.Cb, centre.Cr, hold ? std::span(converted) : output.Samples().Row(y),
                              width);
          if (hold) {
            const std::scoped_lock lock(heldLock);
            // The buffer is copied, not moved, since the next held row is converted into it again.
            held.emplace_back(y, converted);
          }
          if (!finished(y)) return;
        }
      });
  if (!complete) return false;
  // By now every block has finished reading, so the held rows can overwrite their sources.
  for (const auto& [y, row] : held) std::ranges::copy(row, output.Samples().Row(y).begin());
  return true;
}

}  // namespace

GainShape GainShape::Of(const CUnsharpMaskParams& params, int maxLevel) {
  // Detail widens the falling side: 0 gives k = 0 and 0.25 squared x 255 = 15 levels, 50 gives k =
  // 20 and 51 levels, 100 gives k = 40 and 107 levels.
  const int k = MulDiv(params.Detail, 40, 100);
  const double falling = 1 - (75 - k) * 0.01;
  const int width = Truncate<int>(maxLevel * (falling * falling));
  const std::int64_t peak = std::int64_t{params.Threshold} * (maxLevel == 255 ? 1 : 256);
  // Threshold8 stays in 8-bit levels even for 16-bit pictures, where the peak is 256 times larger.
  // The smaller shift makes up for that: 2 instead of 512, so that an amount of 100 takes the full
  // difference at the peak at both depths.
  return {.Threshold8 = params.Threshold,
          .Peak = peak,
          .End = peak + width,
          .Width = width,
          .RisingShift = maxLevel == 255 ? 9 : 1};
}

CUnsharpMask::CUnsharpMask() : Effect({.FilterID = 40, .Formats = {PF_Grey8, PF_Grey16, PF_BGR24, PF_RGBA64}}) {}

CUnsharpMask::~CUnsharpMask() = default;

void CUnsharpMask::ClearCache() {
  // The remembered size and crop of the map stay behind, but GetEdgeMap tests the map itself
  // first, so they cannot match on their own.
  m_EdgeMap.Release();
  m_Y.Release();
  m_Cb.Release();
  m_Cr.Release();
  m_Caches.BlurredImage.Reset();
}

DIBHandle CUnsharpMask::GetBlurredLuminance(const CDIB& source, float radius, const Progress& converting,
                                            const Progress& blurring) {
  const bool colour = IsColour(source);
  // The cache is not keyed by content, but a blur of another size or depth would be read beyond its end.
  if (m_Caches.BlurredImage.IsValidFor(RadiusKey{radius})) {
    DIBHandle cached = GetBlurredImage(radius, GaussianBlurMode::Precise);
    // For a colour source a usable blur is not enough: the sharpening also reads Y, Cb and Cr from
    // the members, so all three must fit as well or everything is made anew.
    if (IsLuminanceOf(cached, source) &&
        (!colour || (IsLuminanceOf(m_Y, source) && IsLuminanceOf(m_Cb, source) && IsLuminanceOf(m_Cr, source)))) {
      return cached;
    }
  }
  m_Y.Release();
  m_Cb.Release();
  m_Cr.Release();
  m_Caches.BlurredImage.Reset();
  // A grey picture is its own luminance, so no planes are made and the converting slice goes
  // unused.
  if (!colour) return GetBlurredImage(radius, GaussianBlurMode::Precise, blurring, m_Source);

  const PixelFormatCode format = IsDeep(source) ? PF_Grey16 : PF_Grey8;
  m_Y = NewDIB(source.GetWidth(), source.GetHeight(), format);
  m_Cb = NewDIB(source.GetWidth(), source.GetHeight(), format);
  m_Cr = NewDIB(source.GetWidth(), source.GetHeight(), format);
  // The null tests come first, so a failed allocation never reaches the conversion. A cancelled
  // split ends the same way, with all planes released, so that half-filled ones are not taken for
  // a cached result.
  const bool split =
      m_Y && m_Cb && m_Cr &&
      (IsDeep(source) ? SplitIntoPlanes<Rgba64, Grey16>(ReadView<Rgba64>(source), *m_Y, *m_Cb, *m_Cr, converting)
                      : SplitIntoPlanes<Bgr24, Grey8>(ReadView<Bgr24>(source), *m_Y, *m_Cb, *m_Cr, converting));
  if (!split) {
    m_Y.Release();
    m_Cb.Release();
    m_Cr.Release();
    return {};
  }
  return GetBlurredImage(radius, GaussianBlurMode::Precise, blurring, m_Y);
}

bool CUnsharpMask::Sharpen(const CDIB& source, CDIB& output, const Params& params, const DetailPlan& plan,
                           const Progress& progress) {
  const Phases phases(progress);
  const DIBHandle blurred = GetBlurredLuminance(source, params.Radius, phases.Converting, phases.Blurring);
  // This also catches an empty blur after a cancel or a failure. Releasing the planes makes the
  // next run on a colour picture start from the conversion.
  if (!IsLuminanceOf(blurred, source)) {
    m_Y.Release();
    m_Cb.Release();
    m_Cr.Release();
    return false;
  }
  // Grey pictures pass themselves as the luminance, colour ones the Y plane, and the gain shape
  // follows the depth of that luminance. The blur can be dereferenced here because it was checked
  // above.
  const auto run = [&]<class Pixel, class Luma>(const CDIB& luma) {
    const LumaViews<Luma> views{ReadView<Luma>(luma), ReadView<Luma>(*blurred),
                                IsColour(source) ? ReadView<Luma>(*m_Cb) : ImageView<const Luma>(),
                                IsColour(source) ? ReadView<Luma>(*m_Cr) : ImageView<const Luma>()};
    return SharpenPixels<Pixel, Luma>(WriteView<Pixel>(output), views, GainShape::Of(params, kMaxLevel<Luma>),
                                      params.Amount, plan, phases.Sharpening);
  };
  if (Holds<Grey8>(source)) return run.template operator()<Grey8, Grey8>(source);
  if (Holds<Grey16>(source)) return run.template operator()<Grey16, Grey16>(source);
  if (Holds<Bgr24>(source)) return run.template operator()<Bgr24, Grey8>(*m_Y);
  if (Holds<Rgba64>(source)) return run.template operator()<Rgba64, Grey16>(*m_Y);
  return false;
}

DIBHandle CUnsharpMask::GetEdgeMap(const DIBHandle& image, const Params& params, const Progress& progress,
                                   bool& cancelled) {
  cancelled = false;
  // A stored map fits when neither run crops and the made sizes agree, or when crop flag and
  // rectangle are both the same. The pixels are not compared, so ClearCache is what drops a map
  // after the content has changed.
  const bool keyMatches = (!params.CropFlag && params.MadeSize == m_EdgeMadeSize && !m_EdgeCropFlag) ||
                          (params.CropFlag == m_EdgeCropFlag && params.CropRect == m_EdgeCropRect);
  // A map stored with a made size of zero width or height is never reused, whatever the rest of
  // the key says.
  if (IsLuminanceOf(m_EdgeMap, *image) && m_EdgeMadeSize.cx != 0 && m_EdgeMadeSize.cy != 0 && keyMatches) {
    return m_EdgeMap;
  }
  m_EdgeMap.Release();
  DIBHandle grey = image;
  if (image->GetBitCount() == 24) grey = IP_ConvertDIB(image, PF_Grey8);
  if (image->GetBitCount() == 64) grey = IP_Convert64ToGrey16DIB(image);
  if (!IsLuminanceOf(grey, *image)) return {};

  CGaussianBlurParams blur;
  // The blur before the edge search is fixed at 1 and does not follow the sharpening radius, which
  // is why the radius is missing from the key.
  blur.Radius = 1.0f;
  const DIBHandle blurred = CGaussianBlur().Apply(grey, blur);
  DIBHandle edges = blurred ? NewDIBLike(*grey) : DIBHandle();
  if (!edges) return {};
  const auto sobel = [&]<class Luma>() {
    // SobelMagnitude writes only the interior, so the border would otherwise keep whatever the new
    // image held.
    FillPixels(WriteView<Luma>(*edges), 0);
    return SobelMagnitude<Luma>(ReadView<Luma>(*blurred), WriteView<Luma>(*edges), progress);
  };
  if (!(IsDeep(*image) ? sobel.template operator()<Grey16>() : sobel.template operator()<Grey8>())) {
    // Tells a cancel apart from the other empty results: Render gives up on a cancel, but after a
    // failure still returns the sharpened picture without the mask.
    cancelled = true;
    return {};
  }
  m_EdgeMap = edges;
  m_EdgeMadeSize = params.MadeSize;
  m_EdgeCropRect = params.CropRect;
  m_EdgeCropFlag = params.CropFlag;
  return m_EdgeMap;
}

namespace {

// The edge map at the size of the source: cropped as the record says. Empty when it cannot be brought there.
DIBHandle FitEdgeMap(DIBHandle edges, const CDIB& source, const CUnsharpMaskParams& params) {
  if (!edges) return {};
  const SIZE made = params.MadeSize;
  // A made size with a zero side means that no scaling is wanted, and an equal size needs none.
  if (made.cx != 0 && made.cy != 0 && made != params.NeededSize) {
    // A map made for another size: Lanczos-3, summed in floats where it can be, without progress.
    CResampleParams resize;
    resize.m_NewSize = params.NeededSize;
    resize.m_Method = ResampleMethod::Lanczos3;
    resize.m_bFloatPath = true;
    edges = CResample().Apply(edges, resize);
    if (!edges) return {};
  }
  if (edges->GetHeight() != source.GetHeight() || (params.CropFlag && edges->GetWidth() != source.GetWidth())) {
    const RECT& rect = params.CropRect;
    // The rectangle must lie wholly inside the map, or the copy would read beyond it. Its own size
    // is not compared with the source here; the test on the last line does that.
    if (IsEmpty(rect) || !Contains(edges->GetRect(), rect)) return {};
    edges = Filled(NewDIBLike(*edges, Width(rect), Height(rect)),
                   [&](CDIB& cut) { return IP_CopyRect(*edges, cut, rect); });
  }
  return IsLuminanceOf(edges, source) ? edges : DIBHandle();
}

}  // namespace

DIBHandle CUnsharpMask::Render(const DIBHandle& source, const Params& params) {
  const CDIB& picture = *source;
  const int bits = picture.GetBitCount();
  if (!(Holds<Grey8>(picture) || Holds<Grey16>(picture) || Holds<Bgr24>(picture) || Holds<Rgba64>(picture))) return {};
  const Progress progress = params.GetProgress();
  const Phases phases(progress);

  const bool masking = params.MaskAmount > 0 || params.ShowMask;
  // In place the result is the source itself, at its own size, whatever area the Detail brushes give.
  const bool inPlace = params.m_bInPlace && !masking;
  const SIZE size = inPlace ? picture.GetSize() : DetailPlan::OutputSize(picture, params);
  DIBHandle output = inPlace ? source : NewDIBLike(picture, size.cx, size.cy);
  if (!output) return {};
  const DetailPlan plan = DetailPlan::Of(picture, size, params);
  // In place there is nothing to clear: pixels outside the region simply stay as they are.
  if (!inPlace && !plan.Covers(size)) {
    // What the settings leave out of an area that reaches beyond the source is black.
    EditPixels<Grey8, Grey16, Bgr24, Rgba64>(*output, [](auto view) {
      FillPixels(view, {});
      return true;
    });
  }

  const bool onePass = bits == 64 && params.Detail != 100 && params.Radius < 16.0f && params.FastPath &&
                       params.Amount > 0 && !plan.NeedsOrdinaryPath(picture, size);
  if (onePass) {
    // A radius of 0.5 would truncate to r = 0, a window of one pixel whose blur equals the pixel
    // itself.
    if (!(params.Radius >= 1.0f)) return {};
    if (!SharpenInOnePass(ReadView<Rgba64>(picture), WriteView<Rgba64>(*output), inPlace, GainShape::Of(params, 65535),
                          params.Amount, params.Radius, phases.Sharpening)) {
      return {};
    }
  } else if (!Sharpen(picture, *output, params, plan, progress)) {
    return {};
  }
  if (!masking) return output;

  // The edge map may be made from a pre-blurred picture of another size, which is then cut to the source; but only
  // from a grey or colour one with the source's bits per channel, since the map is read at the source's depth.
  const DIBHandle& pre = params.PreBlurred;
  const bool usePre =
      pre && (IsDeep(picture) ? Holds<Grey16>(*pre) || Holds<Rgba64>(*pre) : Holds<Grey8>(*pre) || Holds<Bgr24>(*pre));
  const DIBHandle& from = usePre ? pre : source;
  bool cancelled = false;
  const DIBHandle edges = FitEdgeMap(GetEdgeMap(from, params, phases.Edges, cancelled), picture, params);
  if (cancelled) return {};
  // The combination uses one position for source, result and map, so an output with the size of a
  // brushed area is returned without it, as is one whose map could not be made to fit.
  if (!edges || output->GetSize() != picture.GetSize()) return output;
  const bool combined = TransformPixels<Grey8, Grey16, Bgr24, Rgba64>(picture, *output, [&](auto in, auto out) {
    using Pixel = typename decltype(out)::Value;
    using Luma = std::conditional_t<sizeof(SampleOf<Pixel>) == 1, Grey8, Grey16>;
    return CombineWithEdges<Pixel, Luma>(in, out, ReadView<Luma>(*edges), params, phases.Combining);
  });
  return combined ? output : DIBHandle();
}

}  // namespace qor
