/*
 * Checks that develop settings given as text, brush masks and raw camera data reach the picture
 * that ApplyDevelopProcessing returns. The rendering tests describe the same settings twice, once
 * packed into a DevelopRequest and once handed straight to a CDevelopProcessor by RenderDirectly,
 * and compare the two images. Curve texts made by FourCurves are first checked number by number
 * through ParseCurveSettings, which the raw curve test then uses to build its reference. The raw
 * tests share a fixture whose RenderOf and Request must describe the same camera.
 */
#include "develop/processor/apply_develop.h"

#include <gtest/gtest.h>

#include "develop/processor/develop_processor.h"
#include "develop/settings/no_stored_raw_defaults.h"
#include "develop/settings/settings_operations.h"
#include "develop/stages/demosaic.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// The key is not escaped, so it must hold no markup characters.
std::string I(const std::string& key, int value) {
  return "<int id=\"" + key + "\">" + std::to_string(value) + "</int>";
}
std::string CurveDocument(const std::string& values) {
  return "<?xml version=\"1.0\"?><command><name>Curves</name><parameters>" + values + "</parameters></command>";
}

// Four curves of two nodes each in a 200 x 100 control; the RGB curve has a third node.
std::string FourCurves(int rgbCount = 3) {
  std::string text = I("CurveControlWidthEx", 200) + I("CurveControlHeightEx", 100);
  for (const std::string name : {"RGB", "Red", "Green", "Blue"}) {
    // Every curve gets nodes 0 and 1 at (10, 100) and (199, 0). Only the count stated for RGB
    // follows rgbCount, so it can disagree with the nodes written.
    text += I("Num" + name + "NodesEx", name == "RGB" ? rgbCount : 2) + I(name + "NodesExX0", 10) +
            I(name + "NodesExY0", 100) + I(name + "NodesExX1", 199) + I(name + "NodesExY1", 0);
  }
  // Node 2 is written whatever rgbCount says. Its X of 50 lies between those of nodes 0 and 1, so
  // the last node by index is not the rightmost one.
  return CurveDocument(text + I("RGBNodesExX2", 50) + I("RGBNodesExY2", 25));
}

TEST(ParseCurveSettings, TurnsControlPixelsIntoCurvePoints) {
  DevelopRenderSettings render;
  ToneCurveGroup group = ToneCurveGroup::Straight();
  // Both flags start at 1, so the zeros expected further down can only come from the parse.
  group.Active = 1;
  group.UseLegacyCameraCurve = 1;
  ASSERT_TRUE(ParseCurveSettings(FourCurves(), &render, &group));

  EXPECT_TRUE(render.UseCurves);
  // (50, 25) in 200 x 100 with y downwards: (0.25, 0.75). (199, 0): (0.995, 1).
  EXPECT_EQ(render.Curves[0].Count, 3);
  EXPECT_DOUBLE_EQ(render.Curves[0].X[2], 0.25);
  EXPECT_DOUBLE_EQ(render.Curves[0].Y[2], 0.75);
  EXPECT_EQ(render.Curves[0].X[3], 0.0) << "nothing past the nodes";
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_DOUBLE_EQ(render.Curves[c].X[0], 0.05);
    EXPECT_DOUBLE_EQ(render.Curves[c].Y[0], 0.0);
    EXPECT_DOUBLE_EQ(render.Curves[c].X[1], 0.995);
    EXPECT_DOUBLE_EQ(render.Curves[c].Y[1], 1.0);
    EXPECT_EQ(group.Channels[c].NodeCount, c == 0 ? 3 : 2);
    EXPECT_DOUBLE_EQ(group.Channels[c].NodesX[1], 0.995);
    // Black point 10 x 255 / 200 = 12.75, white point of the last node, truncated.
    EXPECT_EQ(group.Channels[c].BlackPoint, 12);
    // Last means last by index: for RGB that is node 2 at X 50, giving 63, although node 1 lies
    // further right. The other curves end at X 199 and give 253.
    EXPECT_EQ(group.Channels[c].WhitePoint, c == 0 ? 50 * 255 / 200 : 199 * 255 / 200);
  }
  EXPECT_DOUBLE_EQ(group.Channels[0].NodesY[2], 0.75);
  EXPECT_EQ(group.Active, 0);
  EXPECT_EQ(group.UseLegacyCameraCurve, 0);
  EXPECT_EQ(group.Version, 7);

  // Either target alone.
  DevelopRenderSettings alone;
  // The result and the curves must not depend on a group being there to fill.
  EXPECT_TRUE(ParseCurveSettings(FourCurves(), &alone, nullptr));
  EXPECT_EQ(alone.Curves, render.Curves);
  // With no target at all the return value still tells whether the text is valid.
  EXPECT_TRUE(ParseCurveSettings(FourCurves(), nullptr, nullptr));
}

