/*
 * Checks colour mapping and image comparison on pictures of a few pixels, small enough to work out
 * the expected values by hand. Helpers build a picture from literal pixels, the routine runs, and
 * its result is read back as rows for comparison with literals. Bad input and cancelled calls
 * should give an empty or false result, except where a test says that a cancel is not heard. The
 * tone curve file tests run in a temporary folder, because the routine writes Curve.txt into the
 * current directory.
 */
#include "imaging/colour_map.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "imaging/compare_images.h"
#include "platform/temp_folder.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

/// One row of grey pixels at these levels.
DIBHandle GreyRamp(std::initializer_list<int> levels) {
  std::vector<Bgr24> row;
  for (const int level : levels) row.push_back(Rgb8(level, level, level));
  return MakeImage<Bgr24>({row});
}

// Reads red alone from the first row, which stands for the whole pixel as long as the picture is
// grey.
std::vector<int> Reds(const DIBHandle& image) {
  std::vector<int> reds;
  const Rows<Bgr24> rows = RowsOf<Bgr24>(image);
  for (const Bgr24 pixel : rows.at(0)) reds.push_back(pixel.R);
  return reds;
}

TEST(ColourMap, GammaIntoAnOutputRange) {
  const DIBHandle ramp = GreyRamp({0, 1, 64, 128, 200});
  struct Case {
    float Gamma;
    int High, Low;
    std::vector<int> Expected;
  } const cases[] = {
      {1, 255, 0, {0, 1, 64, 128, 199}},  // the divisor 256 takes 200 to 199 and 255 to 254
      {1, 235, 16, {16, 17, 71, 126, 187}},
      {2, 255, 0, {0, 16, 127, 180, 225}},
      // s = 2^32 / 256 = 2^24, so entry i is i x 2^24 - 2^31 + 0.5 held within 0..255: 0 up to 128, then 255.
      {1, INT_MAX, INT_MIN, {0, 0, 0, 0, 255}},
  };
  // At gamma 1 the expected entries follow Low + level x (High - Low) / 256, rounded to nearest:
  // level 200 in 16..235 gives 16 + 200 x 219 / 256 = 187.09, so 187.
  for (const Case& c : cases) {
    EXPECT_EQ(Reds(IP_GammaRangeDIB(ramp, c.Gamma, c.High, c.Low)), c.Expected) << c.Gamma << " " << c.Low;
  }
  EXPECT_EQ(Reds(IP_GammaRangeDIB(GreyRamp({255}), 1, 255, 0)), std::vector<int>{254});
  EXPECT_EQ(Reds(IP_GammaRangeDIB(GreyRamp({255}), 1, 235, 16)), std::vector<int>{234});

  // Each row reports (row, height), and a cancel is not heard.
  const DIBHandle scene = MakeScene(5, 3);
  // With more threads the rows could finish in another order, and the exact list of calls below
  // would not hold.
  const ScopedThreads oneThread(1);
  ProgressLog log(0);
  ASSERT_TRUE(IP_GammaRangeDIB(scene, 1, 255, 0, log.Get()));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{0, 3}, {1, 3}, {2, 3}}));
  EXPECT_FALSE(IP_GammaRangeDIB(MakeScene(5, 3, PF_Grey8), 1, 255, 0));
}

TEST(ColourMap, BalanceGreysTheReferenceColour) {
  const Bgr24 reference = Rgb8(200, 150, 100);  // L0 = (306 x 200 + 601 x 150 + 117 x 100) >> 10 = 159
  const DIBHandle image = MakeImage<Bgr24>({{reference, Rgb8(0, 0, 0), Rgb8(255, 255, 255)}});
  EXPECT_EQ(RowsOf<Bgr24>(IP_BalanceToColorDIB(image, 100, reference))[0][0], Rgb8(159, 159, 159));
  // Half strength is not the midpoint of 200 and 159, which is 179.5. The values fit a gain of 159
  // over that midpoint: 200 x 159 / 179.5 = 177, and likewise 150 gives 154 and 100 gives 122.
  EXPECT_EQ(RowsOf<Bgr24>(IP_BalanceToColorDIB(image, 50, reference))[0][0], Rgb8(177, 154, 122));
  EXPECT_TRUE(SameImage(IP_BalanceToColorDIB(image, 0, reference), image));

  // 64 bits: words, held at 65535, the fourth word copied.
  const DIBHandle deep = MakeImage<Rgba64>({{Rgb16(51200, 38400, 25600, 7), Rgb16(65535, 65535, 65535, 9)}});
  const Rows<Rgba64> balanced = RowsOf<Rgba64>(IP_BalanceToColorDIB(deep, 100, reference));
  // The words are the reference levels x 256, so an 8-bit reference greys them too: 159 x 256 =
  // 40704.
  EXPECT_EQ(balanced[0][0], Rgb16(40704, 40704, 40704, 7));
  EXPECT_EQ(balanced[0][1].B, 65535);  // 65535 x 1.59 is held
  EXPECT_EQ(balanced[0][1].A, 9);

  EXPECT_FALSE(IP_BalanceToColorDIB(image, 100, reference, CancelAtOnce()));
  EXPECT_FALSE(IP_BalanceToColorDIB(MakeScene(3, 1, PF_Grey8), 100, reference));
}

