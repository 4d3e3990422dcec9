// Settings records of stylise and texture looks that no effect of the engine runs. Hosts fill and keep them; only the
// order of their fields and their defaults are fixed, and every field that the record's first form left unset
// starts at 0. Images that a record holds are shared by its copies; texts and kernels are copied.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "effects/framework/filter_params.h"
#include "effects/framework/params/convolution_kernel.h"
#include "image/dib.h"
#include "platform/win32_types.h"

namespace qor {

/// The built-in kernel preset `index`, which every record below names by a valid index.
ConvolutionKernel PresetKernel(int index);

struct CBathroomWindowParams : EffectParams<CBathroomWindowParams> {
  int PaneSize = 9;
  int Direction = 0;
};

struct CBlindsParams : EffectParams<CBlindsParams> {
  int Direction = 0;
  int Width = 30;
  int Opacity = 68;
  int Mode = 0;
};

struct CBorderParams : EffectParams<CBorderParams> {
  // The four reserved blocks, 76 bytes in all, keep their places between the named fields; merging
  // or moving one would change the field order.
  std::array<std::uint8_t, 8> Reserved1{};
  std::string Text1;
  std::array<std::uint8_t, 8> Reserved2{};
  std::string Text2;
  std::array<std::uint8_t, 48> Reserved3{};
  int Enabled = 1;
  std::array<std::uint8_t, 12> Reserved4{};
  // Both handles start empty. As copies share the image, a change to its pixels through one record
  // shows in the others.
  DIBHandle Image1;
  DIBHandle Image2;
};

struct CCollageParams : EffectParams<CCollageParams> {
  int TileWidth = 50;
  int TileHeight = 50;
  int Spacing = 50;
  int Layers = 2;
  int Shadow = 1;
  int Seed = 0;
};

struct CColoredEdgesParams : EffectParams<CColoredEdgesParams> {
  int Strength = 20;
  int Mode = 0;
  // Code that edits the coefficients should also set PresetIndex to -1; otherwise the edited
  // kernel would still carry the cache key of preset 8.
  ConvolutionKernel FirstKernel = PresetKernel(8);
  ConvolutionKernel SecondKernel = PresetKernel(0);
  // Starts at 1, unlike the fields of the same name in CContoursParams and CSheetMetalParams,
  // which start at 0.
  int Invert = 1;
};

struct CContoursParams : EffectParams<CContoursParams> {
  int Levels = 10;
  int LineWidth = 8;
  int Colourful = 0;
  int Angle = 45;
  int Invert = 0;
};

struct CDiffuseGlowParams : EffectParams<CDiffuseGlowParams> {
  int Glow = 15;
};

// Has no named setting of its own, just two ints that start at 0.
struct CDropShadowParams : EffectParams<CDropShadowParams> {
  std::array<int, 2> Reserved{};
};

struct CFurryEdgesParams : EffectParams<CFurryEdgesParams> {
  int Length = 200;
  int Density = 60;
  int Thickness = 350;
  // The preset is looked up whenever a record is made with this default, so its name is the host's
  // text at that moment. Kernels compare by name too: the same preset fetched under two host
  // languages can compare unequal.
  ConvolutionKernel Kernel = PresetKernel(8);
  int Mode = 0;
  int Spare1 = 0;
  int UseColour = 1;
  // White. A COLORREF keeps red in its lowest byte, which equal channels hide; a default of pure
  // red would be 0x0000FF.
  COLORREF Colour = 0xFFFFFF;
  int Spare2 = 0;
  int Opacity = 25;
  int Seed = 1;
};

struct CGraniteParams : EffectParams<CGraniteParams> {
  int Roughness = 0;
  int Scale = 1;
  int Seed = 0;
};

struct CInpaintParams : EffectParams<CInpaintParams> {
  std::array<std::uint8_t, 40> Reserved{};
  // Starts empty, so code that takes the record must expect no mask.
  DIBHandle Mask;
};

// The default Position is the middle of the side: 500 per mille of 800 pixels is 400.
struct CMirrorParams : EffectParams<CMirrorParams> {
  /// Per mille of the side.
  int Position = 500;
  int Horizontal = 1;
};

struct COutlineParams : EffectParams<COutlineParams> {
  int Width = 20;
  int Strength = 50;
  int Smooth = 1;
  int Mode = 0;
  std::array<int, 2> Reserved{};
};

struct CPixelExplosionParams : EffectParams<CPixelExplosionParams> {
  int CentreX = 500;
  int CentreY = 500;
  int Angle = 45;
  int Spread = 1;
  int Fade = 1;
  int Seed = 0;
};

struct CRainParams : EffectParams<CRainParams> {
  int Density = 280;
  int Length = 500;
  int Angle = 50;
  int Opacity = 500;
  int Width = 10;
  int Blur = 25;
  // Seeds do not share one default: 3 here, 1 in CFurryEdgesParams and CWaterDropsParams, and 0 in
  // the other records that have one.
  int Seed = 3;
  // Light grey, 0xC8 = 200 in each channel.
  COLORREF Colour = 0xC8C8C8;
};

struct CSheetMetalParams : EffectParams<CSheetMetalParams> {
  int Depth = 4;
  int Smoothness = 5;
  int Angle = 45;
  int Tint = 0;
  int Invert = 0;
};

struct CShiftParams : EffectParams<CShiftParams> {
  int Angle = 45;
  int Distance = 150;
  int Density = 80;
  int Mode = 0;
  int Seed = 0;
  int Width = 10;
};

// Has the same fields as CDropShadowParams but is a separate type, because each record passes
// itself to EffectParams.
struct CSkeletonizeParams : EffectParams<CSkeletonizeParams> {
  std::array<int, 2> Reserved{};
};

struct CSpreadParams : EffectParams<CSpreadParams> {
  int AmountX = 300;
  int AmountY = 300;
};

struct CSunspotParams : EffectParams<CSunspotParams> {
  int Size = 200;
  int Brightness = 800;
  int Angle = 45;
};

struct CTopographyParams : EffectParams<CTopographyParams> {
  int Levels = 5;
  int Smoothness = 7;
};

struct CVignetteParams : EffectParams<CVignetteParams> {
  int CentreX = 500;
  int CentreY = 500;
  int Amount = 40;
  int Softness = 200;
  int Round = 1;
  int Darken = 0;
  // Sits between Darken and Mode, so the last two settings come after these ints and not directly
  // after the other named ones.
  std::array<int, 2> Reserved{};
  int Mode = 0;
  int Size = 200;
};

struct CWaterDropsParams : EffectParams<CWaterDropsParams> {
  int Density = 300;
  int Size = 150;
  int Refraction = 25;
  int Shadow = 1;
  int Seed = 1;
};

// By default Waves holds the pairs (5, 7), (5, 7), (5, 7) at indices 0 to 5 and the single 7 at
// index 6.
struct CWaterParams : EffectParams<CWaterParams> {
  int Amount = 20;
  /// Three (scale, detail) pairs, then a last scale.
  std::array<int, 7> Waves{5, 7, 5, 7, 5, 7, 7};
};

struct CWavesParams : EffectParams<CWavesParams> {
  int Direction = 0;
  int Amplitude = 10;
  int Wavelength = 20;
  int Phase = 0;
  int Mode = 0;
};

struct CWindParams : EffectParams<CWindParams> {
  int Strength = 160;
  int Length = 20;
  int Density = 60;
  COLORREF Colour = 0xFFFFFF;
  int Opacity = 50;
  int Direction = 0;
  int Blend = 1;
  int Seed = 0;
  // A copy of preset 3 that belongs to this record; editing it leaves the preset and other records
  // alone.
  ConvolutionKernel Kernel = PresetKernel(3);
  int Mode = 0;
};

struct CChromaticAberrationParams : EffectParams<CChromaticAberrationParams> {
  std::array<std::uint8_t, 32> Reserved{};
};

}  // namespace qor
