// Any effect of the catalogue, built by its worker ID where it has one, with every setting of its record and of the
// framework's record from the input, on a small image of any format. The source must come out as it went in, and a
// result must be a whole image.
#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "effects/catalogue/effect_catalogue.h"
#include "effects/detail/convolve.h"
#include "effects/detail/gaussian_blur.h"
#include "effects/detail/hybrid_median.h"
#include "effects/detail/median.h"
#include "effects/detail/nlm_denoise.h"
#include "effects/detail/pyramid_noise_removal.h"
#include "effects/detail/unsharp_mask.h"
#include "effects/filters/colour/channel_mixer.h"
#include "effects/filters/colour/colorize.h"
#include "effects/filters/colour/curves.h"
#include "effects/filters/colour/gamma.h"
#include "effects/filters/colour/hsl.h"
#include "effects/filters/colour/point_colour.h"
#include "effects/filters/colour/split_tone.h"
#include "effects/filters/stylise/add_noise.h"
#include "effects/filters/stylise/circle_frame.h"
#include "effects/filters/stylise/clouds.h"
#include "effects/filters/stylise/dauber.h"
#include "effects/filters/stylise/emboss.h"
#include "effects/filters/stylise/glowing_edges.h"
#include "effects/filters/stylise/oil_paint.h"
#include "effects/filters/stylise/old_photo.h"
#include "effects/filters/stylise/pixelate.h"
#include "effects/filters/stylise/radial_blur.h"
#include "effects/filters/stylise/scattered_tiles.h"
#include "effects/filters/stylise/stained_glass.h"
#include "effects/filters/stylise/weave.h"
#include "effects/filters/stylise/zoom_blur.h"
#include "effects/filters/warp/crop.h"
#include "effects/filters/warp/distortion_correction.h"
#include "effects/filters/warp/free_angle_rotate.h"
#include "effects/filters/warp/perspective_correction.h"
#include "effects/filters/warp/polar_warps.h"
#include "effects/framework/params/convolution_kernel.h"
#include "effects/resize/resample_effect.h"
#include "fuzz_input.h"
#include "image/dib_factory.h"

using namespace qor;
using fuzz::FuzzInput;