TEST(ColourMap, DesaturatesOnePixel) {
  EXPECT_EQ(IP_DesaturatePixel(Rgb8(200, 150, 100), 100), Rgb8(159, 159, 159));
  EXPECT_EQ(IP_DesaturatePixel(Rgb8(200, 150, 100), 50), Rgb8(177, 154, 122));
  EXPECT_EQ(IP_DesaturatePixel(Rgb8(200, 150, 100), 0), Rgb8(200, 150, 100));
  // Black has lightness 0, where a gain formed as a quotient would be 0 / 0, so it is tried at
  // each strength.
  for (const int percent : {0, 50, 100}) EXPECT_EQ(IP_DesaturatePixel(Rgb8(0, 0, 0), percent), Rgb8(0, 0, 0));
}

TEST(ColourMap, MarksNewlyClippedPixels) {
  const Bgr24 w = Rgb8(255, 255, 255), k = Rgb8(0, 0, 0), mid = Rgb8(250, 250, 250);
  const DIBHandle unadjusted = MakeImage<Bgr24>({{mid, w, Rgb8(3, 4, 5), k, mid}});
  const DIBHandle adjusted = MakeImage<Bgr24>({{w, w, k, k, Rgb8(255, 255, 254)}});
  const COLORREF highlight = MakeColorRef(255, 0, 128), shadow = MakeColorRef(0, 0, 200);
  // A pixel is marked only if the adjustment made it pure white or pure black. The second and
  // fourth were so already and stay; the last keeps blue at 254, so it does not count as white.
  const DIBHandle marked = IP_MarkClippedPixelsDIB(unadjusted, adjusted, highlight, shadow);
  EXPECT_EQ(RowsOf<Bgr24>(marked), (Rows<Bgr24>{{Rgb8(255, 0, 128), w, Rgb8(0, 0, 200), k, Rgb8(255, 255, 254)}}));
  EXPECT_FALSE(IP_MarkClippedPixelsDIB(unadjusted, MakeScene(4, 1), highlight, shadow));
  EXPECT_FALSE(IP_MarkClippedPixelsDIB(unadjusted, MakeScene(5, 1, PF_RGBA64), highlight, shadow));
  EXPECT_FALSE(IP_MarkClippedPixelsDIB(unadjusted, adjusted, highlight, shadow, CancelAtOnce()));
}

TEST(ColourMap, MarksTheEdgesOfMaskAreas) {
  const Rows<Grey8> mask = {
      {0, 0, 0, 0, 0, 0, 0},       {0, 9, 0, 0, 0, 0, 0},       {0, 0, 0, 255, 255, 255, 0},
      {0, 0, 0, 255, 255, 255, 0}, {0, 0, 0, 255, 255, 255, 0}, {0, 0, 0, 0, 0, 0, 0},
  };
  const Rows<Grey8> expected = {
      {0, 0, 0, 0, 0, 0, 0},     {0, 9, 0, 0, 0, 0, 0},    {0, 0, 0, 80, 80, 80, 0},
      {0, 0, 0, 80, 255, 80, 0}, {0, 0, 0, 80, 80, 80, 0}, {0, 0, 0, 0, 0, 0, 0},
  };
  const DIBHandle target = MakeImage<Grey8>(mask);
  // The target starts as a copy of the mask, so the expected values outside the marks hold whether
  // the routine writes those pixels or leaves them. The block's centre has 255 all round and
  // stays, its rim becomes 80, and the lone 9 is not marked.
  ASSERT_TRUE(IP_MarkMaskBoundary(*MakeImage<Grey8>(mask), *target));
  EXPECT_EQ(RowsOf<Grey8>(target), expected);
  // In place, the marks already made must not change the sums of later pixels.
  const DIBHandle inPlace = MakeImage<Grey8>(mask);
  ASSERT_TRUE(IP_MarkMaskBoundary(*inPlace, *inPlace));
  EXPECT_EQ(RowsOf<Grey8>(inPlace), expected);
  EXPECT_FALSE(IP_MarkMaskBoundary(*inPlace, *MakeScene(7, 6)));
}

