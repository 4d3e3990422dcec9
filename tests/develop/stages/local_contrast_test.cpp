/*
 * Checks the local contrast filter against values worked out by hand. From the source the filter
 * makes a map of local minima, which pick the darkening gain, and one of local maxima, which pick
 * the brightening gain; tables for contrast, tone and S-curve shape the result further. The maps
 * can stay in the filter between calls, so a test that hands one filter several pictures depends
 * on what was kept. ApplyFilter needs maps made beforehand, while Apply makes its own. Some tests
 * steer the filter through the debug settings file, which is state on disk shared by whatever
 * reads it.
 */
#include "develop/stages/local_contrast.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "platform/ini_file.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// With map radii of 0 the maps are the plane itself: the local minimum of a colour pixel is its smallest channel and
// the local maximum its largest (mode 1), and a grey pixel's level (its high byte at 16 bits). That makes every
// expected value below a hand calculation from the pixel alone.
CLocalContrastEnhancementParams PixelMaps() {
  CLocalContrastEnhancementParams params;
  params.MaxMapRadius = 0;
  params.MinMapRadius = 0;
  params.MapMode = 1;
  params.MapVariant = 0;
  return params;
}

/// Brightening 1.25 everywhere, darkening 1.1 + level / 1000.
CLocalContrastEnhancementParams GainedPixelMaps() {
  CLocalContrastEnhancementParams params = PixelMaps();
  params.BrighteningCurve.fill(1.25);
  // The gain differs from level to level, so a result tells which map level was looked up: a local
  // minimum of 50 gives 1.15, one of 100 gives 1.2.
  for (int level = 0; level < 256; ++level) params.DarkeningCurve[level] = 1.1 + level / 1000.0;
  return params;
}

/// Five pixels on the top row and the same reversed below: which row and column each result came from shows.
template <class Pixel>
DIBHandle TwoRows(const std::vector<Pixel>& pixels) {
  // Column x of the lower row takes pixel 4 - x, so the list must hold at least five pixels; a
  // shorter one would be read past its end.
  return MakeImage<Pixel>(5, 2, [&](int x, int y) { return pixels[y == 0 ? x : 4 - x]; });
}

// The expected counterpart of TwoRows: the list as the top row and its reverse, built from the
// reverse iterators, as the lower one.
template <class Pixel>
Rows<Pixel> TwoRowsOf(const std::vector<Pixel>& pixels) {
  return {pixels, {pixels.rbegin(), pixels.rend()}};
}

// Puts the text in the debug settings file for as long as the object lives. It must be a named
// local that outlives the calls meant to see the settings. Two live objects would share one file:
// the later text replaces the earlier, and the first destructor to run removes it for both.
class DebugSettings {
 public:
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // text is on disk before the constructor returns.
  explicit DebugSettings(const std::string& text) { std::ofstream(GetDebugSettingsFile()) << text; }
  ~DebugSettings() { std::filesystem::remove(GetDebugSettingsFile()); }
};

TEST(LocalContrastEnhancement, FlatCurvesCopyTheRegion) {
  // Right and bottom are exclusive: columns 1 to 5 and rows 1 to 3 of the 7 x 5 scene.
  const RECT region{1, 1, 6, 4};
  for (const PixelFormatCode format : kWorkingFormats) {
    DIBHandle source = MakeScene(7, 5, format);
    if (format == PF_RGBA64) {
      EditPixels<Rgba64>(*source, [](auto view) {
        for (int y = 0; y < view.Height(); ++y) {
          // The comparison below is byte for byte, alpha included, and 16-bit colour results carry
          // alpha 0, as the expected values of the colour tests show. A source with another alpha
          // would differ from its own copy.
          for (Rgba64& pixel : view.Row(y)) pixel.A = 0;
        }
        return true;
      });
    }
    CLocalContrastEnhancementParams params;
    params.MaxMapRadius = 30;
    params.MinMapRadius = 12;
    params.Region = region;
    CLocalContrastEnhancement filter;
    const DIBHandle result = filter.Apply(source, params);
    ASSERT_TRUE(result) << format;
    EXPECT_EQ(result->GetPixelFormat(), format);
    ByteRows expected = BytesOf(source);
    // Dropping the first and the last of the five rows leaves rows 1 to 3, the height of the
    // region.
    expected.erase(expected.begin());
    expected.pop_back();
    const int bytes = source->GetBitCount() / 8;
    // Keeps the bytes of columns 1 to 5. The right side is a complete new row before it replaces
    // the old one, so copying from the row's own range is sound.
    for (auto& row : expected) row = {row.begin() + bytes, row.begin() + 6 * bytes};
    EXPECT_EQ(BytesOf(result), expected) << format;

    // An empty region stands for the whole source.
    params.Region = {};
    EXPECT_EQ(BytesOf(filter.Apply(source, params)), BytesOf(source)) << format;
  }
}