TEST(ParseCurveSettings, LeavesTheCurvesOffForATextThatIsNotValid) {
  std::string noHeight = FourCurves();
  // The 25 characters replaced are exactly the text searched for, so just the height turns from
  // 100 to 0 and the closing tag stays.
  noHeight.replace(noHeight.find("CurveControlHeightEx\">100"), 25, "CurveControlHeightEx\">0");
  // In order: no text, no document, too few nodes, too many nodes, a control without height, and a
  // control size without any curves. Counts of 2 and 3 are accepted above, while 1 and 257 are
  // refused here.
  const std::string cases[] = {
      "",
      "not a document <",
      FourCurves(1),
      FourCurves(257),
      noHeight,
      CurveDocument(I("CurveControlWidthEx", 200) + I("CurveControlHeightEx", 100)),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    DevelopRenderSettings render;
    // Set beforehand, because a refused text has to switch the curves off and not merely leave
    // them as they were.
    render.UseCurves = true;
    const std::array<CurveRecord, 4> before = render.Curves;
    ToneCurveGroup group = ToneCurveGroup::Straight();
    group.Active = 1;
    EXPECT_FALSE(ParseCurveSettings(text, &render, &group));
    EXPECT_FALSE(render.UseCurves);
    EXPECT_EQ(render.Curves, before);
    EXPECT_EQ(group.Active, 0);
    // The expected group differs from the starting one in Active alone: a refused text turns the
    // group off and leaves its curves straight.
    EXPECT_TRUE(CDevelopParams::IsEqualCurveSet(group, [] {
      ToneCurveGroup straight = ToneCurveGroup::Straight();
      straight.Active = 0;
      return straight;
    }()));
  }
}

// The picture every test renders: lopsided, of odd width.
DIBHandle Scene() { return MakeScene(13, 8, PF_BGR24); }

// The full render of a processor of one's own, as the entry point should run it.
DIBHandle RenderDirectly(const DIBHandle& source, const CDevelopParams& params, const DevelopRenderSettings& render) {
  CDevelopProcessor processor;
  processor.SetRenderSettings(render);
  return processor.Apply(source, params);
}

TEST(ApplyDevelopProcessing, WithoutSettingsOrWithATextThatDoesNotParseGivesACopyOfTheSource) {
  const DIBHandle source = Scene();
  const ByteRows before = BytesOf(source);
  // One text is empty and the other breaks off inside a tag; both must still yield a picture and
  // not a failure.
  for (const std::string_view text : {std::string_view{}, std::string_view{"<command><parameters"}}) {
    DevelopRequest request;
    request.SettingsText = text;
    const DIBHandle result = ApplyDevelopProcessing(source, request);
    ASSERT_TRUE(result) << text;
    // The copy has to be an image of its own, since a result sharing the source's pixels would let
    // later edits reach the source.
    EXPECT_NE(result, source);
    EXPECT_EQ(BytesOf(result), before);
  }
  EXPECT_EQ(BytesOf(source), before);
}

