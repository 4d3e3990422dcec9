#include "effects/filters/stylise/emboss.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// A lopsided grey relief, top row first.
const Rows<Grey8> kRelief = {{10, 10, 10, 200, 200, 200, 200},
                             {10, 10, 90, 200, 200, 180, 200},
                             {10, 40, 90, 90, 200, 150, 200},
                             {10, 10, 10, 90, 60, 150, 200},
                             {0, 0, 0, 0, 0, 0, 255}};

CEmbossParams Light(int azimuth, int elevation, int depth, int restore = 1) {
  CEmbossParams params;
  params.Azimuth = azimuth;
  params.Elevation = elevation;
  params.Depth = depth;
  params.RestoreFormat = restore;
  return params;
}

TEST(Emboss, LightsTheReliefFromTheChosenDirection) {
  // Azimuth 120, elevation 40: L = (trunc(-0.5 x 0.766 x 255.9), trunc(0.866 x 0.766 x 255.9), trunc(0.643 x 255.9))
  // = (-98, 169, 164); depth 5 gives Nz = 306. Azimuth 270, elevation 60 and depth 0 (taken as 1): L = (0, -127, 221),
  // Nz = 1530. Rows count from the bottom in the normals, so a flipped row order shows. The border gets Lz.
  struct Case {
    CEmbossParams Params;
    Rows<Grey8> Expected;
  };
  const Case cases[] = {
      {Light(120, 40, 5),
       {{164, 164, 164, 164, 164, 164, 164},
        {164, 130, 174, 186, 233, 189, 164},
        {164, 223, 235, 252, 251, 245, 164},
        {164, 236, 251, 253, 248, 239, 164},
        {164, 164, 164, 164, 164, 164, 164}}},
      {Light(270, 60, 0),
       {{221, 221, 221, 221, 221, 221, 221},
        {221, 228, 212, 211, 206, 216, 221},
        {221, 212, 199, 186, 194, 204, 221},
        {221, 208, 199, 182, 176, 187, 221},
        {221, 221, 221, 221, 221, 221, 221}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Params.Azimuth);
    CEmbossParams grey = c.Params;
    grey.m_bConvertFormat = false;
    const DIBHandle result = CEmboss().Apply(MakeImage<Grey8>(kRelief), grey);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetPixelFormat(), PF_Grey8);
    EXPECT_EQ(RowsOf<Grey8>(result), c.Expected);
  }
}

TEST(Emboss, WorksOnAGreyCopyOfAColourPicture) {
  // Flat (R, G, B) = (200, 100, 50) is grey (601 x 100 + 306 x 200 + 117 x 50) >> 10 = 124, so every normal is flat:
  // Lz = trunc(sin 15 x 255.9) = 66 everywhere.
  const DIBHandle flat = MakeFlat(5, 3, Rgb8(200, 100, 50));
  EXPECT_EQ(RowsOf<Bgr24>(CEmboss().ApplyWithDefaults(flat)), Rows<Bgr24>(3, std::vector<Bgr24>(5, Rgb8(66, 66, 66))));
  const DIBHandle grey = CEmboss().Apply(flat, Light(0, 15, 15, 0));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->GetPixelFormat(), PF_Grey8);
  EXPECT_EQ(RowsOf<Grey8>(grey), Rows<Grey8>(3, std::vector<Grey8>(5, 66)));

  // A 64-bit picture, run without conversion by Apply, comes back as 64-bit.
  CEmbossParams unconverted;
  unconverted.m_bConvertFormat = false;
  const DIBHandle wide = CEmboss().Apply(MakeScene(9, 5, PF_RGBA64), unconverted);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->GetPixelFormat(), PF_RGBA64);
}

TEST(Emboss, GivesTheSamePictureInBands) {
  const DIBHandle source = MakeScene(33, 41);
  CEmboss one;
  one.SetMaxThreads(1);
  const DIBHandle alone = one.Apply(source, Light(135, 30, 3));
  ASSERT_TRUE(alone);
  CEmboss many;
  many.SetMaxThreads(8);
  EXPECT_TRUE(SameImage(many.Apply(source, Light(135, 30, 3)), alone));
}

TEST(Emboss, ReportsRowsFromOneAndStopsWhenCancelled) {
  ProgressLog log;
  CEmbossParams watched;
  watched.SetProgress(log.Get());
  ASSERT_TRUE(CEmboss().Apply(MakeImage<Grey8>(kRelief), watched));
  EXPECT_EQ(log.Calls().front(), std::make_pair(1, 5));
  EXPECT_EQ(log.Calls().back(), std::make_pair(5, 5));

  CEmbossParams cancelled;
  cancelled.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CEmboss().Apply(MakeScene(9, 5), cancelled));
}

}  // namespace
}  // namespace qor