TEST(LocalContrastEnhancement, RefusesRegionsOutsideTheSource) {
  const DIBHandle source = MakeScene(7, 5);
  CLocalContrastEnhancement filter;
  // Each rectangle breaks one bound of the 7 x 5 source: left below 0, right 8 beyond width 7,
  // bottom 6 beyond height 5.
  for (const RECT region : {RECT{-1, 0, 3, 3}, RECT{0, 0, 8, 5}, RECT{2, 1, 5, 6}}) {
    CLocalContrastEnhancementParams params;
    params.Region = region;
    EXPECT_FALSE(filter.Apply(source, params)) << region.left << " " << region.right << " " << region.bottom;
  }
}

TEST(LocalContrastEnhancement, ColourGainsFollowTheLocalLevels) {
  struct Case {
    const char* Name;
    // Per cent of the gain that acts on each channel by itself; the rest goes through luminance.
    // For (200, 101, 50) at 60: g = 1.4375, Y = 125 and g Y = 179.69, so red rises to 200 + 0.6 x
    // 87.5 + 0.4 x 54.69 = 274.4. Of the darkening 38.25, 60 % comes off directly (22.95) and 40 %
    // in proportion to red over luminance (15.3 x 274.4 / 179.69 = 23.4), which leaves 228.
    int ColorWeight;
    // Multiplies the amount subtracted by the brightening gain. In the same example 38.25 becomes
    // 47.81, so red loses 28.7 and 29.2 instead and ends at 216.
    bool Scale;
    // Replaces clipped pixels by marker colours. The second pixel keeps its own colour at weight
    // 60, since its blue ends at 253, still within range.
    bool ShowClipping;
    std::vector<Bgr24> Expected8;
    std::vector<Rgba64> Expected16;
  };
  const std::vector<Bgr24> source8 = {Rgb8(200, 101, 50), Rgb8(30, 40, 250), Rgb8(0, 0, 0), Rgb8(255, 255, 9),
                                      Rgb8(90, 91, 93)};
  // These are the 8-bit levels times 257, except for the first green: 25701 is 100 x 257 + 1 where
  // the 8-bit pixel has 101, so that result is not the 8-bit one scaled up.
  const std::vector<Rgba64> source16 = {Rgb16(51400, 25701, 12850), Rgb16(7710, 10280, 64250), Rgb16(0, 0, 0),
                                        Rgb16(65535, 65535, 2313), Rgb16(23130, 23387, 23901)};
  // For (200, 101, 50) at weight 100: gain 1.25 x 1.15 on each channel, less (1.15 - 1) x 255: 249, 107, 34.
  const Case cases[] = {
      {"whole gain per channel",
       100,
       false,
       false,
       {Rgb8(249, 107, 34), Rgb8(9, 23, 255), Rgb8(0, 0, 0), Rgb8(255, 255, 0), Rgb8(85, 87, 90)},
       {Rgb16(64057, 27115, 8642, 0), Rgb16(2371, 6001, 65535, 0), Rgb16(0, 0, 0, 0), Rgb16(65535, 65535, 0, 0),
        Rgb16(21954, 22337, 23101, 0)}},
      {"partly through luminance",
       60,
       false,
       false,
       {Rgb8(228, 114, 55), Rgb8(20, 31, 253), Rgb8(0, 0, 0), Rgb8(255, 255, 28), Rgb8(86, 87, 89)},
       {Rgb16(58538, 28874, 14040, 0), Rgb16(5215, 7928, 64896, 0), Rgb16(0, 0, 0, 0), Rgb16(65535, 65535, 7153, 0),
        Rgb16(22045, 22330, 22899, 0)}},
      {"darkening scaled by brightening",
       60,
       true,
       false,
       {Rgb8(216, 105, 47), Rgb8(13, 24, 235), Rgb8(0, 0, 0), Rgb8(255, 255, 23), Rgb8(74, 75, 77)},
       {Rgb16(55553, 26584, 12098, 0), Rgb16(3468, 6057, 60435, 0), Rgb16(0, 0, 0, 0), Rgb16(65535, 65535, 5977, 0),
        Rgb16(18943, 19216, 19761, 0)}},
      // Black is darkened below 0 in all three channels (at 16 bits too, where it has no luminance to share the
      // darkening by): green. A channel above white: red.
      {"clipping shown",
       60,
       false,
       true,
       {Rgb8(228, 114, 55), Rgb8(20, 31, 253), Rgb8(0, 255, 0), Rgb8(255, 0, 0), Rgb8(86, 87, 89)},
       {Rgb16(58538, 28874, 14040, 0), Rgb16(5215, 7928, 64896, 0), Rgb16(0, 65535, 0, 0), Rgb16(65535, 0, 0, 0),
        Rgb16(22045, 22330, 22899, 0)}},
  };
  for (const Case& test : cases) {
    CLocalContrastEnhancementParams params = GainedPixelMaps();
    params.ColorWeight = test.ColorWeight;
    params.ScaleDarkeningByBrightening = test.Scale;
    params.ShowClipping = test.ShowClipping;
    CLocalContrastEnhancement filter;
    EXPECT_EQ(RowsOf<Bgr24>(filter.Apply(TwoRows(source8), params)), TwoRowsOf(test.Expected8)) << test.Name;
    // The same filter takes both depths at the same size, so maps kept from the 8-bit picture must
    // suit the 16-bit one as well. They do because each pair of pixels has the same smallest and
    // largest level, such as 12850 >> 8 = 50 and 51400 >> 8 = 200. Keep that true when changing
    // either list.
    EXPECT_EQ(RowsOf<Rgba64>(filter.Apply(TwoRows(source16), params)), TwoRowsOf(test.Expected16)) << test.Name;
  }
}

