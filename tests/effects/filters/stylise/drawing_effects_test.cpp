// The drawing and pattern effects run alike: every format that Apply converts, the smallest sizes, threads and
// cancels; and the cached images of those that have one.
#include <functional>
#include <memory>

#include "effects/filters/stylise/circle_frame.h"
#include "effects/filters/stylise/crayon_drawing.h"
#include "effects/filters/stylise/dauber.h"
#include "effects/filters/stylise/glowing_edges.h"
#include "effects/filters/stylise/old_photo.h"
#include "effects/filters/stylise/pixelate.h"
#include "effects/filters/stylise/scattered_tiles.h"
#include "effects/filters/stylise/weave.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// Pairs a label for failure traces with two factories, one for the effect and one for its settings
// record. Drawings() fills a table of these through Of(), and the first test calls the factories
// anew for each run, so no effect object or record passes from one run to the next. The identity
// test builds its own table, because its expected values differ by effect. The last test works
// from inside an effect of its own, whose Render collects image handles that are compared once
// Apply has returned.
struct Drawing {
  const char* Name;
  std::function<std::unique_ptr<CImageFilter>()> Make;
  std::function<std::unique_ptr<CFilterParams>()> Record;
};

template <class Effect>
Drawing Of(const char* name, typename Effect::Params record = {}) {
  // The record is captured by value and copied on every call, so a caller may change what it gets,
  // as the cancel check does with SetProgress, without altering the table.
  return {name, [] { return std::make_unique<Effect>(); },
          [record] { return std::make_unique<typename Effect::Params>(record); }};
}

std::vector<Drawing> Drawings() {
  // Circle is the one entry with settings of its own; the others run on a default-constructed
  // record. As a COLORREF, 0x336699 is red 0x99, green 0x66, blue 0x33.
  CAntialiasAroundCircleParams circle;
  circle.Colour = 0x336699;
  return {Of<CCrayonDrawing>("crayon"), Of<CDauber>("dauber"),
          Of<CPixelate>("pixelate"),    Of<COld>("old"),
          Of<CGlowingEdges>("glow"),    Of<CAntialiasAroundCircle>("circle", circle),
          Of<CScatteredTiles>("tiles"), Of<CWeave>("weave")};
}

TEST(DrawingEffects, RunOnEveryFormatAndSizeAlikeAtAnyThreadCount) {
  for (const Drawing& drawing : Drawings()) {
    for (const PixelFormatCode format : kConvertibleFormats) {
      for (const SIZE size : {SIZE{1, 1}, SIZE{2, 3}, SIZE{31, 23}}) {
        SCOPED_TRACE(testing::Message() << drawing.Name << " " << format << " " << size.cx << "x" << size.cy);
        const DIBHandle source = MakeNoise(size.cx, size.cy, format, 7);
        // The thread count is set both for the surrounding scope and on the effect, so one thread
        // and eight differ in nothing else.
        const auto run = [&](int threads) {
          const ScopedThreads scope(threads);
          const std::unique_ptr<CImageFilter> effect = drawing.Make();
          effect->SetMaxThreads(threads);
          return effect->Apply(source, *drawing.Record());
        };
        const DIBHandle one = run(1);
        // Stops the whole test on a null result, since the next lines dereference it.
        ASSERT_TRUE(one);
        EXPECT_EQ(one->GetSize(), source->GetSize());
        EXPECT_EQ(one->GetBitCount(), source->GetBitCount());
        EXPECT_TRUE(SameImage(run(8), one));
      }
    }
    // The trace inside the size loop has ended by here, so the cancel check needs its own.
    SCOPED_TRACE(drawing.Name);
    const std::unique_ptr<CFilterParams> cancelled = drawing.Record();
    cancelled->SetProgress(CancelAtOnce());
    EXPECT_FALSE(drawing.Make()->Apply(MakeScene(31, 23), *cancelled));
  }
}

