/*
 * Makes resized images by two routes. One fills a settings record and runs the resampling effect;
 * the other two functions choose the result's format themselves, allocate it and call a resampler
 * directly, so that they can report why no image came back. Those two empty the output first and
 * hand the new image over only after the resampler succeeds, so a cancelled run leaves no
 * half-filled picture behind.
 */
#include "effects/resize/resample_dib.h"

#include "effects/resize/resample_effect.h"
#include "image/dib_factory.h"
#include "imaging/resample.h"
#include "imaging/resample7.h"

namespace qor {
namespace {

// In bytes. At 64 bits a pixel, 16384 x 16384 makes 2^31, one byte too many.
constexpr std::int64_t kLargestResult = 0x7FFFFFFF;

// A source with a colour palette ends up in the 24-bit case, since blended pixels need colours
// that its table may not hold.
DIBLayout SizedLayout(const CDIB& source, SIZE target) {
  if (source.GetBitCount() == 64) return {target.cx, target.cy, 64};
  if (source.GetBitmapInfo()->bmiHeader.biCompression == BI_GREY16) return {target.cx, target.cy, 16, {}, true};
  if (IsGreyPalette(&source.GetBitmapInfo()->bmiHeader)) return {target.cx, target.cy, 8};
  return {target.cx, target.cy, 24};
}

}  // namespace

// Going through the effect brings its thumbnail rule along: a side below 3 gives a 24-bit
// thumbnail, which the functions below do not do.
DIBHandle IP_ResampleDIB(const DIBHandle& source, SIZE target, ResampleMethod method) {
  CResampleParams params;
  params.m_NewSize = target;
  params.m_Method = method;
  return CResample().Apply(source, params);
}

ResampleStatus IP_ResampleToSizeDIB(const DIBHandle& source, DIBHandle& out, SIZE target, ResampleMethod method,
                                    const Progress& progress) {
  // Runs before the source is looked at, so `out` must not be the same handle object as `source`.
  out.Release();
  if (!source) return ResampleStatus::Failed;
  // Branches off before the size checks below, because the function it calls makes its own.
  if (method == ResampleMethod::EdgeAdaptive) {
    if (source->GetBitCount() != 24) return ResampleStatus::Failed;
    return IP_Resample7ToSizeDIB(source, out, target, 0.5, true, progress);
  }
  if (target.cx < 1 || target.cy < 1) return ResampleStatus::TooLarge;  // Nothing can be made for it.
  const DIBLayout layout = SizedLayout(*source, target);
  if (std::int64_t{layout.BitCount / 8} * target.cx * target.cy >= kLargestResult + 1) return ResampleStatus::TooLarge;
  DIBHandle result = NewDIB(layout);
  if (!result) return ResampleStatus::TooLarge;
  // On refusal or cancellation the local handle drops the partly written image, and `out` stays
  // empty.
  if (!IP_Resample(*source, *result, method, progress)) return ResampleStatus::Failed;
  out = std::move(result);
  return ResampleStatus::Done;
}

ResampleStatus IP_Resample7ToSizeDIB(const DIBHandle& source, DIBHandle& out, SIZE target, double sharpness,
                                     bool colourAdaptive, const Progress& progress) {
  out.Release();
  if (!source || source->GetBitCount() != 24) return ResampleStatus::Failed;
  // Three bytes a pixel: 26754 x 26754 still fits, 26755 x 26755 does not.
  if (target.cx < 1 || target.cy < 1 || 3 * std::int64_t{target.cx} * target.cy > kLargestResult) {
    return ResampleStatus::TooLarge;
  }
  DIBHandle result = NewDIB({target.cx, target.cy, 24});
  if (!result) return ResampleStatus::TooLarge;
  if (!IP_Resample7(*source, *result, {sharpness, colourAdaptive}, progress)) return ResampleStatus::Failed;
  out = std::move(result);
  return ResampleStatus::Done;
}

}  // namespace qor