TEST(LocalContrastEnhancement, GreyGainsAndTables) {
  struct Case {
    const char* Name;
    CLocalContrastEnhancementParams Params;
    std::vector<Grey8> Expected8;
  };
  // Takes the parameters by value, changes that copy and returns it, so each table entry below can
  // state just what sets it apart from its base.
  const auto with = [](CLocalContrastEnhancementParams params, const auto& change) {
    change(params);
    return params;
  };
  // Level 100 in two of the cases: "scaled" gives 100 x 1.5 - 0.2 x 255 x 1.25 + 0.5 = 86.75, cut
  // to 86. "sine tone" first gives 150, or x = 0.588 of white; x + 0.6 ((sin(pi (x - 0.5)) + 1) /
  // 2 - x) = 0.617 is level 157, and halfway between 150 and 157 is 153.5, cut to 153.
  const std::vector<Grey8> source8 = {100, 7, 250, 0, 180};
  const Case cases[] = {
      // 100 x 1.25 x 1.2 - 0.2 x 255 + 0.5 = 99.5.
      {"gains", GainedPixelMaps(), {99, 0, 255, 0, 217}},
      {"scaled", with(GainedPixelMaps(), [](auto& p) { p.ScaleDarkeningByBrightening = true; }), {86, 0, 255, 0, 199}},
      // 255 ln(1 + 20 i / 255) / ln 21.
      {"contrast", with(PixelMaps(), [](auto& p) { p.Contrast = 100; }), {182, 36, 253, 0, 227}},
      {"contrast above 100", with(PixelMaps(), [](auto& p) { p.Contrast = 150; }), {182, 36, 253, 0, 227}},
      {"negative contrast", with(PixelMaps(), [](auto& p) { p.Contrast = -20; }), source8},
      // Brightening 1.5 blends half of the tone table in: 100 becomes 150, whose logarithmic tone
      // 255 ln(1 + 7 x 150 / 255) / ln 8 + 0.5 is 200, and (150 + 200) / 2 = 175.
      {"log tone",
       with(PixelMaps(), [](auto& p) { p.BrighteningCurve.fill(1.5), p.LogTone = true; }),
       {175, 22, 255, 0, 255}},
      {"sine tone",
       with(PixelMaps(), [](auto& p) { p.BrighteningCurve.fill(1.5), p.SineTone = true; }),
       {153, 9, 255, 0, 255}},
      {"both tones",
       with(PixelMaps(), [](auto& p) { p.BrighteningCurve.fill(1.5), p.LogTone = p.SineTone = true; }),
       {182, 16, 255, 0, 255}},
      // i + 0.4 ((sin(pi (i - 127.5) / 255) + 1) 127.5 - i) + 0.5.
      {"S-curve", with(PixelMaps(), [](auto& p) { p.SCurve = 40; }), {94, 4, 252, 0, 190}},
  };
  for (const Case& test : cases) {
    CLocalContrastEnhancement filter;
    EXPECT_EQ(RowsOf<Grey8>(filter.Apply(TwoRows(source8), test.Params)), TwoRowsOf(test.Expected8)) << test.Name;
  }
  // 25701 x 1.25 x 1.2 - 0.2 x 65535 + 0.5, and darker ones clip at 0.
  const std::vector<Grey16> source16 = {25701, 1799, 64250, 0, 25701};
  CLocalContrastEnhancement filter;
  EXPECT_EQ(RowsOf<Grey16>(filter.Apply(TwoRows(source16), GainedPixelMaps())),
            TwoRowsOf(std::vector<Grey16>{25444, 0, 65535, 0, 25444}));
}

