/*
 * Removes noise from grey and colour images by filtering them scale by scale in a Laplacian
 * pyramid. Render turns the parameters into level records and picks the grey or the colour path;
 * the colour path splits the image into Y, Cb and Cr, sends each plane through the grey path in
 * place and merges them. The grey path applies the finest level's median, sharpens if asked, and
 * then rebuilds the plane from the coarsest level down, each filtered level becoming the base of
 * the next finer one. An empty handle at any stage ends the run, and each stage reports within its
 * own part of the caller's progress range.
 */
#include "effects/detail/pyramid_noise_removal.h"

#include <algorithm>
#include <cmath>

#include "effects/detail/image_pyramid.h"
#include "effects/detail/jfif_rows.h"
#include "effects/detail/pyramid_level_filters.h"
#include "effects/detail/unsharp_mask.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// The records in use; the arrays hold a fifth, neutral one that serves only as a source for
// shifts.
constexpr int kLevels = 4;
// Settings text can ask for any count; beyond this the passes change nothing visible and only cost time.
constexpr int kMaxIterations = 100;

// The range filter needs both a width and an amount, so either of them alone does not make a level
// active.
bool IsActive(const PyramidNoiseLevel& level) {
  return level.Threshold > 0 || (level.RangeWidth > 0 && level.Amount > 0) || level.MedianStrength > 0;
}

// The median strength is a blend fraction and stops at 1: 0.4 scaled by 4 gives 1, not 1.6.
// Amount, radius and iterations do not depend on the scale.
void ScaleLevel(PyramidNoiseLevel& level, double scale) {
  level.Threshold *= scale;
  level.MedianStrength = std::min(level.MedianStrength * scale, 1.0);
  level.RangeWidth *= scale;
}

// Shifts the settings `by` levels finer: record i takes record i + by, from the zero record on.
void ShiftFiner(std::array<PyramidNoiseLevel, 5>& levels, int by, int count) {
  // Going upwards reads each record before it is overwritten. With by = 2 and count = 3, records
  // 0, 1 and 2 take 2, 3 and the neutral 4, while record 3 stays as it was.
  for (int i = 0; i < count; ++i) levels[i] = levels[std::min(i + by, 4)];
}

bool CopyLevelInto(const CDIB& from, CDIB& to) {
  return TransformPixels<Grey8, Grey16>(from, to, [](auto in, auto out) {
    CopyPixels(in, out);
    return true;
  });
}

// One pass of the level's median blend or range filter from `from` into `to`.
bool FilterLevel(const CDIB& from, CDIB& to, const PyramidNoiseLevel& level, bool median, const Progress& progress) {
  return TransformPixels<Grey8, Grey16>(from, to, [&](auto in, auto out) {
    return median ? CrossMedianBlend(in, out, level.MedianStrength, progress)
                  : RangeKernelFilter(in, out, level.Amount, level.RangeWidth, 0.0, level.Radius, 1, progress);
  });
}

// Sharpens the work image before the pyramid, with an amount in percent from the finest level's range width (the same
// at either depth), over the first eighth of the progress, which is then taken from `progress`. An amount of 0 leaves
// it as it is.
DIBHandle SharpenPlane(const DIBHandle& work, const PyramidNoiseLevel& finest, int radius, Progress& progress) {
  // A range width of 0.1 gives 16 percent, and from 0.25 on the cap of 40 holds.
  const int amount = std::min(RoundHalfAway(160 * finest.RangeWidth), 40);
  if (amount <= 0) return work;
  const double eighth = progress.Start + (progress.End - progress.Start) / 8;
  CUnsharpMaskParams params;
  params.Amount = amount;
  params.Radius = static_cast<float>(radius);
  params.Threshold = 5;
  params.m_bInPlace = true;
  params.SetProgress(progress.Between(progress.Start, eighth));
  DIBHandle sharpened = CUnsharpMask().Apply(work, params);
  // Moved only after the sharpener has been given its range; progress is the caller's object, so
  // the pyramid then starts from here.
  progress.Start = eighth;
  return sharpened;
}

