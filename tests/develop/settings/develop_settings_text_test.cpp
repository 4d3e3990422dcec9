/*
 * Pins down the text form of a develop record by comparing whole documents and by reading partial,
 * older, damaged and cut ones. One hand-filled record and one hand-written text describe the same
 * settings, so the writer is checked against the text first and the reader can then be checked
 * through the writer. Small builders make single elements, count-prefixed arrays and the enclosing
 * document, and the tests combine them into inputs. The tests share no mutable state, since each
 * builds its own records and masks. A new key needs a value in the record and an element at the
 * matching place in the text.
 */
#include "develop/settings/develop_settings_text.h"

#include <cstdio>
#include <optional>

#include "develop/settings/command_document.h"
#include "support/images.h"
#include "support/locale.h"

namespace qor {
namespace {

// Builds one element, so "int", "Crop.Active" and "1" give <int id="Crop.Active">1</int>. Nothing
// is escaped, so a key or text holding a markup character would change the structure of the
// document.
std::string Value(std::string_view type, std::string_view key, std::string_view text) {
  return "<" + std::string(type) + " id=\"" + std::string(key) + "\">" + std::string(text) + "</" + std::string(type) +
         ">";
}
// Numbers are passed as strings here and in the next builders so that the expected spelling is
// fixed as well as the value: a scalar float is "0.250000", while the same number inside an array
// is "0.25".
std::string I(std::string_view key, std::string_view text) { return Value("int", key, text); }
std::string F(std::string_view key, std::string_view text) { return Value("float", key, text); }
std::string S(std::string_view key, std::string_view text) { return Value("string", key, text); }
// The text of an array begins with its item count and ends with a space, as in "2 0 0.25 ". Tests
// that need a count that disagrees with the items write that string themselves.
std::string FA(std::string_view key, std::string_view text) { return Value("float-array", key, text); }
std::string IA(std::string_view key, std::string_view text) { return Value("int-array", key, text); }

// An empty argument still gives a well-formed document, with a parameters element that has no
// content. The tests use it for a text that sets nothing.
std::string Document(std::string_view values) {
  return R"(<?xml version="1.0"?><command><name>Develop</name><parameters>)" + std::string(values) +
         "</parameters></command>";
}

// Puts the true count in front and a space after each item, so three items numbered by their index
// give "3 0 1 2 ". The item callback must return something that can be joined to a string.
template <class Item>
std::string ArrayText(int count, Item item) {
  std::string text = std::to_string(count) + " ";
  for (int i = 0; i < count; ++i) text += item(i) + " ";
  return text;
}

// ---- One record with a value of its own in every field that has a key, and its text written out by hand.

CDevelopParams EveryField() {
  // The values are chosen so that a key stored in the wrong field changes the text. The fractions
  // are sums of powers of two, so they are exact as doubles and can be compared with == after a
  // trip through text.
  CDevelopParams p;
  // Zero is the value that the text spells as "Mac".
  p.Platform = 0;
  p.Exposure = {.Active = 1,
                .Version = 7,
                .Treatment = 2,
                .Exposure = 0.25,
                .HighlightRecovery = 0.5,
                .FillLight = 0.75,
                .Contrast = 11,
                .Saturation = 12,
                .Vibrance = 13,
                .ClarityStrength = 1.25};
  // The order is active, version, as-shot, temperature, tint, strength. The temperature must
  // differ from the default of 4990, or a key that was never read would go unnoticed.
  p.WhiteBalance = {1, 7, 0, 5500, -7, 90};

  ToneCurveGroup& tone = p.ToneCurves;
  tone.Active = 1;
  const double gammas[] = {1.5, 1.25, 0.75, 0.5};
  // Channels run RGB, R, G, B, with 2, 3, 4 and 5 nodes, so a swapped channel shows in its count.
  // For G, c is 2 and the Y values are (i + 2) * 0.125: 0.25, 0.375, 0.5 and 0.625.
  for (int c = 0; c < 4; ++c) {
    ChannelToneCurve& channel = tone.Channels[c];
    channel.NodeCount = c + 2;
    for (int i = 0; i < channel.NodeCount; ++i) {
      channel.NodesX[i] = i * 0.25;
      channel.NodesY[i] = (i + c) * 0.125;
    }
    channel.Gamma = gammas[c];
    channel.BlackPoint = c + 1;
    channel.WhitePoint = 251 + c;
  }
  ToneCurveGroup& camera = p.BrightnessContrastCurves;
  camera.Active = 1;
  camera.UseLegacyCameraCurve = 1;
  // Each channel has two nodes here, so the channels are told apart by the node values. For R, c
  // is 1: X ends at 0.9375, Y starts at 0.0625 and the gamma is 1.375.
  for (int c = 0; c < 4; ++c) {
    ChannelToneCurve& channel = camera.Channels[c];
    channel.NodeCount = 2;
    channel.NodesX[0] = 0.0;
    channel.NodesX[1] = 1.0 - c * 0.0625;
    channel.NodesY[0] = c * 0.0625;
    channel.NodesY[1] = 1.0;
    channel.Gamma = 1.125 + c * 0.25;
    channel.BlackPoint = 5 + c;
    channel.WhitePoint = 245 + c;
  }
  // This has to be a profile name that the reader knows, together with a non-zero active value.
  // Any other name is dropped on reading, and the round trip would fail.
  p.ColorProfile = {1, 7, "ProPhoto.icm"};

  AdvancedHSLGroup& hsl = p.AdvancedHSL;
  hsl.Active = 1;
  hsl.Mode = 3;
  // The three curves differ in sign and slope, so they can't be exchanged unseen. They also cover
  // negative entries, down to -255, and entries up to 510, which would not fit in a byte.
  for (int i = 0; i < 256; ++i) {
    hsl.SaturationCurve[i] = i;
    hsl.BrightnessCurve[i] = -i;
    hsl.HueCurve[i] = 2 * i;
  }
  for (int i = 0; i < 8; ++i) {
    hsl.SaturationSliders[i] = 1 + i;
    hsl.BrightnessSliders[i] = 11 + i;
    hsl.HueSliders[i] = 21 + i;
  }
  // These counts match the lengths of the node lists below, and the text repeats them in front of
  // each list. Changing a list means changing its count here and both numbers in the text.
  hsl.NumSaturationNodes = 2;
  hsl.NumBrightnessNodes = 3;
  hsl.NumHueNodes = 4;
  hsl.SaturationNodesX = {0, 1};
  hsl.SaturationNodesY = {0.5, 0.25};
  hsl.BrightnessNodesX = {0, 0.5, 1};
  hsl.BrightnessNodesY = {0.75, 0.5, 0.25};
  hsl.HueNodesX = {0, 0.25, 0.5, 1};
  hsl.HueNodesY = {0.125, 0.25, 0.375, 0.5};
  hsl.VerticalSaturation = 31;
  hsl.VerticalBrightness = 32;
  hsl.VerticalHue = 33;
  p.AdvancedBlackAndWhite = {1, 7, {41, 42, 43, 44, 45, 46, 47, 48}, 49, 50};

  LightingGroup& lighting = p.Lighting;
  lighting.Active = 1;
  lighting.Mode = 2;
  lighting.Simple = {0.125, 0.25, 0.375};
  lighting.Vexlo.Brightening = 0.5;
  lighting.Vexlo.Darkening = 0.625;
  lighting.Vexlo.NumEQPoints = 3;
  lighting.Vexlo.BrighteningEQPoints = {1, 2, 3};
  lighting.Vexlo.DarkeningEQPoints = {4, 5, 6};
  lighting.Vexlo.IsAutoBrightenCurve = 0;
  lighting.Vexlo.IsAutoDarkenCurve = 2;
  // The initializer has the four amounts first and the two automatic flags last, while the text
  // writes the flags 3 and 4 ahead of the amounts.
  lighting.Advanced = {0.875, 1.125, 1.375, 1.625, 3, 4};
  // The curves repeat after 8 and 4 entries, so the expected text can be built from two short
  // lists of literals. Entry 3 of the brightening curve is 1 + 3 * 0.125 = 1.375. HasCurves is not
  // set here, yet the expected text contains both curves.
  for (int i = 0; i < 256; ++i) {
    lighting.BrighteningCurve[i] = 1 + (i % 8) * 0.125;
    lighting.DarkeningCurve[i] = 2 + (i % 4) * 0.25;
  }

  // The order differs from that of the other groups: shadows hue and saturation, highlights hue
  // and saturation, balance, then version and active at the end. The text starts with active and
  // version and puts the highlights, 61 and 62, before the shadows.
  p.SplitTone = {63, 64, 61, 62, 65, 7, 1};
  p.Sharpening = {1, 7, 71, 72, 73, 74, 75};
  // Named assignments leave the version at its default, which the expected text shows as 7.
  p.NoiseReduction.Active = 1;
  p.NoiseReduction.Luma = 0.125;
  p.NoiseReduction.LumaStrength = 0.875;
  p.NoiseReduction.Color = 0.375;
  // The last member is left empty and has no key in the expected text.
  p.ChromaticAberration = {1, 7, 81, 82, 83, 84, 85, {}};
  p.LensDistortion = {1, 7, 86, 87};
  p.Rotation = {1, 7, -1, 2.5};
  p.Perspective = {1, 7, 91, 92, 93, 94};
  p.Vignette = {1, 7, 95, 96};
  p.PostCropVignette = {1, 7, 0.0625, 0.1875, 0.3125, 0.4375};
  p.SoftFocus = {1, 7, 0.5625, 0.6875, 0.8125, 0.9375};
  p.Style = {1, 7, 0.15625};
  // After the four edges come the two constraint flags, then orientation 1, then the proportion 3
  // to 2. The text writes the orientation after the proportion, so these last three numbers don't
  // follow the key order.
  p.Crop = {1, 7, 0, 0.125, 0.25, 0.75, 0.875, 1, 0, 1, 3, 2};
  p.RedEye.Active = 1;
  // The three lists are parallel: entry i of each describes the same eye. The text splits the
  // positions into an X array and a Y array, so the first eye contributes 10.5 to one and 30.5 to
  // the other.
  p.RedEye.EyePositions = {{10.5, 30.5}, {20.5, 40.5}};
  p.RedEye.EyeSizes = {5, 6};
  p.RedEye.EyeDarkeningAmounts = {0.5, 0.75};

  // The six overlay lists need their own active value apart from that of their records. The clone
  // and heal strokes are not one of these lists and are switched on separately below.
  for (OverlayList* list : {&p.TuningBrushes, &p.TuningGradients, &p.TuningRadialGradients, &p.DetailBrushes,
                            &p.DetailGradients, &p.DetailRadialGradients}) {
    list->Active = 1;
  }
  // Records sit at fixed positions, and the first argument picks the position. The last two
  // arguments appear in the text as Enabled and Active, as record 3 below shows: passing 1 and 0
  // gives Enabled 1 and Active 0.
  p.TuningBrushes.SetRecord(0, {}, {.Exposure = 0.5, .FillLight = 0.25, .Contrast = 4, .Saturation = 3, .Clarity = 5},
                            1, 1);
  p.TuningBrushes.Records[0].Strokes = {"b0s0", "b0s1"};
  // Positions 1 and 2 are skipped on purpose, so the text must show disabled records between
  // enabled ones. This record has an adjustment but is inactive, and its values are written all
  // the same.
  p.TuningBrushes.SetRecord(3, {}, {.Saturation = -1}, 1, 0);
  p.CloneHeal.Active = 1;
  p.CloneHeal.Strokes = {"heal a", "clone b"};
  p.TuningGradients.SetRecord(2, {}, {.Exposure = 0.125}, 1, 1);
  p.TuningGradients.Records[2].Strokes = {"g2"};
  p.TuningGradients.SetRecord(5, {}, {}, 1, 1);  // no adjustment: written inactive
  // Feathering is given only for the radial lists, here and in the detail list below, because only
  // those have a key for it.
  p.TuningRadialGradients.SetRecord(
      0, {}, {.Exposure = 0.375, .FillLight = 0.625, .Contrast = 7, .Saturation = 6, .Clarity = 8, .Feathering = 45}, 1,
      1);
  p.TuningRadialGradients.Records[0].Strokes = {"r0"};
  // The last position of the list is used, so all the disabled records come before it.
  p.DetailBrushes.SetRecord(6, {}, {.Sharpness = -20}, 1, 1);
  p.DetailBrushes.Records[6].Strokes = {"d6"};
  p.DetailGradients.SetRecord(1, {}, {.Sharpness = 15}, 1, 1);
  p.DetailRadialGradients.SetRecord(0, {}, {.Sharpness = 25, .Feathering = 55}, 1, 1);
  p.DetailRadialGradients.Records[0].Strokes = {"dr0"};
  return p;
}

// A record that is not enabled is written as a single key without any values. For positions 1 and
// 2 of TuningBrushes this gives "TuningBrushes.[1].Enabled" and "TuningBrushes.[2].Enabled", both
// 0.
std::string DisabledRecords(std::string_view list, std::initializer_list<int> records) {
  std::string text;
  for (const int i : records) text += I(std::string(list) + ".[" + std::to_string(i) + "].Enabled", "0");
  return text;
}

// Written out by hand rather than derived from the record, so a mistake in the writer can't repeat
// itself in the expectation. The comparison is exact, which makes the order of the keys, their
// irregular names and the number format part of what is tested.
std::string EveryFieldText() {
  std::string t = S("Platform", "Mac");
  t += I("Exposure.Active", "1") + I("Exposure.Version", "7") + I("Exposure.Treatment", "2") +
       F("Exposure.Exposure", "0.250000") + F("Exposure.HighlightRecovery", "0.500000") +
       F("Exposure.FillLight", "0.750000") + I("Exposure.Contrast", "11") + I("Exposure.Saturation", "12") +
       I("Exposure.Vibrance", "13") + F("Exposure.ClarityStrength", "1.250000");
  t += I("WhiteBalance.Active", "1") + I("WhiteBalance.Version", "7") + I("WhiteBalance.AsShot", "0") +
       I("WhiteBalance.Temperature", "5500") + I("WhiteBalance.Tint", "-7") + I("WhiteBalance.Strength", "90");
  // The node counts of the four channels come first, then the node arrays, gammas, black points
  // and white points, each in the order RGB, R, G, B. Scalars have six decimals, while array items
  // carry no trailing zeros.
  t += I("ToneCurves.Active", "1") + I("ToneCurves.Version", "7") + I("ToneCurves.RGBNodeCount", "2") +
       I("ToneCurves.RNodeCount", "3") + I("ToneCurves.GNodeCount", "4") + I("ToneCurves.BNodeCount", "5") +
       FA("ToneCurves.RGBNodesX", "2 0 0.25 ") + FA("ToneCurves.RGBNodesY", "2 0 0.125 ") +
       FA("ToneCurves.RNodesX", "3 0 0.25 0.5 ") + FA("ToneCurves.RNodesY", "3 0.125 0.25 0.375 ") +
       FA("ToneCurves.GNodesX", "4 0 0.25 0.5 0.75 ") + FA("ToneCurves.GNodesY", "4 0.25 0.375 0.5 0.625 ") +
       FA("ToneCurves.BNodesX", "5 0 0.25 0.5 0.75 1 ") + FA("ToneCurves.BNodesY", "5 0.375 0.5 0.625 0.75 0.875 ") +
       F("ToneCurves.RGBGamma", "1.500000") + F("ToneCurves.RGamma", "1.250000") + F("ToneCurves.GGamma", "0.750000") +
       F("ToneCurves.BGamma", "0.500000") + I("ToneCurves.RGBBlackPoint", "1") + I("ToneCurves.RBlackPoint", "2") +
       I("ToneCurves.GBlackPoint", "3") + I("ToneCurves.BBlackPoint", "4") + I("ToneCurves.RGBWhitePoint", "251") +
       I("ToneCurves.RWhitePoint", "252") + I("ToneCurves.GWhitePoint", "253") + I("ToneCurves.BWhitePoint", "254");
  t += I("BrightnessContrastCurves.Active", "1") + I("BrightnessContrastCurves.Version", "7") +
       I("BrightnessContrastCurves.UseLegacyCameraCurve", "1") + I("BrightnessContrastCurves.RGBNodeCount", "2") +
       I("BrightnessContrastCurves.RNodeCount", "2") + I("BrightnessContrastCurves.GNodeCount", "2") +
       I("BrightnessContrastCurves.BNodeCount", "2") + FA("BrightnessContrastCurves.RGBNodesX", "2 0 1 ") +
       FA("BrightnessContrastCurves.RGBNodesY", "2 0 1 ") + FA("BrightnessContrastCurves.RNodesX", "2 0 0.9375 ") +
       FA("BrightnessContrastCurves.RNodesY", "2 0.0625 1 ") + FA("BrightnessContrastCurves.GNodesX", "2 0 0.875 ") +
       FA("BrightnessContrastCurves.GNodesY", "2 0.125 1 ") + FA("BrightnessContrastCurves.BNodesX", "2 0 0.8125 ") +
       FA("BrightnessContrastCurves.BNodesY", "2 0.1875 1 ") + F("BrightnessContrastCurves.RGBGamma", "1.125000") +
       F("BrightnessContrastCurves.RGamma", "1.375000") + F("BrightnessContrastCurves.GGamma", "1.625000") +
       F("BrightnessContrastCurves.BGamma", "1.875000") + I("BrightnessContrastCurves.RGBBlackPoint", "5") +
       I("BrightnessContrastCurves.RBlackPoint", "6") + I("BrightnessContrastCurves.GBlackPoint", "7") +
       I("BrightnessContrastCurves.BBlackPoint", "8") + I("BrightnessContrastCurves.RGBWhitePoint", "245") +
       I("BrightnessContrastCurves.RWhitePoint", "246") + I("BrightnessContrastCurves.GWhitePoint", "247") +
       I("BrightnessContrastCurves.BWhitePoint", "248");
  t += I("ColorProfile.Active", "1") + I("ColorProfile.Version", "7") + S("ColorProfile.ProfileName", "ProPhoto.icm");
  // Two of the three node counts have keys that start with a small i, and the saturation count
  // does not. The keys must stay as they are spelled here, or existing texts lose these values.
  t += I("AdvancedHSL.Active", "1") + I("AdvancedHSL.Version", "7") + I("AdvancedHSL.Mode", "3") +
       IA("AdvancedHSL.SaturationCurve", ArrayText(256, [](int i) { return std::to_string(i); })) +
       IA("AdvancedHSL.BrightnessCurve", ArrayText(256, [](int i) { return std::to_string(-i); })) +
       IA("AdvancedHSL.HueCurve", ArrayText(256, [](int i) { return std::to_string(2 * i); })) +
       IA("AdvancedHSL.SaturationSliders", "8 1 2 3 4 5 6 7 8 ") +
       IA("AdvancedHSL.BrightnessSliders", "8 11 12 13 14 15 16 17 18 ") +
       IA("AdvancedHSL.HueSliders", "8 21 22 23 24 25 26 27 28 ") + I("AdvancedHSL.NumSaturationNodes", "2") +
       I("AdvancedHSL.iNumBrightnessNodes", "3") + I("AdvancedHSL.iNumHueNodes", "4") +
       FA("AdvancedHSL.SaturationNodesX", "2 0 1 ") + FA("AdvancedHSL.SaturationNodesY", "2 0.5 0.25 ") +
       FA("AdvancedHSL.BrightnessNodesX", "3 0 0.5 1 ") + FA("AdvancedHSL.BrightnessNodesY", "3 0.75 0.5 0.25 ") +
       FA("AdvancedHSL.HueNodesX", "4 0 0.25 0.5 1 ") + FA("AdvancedHSL.HueNodesY", "4 0.125 0.25 0.375 0.5 ") +
       I("AdvancedHSL.VerticalSaturation", "31") + I("AdvancedHSL.VerticalBrightness", "32") +
       I("AdvancedHSL.VerticalHue", "33");
  t += I("AdvancedBlackAndWhite.Active", "1") + I("AdvancedBlackAndWhite.Version", "7") +
       IA("AdvancedBlackAndWhite.BrightnessBandValues", "8 41 42 43 44 45 46 47 48 ") +
       I("AdvancedBlackAndWhite.TintAmount", "49") + I("AdvancedBlackAndWhite.TintHue", "50");
  // Curves and equalizer points go into float arrays even when the values are whole, so the three
  // points read "3 1 2 3 ".
  t += I("Lighting.Active", "1") + I("Lighting.Version", "7") + I("Lighting.Mode", "2") +
       F("Lighting.Simple.Shadows", "0.125000") + F("Lighting.Simple.Midtones", "0.250000") +
       F("Lighting.Simple.Highlights", "0.375000") + F("Lighting.Vexlo.Brightening", "0.500000") +
       F("Lighting.Vexlo.Darkening", "0.625000") + I("Lighting.Vexlo.NumEQPoints", "3") +
       FA("Lighting.Vexlo.BrighteningEQPoints", "3 1 2 3 ") + FA("Lighting.Vexlo.DarkeningEQPoints", "3 4 5 6 ") +
       I("Lighting.Vexlo.IsAutoBrightenCurve", "0") + I("Lighting.Vexlo.IsAutoDarkenCurve", "2") +
       I("Lighting.Advanced.IsAutoBrightenCurve", "3") + I("Lighting.Advanced.IsAutoDarkenCurve", "4") +
       F("Lighting.Advanced.BrighteningComp", "0.875000") + F("Lighting.Advanced.DarkeningComp", "1.125000") +
       F("Lighting.Advanced.BrighteningAmp", "1.375000") + F("Lighting.Advanced.DarkeningAmp", "1.625000");
  // Spelled as literals so that the shortest form of each number is checked too: 2 and not 2.0 or
  // 2.000000. The lists must keep 8 and 4 entries, to match the remainders used in the record.
  const char* brightening[] = {"1", "1.125", "1.25", "1.375", "1.5", "1.625", "1.75", "1.875"};
  const char* darkening[] = {"2", "2.25", "2.5", "2.75"};
  t += FA("Lighting.BrighteningCurve", ArrayText(256, [&](int i) { return std::string(brightening[i % 8]); })) +
       FA("Lighting.DarkeningCurve", ArrayText(256, [&](int i) { return std::string(darkening[i % 4]); }));
  t += I("SplitTone.Active", "1") + I("SplitTone.Version", "7") + I("SplitTone.HighlightsHue", "61") +
       I("SplitTone.HighlightsSaturation", "62") + I("SplitTone.ShadowsHue", "63") +
       I("SplitTone.ShadowsSaturation", "64") + I("SplitTone.Balance", "65");
  t += I("Sharpening.Active", "1") + I("Sharpening.Version", "7") + I("Sharpening.Amount", "71") +
       I("Sharpening.Radius", "72") + I("Sharpening.Threshold", "73") + I("Sharpening.MaskAmount", "74") +
       I("Sharpening.Detail", "75");
  t += I("NoiseReduction.Active", "1") + I("NoiseReduction.Version", "7") + F("NoiseReduction.Luma", "0.125000") +
       F("NoiseReduction.LumaStrength", "0.875000") + F("NoiseReduction.Color", "0.375000");
  // The keys of this group and the next carry type prefixes such as bActive and nRedCyan, but
  // Version has none.
  t += I("ChromaticAberration.bActive", "1") + I("ChromaticAberration.Version", "7") +
       I("ChromaticAberration.nRedCyan", "81") + I("ChromaticAberration.nBlueYellow", "82") +
       I("ChromaticAberration.nDefringeStrength", "83") + I("ChromaticAberration.nDefringeRadius", "84") +
       I("ChromaticAberration.nDefringeColor", "85");
  t += I("LensDistortion.bActive", "1") + I("LensDistortion.Version", "7") + I("LensDistortion.nCorrection", "86") +
       I("LensDistortion.bLegacyScaleCalculation", "87");
  t += I("Rotation.Active", "1") + I("Rotation.Version", "7") + I("Rotation.Rotate90", "-1") +
       F("Rotation.StraightenAngle", "2.500000");
  t += I("Perspective.Active", "1") + I("Perspective.Version", "7") + I("Perspective.Vertical", "91") +
       I("Perspective.Horizontal", "92") + I("Perspective.TrapezoidH", "93") + I("Perspective.TrapezoidV", "94");
  t += I("Vignette.Active", "1") + I("Vignette.Version", "7") + I("Vignette.Radius", "95") +
       I("Vignette.Strength", "96");
  t += I("PostCropVignette.Active", "1") + I("PostCropVignette.Version", "7") +
       F("PostCropVignette.Strength", "0.062500") + F("PostCropVignette.Radius", "0.187500") +
       F("PostCropVignette.Feathering", "0.312500") + F("PostCropVignette.Roundness", "0.437500");
  t += I("SoftFocus.Active", "1") + I("SoftFocus.Version", "7") + F("SoftFocus.Strength", "0.562500") +
       F("SoftFocus.Brightness", "0.687500") + F("SoftFocus.Contrast", "0.812500") +
       F("SoftFocus.TonalWidth", "0.937500");
  // The version of this group is stored under CrossProcess, not under Style. A reader or writer
  // that built the key from the group name would miss it.
  t += I("Style.Active", "1") + I("CrossProcess.Version", "7") + F("Style.CrossProcessStrength", "0.156250");
  t += I("Crop.Active", "1") + I("Crop.Version", "7") + I("Crop.Automatic", "0") + F("Crop.Left", "0.125000") +
       F("Crop.Top", "0.250000") + F("Crop.Right", "0.750000") + F("Crop.Bottom", "0.875000") +
       I("Crop.ProportionConstrained", "1") + I("Crop.ProportionConstrainedOriginal", "0") +
       I("Crop.ProportionNum", "3") + I("Crop.ProportionDen", "2") + I("Crop.ProportionOrientation", "1");
  // The count key repeats the number that also stands in front of each of the four arrays.
  t += I("RedEye.Active", "1") + I("RedEye.Version", "7") + I("RedEye.EyeCount", "2") +
       FA("RedEye.EyePositionsX", "2 10.5 20.5 ") + FA("RedEye.EyePositionsY", "2 30.5 40.5 ") +
       FA("RedEye.EyeSizes", "2 5 6 ") + FA("RedEye.EyeDarkeningAmounts", "2 0.5 0.75 ");
  // Overlay lists write the version before the active key, the reverse of the groups above. Seven
  // positions follow, 0 to 6, each with at least its Enabled key. A stroke key has the record
  // first and the stroke second, so "[0][1]" is the second stroke of the first record.
  t += I("TuningBrushes.Version", "7") + I("TuningBrushes.Active", "1") + I("TuningBrushes.[0].Enabled", "1") +
       I("TuningBrushes.[0].Active", "1") + F("TuningBrushes.[0].Exposure", "0.500000") +
       I("TuningBrushes.[0].Saturation", "3") + I("TuningBrushes.[0].Contrast", "4") +
       F("TuningBrushes.[0].FillLight", "0.250000") + I("TuningBrushes.[0].Clarity", "5") +
       I("TuningBrushes.[0].NumStrokes", "2") + S("TuningBrushes.[0][0]", "b0s0") + S("TuningBrushes.[0][1]", "b0s1") +
       DisabledRecords("TuningBrushes", {1, 2}) + I("TuningBrushes.[3].Enabled", "1") +
       I("TuningBrushes.[3].Active", "0") + F("TuningBrushes.[3].Exposure", "0.000000") +
       I("TuningBrushes.[3].Saturation", "-1") + I("TuningBrushes.[3].Contrast", "0") +
       F("TuningBrushes.[3].FillLight", "0.000000") + I("TuningBrushes.[3].Clarity", "0") +
       I("TuningBrushes.[3].NumStrokes", "0") + DisabledRecords("TuningBrushes", {4, 5, 6});
  // Two prefixes are in use: the version and active keys belong to CloneHeal, the stroke count and
  // strokes to CloneHealBrushes. There are no records here, so a stroke key has a single index.
  t += I("CloneHeal.Version", "7") + I("CloneHeal.Active", "1") + I("CloneHealBrushes.NumStrokes", "2") +
       S("CloneHealBrushes.[0]", "heal a") + S("CloneHealBrushes.[1]", "clone b");
  // Record 5 was set with active 1 but without any adjustment, and its active key is expected as
  // 0. Record 2 keeps 1 because its exposure is not zero.
  t += I("TuningGradients.Version", "7") + I("TuningGradients.Active", "1") +
       DisabledRecords("TuningGradients", {0, 1}) + I("TuningGradients.[2].Enabled", "1") +
       I("TuningGradients.[2].Active", "1") + F("TuningGradients.[2].Exposure", "0.125000") +
       I("TuningGradients.[2].Saturation", "0") + I("TuningGradients.[2].Contrast", "0") +
       F("TuningGradients.[2].FillLight", "0.000000") + I("TuningGradients.[2].Clarity", "0") +
       I("TuningGradients.[2].NumStrokes", "1") + S("TuningGradients.[2][0]", "g2") +
       DisabledRecords("TuningGradients", {3, 4}) + I("TuningGradients.[5].Enabled", "1") +
       I("TuningGradients.[5].Active", "0") + F("TuningGradients.[5].Exposure", "0.000000") +
       I("TuningGradients.[5].Saturation", "0") + I("TuningGradients.[5].Contrast", "0") +
       F("TuningGradients.[5].FillLight", "0.000000") + I("TuningGradients.[5].Clarity", "0") +
       I("TuningGradients.[5].NumStrokes", "0") + DisabledRecords("TuningGradients", {6});
  // Feathering comes directly after the active key, ahead of the adjustments, in both radial
  // lists.
  t += I("TuningRadialGradients.Version", "7") + I("TuningRadialGradients.Active", "1") +
       I("TuningRadialGradients.[0].Enabled", "1") + I("TuningRadialGradients.[0].Active", "1") +
       I("TuningRadialGradients.[0].Feathering", "45") + F("TuningRadialGradients.[0].Exposure", "0.375000") +
       I("TuningRadialGradients.[0].Saturation", "6") + I("TuningRadialGradients.[0].Contrast", "7") +
       F("TuningRadialGradients.[0].FillLight", "0.625000") + I("TuningRadialGradients.[0].Clarity", "8") +
       I("TuningRadialGradients.[0].NumStrokes", "1") + S("TuningRadialGradients.[0][0]", "r0") +
       DisabledRecords("TuningRadialGradients", {1, 2, 3, 4, 5, 6});
  // Records of the detail lists have Sharpness as their one adjustment and none of the exposure
  // keys of the tuning lists.
  t += I("DetailBrushes.Version", "7") + I("DetailBrushes.Active", "1") +
       DisabledRecords("DetailBrushes", {0, 1, 2, 3, 4, 5}) + I("DetailBrushes.[6].Enabled", "1") +
       I("DetailBrushes.[6].Active", "1") + I("DetailBrushes.[6].Sharpness", "-20") +
       I("DetailBrushes.[6].NumStrokes", "1") + S("DetailBrushes.[6][0]", "d6");
  t += I("DetailGradients.Version", "7") + I("DetailGradients.Active", "1") + DisabledRecords("DetailGradients", {0}) +
       I("DetailGradients.[1].Enabled", "1") + I("DetailGradients.[1].Active", "1") +
       I("DetailGradients.[1].Sharpness", "15") + I("DetailGradients.[1].NumStrokes", "0") +
       DisabledRecords("DetailGradients", {2, 3, 4, 5, 6});
  t += I("DetailRadialGradients.Version", "7") + I("DetailRadialGradients.Active", "1") +
       I("DetailRadialGradients.[0].Enabled", "1") + I("DetailRadialGradients.[0].Active", "1") +
       I("DetailRadialGradients.[0].Feathering", "55") + I("DetailRadialGradients.[0].Sharpness", "25") +
       I("DetailRadialGradients.[0].NumStrokes", "1") + S("DetailRadialGradients.[0][0]", "dr0") +
       DisabledRecords("DetailRadialGradients", {1, 2, 3, 4, 5, 6});
  return Document(t);
}

DevelopGroupMask All() {
  DevelopGroupMask mask;
  mask.SetAll();
  return mask;
}

// The groups are added to an empty mask, so naming a group twice makes no difference and an empty
// list selects nothing.
DevelopGroupMask Only(std::initializer_list<DevelopGroup> groups) {
  DevelopGroupMask mask;
  for (const DevelopGroup group : groups) mask.Set(group);
  return mask;
}

/// Reads a text into a new record; the flags found come back through `present`.
CDevelopParams Read(const std::string& text, DevelopGroupMask* present = nullptr) {
  CDevelopParams params;
  DevelopGroupMask found;
  // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which
  // compiles only in a void function. After a failure the record is still returned, so later
  // checks in the same test may fail as well.
  EXPECT_TRUE(ReadDevelopSettings(text, params, found));
  if (present != nullptr) *present = found;
  return params;
}

// Compares the complete text, so an extra key, a missing key or two exchanged keys all fail here.
// The reading test below relies on this one, because it uses the writer to judge the reader.
TEST(DevelopSettingsText, WritesEveryKeyOfEveryGroupInItsOrder) {
  EXPECT_EQ(WriteDevelopSettings(EveryField(), All()), EveryFieldText());
}

TEST(DevelopSettingsText, ReadsEveryKeyIntoItsField) {
  DevelopGroupMask present;
  const CDevelopParams read = Read(EveryFieldText(), &present);
  EXPECT_EQ(present.Flags, All().Flags);
  // The writer is checked against the text above, and each field holds a value of its own: writing what was read
  // gives the same text only when every key landed in its field.
  EXPECT_EQ(WriteDevelopSettings(read, All()), EveryFieldText());
  CDevelopParams expected = EveryField();
  // The one place where the record does not survive the trip unchanged: the writer turned this
  // active value into 0 because the record has no adjustment.
  expected.TuningGradients.Records[5].Active = 0;
  EXPECT_EQ(read, expected);
  // These checks use plain numbers and depend on neither the writer nor the comparison of whole
  // records. They pick keys with irregular names, a channel reached by its name, and values at
  // later positions.
  EXPECT_EQ(read.Platform, 0);
  EXPECT_EQ(read.AdvancedHSL.NumBrightnessNodes, 3);
  EXPECT_EQ(read.ToneCurves[ToneChannel::G].NodeCount, 4);
  EXPECT_EQ(read.Lighting.HasCurves, 1);
  EXPECT_EQ(read.TuningGradients.Records[5].Active, 0);
  EXPECT_EQ(read.RedEye.EyePositions[1].Y, 40.5);
  EXPECT_EQ(read.DetailBrushes.Records[6].Strokes, std::vector<std::string>{"d6"});
}

TEST(DevelopSettingsText, WritesAndReadsNumbersTheSameUnderADecimalCommaLocale) {
  // Held in an optional so that the locale can be ended before the function does. With a decimal
  // comma, the C functions for numbers would write 0,250000 and stop reading "0.25" at the point,
  // giving 0.
  std::optional<ScopedDecimalCommaLocale> locale(std::in_place);
  ASSERT_TRUE(locale->IsActive()) << "no locale with a decimal comma";
  const std::string written = WriteDevelopSettings(EveryField(), All());
  CDevelopParams read;
  DevelopGroupMask present;
  // The result is kept and checked only after the locale has been reset, so that just the write
  // and the read run under the decimal comma.
  const bool readable = ReadDevelopSettings(EveryFieldText(), read, present);
  locale.reset();

  EXPECT_EQ(written, EveryFieldText());
  ASSERT_TRUE(readable);
  EXPECT_EQ(read.Exposure.Exposure, 0.25);
  EXPECT_EQ(read.Lighting.BrighteningCurve[3], 1.375);
  EXPECT_EQ(WriteDevelopSettings(read, All()), EveryFieldText());
}

TEST(DevelopSettingsText, WritesOnlyTheChosenGroups) {
  // An empty mask still produces a document, and the platform is in it because it belongs to no
  // group.
  EXPECT_EQ(WriteDevelopSettings(EveryField(), DevelopGroupMask()), Document(S("Platform", "Mac")));

  CDevelopParams params = EveryField();
  // A platform number without a name is written as an empty string, which takes the short form of
  // the element with a space before the slash.
  params.Platform = 5;
  params.Lighting.HasCurves = 0;
  // The exposure fields are chosen one by one: asking for vibrance brings the active and version
  // keys along, but not contrast or saturation. The result follows the usual key order.
  EXPECT_EQ(WriteDevelopSettings(params, Only({DevelopGroup::ExposureVibrance, DevelopGroup::Style})),
            Document(R"(<string id="Platform" />)" + I("Exposure.Active", "1") + I("Exposure.Version", "7") +
                     I("Exposure.Vibrance", "13") + I("Style.Active", "1") + I("CrossProcess.Version", "7") +
                     F("Style.CrossProcessStrength", "0.156250")));
  // With HasCurves at 0 the rest of the lighting group is still written, up to the amounts, and
  // only the curve arrays are left out.
  const std::string lighting = WriteDevelopSettings(params, Only({DevelopGroup::Lighting}));
  EXPECT_THAT(lighting, testing::HasSubstr("Lighting.Advanced.DarkeningAmp"));
  EXPECT_THAT(lighting, testing::Not(testing::HasSubstr("Lighting.BrighteningCurve")));
}

TEST(DevelopSettingsText, ReadsASingleKeyIntoItsGroupAlone) {
  DevelopGroupMask present = All();
  CDevelopParams read = Read(Document(I("WhiteBalance.Temperature", "5500")), &present);
  EXPECT_EQ(present.Pack(), Only({DevelopGroup::WhiteBalance}).Pack());
  EXPECT_EQ(read.WhiteBalance.Temperature, 5500);
  EXPECT_EQ(read.WhiteBalance.Version, 7);
  // Putting the one value read back to its default makes the record comparable as a whole, which
  // shows that no other group was touched.
  read.WhiteBalance.Temperature = 4990;
  EXPECT_EQ(read, CDevelopParams());

  // An active key and a version key don't make the exposure group present, since its flags stand
  // for single adjustments. The active value is taken over even so.
  read = Read(Document(I("Exposure.Active", "1") + I("Exposure.Version", "3")), &present);
  EXPECT_EQ(present.Pack(), 0u);
  EXPECT_EQ(read.Exposure.Active, 1);
  EXPECT_EQ(read.Exposure.Version, 7);  // not present: the version is neither read nor set

  CDevelopParams none;
  none.Lighting.HasCurves = 0;
  none.ColorProfile = {};
  EXPECT_EQ(Read(Document("")), none);
}

// The record and the mask start full, so anything cleared or overwritten before the refusal would
// show up. The cases include an unfinished tag, an empty text and a comment placed ahead of the
// command element.
TEST(DevelopSettingsText, RefusesATextThatIsNoDocumentAndChangesNothing) {
  CDevelopParams params = EveryField();
  DevelopGroupMask present = All();
  for (const char* text : {"not xml", "<command", "<!-- x --><command/>", "", "<>"}) {
    EXPECT_FALSE(ReadDevelopSettings(text, params, present)) << text;
  }
  EXPECT_EQ(present.Flags, All().Flags);
  EXPECT_EQ(WriteDevelopSettings(params, All()), EveryFieldText());
}

TEST(DevelopSettingsText, ConvertsOlderVersions) {
  struct Case {
    std::string Text;
    double Luma, Color, LumaStrength;
  };
  // The expected values are luma, colour and luma strength, in that order. Version 5 without a
  // strength is converted: luma 40 becomes 20, colour 20 becomes 15 and the strength becomes 0.5.
  // If the text has its own strength, nothing is converted. Version 6 keeps luma 40 and gets
  // strength 1.
  const Case cases[] = {
      {I("NoiseReduction.Version", "5") + F("NoiseReduction.Luma", "40") + F("NoiseReduction.Color", "20"), 20.0, 15.0,
       0.5},
      {I("NoiseReduction.Version", "5") + F("NoiseReduction.Luma", "40") + F("NoiseReduction.Color", "20") +
           F("NoiseReduction.LumaStrength", "0.8"),
       40.0, 20.0, 0.8},
      {F("NoiseReduction.Luma", "40"), 20.0, 0.0, 0.5},  // no version at all is older than all
      {I("NoiseReduction.Version", "6") + F("NoiseReduction.Luma", "40"), 40.0, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    const CDevelopParams read = Read(Document(c.Text));
    EXPECT_EQ(read.NoiseReduction.Luma, c.Luma) << c.Text;
    EXPECT_EQ(read.NoiseReduction.Color, c.Color) << c.Text;
    EXPECT_EQ(read.NoiseReduction.LumaStrength, c.LumaStrength) << c.Text;
    // Whatever version the text had, the record ends up with the current one, so converted values
    // are not converted again once they are written and read back.
    EXPECT_EQ(read.NoiseReduction.Version, 7);
  }

  // A missing mode means 0 in version 5 but -1 in version 6. A mode given in the text wins over
  // both.
  EXPECT_EQ(Read(Document(I("AdvancedHSL.Version", "5") + I("AdvancedHSL.Active", "1"))).AdvancedHSL.Mode, 0);
  EXPECT_EQ(Read(Document(I("AdvancedHSL.Version", "6") + I("AdvancedHSL.Active", "1"))).AdvancedHSL.Mode, -1);
  EXPECT_EQ(Read(Document(I("AdvancedHSL.Version", "5") + I("AdvancedHSL.Mode", "2"))).AdvancedHSL.Mode, 2);
}

// A whole curve has 256 entries. One entry fewer in the darkening curve is enough to refuse the
// pair, and as nothing else in the text belongs to the group, the group does not count as present.
TEST(DevelopSettingsText, TakesTheLightingCurvesOnlyWhenBothAreWhole) {
  const std::string curve = ArrayText(256, [](int) { return std::string("1.5"); });
  const std::string shortCurve = ArrayText(255, [](int) { return std::string("1.5"); });
  DevelopGroupMask present;
  EXPECT_EQ(Read(Document(FA("Lighting.BrighteningCurve", curve) + FA("Lighting.DarkeningCurve", curve)), &present)
                .Lighting.HasCurves,
            1);
  EXPECT_TRUE(present.Has(DevelopGroup::Lighting));
  EXPECT_EQ(Read(Document(FA("Lighting.BrighteningCurve", curve) + FA("Lighting.DarkeningCurve", shortCurve)), &present)
                .Lighting.HasCurves,
            0);
  EXPECT_FALSE(present.Has(DevelopGroup::Lighting));

  // Twenty points are more than the record takes. The count is cut to 16, but the arrays are not
  // taken even in part, so the first point stays 0 and the group is not present. One point with
  // two matching arrays is accepted further down.
  const CDevelopParams read =
      Read(Document(I("Lighting.Vexlo.NumEQPoints", "20") +
                    FA("Lighting.Vexlo.BrighteningEQPoints", ArrayText(20, [](int) { return std::string("2"); })) +
                    FA("Lighting.Vexlo.DarkeningEQPoints", ArrayText(20, [](int) { return std::string("2"); }))),
           &present);
  EXPECT_EQ(read.Lighting.Vexlo.NumEQPoints, 16);
  EXPECT_EQ(read.Lighting.Vexlo.BrighteningEQPoints[0], 0.0);
  EXPECT_FALSE(present.Has(DevelopGroup::Lighting));
  EXPECT_TRUE(Read(Document(I("Lighting.Vexlo.NumEQPoints", "1") + FA("Lighting.Vexlo.BrighteningEQPoints", "1 3 ") +
                            FA("Lighting.Vexlo.DarkeningEQPoints", "1 4 ")),
                   &present)
                  .Lighting.Vexlo.DarkeningEQPoints[0] == 4.0);
  EXPECT_TRUE(present.Has(DevelopGroup::Lighting));
}

TEST(DevelopSettingsText, KeepsOnlyAKnownActiveColourProfile) {
  struct Case {
    std::string Name;
    std::string Active;
    bool Kept;
  };
  // The name must match exactly, including its case, so "adobergb1998.icc" is refused. The active
  // value only has to be non-zero, and a 2 is kept as 2. After a refusal the name is empty and
  // active is 0, even if the text said 1.
  const Case cases[] = {{"AdobeRGB1998.icc", "1", true},  {"sRGB Color Space Profile.icm", "2", true},
                        {"ColorMatchRGB.icc", "1", true}, {"adobergb1998.icc", "1", false},
                        {"Custom.icc", "1", false},       {"ProPhoto.icm", "0", false}};
  for (const Case& c : cases) {
    DevelopGroupMask present;
    const CDevelopParams read =
        Read(Document(I("ColorProfile.Active", c.Active) + S("ColorProfile.ProfileName", c.Name)), &present);
    EXPECT_EQ(present.Has(DevelopGroup::ColorProfile), c.Kept) << c.Name;
    EXPECT_EQ(read.ColorProfile.ProfileName, c.Kept ? c.Name : "") << c.Name;
    EXPECT_EQ(read.ColorProfile.Active, c.Kept ? std::stoi(c.Active) : 0) << c.Name;
  }
}

// Keys with the CameraCurves prefix land in the brightness and contrast curves and mark them as
// legacy. The group comes out active although the text says 0, and the count of 9 under the newer
// prefix is ignored, leaving R with no nodes. The lens value is expected as 1 although its key
// says 0.
TEST(DevelopSettingsText, ReadsTheOlderCameraCurveKeys) {
  DevelopGroupMask present;
  const CDevelopParams read =
      Read(Document(I("CameraCurves.Active", "0") + I("CameraCurves.GNodeCount", "2") +
                    FA("CameraCurves.GNodesY", "2 0.25 0.75 ") + I("BrightnessContrastCurves.RNodeCount", "9") +
                    I("LensDistortion.bActive", "1") + I("LensDistortion.bLegacyScaleCalculation", "0")),
           &present);
  const ToneCurveGroup& curves = read.BrightnessContrastCurves;
  EXPECT_EQ(curves.Active, 1);
  EXPECT_EQ(curves.UseLegacyCameraCurve, 1);
  EXPECT_EQ(curves[ToneChannel::G].NodeCount, 2);
  EXPECT_EQ(curves[ToneChannel::G].NodesY[1], 0.75);
  EXPECT_EQ(curves[ToneChannel::R].NodeCount, 0);
  EXPECT_EQ(read.LensDistortion.bLegacyScaleCalculation, 1);
  EXPECT_TRUE(present.Has(DevelopGroup::BrightnessContrastCurves));
  EXPECT_TRUE(present.Has(DevelopGroup::LensDistortion));
}

// Three outcomes are kept apart: -1 if the text has a crop but no orientation, the default 2 if it
// has no crop at all, and otherwise the value of the key. The orientation key alone is enough to
// make the group present.
TEST(DevelopSettingsText, GivesACropWithoutItsOrientationKeyNoOrientation) {
  DevelopGroupMask present;
  EXPECT_EQ(Read(Document(F("Crop.Left", "0.1")), &present).Crop.ProportionOrientation, -1);
  EXPECT_TRUE(present.Has(DevelopGroup::Crop));
  EXPECT_EQ(Read(Document("")).Crop.ProportionOrientation, 2);
  EXPECT_EQ(Read(Document(I("Crop.ProportionOrientation", "1")), &present).Crop.ProportionOrientation, 1);
  EXPECT_TRUE(present.Has(DevelopGroup::Crop));
}

TEST(DevelopSettingsText, ReadsEnabledRecordsOnlyAndAppendsTheirStrokes) {
  CDevelopParams params;
  // Earlier contents are put in on purpose: they show that strokes are added behind what is there,
  // and that a record without an Enabled key keeps its old values.
  params.DetailBrushes.Records[0].Strokes = {"old"};
  params.DetailBrushes.Records[1].Sharpness = 3;
  params.CloneHeal.Strokes = {"kept"};
  DevelopGroupMask present;
  // New strokes are added by index, not in text order, so new0 comes before new2 and the missing
  // index 1 leaves no gap. "[02]" is not accepted as index 2, "[3]" is not below the count of 3,
  // and of the two texts for "[0][0]" the first one counts.
  ASSERT_TRUE(ReadDevelopSettings(
      Document(I("DetailBrushes.Active", "1") + I("DetailBrushes.[0].Enabled", "1") +
               I("DetailBrushes.[0].NumStrokes", "3") + S("DetailBrushes.[0][2]", "new2") +
               S("DetailBrushes.[0][0]", "new0") + S("DetailBrushes.[0][02]", "padded") +
               S("DetailBrushes.[0][3]", "beyond") + S("DetailBrushes.[0][0]", "again") +
               I("DetailBrushes.[1].Sharpness", "9") + I("TuningBrushes.[0].Enabled", "1") +
               I("CloneHeal.Active", "1") + I("CloneHealBrushes.NumStrokes", "1") + S("CloneHealBrushes.[0]", "more")),
      params, present));
  EXPECT_EQ(params.DetailBrushes.Records[0].Strokes, (std::vector<std::string>{"old", "new0", "new2"}));
  EXPECT_EQ(params.DetailBrushes.Records[1].Sharpness, 3);
  EXPECT_EQ(params.TuningBrushes.Records[0].Enabled, 0);  // the list has no Active key: nothing of it is read
  EXPECT_EQ(params.CloneHeal.Strokes, (std::vector<std::string>{"kept", "more"}));
  EXPECT_EQ(present.Pack(), Only({DevelopGroup::DetailBrushes, DevelopGroup::CloneHeal}).Pack());
}

// Unlike strokes, eyes replace the earlier ones. The arrays really hold 3, 2, 2 and 3 items,
// whatever their counts claim, so two eyes are complete. The second is X 2, Y 5, size 7 and amount
// 0.2, and the third X and amount are dropped.
TEST(DevelopSettingsText, KeepsOnlyEyesCompleteInAllFourArrays) {
  CDevelopParams params;
  params.RedEye.EyeSizes = {1.0};
  params.RedEye.EyePositions = {{1, 1}};
  params.RedEye.EyeDarkeningAmounts = {1.0};
  DevelopGroupMask present;
  ASSERT_TRUE(ReadDevelopSettings(Document(I("RedEye.EyeCount", "2147483647") + FA("RedEye.EyePositionsX", "3 1 2 3 ") +
                                           FA("RedEye.EyePositionsY", "9 4 5 ") + FA("RedEye.EyeSizes", "2 6 7 ") +
                                           FA("RedEye.EyeDarkeningAmounts", "3 0.1 0.2 0.3 ")),
                                  params, present));
  EXPECT_TRUE(present.Has(DevelopGroup::RedEye));
  ASSERT_EQ(params.RedEye.EyePositions.size(), 2u);
  EXPECT_EQ(params.RedEye.EyePositions[1].X, 2.0);
  EXPECT_EQ(params.RedEye.EyePositions[1].Y, 5.0);
  EXPECT_EQ(params.RedEye.EyeSizes, (std::vector<double>{6, 7}));
  EXPECT_EQ(params.RedEye.EyeDarkeningAmounts, (std::vector<double>{0.1, 0.2}));

  // Many eyes, and no count at all.
  const std::string hundred = ArrayText(100, [](int i) { return std::to_string(i); });
  // Without a count key the arrays alone decide the number of eyes, and a hundred are accepted.
  ASSERT_TRUE(ReadDevelopSettings(Document(FA("RedEye.EyePositionsX", hundred) + FA("RedEye.EyePositionsY", hundred) +
                                           FA("RedEye.EyeSizes", hundred) + FA("RedEye.EyeDarkeningAmounts", hundred)),
                                  params, present));
  ASSERT_EQ(params.RedEye.EyeSizes.size(), 100u);
  EXPECT_EQ(params.RedEye.EyePositions[99].Y, 99.0);

  // A text without eyes empties them.
  ASSERT_TRUE(ReadDevelopSettings(Document(I("RedEye.EyeCount", "2")), params, present));
  EXPECT_TRUE(params.RedEye.EyeSizes.empty());
}

TEST(DevelopSettingsText, TrustsNoCountOfAHostileText) {
  // Each count here is negative, too large or larger than the data behind it. Counts must be
  // limited before they are used for a size or a loop. Among the strokes, 2147483646 is the
  // highest index below the stated count, so it is valid and must be handled without making room
  // for all the indexes before it.
  const std::string text = Document(
      I("ToneCurves.RGBNodeCount", "2147483647") + I("ToneCurves.RNodeCount", "-5") +
      I("ToneCurves.GNodeCount", "257") +
      FA("ToneCurves.GNodesY", ArrayText(300, [](int) { return std::string("1"); })) +
      FA("ToneCurves.BNodesX", "2147483647 0.5 ") + I("AdvancedHSL.iNumHueNodes", "-1") +
      I("Lighting.Vexlo.NumEQPoints", "-3") + I("TuningBrushes.Active", "1") + I("TuningBrushes.[0].Enabled", "1") +
      I("TuningBrushes.[0].NumStrokes", "2147483647") + S("TuningBrushes.[0][0]", "s") +
      S("TuningBrushes.[0][2147483646]", "last") + I("CloneHeal.Active", "1") +
      I("CloneHealBrushes.NumStrokes", "2147483647") + I("RedEye.EyeCount", "-4") + FA("RedEye.EyePositionsX", "-4 ") +
      IA("AdvancedHSL.HueSliders", "2147483647 1 2 "));
  const CDevelopParams read = Read(text);
  const ToneCurveGroup& tone = read.ToneCurves;
  // Too large and negative are treated differently: 2147483647 and 257 leave the curve of two
  // nodes in place, while -5 gives a curve with no nodes.
  EXPECT_EQ(tone[ToneChannel::RGB].NodeCount, 2);  // refused: the previous curve stays
  EXPECT_EQ(tone[ToneChannel::R].NodeCount, 0);
  EXPECT_EQ(tone[ToneChannel::G].NodeCount, 2);
  EXPECT_EQ(tone[ToneChannel::B].NodeCount, 1);  // by the one node really there
  EXPECT_EQ(tone[ToneChannel::B].NodesX[0], 0.5);
  EXPECT_EQ(read.AdvancedHSL.NumHueNodes, 0);
  // The array claims 2147483647 items but has two, and those two are still used.
  EXPECT_EQ(read.AdvancedHSL.HueSliders[1], 2);
  EXPECT_EQ(read.Lighting.Vexlo.NumEQPoints, 0);
  EXPECT_EQ(read.TuningBrushes.Records[0].Strokes, (std::vector<std::string>{"s", "last"}));
  EXPECT_TRUE(read.CloneHeal.Strokes.empty());
  EXPECT_TRUE(read.RedEye.EyePositions.empty());
  // The refused number must not come back when the record is written, either as a node count or in
  // front of an array.
  EXPECT_EQ(WriteDevelopSettings(read, Only({DevelopGroup::ToneCurves})).find("2147483647"), std::string::npos);
}

TEST(DevelopSettingsText, EndsCleanlyWhereverATextIsCut) {
  const std::string text = EveryFieldText();
  // The step of 97 characters puts the cuts at varied places, such as inside tags, keys and
  // numbers, without trying every length. The result is ignored because the test is only about
  // returning. A view cut this way has no terminating null at its end, so the reader must go by
  // the length.
  for (std::size_t length = 0; length < text.size(); length += 97) {
    CDevelopParams params;
    DevelopGroupMask present;
    ReadDevelopSettings(std::string_view(text).substr(0, length), params, present);
  }
}

// A version belongs to a whole group, so the flag of a single exposure field changes the version
// of all exposure settings. The overlay lists have a version each: choosing the detail gradients
// leaves the detail brushes at 7.
TEST(DevelopSettingsText, SetsTheVersionsOfTheChosenGroups) {
  CDevelopParams params;
  SetGroupVersions(params, 3,
                   Only({DevelopGroup::ExposureClarityStrength, DevelopGroup::Style, DevelopGroup::ChromaticAberration,
                         DevelopGroup::RedEye, DevelopGroup::DetailGradients, DevelopGroup::CloneHeal}));
  EXPECT_EQ(params.Exposure.Version, 3);
  EXPECT_EQ(params.Style.Version, 3);
  EXPECT_EQ(params.ChromaticAberration.Version, 3);
  EXPECT_EQ(params.RedEye.Version, 3);
  EXPECT_EQ(params.CloneHeal.Version, 3);
  EXPECT_EQ(params.DetailGradients.Version, 3);
  EXPECT_EQ(params.DetailBrushes.Version, 7);
  EXPECT_EQ(params.WhiteBalance.Version, 7);
}

}  // namespace
}  // namespace qor