TEST(ApplyDevelopProcessing, RendersTheSettingsText) {
  CDevelopParams params;
  params.Exposure.Active = 1;
  params.Exposure.Exposure = 0.5;
  params.Rotation.Active = 1;
  params.Rotation.Rotate90 = 1;
  DevelopRequest request;
  const std::string text = WriteAllDevelopSettings(params);
  request.SettingsText = text;
  const DIBHandle result = ApplyDevelopProcessing(Scene(), request);
  ASSERT_TRUE(result);
  // One quarter turn swaps the sides of the 13 x 8 scene.
  EXPECT_EQ(result->GetSize(), (SIZE{8, 13}));
  EXPECT_TRUE(SameImage(result, RenderDirectly(Scene(), params, {})));
}

TEST(ApplyDevelopProcessing, GivesTheHostMasksToTheirBrushesOnly) {
  // Records 0 and 3 brighten and darken by 1 EV under the host's masks; record 1 has a mask of its own in no text,
  // so it stays without one.
  CDevelopParams params;
  params.TuningBrushes.Active = 1;
  for (const int i : {0, 1, 3}) {
    params.TuningBrushes.Records[i].Enabled = 1;
    params.TuningBrushes.Records[i].Active = 1;
    params.TuningBrushes.Records[i].Exposure = i == 3 ? -1.0 : 1.0;
  }
  const std::string text = WriteAllDevelopSettings(params);
  std::array<DIBHandle, OverlayList::kRecordCount> masks;
  // Mask 0 covers columns 0 to 3 and mask 3 covers rows 5 to 7. So (1, 2) lies under mask 0 alone,
  // (8, 6) under mask 3 alone and (8, 2) under neither, which the pixel checks at the end rely on.
  masks[0] = MakeImage<Grey8>(13, 8, [](int x, int) { return x < 4 ? 255 : 0; });
  masks[3] = MakeImage<Grey8>(13, 8, [](int, int y) { return y >= 5 ? 255 : 0; });
  DevelopRequest request;
  request.SettingsText = text;
  request.Masks = &masks;
  request.TransformPending = 1;
  const DIBHandle source = Scene();
  // The bytes are taken before the call, because the handle would show a changed mask on both
  // sides of the comparison.
  const ByteRows maskBefore = BytesOf(masks[0]);
  const DIBHandle result = ApplyDevelopProcessing(source, request);
  ASSERT_TRUE(result);
  EXPECT_EQ(BytesOf(masks[0]), maskBefore) << "the host's masks never change";

  // The reference gets the masks and the pending flag straight in its parameters. The text was
  // written before this, so the request's result can owe them only to its own fields.
  params.TuningBrushes.Records[0].Mask = masks[0];
  params.TuningBrushes.Records[3].Mask = masks[3];
  params.TuningBrushes.TransformPending = 1;
  EXPECT_TRUE(SameImage(result, RenderDirectly(source, params, {})));
  // Where neither mask lies the picture is as it was, and the masks did change their part.
  EXPECT_EQ(PixelAt<Bgr24>(result, 8, 2), PixelAt<Bgr24>(source, 8, 2));
  EXPECT_NE(PixelAt<Bgr24>(result, 1, 2), PixelAt<Bgr24>(source, 1, 2));
  EXPECT_NE(PixelAt<Bgr24>(result, 8, 6), PixelAt<Bgr24>(source, 8, 6));
}

class ApplyDevelopRaw : public NoStoredRawDefaults {
 protected:
  // Red and green on even storage rows, green and blue on odd ones.
  static constexpr std::uint32_t kBayer = 0x94949494u;