// Cleans a grey plane in its pyramid: the work image becomes level 0 and receives the result.
DIBHandle CleanInPyramid(DIBHandle work, std::span<const PyramidNoiseLevel> levels, Progress progress) {
  const int count = static_cast<int>(levels.size());
  // Building the pyramid takes one share in count, and the levels divide the rest evenly: for 0 to
  // 100 and four levels, building ends at 25 and each level adds 18.75.
  double p = progress.Start + (progress.End - progress.Start) / count;
  CImagePyramid pyramid;
  // The extra level is the low-pass top, which has no record of its own.
  if (!pyramid.BuildLaplacian(work, count + 1, progress.Between(progress.Start, p))) return {};
  const double rest = progress.End - p;
  DIBHandle out;
  while (pyramid.GetLevelCount() > 1) {
    // The finest difference level not yet collapsed into the top is level 0; i is the one directly
    // below the top, so four records are visited as 3, 2, 1, 0.
    const int i = pyramid.GetLevelCount() - 2;
    const PyramidNoiseLevel& level = levels[i];
    // The level's passes report where the level starts; the images they swap between are its own and one more.
    const Progress here = progress.Between(p, p);
    // Coring has to come before the collapse, which merges this difference level into the low-pass
    // image.
    CoreLaplacianLevel(pyramid.GetLevel(i), level.Threshold, level.Amount, CoringMode::Quadratic);
    DIBHandle g = pyramid.CollapseTop(here);
    if (!g) return {};
    DIBHandle u = NewDIBLike(*g);
    if (!u) return {};
    // From here on out and g name the same image, the latest result, and u is the spare one to
    // write to; each pass restores that by its swap. Without a pass, the collapsed level itself
    // goes on.
    out = g;
    const int iterations = std::clamp(level.Iterations, 0, kMaxIterations);
    for (int k = 0; k < iterations; ++k) {
      // The median runs only in the first iteration, and not at level 0, which had its own before
      // the pyramid was built. With 0 iterations neither filter runs.
      if (k == 0 && level.MedianStrength > 0 && i != 0) {
        if (!FilterLevel(*g, *u, level, true, here)) return {};
        out = u;
        std::swap(g, u);
      }
      if (level.Amount > 0 && level.RangeWidth > 0) {
        if (!FilterLevel(*g, *u, level, false, here)) return {};
        out = u;
        std::swap(g, u);
      }
    }
    p += rest / count;
    // The filtered image replaces the top, so the next collapse builds on it.
    pyramid.SetLevel(i, out);
  }
  // Level 0 may have been filtered into another image: the work image receives it, so that a run in place leaves
  // its result in the source.
  if (out && out.Get() != work.Get() && !CopyLevelInto(*out, *work)) return {};
  return work;
}

}  // namespace

std::optional<PyramidNoiseWork> DerivePyramidNoiseWork(const CPyramidNoiseRemovalParams& params) {
  // The fifth records keep these initial values, since the loop below touches only the first four.
  PyramidNoiseWork work{};
  std::copy(params.LumaLevels.begin(), params.LumaLevels.end(), work.Luma.begin());
  std::copy(params.ChromaLevels.begin(), params.ChromaLevels.end(), work.Chroma.begin());
  for (int i = 0; i < kLevels; ++i) {
    PyramidNoiseLevel& luma = work.Luma[i];
    luma.Amount *= params.LumaAmountFactor;
    luma.Threshold *= params.LumaFactor;
    luma.MedianStrength = std::min(luma.MedianStrength * params.LumaAmountFactor, 1.0);
    luma.RangeWidth *= params.LumaFactor;
    PyramidNoiseLevel& chroma = work.Chroma[i];
    chroma.Threshold *= params.ChromaFactor;
    chroma.RangeWidth *= params.ChromaFactor;
    if (chroma.Iterations != 0) {
      // A count of 0 stays 0, so a level that is switched off is not switched on. Otherwise 2
      // iterations with a factor of 1.5 become 3 + 1 = 4; the sum is made in 64 bits so that
      // adding 1 cannot overflow before it is saturated.
      chroma.Iterations = Saturate<int>(std::int64_t{Truncate<int>(chroma.Iterations * params.ChromaFactor)} + 1);
    }
  }
  double scale = params.Scale;
  // Written as a negation so that NaN ends here too.
  if (!(scale >= 0.125)) return std::nullopt;
  // A scale of 0.25 moves the records two levels and becomes 2; 0.5 moves them one level and also
  // becomes 2. Exactly 0.375 belongs to the one-level shift, and exactly 0.75 is not shifted.
  if (scale < 0.375) {
    ShiftFiner(work.Luma, 2, 3);
    ShiftFiner(work.Chroma, 2, 3);
    scale *= 8;
  } else if (scale < 0.75) {
    ShiftFiner(work.Luma, 1, 4);
    ShiftFiner(work.Chroma, 1, 4);
    scale *= 4;
  }
  for (int i = 0; i < kLevels; ++i) {
    ScaleLevel(work.Luma[i], scale);
    ScaleLevel(work.Chroma[i], scale);
  }
  return work;
}