TEST(DrawingEffects, HaveTheirIdentities) {
  struct Identity {
    std::unique_ptr<CImageFilter> Effect;
    int FilterID;
    std::uint32_t NameStringID;
    bool Bands;
    bool WholeSource;
    int Overlap;
  };
  // A plain array, since a vector built from a braced list would have to copy the move-only
  // pointers.
  Identity identities[] = {
      {std::make_unique<CCrayonDrawing>(), 3, 8143, false, false, 0},
      {std::make_unique<CDauber>(), 5, 8146, false, false, 0},
      {std::make_unique<CPixelate>(), 0, 8184, false, false, 0},
      {std::make_unique<COld>(), 0, 8180, false, false, 0},
      {std::make_unique<CGlowingEdges>(), 16, 8176, false, false, 3},
      {std::make_unique<CAntialiasAroundCircle>(), 32, 8136, true, true, 0},
      {std::make_unique<CScatteredTiles>(), 34, 8186, false, false, 0},
      {std::make_unique<CWeave>(), 35, 8193, false, false, 0},
  };
  for (const Identity& identity : identities) {
    // Traced by name string because filter IDs repeat: pixelate and old both have 0.
    SCOPED_TRACE(identity.NameStringID);
    const CImageFilter& effect = *identity.Effect;
    EXPECT_EQ(effect.GetFilterID(), identity.FilterID);
    EXPECT_EQ(effect.GetNameStringID(), identity.NameStringID);
    EXPECT_EQ(effect.SupportsMultithreading(), identity.Bands);
    EXPECT_EQ(effect.NeedsWholeSource(), identity.WholeSource);
    // Every effect is handed the crayon record, so the overlap expected here does not depend on
    // the effect's own settings.
    EXPECT_EQ(effect.GetOverlapRows(100, CCrayonDrawingParams()), identity.Overlap);
    EXPECT_EQ(std::vector<PixelFormatCode>(effect.GetSupportedFormats().begin(), effect.GetSupportedFormats().end()),
              std::vector<PixelFormatCode>{PF_BGR24});
  }
}

TEST(DrawingImages, AreKeptWhileTheOwnSettingsStayTheSame) {
  struct User : Effect<User, CDauberParams> {
    std::vector<DIBHandle> Seen;
    DIBHandle Render(const DIBHandle& source, const Params& params) override {
      ProgressLog other;
      Seen.push_back(GetCrayonDrawingImage());
      // Only the progress differs from the call before, which must not cause a new image.
      Seen.push_back(GetCrayonDrawingImage(other.Get()));
      Seen.push_back(GetDauberImage(params));
      CDauberParams watched = params;
      watched.SetProgress(other.Get());
      Seen.push_back(GetDauberImage(watched));
      // The call before differed from the first in progress alone, so a new handle now can only
      // come from the seed.
      watched.Seed = 2;
      Seen.push_back(GetDauberImage(watched));
      CPixelateParams pixelate;
      Seen.push_back(GetPixelateImage(pixelate));
      Seen.push_back(GetPixelateImage(pixelate));
      pixelate.CellHeight = 5;
      Seen.push_back(GetPixelateImage(pixelate));
      COldParams old;
      Seen.push_back(GetOldImage(old));
      Seen.push_back(GetOldImage(old));
      old.Amount = 3;
      Seen.push_back(GetOldImage(old));
      CGlowingEdgesParams glow;
      Seen.push_back(GetGlowingEdgesImage(glow));
      Seen.push_back(GetGlowingEdgesImage(glow));
      glow.Colour = 1;
      Seen.push_back(GetGlowingEdgesImage(glow));
      return source;
    }
  } user;
  const DIBHandle scene = MakeScene(9, 7);
  user.Apply(scene, CDauberParams());
  // Two crayon handles and three for each of the other four effects: 2 + 4 x 3 = 14. This also
  // fails if Render never ran, before anything is indexed.
  ASSERT_EQ(user.Seen.size(), 14u);
  // Two null handles would pass the equality checks below.
  for (const DIBHandle& image : user.Seen) ASSERT_TRUE(image);
  EXPECT_TRUE(SameImage(user.Seen[0], CCrayonDrawing().ApplyWithDefaults(scene)));
  // Handles are compared here, not pixels: an equal picture rendered again would not do.
  EXPECT_EQ(user.Seen[1], user.Seen[0]);
  EXPECT_TRUE(SameImage(user.Seen[2], CDauber().ApplyWithDefaults(scene)));
  EXPECT_EQ(user.Seen[3], user.Seen[2]);
  EXPECT_NE(user.Seen[4], user.Seen[2]);
  // Square cells do not read the height, but the key holds every setting.
  EXPECT_TRUE(SameImage(user.Seen[5], CPixelate().ApplyWithDefaults(scene)));
  EXPECT_EQ(user.Seen[6], user.Seen[5]);
  // The two pictures may match pixel for pixel, yet the handles must differ.
  EXPECT_NE(user.Seen[7], user.Seen[5]);
  EXPECT_TRUE(SameImage(user.Seen[8], COld().ApplyWithDefaults(scene)));
  EXPECT_EQ(user.Seen[9], user.Seen[8]);
  EXPECT_NE(user.Seen[10], user.Seen[8]);
  EXPECT_TRUE(SameImage(user.Seen[11], CGlowingEdges().ApplyWithDefaults(scene)));
  EXPECT_EQ(user.Seen[12], user.Seen[11]);
  EXPECT_NE(user.Seen[13], user.Seen[11]);
}

}  // namespace
}  // namespace qor