  // A mosaic of odd width, each sample in the word of its colour.
  static DIBHandle Mosaic() {
    DIBHandle image = NewDIB(9, 6, PF_RGBA64);
    const auto view = WriteView<Rgba64>(*image);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 9; ++x) {
        std::array<std::uint16_t, 4> words{};
        // CFAColourAt takes the row before the column, while the view takes x before y. The other
        // three words stay 0; the sample at x 8, y 5 is 800 + 2400 + 450 = 3650.
        words[CFAColourAt(kBayer, y, x)] = static_cast<std::uint16_t>(800 + 300 * x + 90 * y);
        view(x, y) = Rgba64{words[0], words[1], words[2], words[3]};
      }
    }
    return image;
  }
  // The balance kept in this record is all ones; the as-shot factors travel apart from it, in
  // RenderOf and Request.
  static RawImageInfo Camera(std::string_view profileName) {
    RawImageInfo raw;
    raw.CfaPattern = kBayer;
    raw.WhiteBalance = {1.0, 1.0, 1.0, 1.0};
    raw.RenderProfile.SetProfileName(profileName);
    return raw;
  }
  // The render settings that a request from Request(raw) should lead to. The raw flag and the
  // factors 2, 1, 1.5, 1 are repeated there, so a change to one needs the same change to the
  // other.
  static DevelopRenderSettings RenderOf(const RawImageInfo& raw) {
    DevelopRenderSettings render;
    render.IsRaw = true;
    render.RawEntry = true;
    render.Demosaic = true;
    render.Raw = raw;
    render.AsShotWhiteBalance = {2.0, 1.0, 1.5, 1.0};
    return render;
  }
  // An empty name goes with Camera(""): the profile group is active then too, but names nothing.
  static CDevelopParams ParamsWithProfile(std::string_view name) {
    CDevelopParams params(true);
    params.ColorProfile.Active = 1;
    params.ColorProfile.ProfileName = name;
    return params;
  }

  // The request keeps a pointer to raw, so raw must outlive it; a temporary argument would leave
  // the pointer dangling.
  DevelopRequest Request(const RawImageInfo& raw) {
    DevelopRequest request;
    request.IsRaw = true;
    request.RawInfo = &raw;
    request.WhiteBalance = {{2.0f, 1.0f, 1.5f, 1.0f}};
    return request;
  }
};

// The host's camera data travels by copies: into the request's render settings, into the processor's own record,
// and on each later SetRenderSettings over a record that held another camera's. Every one keeps the forward
// matrices, tables and profile name.
TEST(ApplyDevelopProcessing, TheCameraProfileReachesTheProcessorWhole) {
  // The argument goes into both forward matrices, the hue shift and the name, so two cameras made
  // with different values differ in each of these. The colour matrix is the same for all.
  const auto camera = [](double forward) {
    dng_hue_sat_map map;
    map.SetDivisions(6, 2);
    map.SetDelta(1, 1, 0, {.HueShift = static_cast<float>(forward), .SatScale = 1.5f, .ValScale = 1.0f});
    RawImageInfo raw;
    dng_camera_profile& profile = raw.RenderProfile.CameraProfile;
    profile.SetColorMatrix1(dng_matrix_3by3(0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.5));
    profile.SetForwardMatrix1(dng_matrix_3by3(forward, 0, 0, 0, 1, 0, 0, 0, 1));
    profile.SetForwardMatrix2(dng_matrix_3by3(1, 0, 0, 0, forward, 0, 0, 0, 1));
    profile.SetHueSatDeltas1(map);
    profile.SetHueSatDeltas2(map);
    profile.SetLookTable(map);
    profile.SetName("Camera " + std::to_string(forward));
    return raw;
  };
  const RawImageInfo first = camera(0.75);
  const RawImageInfo second = camera(0.5);
  ASSERT_FALSE(second.RenderProfile.CameraProfile.EqualData(first.RenderProfile.CameraProfile));
  const auto holds = [](const DevelopRenderSettings& render, const RawImageInfo& raw) {
    const dng_camera_profile& held = render.Raw.RenderProfile.CameraProfile;
    return held.EqualData(raw.RenderProfile.CameraProfile) && held.Name() == raw.RenderProfile.CameraProfile.Name();
  };

  CDevelopProcessor processor;
  DevelopRenderSettings render;
  // Going back to the first camera makes the processor replace a record that already held
  // different data, in both directions.
  for (const RawImageInfo* raw : {&first, &second, &first}) {
    render.Raw = *raw;
    ASSERT_TRUE(holds(render, *raw));
    const DevelopRenderSettings copy(render);
    EXPECT_TRUE(holds(copy, *raw));
    DevelopRenderSettings assigned;
    // Filled with a third camera first, so the assignment has to overwrite existing matrices and
    // tables.
    assigned.Raw = camera(2.0);
    assigned = render;
    EXPECT_TRUE(holds(assigned, *raw));
    processor.SetRenderSettings(render);
    EXPECT_TRUE(holds(processor.GetRenderSettings(), *raw));
  }
}

