// The base of every effect. An effect derives from Effect<> (effect.h), and callers run it through Apply.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "effects/framework/filter_names.h"
#include "effects/framework/filter_params.h"
#include "effects/framework/helper_cache.h"
#include "image/dib.h"
#include "image/plane.h"

namespace qor {

// Defined beside the effects that fill the caches.
class CDirectionalLineTable;
enum class GaussianBlurMode : int;
struct CCloudParams;
struct CDauberParams;
struct CGlowingEdgesParams;
struct COldParams;
struct CPixelateParams;
struct CRadialBlurParams;
struct CRadialWavesParams;
struct CRippleParams;
struct CZoomBlurParams;
struct ConvolutionKernel;
struct Hsl;

/// How Apply may spread a run over threads.
enum class Banding {
  None,
  /// Each band is given its own rows, with some overlap, as if they were the whole source.
  Pieces,
  /// Each band is given the whole source, and writes its rows of a shared destination.
  WholeSource,
};

/// The constants of an effect class.
struct FilterIdentity {
  int FilterID = 0;
  std::uint32_t NameStringID = 8134;
  Banding Bands = Banding::None;
  int OverlapRows = 0;
  std::vector<PixelFormatCode> Formats = {PF_BGR24};
};

/// An effect object may be applied any number of times, by one thread at a time.
class CImageFilter {
 public:
  CImageFilter(const CImageFilter&) = delete;
  CImageFilter& operator=(const CImageFilter&) = delete;
  virtual ~CImageFilter() = default;

  /// Runs the effect: converts the source to a format that it accepts when the record allows it, and the result back;
  /// spreads the work over bands (see bands.h) or hands it to the OpenCL device where it can; and adds the source's
  /// flags to those that the effect set in the result, also across bands and the conversion back. The source is never
  /// changed by Apply itself, and every image of the run but the result is released when it returns. The calling
  /// thread's band reports through the record's callback. Empty on failure and when the record's callback cancels. An
  /// exception of a banded run fails it; one of a run on a single thread gives the result as it stood: empty when the
  /// effect threw, unconverted when the conversion back did.
  DIBHandle Apply(const DIBHandle& source, const CFilterParams& params) noexcept;

  /// Applies the effect with 1, 2, ... threads up to GetThreadCount, stopping at the first failure, then without a
  /// limit, and traces one line of the times in milliseconds: "Filter <name> - 1 thread in <t>ms" and, for an effect
  /// that bands, how many times faster each further count ran. Returns the last result; empty, and nothing traced,
  /// when it failed. The limit of SetMaxThreads is kept.
  DIBHandle Benchmark(const DIBHandle& source, const CFilterParams& params);

  /// With false, the cached results are dropped now, and after each run by the effects that say so.
  virtual void SetKeepCache(bool keep);
  /// The effect alone, for Apply and its bands to call. It may throw.
  virtual DIBHandle Run(const DIBHandle& source, const CFilterParams& params) = 0;
  /// The effect on the OpenCL device, which Apply prefers when UsesOpenCL and the shared context (opencl_access.h)
  /// is there and enabled. Sets `runOnCpu` to have Run called instead, on the same source.
  virtual DIBHandle RunOpenCL(const DIBHandle& source, const CFilterParams& params, bool& runOnCpu);
  virtual int GetFilterID() const { return m_Identity.FilterID; }
  virtual bool SupportsMultithreading() const { return m_Identity.Bands != Banding::None; }
  virtual bool NeedsWholeSource() const { return m_Identity.Bands == Banding::WholeSource; }
  virtual SIZE GetOutputSize(const DIBHandle& source, const CFilterParams& params) const;
  virtual std::uint32_t GetNameStringID() const { return m_Identity.NameStringID; }
  virtual void ReleaseSource() { m_Source.Release(); }
  virtual bool UsesOpenCL() const { return false; }
  /// The rows of context that a piece needs on each of its inner sides.
  virtual int GetOverlapRows(int height, const CFilterParams& params) const;
  /// The number of bands: one for each processor, unless SetMaxThreads asks for fewer.
  virtual int GetThreadCount() const;
  /// A fresh object of the same class, to run one band.
  virtual std::unique_ptr<CImageFilter> CreateWorker() const = 0;

