// The frame that every effect is written in. An effect gives its identity and a Render; negative.h is a short example.
#pragma once

#include <memory>

#include "effects/framework/image_filter.h"
#include "image/dib_factory.h"
#include "image/row_driver.h"

namespace qor {

/// `Self` is the effect's own class and `ParamsType` its record. A run with a record of another class fails.
template <class Self, class ParamsType>
class Effect : public CImageFilter {
 public:
  using Params = ParamsType;

  DIBHandle ApplyWithDefaults(const DIBHandle& source) { return Apply(source, Params()); }

  DIBHandle Run(const DIBHandle& source, const CFilterParams& params) final {
    const Params* own = OwnParams(params);
    if (!source || !own) return {};
    struct SourceScope {
      DIBHandle& Source;
      ~SourceScope() { Source.Release(); }
    } const scope{m_Source = source};
    return Render(source, *own);
  }

  std::unique_ptr<CImageFilter> CreateWorker() const override { return std::make_unique<Self>(); }

 protected:
  explicit Effect(FilterIdentity identity = {}) : CImageFilter(std::move(identity)) {}

  /// The result, or an empty handle on failure or cancel. The source is never empty, but has any format when the
  /// record forbids conversion. It may throw.
  virtual DIBHandle Render(const DIBHandle& source, const Params& params) = 0;

  /// The record as this effect's own, or null.
  static const Params* OwnParams(const CFilterParams& params) { return dynamic_cast<const Params*>(&params); }
};

/// A new image like the source, written by `kernel(in, out)` for whichever of `Pixels` the source holds. Empty when it
/// holds none of them, memory runs out or the kernel returns false.
template <class... Pixels, class Kernel>
DIBHandle RenderLike(const CDIB& source, const Kernel& kernel) {
  return Filled(NewDIBLike(source), [&](CDIB& result) { return TransformPixels<Pixels...>(source, result, kernel); });
}

/// The same for an effect banded as Banding::WholeSource, with `kernel(in, out, rows)`: the record's rows of its
/// destination when it has one, which must be like the source, and else all rows of a new image.
template <class... Pixels, class Kernel>
DIBHandle RenderRows(const CDIB& source, const CFilterParams& params, const Kernel& kernel) {
  const int height = source.GetHeight();
  const DIBHandle& shared = params.m_Destination;
  const RowRange rows = shared ? RowRange(std::max(params.m_nFirstRow, 0), std::min(params.m_nEndRow, height)) : height;
  return Filled(shared ? shared : NewDIBLike(source), [&](CDIB& result) {
    return result.GetSize() == source.GetSize() &&
           TransformPixels<Pixels...>(source, result, [&](auto in, auto out) { return kernel(in, out, rows); });
  });
}

}  // namespace qor