DIBHandle IP_PyramidDenoiseGrey(const DIBHandle& source, std::span<const PyramidNoiseLevel> levels, int sharpen,
                                const Progress& progress, bool inPlace) {
  if (!source || !IsPyramidLevel(*source) || levels.empty()) return {};
  // No copy is made here, so the caller can get its own image back even without inPlace.
  if (std::ranges::none_of(levels, IsActive)) return source;
  DIBHandle work = inPlace ? source : NewDIBLike(*source);
  if (!work) return {};
  Progress rest = progress;
  const PyramidNoiseLevel& finest = levels[0];
  // In place, source and work are one image, and CrossMedianBlend then reads from a copy of it.
  if (finest.MedianStrength > 0) {
    const bool blended = TransformPixels<Grey8, Grey16>(*source, *work, [&](auto in, auto out) {
      return CrossMedianBlend(in, out, finest.MedianStrength, progress.Between(progress.Start, progress.Start));
    });
    // The blend has filled the work image; without a median a separate work image still needs the
    // source's pixels, which the next branch copies.
    if (!blended) return {};
  } else if (!inPlace && !CopyLevelInto(*source, *work)) {
    return {};
  }
  if (sharpen > 0) {
    work = SharpenPlane(work, finest, sharpen, rest);
    if (!work) return {};
  }
  // If the sharpening ran, rest now begins where it ended.
  DIBHandle result = CleanInPyramid(work, levels, rest);
  // The sharpening may have made a new image; a run in place still leaves its result in the source.
  if (result && inPlace && result.Get() != source.Get()) {
    if (!CopyLevelInto(*result, *source)) return {};
    return source;
  }
  return result;
}

DIBHandle IP_PyramidDenoiseColor(const DIBHandle& source, std::span<const PyramidNoiseLevel> lumaLevels,
                                 std::span<const PyramidNoiseLevel> chromaLevels, int sharpen, const Progress& progress,
                                 bool inPlace) {
  if (!source || !(Holds<Bgr24>(*source) || Holds<Rgba64>(*source))) return {};
  // For a range of 0 to 100 the step is 20, so the luminance plane reports from 20 to 40.
  const double step = (progress.End - progress.Start) * 0.2;
  const auto stage = [&](int index) {
    return progress.Between(progress.Start + index * step, progress.Start + (index + 1) * step);
  };
  // The check above leaves only 24-bit and 64-bit pixels, so anything but 24 means 16-bit samples.
  const PixelFormatCode planeFormat = source->GetBitCount() == 24 ? PF_Grey8 : PF_Grey16;
  const int width = source->GetWidth();
  const int height = source->GetHeight();
  DIBHandle planes[3] = {NewDIB(width, height, planeFormat), NewDIB(width, height, planeFormat),
                         NewDIB(width, height, planeFormat)};
  if (!planes[0] || !planes[1] || !planes[2]) return {};

  const auto split = [&]<class Pixel>(ImageView<const Pixel> in) {
    using Sample = SampleOf<Pixel>;
    const auto y = WriteView<Sample>(*planes[0]);
    const auto cb = WriteView<Sample>(*planes[1]);
    const auto cr = WriteView<Sample>(*planes[2]);
    const JfifRows<Pixel> jfif;
    return ForEachRow(height, ByPercent(stage(0)),
                      [&](int row) { jfif.Split(in.Row(row), y.Row(row), cb.Row(row), cr.Row(row)); });
  };
  if (!ReadPixels<Bgr24, Rgba64>(*source, split)) return {};

  planes[0] = IP_PyramidDenoiseGrey(planes[0], lumaLevels, sharpen, stage(1), true);
  if (!planes[0]) return {};
  // Both chrominance planes use the same records and are never sharpened, whatever the caller
  // asked for.
  for (int c = 1; c < 3; ++c) {
    planes[c] = IP_PyramidDenoiseGrey(planes[c], chromaLevels, 0, stage(c + 1), true);
    if (!planes[c]) return {};
  }

  // With inPlace the source is first written here, so a cancel or failure before the merge leaves
  // it unchanged.
  return Filled(inPlace ? source : NewDIBLike(*source), [&](CDIB& output) {
    return EditPixels<Bgr24, Rgba64>(output, [&]<class Pixel>(ImageView<Pixel> out) {
      using Sample = SampleOf<Pixel>;
      const auto y = ReadView<Sample>(*planes[0]);
      const auto cb = ReadView<Sample>(*planes[1]);
      const auto cr = ReadView<Sample>(*planes[2]);
      const JfifRows<Pixel> jfif;
      return ForEachRow(height, ByPercent(stage(4)),
                        [&](int row) { jfif.Merge(y.Row(row), cb.Row(row), cr.Row(row), out.Row(row)); });
    });
  });
}

CPyramidNoiseRemoval::CPyramidNoiseRemoval() : Effect({.FilterID = 9, .NameStringID = 8159}) {}

DIBHandle CPyramidNoiseRemoval::Render(const DIBHandle& source, const Params& params) {
  const std::optional<PyramidNoiseWork> work = DerivePyramidNoiseWork(params);
  if (!work) return source;
  // Dropping the neutral fifth record keeps the pyramid at five levels, as its depth follows from
  // the number of records.
  const auto luma = std::span(work->Luma).first(kLevels);
  const auto chroma = std::span(work->Chroma).first(kLevels);
  const Progress progress = params.GetProgress();
  // Grey images use the luminance records only.
  switch (source->GetBitCount()) {
    case 8:
    case 16: return IP_PyramidDenoiseGrey(source, luma, 0, progress, params.m_bInPlace);
    case 24:
    case 64: return IP_PyramidDenoiseColor(source, luma, chroma, 0, progress, params.m_bInPlace);
    default: return source;
  }
}

}  // namespace qor