TEST(LocalContrastEnhancement, ResponseTableBrightensByTheLocalMaximum) {
  // Brightening 1 + M / 255 through the response table R(i, b) = 255 (ln(1 + (50^((i / 255)^3) - 1) b^3) / ln
  // 50)^(1/3), darkening 1.1 + m / 1000; the tone flag is ignored beside the response table. 8 bits: R(c, b) d + (1 -
  // d) 255 + 0.5, truncated (100 gives 107.75). 16 bits: R(c >> 8, b) / (c >> 8) x c x d + (1 - d) 65535, rounded.
  CLocalContrastEnhancementParams params = PixelMaps();
  for (int level = 0; level < 256; ++level) {
    // Both gains change with the level, so a mix-up of the two maps would show in colour pixels,
    // whose minimum and maximum differ.
    params.BrighteningCurve[level] = 1 + level / 255.0;
    params.DarkeningCurve[level] = 1.1 + level / 1000.0;
  }
  params.UseResponseCurve = true;
  params.LogTone = true;
  // A filter of its own for each picture: one filter would keep the maps of the first for the others of its size.
  const auto apply = [&](const DIBHandle& source) { return CLocalContrastEnhancement().Apply(source, params); };
  const std::vector<Grey8> grey8 = {100, 7, 250, 0, 180};
  EXPECT_EQ(RowsOf<Grey8>(apply(TwoRows(grey8))), TwoRowsOf(std::vector<Grey8>{107, 0, 255, 0, 219}));
  // The last level is 200 here but 180 in the 8-bit list, so maps left over from that picture
  // would pick the wrong gains for it.
  const std::vector<Grey16> grey16 = {25701, 1799, 64250, 0, 51400};
  EXPECT_EQ(RowsOf<Grey16>(apply(TwoRows(grey16))), TwoRowsOf(std::vector<Grey16>{27566, 0, 65535, 0, 62364}));
  const std::vector<Bgr24> colour8 = {Rgb8(200, 101, 50), Rgb8(30, 40, 250), Rgb8(0, 0, 0), Rgb8(255, 255, 9),
                                      Rgb8(90, 91, 93)};
  EXPECT_EQ(RowsOf<Bgr24>(apply(TwoRows(colour8))),
            TwoRowsOf(std::vector<Bgr24>{Rgb8(244, 144, 62), Rgb8(34, 55, 255), Rgb8(0, 0, 0), Rgb8(255, 255, 0),
                                         Rgb8(92, 94, 96)}));
  const std::vector<Rgba64> colour16 = {Rgb16(51400, 25701, 12850), Rgb16(7710, 10280, 64250), Rgb16(0, 0, 0),
                                        Rgb16(65535, 65535, 2313), Rgb16(23130, 23387, 23901)};
  EXPECT_EQ(
      RowsOf<Rgba64>(apply(TwoRows(colour16))),
      TwoRowsOf(std::vector<Rgba64>{Rgb16(62730, 36706, 15974, 0), Rgb16(8613, 14114, 65535, 0), Rgb16(0, 0, 0, 0),
                                    Rgb16(65535, 65535, 0, 0), Rgb16(23710, 24071, 24790, 0)}));
}

TEST(LocalContrastEnhancement, RegionsAreCountedFromTheTop) {
  // The two top rows, less a column at each side: the same pixels as those of the whole picture there, so the region
  // must read the same rows of the source and of both maps.
  const RECT region{1, 0, 6, 2};
  for (const PixelFormatCode format : kWorkingFormats) {
    const DIBHandle source = MakeScene(7, 5, format);
    // With map radii of 0 and a darkening that depends on the level, each result hangs on its own
    // map pixel. Flat curves would hide a region that read the wrong map row.
    CLocalContrastEnhancementParams params = GainedPixelMaps();
    params.ColorWeight = 60;
    CLocalContrastEnhancement filter;
    ByteRows expected = BytesOf(filter.Apply(source, params));
    // Must come before the resize: an empty result would otherwise be padded to two empty rows,
    // and the iterators below would run past their ends.
    ASSERT_EQ(expected.size(), 5u) << format;
    expected.resize(2);
    const int bytes = source->GetBitCount() / 8;
    for (auto& row : expected) row = {row.begin() + bytes, row.begin() + 6 * bytes};
    params.Region = region;
    EXPECT_EQ(BytesOf(filter.Apply(source, params)), expected) << format;
  }
}