TEST(ColourMap, AddsALevelOffsetFromAMap) {
  const DIBHandle image = MakeImage<Bgr24>({{Rgb8(100, 0, 250), Rgb8(100, 0, 250), Rgb8(1, 2, 3)}});
  // A map level of 98 means no change, and the offset is the level less 98. So 108 adds 10, with
  // 250 held at 255, and 0 takes away 98, with 0 held at 0 and 250 falling to 152.
  ASSERT_TRUE(IP_AddLevelOffset(*image, *MakeImage<Grey8>({{108, 0, 98}})));
  EXPECT_EQ(RowsOf<Bgr24>(image), (Rows<Bgr24>{{Rgb8(110, 10, 255), Rgb8(2, 0, 152), Rgb8(1, 2, 3)}}));
  EXPECT_FALSE(IP_AddLevelOffset(*image, *MakeImage<Grey8>({{1, 2}})));
}

TEST(CompareImages, DifferenceMaps) {
  const DIBHandle first = MakeImage<Bgr24>({{Rgb8(100, 100, 0), Rgb8(255, 255, 255), Rgb8(255, 0, 0)}});
  const DIBHandle second = MakeImage<Bgr24>({{Rgb8(90, 10, 0), Rgb8(0, 0, 0), Rgb8(128, 128, 128)}});
  // Each channel is the absolute difference x 4, held at 255: 100 against 90 gives 40, and 100
  // against 10 gives 360, held.
  EXPECT_EQ(RowsOf<Bgr24>(IP_DifferenceMapDIB(first, second, 4, DifferenceMode::Channels))[0],
            (std::vector<Bgr24>{Rgb8(40, 255, 0), Rgb8(255, 255, 255), Rgb8(255, 255, 255)}));
  // Lightness: white above black is red; the grey against pure red (both lightness 0.5 or so) is near black.
  const Rows<Bgr24> lightness = RowsOf<Bgr24>(IP_DifferenceMapDIB(second, first, 1, DifferenceMode::Lightness));
  // The arguments are swapped here, so black comes first and white second; green marks the second
  // as the greater.
  EXPECT_EQ(lightness[0][1], Rgb8(0, 255, 0));
  // Hue: pure red (0) against grey (-1) differs by 1, the first greater.
  EXPECT_EQ(RowsOf<Bgr24>(IP_DifferenceMapDIB(first, second, 1, DifferenceMode::Hue))[0][2], Rgb8(255, 0, 0));
  // Saturation: full against none.
  EXPECT_EQ(RowsOf<Bgr24>(IP_DifferenceMapDIB(second, first, 1, DifferenceMode::Saturation))[0][2], Rgb8(0, 255, 0));

  EXPECT_FALSE(IP_DifferenceMapDIB(first, second, 4, static_cast<DifferenceMode>(4)));
  EXPECT_FALSE(IP_DifferenceMapDIB(first, MakeScene(2, 1), 4, DifferenceMode::Channels));
  EXPECT_FALSE(IP_DifferenceMapDIB(first, second, 4, DifferenceMode::Channels, CancelAtOnce()));

  // Grey images ignore the mode, so even a value that names none is accepted. The differences are
  // 5 x 2 = 10 and 200 x 2 = 400, held at 255.
  const DIBHandle grey = IP_DifferenceMapDIB(MakeImage<Grey8>({{10, 200, 0}}), MakeImage<Grey8>({{15, 0, 0}}), 2,
                                             static_cast<DifferenceMode>(9));
  EXPECT_EQ(RowsOf<Grey8>(grey), (Rows<Grey8>{{10, 255, 0}}));
}

