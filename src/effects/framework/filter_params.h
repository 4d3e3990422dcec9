#pragma once

#include <memory>

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// What every run of an effect needs, beside the effect's own settings. A run only reads its record.
struct CFilterParams {
  /// Lets Apply split the run into bands.
  bool m_bAllowMultithreading = true;
  /// Lets Apply convert the source to a format that the effect accepts, and the result back.
  bool m_bConvertFormat = true;

  /// When set, the effects that say so write into this image and return it: those that work in bands, only its rows
  /// m_nFirstRow <= y < m_nEndRow, counted from the bottom.
  DIBHandle m_Destination;
  int m_nFirstRow = 0;
  int m_nEndRow = 0;

  ProgressCallback m_pfnProgress = nullptr;
  void* m_pProgressContext = nullptr;
  /// The slice of the whole task, 0 to 1, that this run covers.
  double m_dProgressStart = 0.0;
  double m_dProgressEnd = 1.0;

  /// Lets the effects that say so change the source itself and return it.
  bool m_bInPlace = false;
  /// Scales the settings that are sizes in pixels, for previews.
  float m_fSizeScale = 1.0f;

  virtual ~CFilterParams() = default;

  /// Whether both are of one class and agree in the fields above. An effect's own settings are not compared.
  virtual bool IsEqual(const CFilterParams& other) const;
  virtual std::unique_ptr<CFilterParams> Clone() const = 0;

  /// The four progress fields as one value.
  Progress GetProgress() const { return {m_pfnProgress, m_pProgressContext, m_dProgressStart, m_dProgressEnd}; }
  void SetProgress(const Progress& progress);

 protected:
  CFilterParams() = default;
  CFilterParams(const CFilterParams&) = default;
  CFilterParams& operator=(const CFilterParams&) = default;
};

/// The base of a concrete record, which clones it with its copy constructor.
template <class Record>
struct EffectParams : CFilterParams {
  std::unique_ptr<CFilterParams> Clone() const override {
    return std::make_unique<Record>(static_cast<const Record&>(*this));
  }
};

}  // namespace qor