namespace {

// Tables that records point at; the caller keeps them alive while the effect runs.
struct Tables {
  // Empty until the CCurves filler sizes each to 65536 entries. No later code may resize them,
  // since that could move the entries away from a record that points at them.
  std::array<std::vector<std::uint32_t>, 4> Curves;
  // Filled only when the CConvolve filler picks an outside kernel over the record's own
  // coefficients.
  ConvolutionKernel Kernel;
  // No filler writes these entries, so CGamma starts from zeroed colours and the input decides
  // only how many of them it is given.
  std::array<RGBQUAD, 256> Colours{};
};

// The two numbers are the usual range and not a bound: Size below has to deal with sides above 48.
int Extent(FuzzInput& in) { return in.Extent(-3, 48); }
// Braces fix the order of the four draws: left, top, right, bottom. Nothing sorts them, so a
// rectangle may be empty, inverted or partly negative, and the effects have to cope with that.
RECT Rect(FuzzInput& in) { return {Extent(in), Extent(in), Extent(in), Extent(in)}; }
// A size with one side at an end finds the limits; two large sides that still fit (4097 x 4097 is 16.8 million
// pixels, half a second uninstrumented) are only honest work, which the sanitizers slow past the time limit.
SIZE Size(FuzzInput& in) {
  // Width is drawn before height; the braces guarantee this order, which a call's arguments would
  // not.
  SIZE size{Extent(in), Extent(in)};
  // Only the height is cut, so one long side survives: 4097 x 4097 becomes 4097 x 48. A product
  // above 2^31, such as 65536 x 65536, passes unchanged, to be met as a size beyond the limits.
  // The product is taken in 64 bits because it would overflow an int.
  if (size.cx > 48 && size.cy > 48 && std::int64_t{size.cx} * size.cy <= std::int64_t{1} << 31) size.cy = 48;
  return size;
}
float Float(FuzzInput& in) { return static_cast<float>(in.Real()); }
// All 32 bits come from the input, so the top byte, which is zero in an ordinary COLORREF, may be
// set as well.
COLORREF Colour(FuzzInput& in) { return in.Raw<COLORREF>(); }
// An enum value from 0 to count - 1, so a count of 3 gives 0, 1 or 2. When the first draw is 0,
// one of its sixteen values, a free setting is cast instead, and the effect may meet a mode that
// has no name. The count is written by hand at each call and must grow with the enum, or a new
// mode is reached only by that rare draw.
template <class Enum>
Enum Mode(FuzzInput& in, int count) {
  return static_cast<Enum>(in.Int(0, 15) == 0 ? in.Setting() : in.Int(0, count - 1));
}

// The cast to a reference throws std::bad_cast when the record is of another type. Nothing here
// catches it, so a filler listed under the wrong class name ends the run at once instead of
// writing into a foreign record.
template <class Record>
Record& As(CFilterParams& params) {
  return dynamic_cast<Record&>(params);
}

using Filler = void (*)(CFilterParams&, FuzzInput&, Tables&);
// Ties a class name of the catalogue to the function that fills that effect's record. The lambdas
// in the table capture nothing, which is what lets them become plain function pointers in a
// constexpr array.
struct NamedFiller {
  // Must equal the catalogue entry's ClassName exactly. A name that matches nothing raises no
  // error: the effect simply runs with the record as MakeParams left it.
  std::string_view ClassName;
  Filler Fill;
};

// Every field of each record, by class name; the records without settings need no entry.
constexpr NamedFiller kFillers[] = {
    {"CHSL",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CHSLParams>(p);
       // The comma operator runs these assignments from left to right, so each field takes its
       // bytes in the written order. This holds for all fillers; moving a field changes what a
       // saved input means for the fields after it.
       r.Hue = in.Setting(), r.Saturation = in.Setting(), r.Lightness = in.Setting();
     }},
    {"CSolarize",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CSolarizeParams>(p);
       r.Level = in.Setting(), r.InvertAbove = in.Bool();
     }},
    {"CThreshold", [](CFilterParams& p, FuzzInput& in, Tables&) { As<CThresholdParams>(p).Level = in.Setting(); }},
    {"CColorize",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CColorizeParams>(p);
       r.Hue = in.Setting(), r.Saturation = in.Setting();
     }},
    {"CChannelMixer",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CChannelMixerParams>(p);
       // Blue is drawn before green here. The order matters only to saved inputs, which would
       // change meaning if it were put right to left or sorted.
       r.Red = in.Setting(), r.Blue = in.Setting(), r.Green = in.Setting(), r.Constant = in.Setting();
     }},
    {"CSaturation",
     [](CFilterParams& p, FuzzInput& in, Tables&) { As<CSaturationParams>(p).Saturation = in.Setting(); }},
    {"CPosterize", [](CFilterParams& p, FuzzInput& in, Tables&) { As<CPosterizeParams>(p).Levels = in.Setting(); }},
    {"CRGB",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CRGBParams>(p);
       r.Red = in.Setting(), r.Green = in.Setting(), r.Blue = in.Setting();
     }},
    {"CCurves",
     [](CFilterParams& p, FuzzInput& in, Tables& t) {
       auto& r = As<CCurvesParams>(p);
       // The record's contract: every table holds 65536 entries, enough for either depth; the values are anything.
       for (auto& table : t.Curves) {
         table.resize(65536);
         // A start and a slope describe the whole table, so 65536 entries cost little input. Step
         // 0 gives a flat table, and base 0 with step 1 gives the identity.
         const std::uint32_t base = in.Raw<std::uint32_t>(), step = in.Int(0, 3);
         // Unsigned arithmetic wraps, so a high base runs over into low values without undefined
         // behaviour. Entries may also exceed 16 bits: base 0 with step 3 ends at 196605.
         for (std::size_t v = 0; v < table.size(); ++v) table[v] = base + step * static_cast<std::uint32_t>(v);
       }
       // The record gets its curves only after the loop has sized and filled all four tables.
       r.MasterCurve = t.Curves[0], r.RedCurve = t.Curves[1], r.GreenCurve = t.Curves[2], r.BlueCurve = t.Curves[3];
       r.ShowClipping = in.Bool();
     }},
    {"CSplitTone",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CSplitToningParams>(p);
       r.ShadowsHue = in.Setting(), r.ShadowsSaturation = in.Setting(), r.HighlightsHue = in.Setting();
       r.HighlightsSaturation = in.Setting(), r.Balance = in.Setting();
     }},
    {"CGamma",
     [](CFilterParams& p, FuzzInput& in, Tables& t) {
       auto& r = As<CGammaParams>(p);
       r.Gamma = in.Real();
       // The count never passes the 256 entries of the array, as first() requires, and 0 gives an
       // empty table. Without this draw the record keeps the colour table it was made with.
       if (in.Bool()) r.ColorTable = std::span(t.Colours).first(static_cast<std::size_t>(in.Int(0, 256)));
     }},
    {"CConvolve",
     [](CFilterParams& p, FuzzInput& in, Tables& t) {
       auto& r = As<CConvolveParams>(p);
       if (in.Bool()) {
         // An odd size of 1, 3, 5 or 7. The coefficients are all filled whatever the size, so
         // those outside the chosen square hold arbitrary values too.
         t.Kernel.Size = 2 * in.Int(0, 3) + 1;
         for (int& c : t.Kernel.Coefficients) c = in.Setting();
         t.Kernel.Divisor = in.Setting(), t.Kernel.Bias = in.Setting();
         // Handed over last, when size, coefficients, divisor and bias are all set.
         r.SetKernel(t.Kernel);
       } else {
         for (int& c : r.OwnCoefficients) c = in.Setting();
         // The record's own kernel is only 1 or 3 wide, against up to 7 for an outside one.
         // Nothing here keeps the divisor from being zero in either case.
         r.Size = in.Int(0, 1) * 2 + 1, r.Divisor = in.Setting(), r.Bias = in.Setting();
       }
       r.RestoreBorder = in.Bool();
     }},
    {"CHybridNoiseRemoval",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CHybridMedianNoiseRemovalParams>(p);
       r.Radius = in.Setting(), r.LumaThreshold = in.Real(), r.ChromaThreshold = in.Real();
     }},
    {"CGaussianBlur",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CGaussianBlurParams>(p);
       r.Radius = Float(in), r.Mode = Mode<GaussianBlurMode>(in, 2);
     }},
    {"CMedian", [](CFilterParams& p, FuzzInput& in, Tables&) { As<CMedianParams>(p).Mode = Mode<MedianMode>(in, 3); }},
    {"CPyramidNoiseRemoval",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CPyramidNoiseRemovalParams>(p);
       r.Scale = in.Real(), r.LumaFactor = in.Real(), r.ChromaFactor = in.Real(), r.LumaAmountFactor = in.Real();
       // The list holds pointers, so the loop changes the record's own levels and not copies of
       // them.
       for (auto* levels : {&r.LumaLevels, &r.ChromaLevels}) {
         for (PyramidNoiseLevel& level : *levels) {
           // A skipped level keeps its defaults, so ordinary and extreme levels occur side by side
           // in one pyramid.
           if (!in.Bool()) continue;
           level.Amount = in.Real(), level.Threshold = in.Real(), level.MedianStrength = in.Real();
           level.RangeWidth = in.Real(), level.Radius = in.Setting(), level.Iterations = in.Setting();
         }
       }
     }},
    {"CUnsharpMask",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CUnsharpMaskParams>(p);
       r.Amount = in.Setting(), r.Radius = Float(in), r.Threshold = in.Setting(), r.Detail = in.Setting();
       r.FastPath = in.Bool(), r.ShowMask = in.Bool(), r.MaskAmount = in.Setting(), r.CropFlag = in.Bool();
       // The two sizes and the crop rectangle are drawn independently, so the rectangle need not
       // lie inside either of them.
       r.MadeSize = Size(in), r.NeededSize = Size(in), r.CropRect = Rect(in), r.ShowSelectedMask = in.Bool();
     }},
    {"CPyramidNLMDenoise",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CPyramidNLMDenoiseParams>(p);
       r.Scale = Float(in), r.LumaAmount = Float(in), r.LumaDetail = Float(in), r.ColorAmount = Float(in);
       r.ColorDetail = Float(in), r.LumaDetailPreview = in.Bool(), r.ColorDetailPreview = in.Bool();
     }},
    {"CEmboss",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CEmbossParams>(p);
       // RestoreFormat is drawn as a setting and not as a Bool, so it can take values other than 0
       // and 1. The same goes for other switches below, such as SquareTiles and KeepSource.
       r.Azimuth = in.Setting(), r.Elevation = in.Setting(), r.Depth = in.Setting(), r.RestoreFormat = in.Setting();
     }},
    {"COilPaint",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<COilPaintParams>(p);
       r.Radius = in.Setting(), r.Levels = in.Setting(), r.ColourBoost = in.Setting();
     }},
    {"CAddNoise",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CAddNoiseParams>(p);
       r.Density = in.Setting(), r.Strength = in.Setting(), r.Tint = in.Setting(), r.ColourMatch = in.Setting();
       r.Monochrome = in.Setting(), r.TintRed = in.Raw<std::uint8_t>(), r.TintGreen = in.Raw<std::uint8_t>();
       // The seed comes from the input like any other field, so a failing input carries it along
       // when it is replayed.
       r.TintBlue = in.Raw<std::uint8_t>(), r.MatchColour = Colour(in), r.Seed = in.Setting();
     }},
    {"CAntialiasAroundCircle",
     [](CFilterParams& p, FuzzInput& in, Tables&) { As<CAntialiasAroundCircleParams>(p).Colour = Colour(in); }},
    {"CScatteredTiles",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CScatteredTilesParams>(p);
       r.TileWidth = in.Setting(), r.TileHeight = in.Setting(), r.SquareTiles = in.Setting();
       r.MaximumOffset = in.Setting(), r.Background = Colour(in), r.Seed = in.Setting();
     }},
    {"CWeave",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CWeaveParams>(p);
       r.StrandWidth = in.Setting(), r.Gap = in.Setting(), r.Background = Colour(in);
     }},
    {"CStainedGlass",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CStainedGlassParams>(p);
       r.CellSize = in.Setting(), r.Seed = in.Setting();
     }},
    {"CClouds",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CCloudParams>(p);
       // Persistence and frequency are free reals next to a free octave count; none is limited to
       // fit the others.
       r.Octaves = in.Setting(), r.Persistence = in.Real(), r.BaseFrequency = in.Real();
       r.LevelOffset = in.Setting(), r.DensityBase = in.Real(), r.Colour = Colour(in);
     }},
    {"CRadialBlur",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CRadialBlurParams>(p);
       r.CentreX = in.Setting(), r.CentreY = in.Setting(), r.Angle = in.Setting(), r.Direction = in.Setting();
     }},
    {"CZoomBlur",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CZoomBlurParams>(p);
       r.CentreX = in.Setting(), r.CentreY = in.Setting(), r.Length = in.Setting(), r.Direction = in.Setting();
     }},
    {"CDauber",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CDauberParams>(p);
       r.BrushSize = in.Setting(), r.Density = in.Setting(), r.KeepSource = in.Setting();
       r.Background = Colour(in), r.Seed = in.Setting();
     }},
    {"CPixelate",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CPixelateParams>(p);
       r.CellWidth = in.Setting(), r.CellHeight = in.Setting(), r.SquareCells = in.Setting();
     }},
    {"COld", [](CFilterParams& p, FuzzInput& in, Tables&) { As<COldParams>(p).Amount = in.Setting(); }},
    {"CGlowingEdges",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CGlowingEdgesParams>(p);
       r.Glow = in.Setting(), r.Colour = Colour(in);
     }},
    {"CRipple",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CRippleParams>(p);
       r.CentreX = in.Setting(), r.CentreY = in.Setting(), r.Amplitude = in.Setting(), r.Wavelength = in.Setting();
       // MapX and MapY are independent, so the warps also run with only one axis mapped, or with
       // neither.
       r.Shading = in.Setting(), r.MapX = in.Bool(), r.MapY = in.Bool(), r.EdgeClamp = in.Bool();
       r.Background = Colour(in);
     }},
    {"CSwirl",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CSwirlParams>(p);
       r.CentreX = in.Setting(), r.CentreY = in.Setting(), r.Radius = in.Setting(), r.Angle = in.Setting();
       r.Falloff = in.Setting(), r.MapX = in.Bool(), r.MapY = in.Bool(), r.EdgeClamp = in.Bool();
       r.Background = Colour(in);
     }},
    {"CBulge",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CBulgeParams>(p);
       r.CentreX = in.Setting(), r.CentreY = in.Setting(), r.Radius = in.Setting(), r.Strength = in.Setting();
       r.MapX = in.Bool(), r.MapY = in.Bool(), r.EdgeClamp = in.Bool(), r.Background = Colour(in);
       r.Sampling = Mode<WarpSampling>(in, 3);
     }},
    {"CRadialWaves",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CRadialWavesParams>(p);
       r.CentreX = in.Setting(), r.CentreY = in.Setting(), r.Amplitude = in.Setting(), r.WaveSetting = in.Setting();
       r.Shading = in.Setting(), r.MapX = in.Bool(), r.MapY = in.Bool(), r.EdgeClamp = in.Bool();
       r.Background = Colour(in);
     }},
    {"CShear",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CShearParams>(p);
       r.Amount = in.Setting(), r.PivotScale = in.Setting(), r.Vertical = in.Bool();
       r.Sampling = Mode<WarpSampling>(in, 3), r.Background = Colour(in);
     }},
    {"CFreeAngleRotate",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CFreeAngleRotateParams>(p);
       r.Sampling = Mode<WarpSampling>(in, 3), r.Background = Colour(in), r.BackgroundTaps = in.Bool();
       // The rectangles and the frame size are drawn even when their switch is off. A switch
       // therefore does not shift the draws after it, and a rectangle that is switched off still
       // holds odd values.
       r.UseSourceRect = in.Bool(), r.SourceRect = Rect(in), r.FrameSize = Size(in);
       r.UseOutputRect = in.Bool(), r.OutputRect = Rect(in);
     }},
    {"CDistortionCorrection",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CDistortionCorrectionParams>(p);
       r.CentreX = in.Setting(), r.CentreY = in.Setting(), r.Amount = in.Setting();
       r.Mode = Mode<LensDistortionMode>(in, 3), r.EdgeClamp = in.Bool(), r.BackgroundTaps = in.Bool();
       r.Background = Colour(in), r.Sampling = Mode<WarpSampling>(in, 3), r.Scale = in.Setting();
       // As in CFreeAngleRotate, the frame size and source rectangle are filled whether or not
       // UseFrame is set.
       r.UseFrame = in.Bool(), r.FrameSize = Size(in), r.SourceRect = Rect(in), r.RedCyan = in.Setting();
       r.BlueYellow = in.Setting(), r.DefringeAmount = in.Setting(), r.DefringeRadius = in.Setting();
       r.DefringeHue = in.Setting(), r.UseChannelMultipliers = in.Bool(), r.RedMultiplier = in.Real();
       r.GreenMultiplier = in.Real(), r.BlueMultiplier = in.Real();
     }},
    {"CPerspectiveCorrection",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CPerspectiveCorrectionParams>(p);
       // When the draw is 0 the corners stay as the record was made, which covers a correction
       // that was given none.
       if (in.Int(0, 7) != 0) {
         std::array<POINT, 4> corners;
         // Corners mostly fall in or near a small image; now and then an x is a free setting far
         // outside. Nothing keeps the four points from crossing, coinciding or lying on one line.
         for (POINT& corner : corners) corner = {in.Int(0, 7) == 0 ? in.Setting() : in.Int(-40, 80), in.Int(-40, 80)};
         r.Corners = corners;
       }
       r.EdgeClamp = in.Bool(), r.BackgroundTaps = in.Bool(), r.Background = Colour(in);
       r.Sampling = Mode<WarpSampling>(in, 3), r.FrameRect = Rect(in), r.OutputSize = Size(in), r.Crop = in.Bool();
       // SkipQuadCheck is drawn apart from the corners, so it can be on together with a degenerate
       // quad.
       r.PlacementRect = Rect(in), r.CropRect = Rect(in), r.SkipQuadCheck = in.Bool();
     }},
    {"CCrop", [](CFilterParams& p, FuzzInput& in, Tables&) { As<CCropParams>(p).Rect = Rect(in); }},
    {"CResample",
     [](CFilterParams& p, FuzzInput& in, Tables&) {
       auto& r = As<CResampleParams>(p);
       // The 12 stands for methods 0 to 11. The new size comes from Size, so it can be zero,
       // negative or very long on one side.
       r.m_NewSize = Size(in), r.m_Method = Mode<ResampleMethod>(in, 12), r.m_fSharpness = Float(in);
       r.m_bColourAdaptive = in.Bool(), r.m_bFloatPath = in.Bool();
     }},
};