TEST(LocalContrastEnhancement, TheFilterPassRefusesWhatDoesNotFit) {
  const DIBHandle source = MakeScene(7, 5);
  const RECT whole{0, 0, 7, 5};
  const CLocalContrastEnhancementParams params = GainedPixelMaps();
  CLocalContrastEnhancement filter;
  DIBHandle destination = NewDIB(7, 5, PF_BGR24);
  EXPECT_FALSE(filter.ApplyFilter(*destination, *source, params, whole));  // no maps yet
  // Radii 0, mode 1, variant 0 and no stretching: the arguments behind PixelMaps, given directly
  // because ApplyFilter does not build maps itself.
  ASSERT_TRUE(filter.CreateMinMaxDIBs(source, 0, 0, 1, 0, false));
  EXPECT_TRUE(filter.ApplyFilter(*destination, *source, params, whole));
  // The destination must be as large as the region: 6 columns cannot take 7. The next call has the
  // right size but another pixel format than the source.
  EXPECT_FALSE(filter.ApplyFilter(*NewDIB(6, 5, PF_BGR24), *source, params, whole));
  EXPECT_FALSE(filter.ApplyFilter(*NewDIB(7, 5, PF_RGBA64), *source, params, whole));
  // Here the destination does match the 3 x 3 region, so the refusal comes from the region itself,
  // which ends at column 8 and row 6 of a 7 x 5 source. The next one starts left of it.
  EXPECT_FALSE(filter.ApplyFilter(*NewDIB(3, 3, PF_BGR24), *source, params, RECT{5, 3, 8, 6}));
  EXPECT_FALSE(filter.ApplyFilter(*NewDIB(3, 3, PF_BGR24), *source, params, RECT{-1, 0, 2, 3}));
  // Maps of another picture's size.
  EXPECT_FALSE(filter.ApplyFilter(*NewDIB(8, 5, PF_BGR24), *MakeScene(8, 5), params, RECT{0, 0, 8, 5}));
}

TEST(LocalContrastEnhancement, StretchedMapsSpanEveryLevel) {
  // Levels 50 to 150: 255 (i - 50) / 100 in integers. A flat picture becomes 128; one that spans 0 to 255 stays.
  const Rows<Grey8> levels = {{50, 70, 90, 110, 130}, {60, 80, 100, 120, 150}, {55, 65, 75, 85, 95}};
  // The division drops the fraction: level 55 gives 255 x 5 / 100 = 12.75, stored as 12, and 120
  // gives 178.5, stored as 178.
  const Rows<Grey8> stretched = {{0, 51, 102, 153, 204}, {25, 76, 127, 178, 255}, {12, 38, 63, 89, 114}};
  const Rows<Grey8> full = {{0, 70, 90, 110, 255}, {60, 80, 100, 120, 150}, {55, 65, 75, 85, 95}};
  struct Case {
    Rows<Grey8> Source, Expected;
  };
  for (const Case& test :
       {Case{levels, stretched}, Case{full, full},
        Case{Rows<Grey8>(3, std::vector<Grey8>(5, 77)), Rows<Grey8>(3, std::vector<Grey8>(5, 128))}}) {
    CLocalContrastEnhancement filter;
    ASSERT_TRUE(filter.CreateMinMaxDIBs(MakeImage(test.Source), 0, 0, 1, 0, true));
    // At radius 0 both maps start as the plane itself, so one expected picture serves for the
    // minimum and the maximum.
    EXPECT_EQ(RowsOf<Grey8>(filter.GetMinDIB()), test.Expected);
    EXPECT_EQ(RowsOf<Grey8>(filter.GetMaxDIB()), test.Expected);
  }
  CLocalContrastEnhancement plain;
  ASSERT_TRUE(plain.CreateMinMaxDIBs(MakeImage(levels), 0, 0, 1, 0, false));
  EXPECT_EQ(RowsOf<Grey8>(plain.GetMinDIB()), levels);
}