  /// -1 lifts the limit; below 2 nothing is banded.
  void SetMaxThreads(int threads) { m_nMaxThreads = threads; }

  /// The display name of GetNameStringID: the host's text from its resource modules, else the engine's English name
  /// (FindNameString); empty when neither has the string.
  std::string GetFilterName() const;

  std::span<const PixelFormatCode> GetSupportedFormats() const { return m_Identity.Formats; }
  bool IsFormatSupported(PixelFormatCode format) const;
  /// The source in the nearest accepted format; empty when none can be reached.
  DIBHandle ConvertToSupportedFormat(const DIBHandle& source) const;

  void ClearHelperCaches() { m_Caches = {}; }

  // Intermediate results of the current source, for use inside a run. Each is made on request and handed out again
  // while its settings stay the same. The source is no part of the key: drop the caches when it changes.
  // All give an empty result on failure or cancel, and keep nothing then.

  /// Of `source` when one is given. The mode is no part of the key.
  DIBHandle GetBlurredImage(float radius, GaussianBlurMode mode, const Progress& progress = {},
                            const DIBHandle& source = {});
  std::shared_ptr<const Plane<Hsl>> GetHSLImage(const Progress& progress = {});
  /// As 8-bit grey; keyed by the kernel's preset index.
  DIBHandle GetConvolvedImage(const ConvolutionKernel& kernel, const Progress& progress = {});
  DIBHandle GetHSLAdjustedImage(int hue, int saturation, int lightness, const Progress& progress = {});
  DIBHandle GetSobelImage(const Progress& progress = {});
  DIBHandle GetCloudsImage(const CCloudParams& params);
  DIBHandle GetRadialWavesImage(const CRadialWavesParams& params);
  DIBHandle GetRadialBlurImage(const CRadialBlurParams& params);
  DIBHandle GetZoomBlurImage(const CZoomBlurParams& params);
  DIBHandle GetCrayonDrawingImage(const Progress& progress = {});
  DIBHandle GetDauberImage(const CDauberParams& params);
  DIBHandle GetPixelateImage(const CPixelateParams& params);
  DIBHandle GetOldImage(const COldParams& params);
  DIBHandle GetGlowingEdgesImage(const CGlowingEdgesParams& params);
  DIBHandle GetRippleImage(const CRippleParams& params);
  /// The angle is in degrees.
  std::shared_ptr<const CDirectionalLineTable> GetDirectionalLineTable(int angle, const Progress& progress = {});
  /// The distance of (x, dy) from the origin, for every x up to the diagonal of `source` or else the current source.
  std::span<const float> GetDistanceTable(int dy, const Progress& progress = {}, const DIBHandle& source = {});
  /// The source with its levels squeezed into 40 to 60 percent.
  DIBHandle GetCurvesImage(const Progress& progress = {});

 protected:
  explicit CImageFilter(FilterIdentity identity) : m_Identity(std::move(identity)) {}

  /// What the caches are made from. Set only while a run lasts.
  DIBHandle m_Source;
  bool m_bKeepCache = false;
  int m_nMaxThreads = -1;

  struct HelperCaches {
    BlurredImageCache BlurredImage;
    HelperCacheSlot<std::shared_ptr<const Plane<Hsl>>> HSLImage;
    ImageCache ConvolvedImage;
    ImageCache HSLAdjustedImage;
    ImageCache SobelImage;
    ImageCache CloudsImage;
    ImageCache RadialWavesImage;
    ImageCache RadialBlurImage;
    ImageCache ZoomBlurImage;
    ImageCache CrayonDrawingImage;
    ImageCache DauberImage;
    ImageCache PixelateImage;
    ImageCache OldImage;
    ImageCache GlowingEdgesImage;
    ImageCache RippleImage;
    HelperCacheSlot<std::shared_ptr<const CDirectionalLineTable>> DirectionalLines;
    HelperCacheSlot<std::shared_ptr<const Plane<float>>> DistanceTable;
    ImageCache CurvesImage;
  } m_Caches;

 private:
  DIBHandle RunSingle(DIBHandle working, const CFilterParams& params, std::optional<PixelFormatCode> convertBackTo,
                      std::uint32_t flags);

  FilterIdentity m_Identity;
};

}  // namespace qor