// The progress context: how many reports are left until the cancel. A count of 0 means that no
// callback is installed at all.
struct CancelAfter {
  int Calls = 0;
};

// Returns 1 to go on and 0 to cancel. The count drops before the test, so a start of 1 cancels at
// the first report and a start of 3 answers 1, 1, 0. Any report after that also gets 0, as the
// count goes on below zero.
int CountDown(void* context, int, int) {
  auto& cancel = *static_cast<CancelAfter*>(context);
  return --cancel.Calls > 0 ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const auto catalogue = GetEffectCatalogue();
  // The catalogue must hold at least one entry, or the upper end of the draw would be -1. Adding
  // or moving entries changes which effect a saved input picks.
  const EffectEntry& entry = catalogue[static_cast<std::size_t>(input.Int(0, static_cast<int>(catalogue.size()) - 1))];
  // A WorkerID of 0 marks an effect without one; then no Bool is drawn and the effect comes from
  // its own entry.
  const bool byWorkerID = entry.WorkerID != 0 && input.Bool();
  const std::unique_ptr<CImageFilter> effect = byWorkerID ? CreateFilterWorker(entry.WorkerID) : entry.MakeEffect();
  // Either way has to give an effect, so an ID that is listed in the catalogue but that
  // CreateFilterWorker cannot build is a failure.
  if (!effect) std::abort();

  std::unique_ptr<CFilterParams> params = entry.MakeParams();
  // Lives until the function returns, and so through Apply, which is what the pointers in a filled
  // record rely on.
  Tables tables;
  const auto* filler = std::ranges::find(kFillers, entry.ClassName, &NamedFiller::ClassName);
  // An effect without a filler draws nothing here. For the others, one value of the eight leaves
  // the record at its defaults, so those are run as well.
  if (filler != std::end(kFillers) && input.Int(0, 7) != 0) filler->Fill(*params, input, tables);
  // The framework's own fields are set after the filler and for every effect, including those
  // without an entry in the table.
  params->m_bAllowMultithreading = input.Bool();
  params->m_bConvertFormat = input.Int(0, 7) != 0;
  params->m_bInPlace = input.Int(0, 7) == 0;
  params->m_fSizeScale = input.Int(0, 7) == 0 ? Float(input) : 1.0f;
  // Zero, meaning no cancel, for three of the four values drawn; otherwise the report to cancel
  // at, from the first to the fortieth.
  CancelAfter cancel{input.Int(0, 3) == 0 ? input.Int(1, 40) : 0};
  // The comma keeps both assignments under the one condition. The context points at a local, which
  // outlives the Apply call.
  if (cancel.Calls > 0) params->m_pfnProgress = CountDown, params->m_pProgressContext = &cancel;
  effect->SetMaxThreads(input.Int(1, 3));

  // The image is drawn after all the settings, from whatever input they left.
  const DIBHandle source = fuzz::MakeSmallImage(input);
  const DIBHandle copy = CopyDIB(source);
  // The copy is the reference for the check after Apply, so the run cannot go on without it.
  if (!copy) std::abort();
  const DIBHandle result = effect->Apply(source, *params);
  // Effects may change the source only when the record lets them.
  if (!params->m_bInPlace) {
    // Bytes of a row that hold pixels, rounded up: 5 pixels of 24 bits give 15 bytes, and 3 pixels
    // of 1 bit give 1. Row padding is left out of the comparison, but unused bits in a last
    // partial byte are compared.
    const auto rowBytes = (static_cast<std::size_t>(source->GetWidth()) * source->GetBitCount() + 7) / 8;
    for (int y = 0; y < source->GetHeight(); ++y) {
      if (!std::equal(source->GetRowBits(y), source->GetRowBits(y) + rowBytes, copy->GetRowBits(y))) std::abort();
    }
  }
  // No result at all is accepted, as after a cancel or for settings that an effect refuses. Only
  // an image that does come back must have a positive size and a valid layout.
  if (result && (result->GetWidth() < 1 || result->GetHeight() < 1 || !result->GetLayout().IsValid())) std::abort();
  return 0;
}
