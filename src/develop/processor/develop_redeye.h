// Red eyes removed at positions the user placed, as a step of a Develop render. Each eye is a circle kept in fractions
// of the source picture, so that it survives every edit of the geometry: the coordinate mapper carries it into the
// developed picture at each run. Inside a circle a pixel is judged by how red it is in hue, saturation and lightness,
// and its saturation is taken down; towards the centre it is also darkened by the eye's darkening amount.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/develop_render_params.h"
#include "develop/settings/develop_params.h"
#include "develop/stages/develop_stage_params.h"
#include "effects/framework/effect.h"

namespace qor {

/// base + amplitude x exp(-(x - mean)^2 / (2 sigma^2)). A sigma of 0 gives NaN off the mean, as the formula does.
double GaussianValue(double mean, double base, double amplitude, double sigma, double x);

/// Runs through Apply with a CRedEyeParams after Set; reads of its base record the progress callback (reported as
/// rows done out of the region's rows, without a slice) and the in-place flag. Corrects 24-bit and 64-bit images;
/// 8-bit and 16-bit grey images, which hold no red, keep every level; Apply converts others when the record allows it.
///
/// The result is a copy of the source with the eyes corrected, or, with the in-place flag, the source itself; without
/// that flag the source is never written. Pixels that are not red, and all pixels outside the eyes, keep their levels
/// exactly (a 64-bit pixel keeps its fourth word everywhere).
///
/// Fails, with an empty result, when the three eye lists differ in length, when the source does not have the region's
/// size, when the region has a negative corner or is inverted, when the source size of Set has no area, when memory
/// runs out and when cancelled; a failed in-place run leaves the rows it had corrected. Eyes whose centre or size is
/// not a finite number, or whose size is negative, are left out; a darkening amount that is not finite counts as 0.
class CDevelopRedEye : public Effect<CDevelopRedEye, CRedEyeParams> {
 public:
  /// What one pixel gets from the eyes that it lies in, each 0..1.
  struct EyeWeights {
    double Removal = 0;
    double Darkening = 0;
  };

  CDevelopRedEye();
  ~CDevelopRedEye() override;

  /// Says where the next runs' image lies. `region`: the rectangle of the developed picture (rows from the top) that
  /// the image covers, whose size the image must have. `source`: the size of the picture that the eye fractions refer
  /// to. `view`: the size of the developed picture in which `region` lies; 0 x 0 means the size that the settings'
  /// geometry gives (with settings) or `source` (without). `raw`: the RAW description whose orientation angle and
  /// mirror flag the geometry starts with, or null for none; its values are copied. `settings`: the develop settings
  /// whose geometry carries the eyes, or null to place them on `source` scaled to `view` without any geometry; not
  /// owned, and it must outlive the runs.
  void Set(const RECT& region, SIZE source, SIZE view, const RawImageInfo* raw, const CDevelopParams* settings);

  /// Runs with the whole image as the region and the picture, no settings and no eyes: an unchanged copy, or empty
  /// when memory runs out.
  DIBHandle RunOnWholeImage(const DIBHandle& source);

  /// The pixel work: writes into `target`, which must have the size and depth of `source` (it may be the source), the
  /// corrected pixels of the eyes of `eyes`; other pixels of `target` are not written. False on the failures named
  /// for the class and when cancelled.
  bool CorrectEyes(const CDIB& source, CDIB& target, const CRedEyeParams& eyes, const Progress& progress = {});

  /// The eyes' squares of the last CorrectEyes, in the developed picture's pixels (rows from the top), one per eye;
  /// an eye that was left out has an empty one.
  const std::vector<RECT>& GetEyeRects() const { return m_EyeRects; }
  /// The weights at (x, y) of the developed picture from the eyes of the last CorrectEyes: each eye adds
  /// clamp(2 (1 - u), 0, 1) to the removal and clamp(2.857 (0.7 - u), 0, 1) x its darkening amount to the darkening,
  /// where u is the distance from its centre over its radius, for u < 1; both sums are held to 1. None when the pixel
  /// lies in no eye.
  std::optional<EyeWeights> GetEyeWeights(int x, int y) const;

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;

  void BuildWeightTables(int maxLevel);
  /// The squares of the eyes in the developed picture; false for lists of unequal lengths or a picture without area.
  bool PlaceEyes(const CRedEyeParams& eyes);
  template <class Pixel>
  bool CorrectRows(ImageView<const Pixel> source, ImageView<Pixel> target, const Progress& progress) const;
  template <class Pixel>
  Pixel CorrectPixel(Pixel pixel, const EyeWeights& weights) const;

  const CDevelopParams* m_Settings = nullptr;
  RECT m_Region{};
  SIZE m_SourceSize{};
  SIZE m_ViewSize{};
  int m_OrientationAngle = 0;
  bool m_Mirror = false;
  /// Made again at every run from the settings of Set.
  std::unique_ptr<CDevelopCoordinateMapper> m_Mapper;
  /// The view size that the eyes are placed in at this run.
  SIZE m_RunViewSize{};

  std::vector<RECT> m_EyeRects;
  std::vector<double> m_Darkening;

  // Indexed by trunc(level fraction x maximum): how much a hue, saturation and lightness count as red.
  std::vector<double> m_HueWeight;
  std::vector<double> m_SaturationWeight;
  std::vector<double> m_LightnessWeight;
  int m_MaxLevel = 255;
  int m_TableMaxLevel = 255;
};

}  // namespace qor