TEST(LocalContrastEnhancement, LevelsAtAPointAreCountedFromTheTop) {
  // Green falls and blue grows with y, so neighbouring rows have different levels and a lookup
  // counted from the bottom would fail. Point (2, 1) is (100, 140, 11): minimum 11, maximum 140.
  const auto colour = [](int x, int y) { return Rgb8(x * 50, 200 - y * 60, 9 + x * y); };
  CLocalContrastEnhancement filter;
  EXPECT_FALSE(filter.GetMinMaxAt(1, 1));
  ASSERT_TRUE(filter.CreateMinMaxDIBs(MakeImage<Bgr24>(5, 3, colour), 0, 0, 1, 0, false));
  for (int y = 1; y < 3; ++y) {
    for (int x = 1; x < 5; ++x) {
      const Bgr24 pixel = colour(x, y);
      const LocalLevels expected{std::min({pixel.R, pixel.G, pixel.B}), std::max({pixel.R, pixel.G, pixel.B})};
      EXPECT_EQ(filter.GetMinMaxAt(x, y), expected) << x << " " << y;
    }
  }
  // Row 0 lies inside the picture and yet gives no levels, which is why the loops above start at
  // 1. Row 3 is the first one past the bottom.
  EXPECT_FALSE(filter.GetMinMaxAt(1, 0));
  EXPECT_FALSE(filter.GetMinMaxAt(1, 3));
  DIBHandle minMap;
  DIBHandle maxMap;
  // Hands both maps over to the caller, so the filter has none afterwards.
  EXPECT_TRUE(filter.TakeMinMaxDIBs(minMap, maxMap));
  EXPECT_EQ(RowsOf<Grey8>(minMap), (Rows<Grey8>{{0, 9, 9, 9, 9}, {0, 10, 11, 12, 13}, {0, 11, 13, 15, 17}}));
  EXPECT_EQ(PixelAt<Grey8>(maxMap, 4, 0), 200);
  EXPECT_FALSE(filter.GetMinDIB());
  // With nothing left to take, the call fails and also clears the handle passed in: minMap still
  // held the first map before it.
  EXPECT_FALSE(filter.TakeMinMaxDIBs(minMap, maxMap));
  EXPECT_FALSE(minMap);
}

TEST(LocalContrastEnhancement, TimesItsStepsUnderTheirNames) {
  const DIBHandle source = MakeScene(9, 7);
  CLocalContrastEnhancement filter;
  // Without this the histogram step would not run during Apply, and its line would be absent from
  // the trace.
  filter.SetCreateMinMaxHistograms(true);
  const TraceLog trace;
  ASSERT_TRUE(filter.Apply(source, PixelMaps()));
  for (const char* line :
       {"LocalContrastEnhancement::CreateMinMaxDIBs() (Get luminance image): ",
        "LocalContrastEnhancement::CreateMinMaxDIBs() (IP_LocalMinMax     ): ",
        "\nLocalContrastEnhancement::CreateMinMaxDIBs(): ", "CLocalContrastEnhancement::CreateMinMaxHistograms: ",
        "CLocalContrastEnhancement::ApplyFilter: "}) {
    // Looks for each name anywhere in the trace; the order of the steps and the times printed
    // after the names are not checked.
    EXPECT_NE(trace.Text().find(line), std::string::npos) << line;
  }
}

TEST(LocalContrastEnhancement, CountsTheMapHistogramsAndTheResult) {
  // (R, G, B) = (200, 101, 50) and (30, 40, 250): local minimum 50 and 30, local maximum 200 and 250.
  const DIBHandle source =
      MakeImage<Bgr24>(3, 1, [](int x, int) { return x == 1 ? Rgb8(30, 40, 250) : Rgb8(200, 101, 50); });
  CLocalContrastEnhancement filter;
  // Both switches are set before the maps are made, because the map histograms are filled in by
  // CreateMinMaxDIBs.
  filter.SetCreateMinMaxHistograms(true);
  filter.SetCreateResultHistogram(true);
  ASSERT_TRUE(filter.CreateMinMaxDIBs(source, 0, 0, 1, 0, false));
  const auto minRows = filter.GetMinRowsHistogram();
  const auto maxRows = filter.GetMaxRowsHistogram();
  ASSERT_EQ(minRows.size(), 65536u);
  // Black type 1 counts the largest channel; white type 3 each channel, then (count + 2) / 3.
  EXPECT_EQ(minRows[50 * 256 + 200], 2u);
  EXPECT_EQ(minRows[30 * 256 + 250], 1u);
  EXPECT_EQ(maxRows[200 * 256 + 101], 1u);  // (2 + 2) / 3
  EXPECT_EQ(maxRows[250 * 256 + 30], 1u);   // (1 + 2) / 3
  // The neighbouring bin stays empty, so the rounding up in (count + 2) / 3 does not turn a count
  // of 0 into 1.
  EXPECT_EQ(maxRows[250 * 256 + 31], 0u);
  // Luminance (306 R + 601 G + 117 B + 512) >> 10: 125 and 61.
  EXPECT_EQ(filter.GetLuminanceHistogram()[125], 2u);
  EXPECT_EQ(filter.GetLuminanceHistogram()[61], 1u);
  {
    // The filter and its maps exist already; the new types take effect because
    // CreateMinMaxHistograms reads the settings when it is called. The braces end the settings
    // before the grey picture is processed.
    const DebugSettings settings("[LocalLevels]\nBlackClippingType=2\nWhiteClippingType=9\n");
    filter.CreateMinMaxHistograms(source);
    // Black type 2 counts by luminance: the two pixels whose local minimum is 50 now fall in
    // column 125 instead of 200.
    EXPECT_EQ(filter.GetMinRowsHistogram()[50 * 256 + 125], 2u);
    EXPECT_EQ(filter.GetMaxRowsHistogram()[200 * 256 + 101], 1u);  // 9 is no type: the default 3.
  }

  const DIBHandle grey = MakeImage<Grey8>(5, 1, [](int x, int) { return x * 40; });
  ASSERT_TRUE(filter.Apply(grey, PixelMaps()));
  EXPECT_EQ(filter.GetResultHistogram()[80], 1u);
  EXPECT_EQ(filter.GetResultHistogram()[0], 1u);
  // The curves are flat, so levels 0, 40, 80, 120 and 160 come out unchanged, once each. A sum of
  // 5 shows that nothing but this result was counted.
  EXPECT_EQ(std::accumulate(filter.GetResultHistogram().begin(), filter.GetResultHistogram().end(), 0u), 5u);
}

