// The stylise effects of one family run alike: every format that Apply converts, the smallest sizes, threads and
// cancels.
#include <functional>
#include <memory>

#include "effects/filters/stylise/add_noise.h"
#include "effects/filters/stylise/clouds.h"
#include "effects/filters/stylise/emboss.h"
#include "effects/filters/stylise/oil_paint.h"
#include "effects/filters/stylise/radial_blur.h"
#include "effects/filters/stylise/zoom_blur.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// Holds factories instead of objects, so each run gets a new effect and a new record, and nothing
// carries over from the run on one thread to the run on eight.
struct Family {
  const char* Name;
  std::function<std::unique_ptr<CImageFilter>()> Make;
  std::function<std::unique_ptr<CFilterParams>()> Record;
};

template <class Effect>
Family Of(const char* name, typename Effect::Params record = {}) {
  // The record is captured by value with its concrete type and copied at each call of Record: the
  // settings made in Families survive behind the base pointer, and the callback set for the
  // cancelled run stays out of the stored record.
  return {name, [] { return std::make_unique<Effect>(); },
          [record] { return std::make_unique<typename Effect::Params>(record); }};
}

std::vector<Family> Families() {
  CCloudParams clouds;
  clouds.Octaves = 10;
  clouds.Persistence = 0.54;
  clouds.BaseFrequency = 0.014;
  clouds.LevelOffset = 62;
  clouds.DensityBase = 0.99;
  CZoomBlurParams zoom;
  // By the zoom blur's rule, trunc(3000 x 0.001 x diagonal x 0.2), the window is 23 samples at 31
  // x 23, and 0, taken as 1, at 1 x 1.
  zoom.Length = 3000;
  return {Of<CClouds>("clouds", clouds), Of<CRadialBlur>("radial"), Of<CZoomBlur>("zoom", zoom),
          Of<CEmboss>("emboss"),         Of<COilPaint>("oil"),      Of<CAddNoise>("noise")};
}

TEST(StyliseEffects, RunOnEveryFormatAndSizeAlikeAtAnyThreadCount) {
  for (const Family& family : Families()) {
    for (const PixelFormatCode format : kConvertibleFormats) {
      for (const SIZE size : {SIZE{1, 1}, SIZE{2, 3}, SIZE{31, 23}}) {
        SCOPED_TRACE(testing::Message() << family.Name << " " << format << " " << size.cx << "x" << size.cy);
        const DIBHandle source = MakeNoise(size.cx, size.cy, format, 7);
        const auto run = [&](int threads) {
          const ScopedThreads scope(threads);
          const std::unique_ptr<CImageFilter> effect = family.Make();
          effect->SetMaxThreads(threads);
          // The temporary record lives until this statement ends, and so through the whole of
          // Apply.
          return effect->Apply(source, *family.Record());
        };
        const DIBHandle one = run(1);
        // An empty result would be dereferenced next, so it ends the test here, leaving the later
        // families unrun.
        ASSERT_TRUE(one);
        EXPECT_EQ(one->GetSize(), source->GetSize());
        EXPECT_EQ(one->GetBitCount(), source->GetBitCount());
        EXPECT_TRUE(SameImage(run(8), one));
      }
    }
    SCOPED_TRACE(family.Name);
    const std::unique_ptr<CFilterParams> cancelled = family.Record();
    cancelled->SetProgress(CancelAtOnce());
    EXPECT_FALSE(family.Make()->Apply(MakeScene(31, 23), *cancelled));
  }
}

}  // namespace
}  // namespace qor