TEST(CompareImages, ToneCurveRepeatsLevelsThatDoNotOccur) {
  // Tone levels: black 0, pure blue trunc(0.11 x 255) = 28, pure red trunc(0.3 x 255) = 76.
  const DIBHandle image = MakeImage<Bgr24>(
      {{Rgb8(0, 0, 0), Rgb8(0, 0, 255), Rgb8(255, 0, 0)}, {Rgb8(0, 0, 255), Rgb8(0, 0, 0), Rgb8(0, 0, 0)}});
  const auto curve = IP_ToneCurveLevels(*image, *image);
  ASSERT_TRUE(curve);
  // A level that does not occur takes the value of the nearest lower one that does: level 50
  // repeats the 28 of level 28.
  for (int level = 0; level < 255; ++level) {
    EXPECT_EQ((*curve)[level], level < 28 ? 0 : level < 76 ? 28 : 76) << level;
  }
  // Black under white and under blue: (255 x 2 + 28) / 3 at level 0.
  const DIBHandle other = MakeImage<Bgr24>({{Rgb8(255, 255, 255), Rgb8(0, 0, 255), Rgb8(255, 0, 0)},
                                            {Rgb8(0, 0, 255), Rgb8(255, 255, 255), Rgb8(0, 0, 255)}});
  EXPECT_EQ(IP_ToneCurveLevels(*image, *other)->at(0), (255 + 255 + 28) / 3);
  EXPECT_FALSE(IP_ToneCurveLevels(*image, *MakeScene(3, 1)));
  EXPECT_FALSE(IP_ToneCurveLevels(*image, *image, CancelAtOnce()));
}

/// Runs in a folder of its own as the current directory.
class ToneCurveFile : public testing::Test {
 protected:
  // The old directory is stored before the body moves into the new folder, since members are
  // initialised first. The current directory belongs to the whole process, so these tests must not
  // share it with others running at the same time.
  ToneCurveFile() : m_Before(std::filesystem::current_path()) { std::filesystem::current_path(m_Folder.Path()); }
  // Steps out of the folder before m_Folder is destroyed, as some platforms cannot delete a
  // current directory.
  ~ToneCurveFile() override { std::filesystem::current_path(m_Before); }

  // Binary mode keeps line ends as written, so the comparison is exact to the byte. A file that
  // cannot be opened reads as an empty string.
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  TempFolder m_Folder;
  std::filesystem::path m_Before;
  const DIBHandle m_Image = MakeImage<Bgr24>({{Rgb8(0, 0, 0), Rgb8(0, 0, 255)}});
};

TEST_F(ToneCurveFile, WritesOneLinePerLevel) {
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the routine runs. The new curve takes only 28 x 2 + 227 x 3 = 737 bytes, and any old tail left
  // behind would show.
  std::ofstream("Curve.txt") << "an older curve that is longer than the new one will be, to show it is replaced\n"
                             << std::string(2000, 'x');
  ASSERT_TRUE(IP_ToneCurveBetweenDIB(m_Image, m_Image));
  std::string expected;
  for (int level = 0; level < 255; ++level) expected += level < 28 ? "0\n" : "28\n";
  EXPECT_EQ(Read("Curve.txt"), expected);
  EXPECT_FALSE(IP_ToneCurveBetweenDIB(m_Image, {}));
}

TEST_F(ToneCurveFile, NeverWritesThroughALinkOrIntoAFolder) {
  std::filesystem::create_directory("Curve.txt");
  // The call still succeeds when the name is taken by a folder, so a true result does not prove
  // that a file was written.
  EXPECT_TRUE(IP_ToneCurveBetweenDIB(m_Image, m_Image));
  EXPECT_TRUE(std::filesystem::is_directory("Curve.txt"));
  std::filesystem::remove("Curve.txt");

  std::ofstream("elsewhere.txt") << "keep";
  std::error_code error;
  // Making a link may need rights that the user lacks; the error code form turns that into a skip
  // instead of an exception.
  std::filesystem::create_symlink("elsewhere.txt", "Curve.txt", error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  EXPECT_TRUE(IP_ToneCurveBetweenDIB(m_Image, m_Image));
  EXPECT_EQ(Read("elsewhere.txt"), "keep");
}

}  // namespace
}  // namespace qor