TEST(LocalContrastEnhancement, ResponseTableLiftsDarkLevelsMore) {
  LevelGains curve = FlatGains();
  curve[7] = 2.0;
  // A table has one row of 256 levels per curve entry: row 7 uses gain 2 and the other rows gain
  // 1. With false it holds the output level, with true the factor that takes the input level
  // there.
  const std::vector<float> levels = CLocalContrastEnhancement::CreateResponseCurveLUT(curve, false);
  const std::vector<float> gains = CLocalContrastEnhancement::CreateResponseCurveLUT(curve, true);
  // Gain 1 is the identity; gain 2 at level 128: 255 (ln(1 + (50^0.1267 - 1) x 8) / ln 50)^(1/3) = 197.29.
  EXPECT_NEAR(levels[3 * 256 + 128], 128.0f, 0.01f);
  EXPECT_NEAR(levels[7 * 256 + 128], 197.29f, 0.02f);
  EXPECT_NEAR(gains[7 * 256 + 128], 197.29f / 128, 0.0002f);
  // Level 0 cannot be divided by, so at that column the factor table holds the same value as the
  // level table.
  EXPECT_FLOAT_EQ(gains[7 * 256], levels[7 * 256]);
  // Compares the lift as a ratio of output to input: the same gain must raise level 32 by a larger
  // factor than level 200.
  EXPECT_GT(levels[7 * 256 + 32] / 32, levels[7 * 256 + 200] / 200);
}

TEST(LocalContrastEnhancement, KeepsTheMapsForTheSameKeyAndStamp) {
  const DIBHandle source = MakeScene(9, 7);
  CLocalContrastEnhancementParams params;
  params.MaxMapRadius = 20;
  params.MinMapRadius = 10;
  CLocalContrastEnhancement filter;
  ASSERT_TRUE(filter.Apply(source, params));
  const DIBHandle minMap = filter.GetMinDIB();
  ASSERT_TRUE(minMap);
  EXPECT_EQ(minMap->GetName(), "LCE.LocalToneMapMin");
  EXPECT_EQ(filter.GetMaxDIB()->GetName(), "LCE.LocalToneMapMax");
  ASSERT_TRUE(filter.Apply(MakeScene(9, 7, PF_BGR24), params));
  EXPECT_EQ(filter.GetMinDIB(), minMap);
  // The variant is part of what the maps are kept by, so changing it alone forces new ones
  // although picture and radii stay the same.
  params.MapVariant = 2;
  ASSERT_TRUE(filter.Apply(source, params));
  EXPECT_NE(filter.GetMinDIB(), minMap);

  // A stamp makes later calls with it reuse the maps for any image.
  const std::uint64_t stamp = 77;
  ASSERT_TRUE(filter.PrecomputeMinMaxDIBs(source, 20, 10, 1, 0, false, {}, &stamp));
  const DIBHandle stamped = filter.GetMinDIB();
  // The stamp decides here, not the picture: a 3 x 3 scene is accepted and the 9 x 7 maps stay. A
  // caller therefore needs a new stamp whenever its picture changes.
  EXPECT_TRUE(filter.PrecomputeMinMaxDIBs(MakeScene(3, 3), 20, 10, 1, 0, false, {}, &stamp));
  EXPECT_EQ(filter.GetMinDIB(), stamped);
  ASSERT_TRUE(filter.GetMinMaxAt(1, 1));
  EXPECT_FALSE(filter.GetMinMaxAt(0, 1));
  EXPECT_FALSE(filter.GetMinMaxAt(9, 1));

  filter.SetKeepCache(false);
  // Turning the cache off drops the maps already held at once, not just those of later calls.
  EXPECT_FALSE(filter.GetMinDIB());
  EXPECT_FALSE(filter.GetMinMaxAt(1, 1));
}