TEST_F(ApplyDevelopRaw, TakesTheCameraProfileUnlessTheTextHasOne) {
  const RawImageInfo raw = Camera("AdobeRGB1998.icc");
  const DIBHandle adobe = RenderDirectly(Mosaic(), ParamsWithProfile("AdobeRGB1998.icc"), RenderOf(raw));
  const DIBHandle proPhoto = RenderDirectly(Mosaic(), ParamsWithProfile("ProPhoto.icm"), RenderOf(raw));
  ASSERT_TRUE(adobe && proPhoto);
  ASSERT_FALSE(SameImage(adobe, proPhoto)) << "the two spaces must differ for this test to show anything";

  DevelopRequest request = Request(raw);
  // No settings text is given here, so the profile name can come only from the camera data.
  EXPECT_TRUE(SameImage(ApplyDevelopProcessing(Mosaic(), request), adobe));
  const std::string text = WriteAllDevelopSettings(ParamsWithProfile("ProPhoto.icm"));
  request.SettingsText = text;
  EXPECT_TRUE(SameImage(ApplyDevelopProcessing(Mosaic(), request), proPhoto));
}

TEST_F(ApplyDevelopRaw, AppliesTheCurveText) {
  const RawImageInfo raw = Camera("");
  DevelopRenderSettings render = RenderOf(raw);
  // Only the render settings are filled, so the reference draws its curves from them and not from
  // a curve group.
  ASSERT_TRUE(ParseCurveSettings(FourCurves(), &render, nullptr));
  const DIBHandle expected = RenderDirectly(Mosaic(), ParamsWithProfile(""), render);

  DevelopRequest request = Request(raw);
  request.CurveText = FourCurves();
  const DIBHandle curved = ApplyDevelopProcessing(Mosaic(), request);
  EXPECT_TRUE(SameImage(curved, expected));
  // A curve text that is not valid, or a resource number where there are no resources, renders without curves.
  request.CurveText = FourCurves(1);
  const DIBHandle plain = ApplyDevelopProcessing(Mosaic(), request);
  EXPECT_TRUE(SameImage(plain, RenderDirectly(Mosaic(), ParamsWithProfile(""), RenderOf(raw))));
  // Without this difference, a render that ignored curve texts altogether could pass the checks
  // above.
  EXPECT_FALSE(SameImage(plain, curved));
#ifndef _WIN32
  // The unsigned 32-bit type marks the value as a resource number and not a text.
  request.CurveText = std::uint32_t{101};
  EXPECT_TRUE(SameImage(ApplyDevelopProcessing(Mosaic(), request), plain));
#endif
}

TEST(ApplyDevelopProcessing, FailsWithItsTraceForNoSourceNoCameraDataAndACancel) {
  const TraceLog trace;
  DevelopRequest raw;
  raw.IsRaw = true;
  DevelopRequest cancelled;
  // A return of 0 asks the render to stop.
  cancelled.Callback = [](void*, int, int) { return 0; };
  CDevelopParams exposure;
  exposure.Exposure.Active = 1;
  exposure.Exposure.Exposure = 1.0;
  const std::string text = WriteAllDevelopSettings(exposure);
  cancelled.SettingsText = text;

  EXPECT_FALSE(ApplyDevelopProcessing({}, {}));
  // The request says raw but leaves RawInfo unset, which is what must make it fail.
  EXPECT_FALSE(ApplyDevelopProcessing(MakeFlat(5, 3, Rgba64{}), raw));
  EXPECT_FALSE(ApplyDevelopProcessing(Scene(), cancelled));
  std::string three;
  for (int i = 0; i < 3; ++i) three += "ApplyDevelopProcessing: Failed!\n";
  // The whole log is compared, so each failure must trace this one line and nothing else.
  EXPECT_EQ(trace.Text(), three);
}

}  // namespace
}  // namespace qor