TEST(LocalContrastEnhancement, MapsRebuiltForAnotherSourceForgetTheStamp) {
  const DIBHandle stamped = MakeScene(9, 7);
  const DIBHandle other = MakeNoise(9, 7, PF_BGR24);
  const std::uint64_t stamp = 5;
  CLocalContrastEnhancement filter;
  ASSERT_TRUE(filter.PrecomputeMinMaxDIBs(stamped, 20, 10, 1, 0, false, {}, &stamp));
  // Other radii: the maps are rebuilt, for the other picture.
  ASSERT_TRUE(filter.CreateMinMaxDIBs(other, 20, 10, 1, 2, false));
  // The stamp asks for the stamped picture again: its maps must be built anew, not the other's handed out.
  ASSERT_TRUE(filter.PrecomputeMinMaxDIBs(stamped, 20, 10, 1, 2, false, {}, &stamp));
  // A filter with no past supplies the reference, so agreement means the maps above came from the
  // stamped picture.
  CLocalContrastEnhancement fresh;
  ASSERT_TRUE(fresh.CreateMinMaxDIBs(stamped, 20, 10, 1, 2, false));
  EXPECT_EQ(BytesOf(filter.GetMinDIB()), BytesOf(fresh.GetMinDIB()));
  EXPECT_EQ(BytesOf(filter.GetMaxDIB()), BytesOf(fresh.GetMaxDIB()));
}

TEST(LocalContrastEnhancement, DebugOneGivesTheMinimumMapAndKeepsNoMaps) {
  // Green never drops below 80 and blue is 9 throughout, so the minimum is 9 except in column 0,
  // where red is 0.
  const DIBHandle source = MakeImage<Bgr24>(5, 3, [](int x, int y) { return Rgb8(x * 50, 200 - y * 60, 9); });
  const DebugSettings settings("[LocalLevels]\nDebug=1\n");
  CLocalContrastEnhancement filter;
  const DIBHandle result = filter.Apply(source, PixelMaps());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetBitCount(), 8);
  // The smallest channel of each pixel.
  EXPECT_EQ(RowsOf<Grey8>(result), (Rows<Grey8>{{0, 9, 9, 9, 9}, {0, 9, 9, 9, 9}, {0, 9, 9, 9, 9}}));
  EXPECT_FALSE(filter.GetMinDIB());
  EXPECT_FALSE(filter.GetMaxDIB());
}

TEST(LocalContrastEnhancement, DebugTwoGivesTheMaximumMapAndOtherValuesNothing) {
  const DIBHandle source = MakeImage<Bgr24>(5, 3, [](int x, int y) { return Rgb8(x * 50, 200 - y * 60, 9); });
  struct Case {
    const char* Text;
    Rows<Grey8> Expected;
  };
  for (const Case& test : {Case{"[LocalLevels]\nDebug=2\n",
                                {{200, 200, 200, 200, 200}, {140, 140, 140, 150, 200}, {80, 80, 100, 150, 200}}},
                           Case{"[LocalLevels]\nDebug=3\n", {}}}) {
    const DebugSettings settings(test.Text);
    CLocalContrastEnhancement filter;
    // For Debug=3 the expected picture has no rows, which is how the empty handle from Apply reads
    // here.
    EXPECT_EQ(RowsOf<Grey8>(filter.Apply(source, PixelMaps())), test.Expected) << test.Text;
    EXPECT_FALSE(filter.GetMinDIB());
    EXPECT_FALSE(filter.GetMaxDIB());
  }
}

TEST(LocalContrastEnhancement, CancelAndLackOfMemoryGiveAnEmptyResultAndThreadsChangeNothing) {
  const DIBHandle source = MakeScene(61, 37, PF_RGBA64);
  CLocalContrastEnhancementParams params = GainedPixelMaps();
  params.MaxMapRadius = 30;
  params.MinMapRadius = 15;
  params.ColorWeight = 70;
  params.SCurve = 40;
  params.SetProgress(CancelAtOnce());
  CLocalContrastEnhancement filter;
  EXPECT_FALSE(filter.Apply(source, params));
  // Clears the cancelling callback, so that the failures below can come from the allocations
  // alone.
  params.SetProgress({});
  for (const int which : {0, 1, 2}) {
    const FailingAllocation failing(which);
    EXPECT_FALSE(filter.Apply(source, params)) << which;
    // Proves that the chosen allocation was reached and refused; otherwise the empty result could
    // have some other cause.
    EXPECT_TRUE(failing.Happened());
  }

  // A new filter for each run makes both thread counts build the maps as well; a shared one could
  // hand the first run's maps to the second and hide a difference there.
  const auto run = [&] { return BytesOf(CLocalContrastEnhancement().Apply(source, params)); };
  EXPECT_EQ(WithThreads(1, run), WithThreads(8, run));
}

}  // namespace
}  // namespace qor
