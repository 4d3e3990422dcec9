#include "effects/filters/warp/polar_warps.h"

#include <functional>
#include <memory>
#include <tuple>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// 9 x 5 pixels that say where they come from: red 90 + 7x, green 90 + 10y, y counted from the bottom as the warps
// count it. The levels leave room for the shading.
constexpr int kWidth = 9;
constexpr int kHeight = 5;

Bgr24 Marked(int x, int y) { return Rgb8(90 + 7 * x, 90 + 10 * y, 128); }

DIBHandle MarkedPicture() {
  return MakeImage<Bgr24>(kWidth, kHeight, [](int x, int top) { return Marked(x, kHeight - 1 - top); });
}

// The pixel at (x, y) with y counted from the bottom.
Bgr24 At(const DIBHandle& image, int x, int y) { return PixelAt<Bgr24>(image, x, image->GetHeight() - 1 - y); }

Bgr24 Brighter(Bgr24 pixel, int levels) { return Rgb8(pixel.R + levels, pixel.G + levels, pixel.B + levels); }

template <class Effect>
DIBHandle Warp(const typename Effect::Params& params, const DIBHandle& source = MarkedPicture()) {
  return Effect().Apply(source, params);
}

TEST(Swirl, TwistsTheDiscOneWayOrTheOther) {
  // Centre (4, 2), R = sqrt(106) = 10.30. (6, 2) lies 2 to the right: with angle 100 and falloff 1 the twist is
  // cos(2 / R x pi / 2) x pi / 2 = 1.4982, so it reads 2 (cos, sin) 1.4982 + (4.5, 2.5) = (4.65, 4.49).
  CSwirlParams params;
  params.Radius = 1000;
  params.Falloff = 1;
  const DIBHandle forward = Warp<CSwirl>(params);
  EXPECT_EQ(At(forward, 6, 2), Marked(4, 4));
  EXPECT_EQ(At(forward, 2, 1), Marked(5, 0));
  EXPECT_EQ(At(forward, 4, 2), Marked(4, 2));  // the centre itself
  params.Angle = -100;
  const DIBHandle backward = Warp<CSwirl>(params);
  EXPECT_EQ(At(backward, 6, 2), Marked(4, 0));
  EXPECT_EQ(At(backward, 2, 1), Marked(3, 4));
  // 200 turns the centre by pi: (6, 2) reads from the far side.
  params.Angle = 200;
  EXPECT_EQ(At(Warp<CSwirl>(params), 6, 2), Marked(2, 2));
}

TEST(Swirl, HoldsItsSettingsAndCopiesWhatItDoesNotTwist) {
  CSwirlParams params;
  params.Angle = 0;
  EXPECT_TRUE(SameImage(Warp<CSwirl>(params), MarkedPicture()));

  CSwirlParams held, beyond;
  held.Angle = 200;
  held.Falloff = 1;
  beyond.Angle = 300;
  beyond.Falloff = 0;
  EXPECT_TRUE(SameImage(Warp<CSwirl>(beyond), Warp<CSwirl>(held)));

  // R = 3.09: (8, 0) lies 4.47 from the centre and is copied.
  CSwirlParams small;
  small.Radius = 300;
  EXPECT_EQ(At(Warp<CSwirl>(small), 8, 0), Marked(8, 0));
}

TEST(Bulge, MagnifiesOrPinchesTheDisc) {
  // Radius 500 gives R = 5.148, strength 3000 k = 0.9 and c = R / ln(k R + 1) = 2.978. (6, 2) lies (1.5, -0.5) from
  // the centre (4.5, 2.5), d = 1.581: magnified it reads at radius (e^(d / c) - 1) / k = 0.778, at (5.24, 2.25).
  CBulgeParams params;
  params.Radius = 500;
  params.Strength = 3000;
  params.Sampling = WarpSampling::Nearest;
  const DIBHandle magnified = Warp<CBulge>(params);
  EXPECT_EQ(At(magnified, 6, 2), Marked(5, 2));
  EXPECT_EQ(At(magnified, 8, 4), Marked(7, 3));
  // Pinched it reads at ln(d k + 1) c = 2.66, at (7.00, 1.67).
  params.Strength = -3000;
  const DIBHandle pinched = Warp<CBulge>(params);
  EXPECT_EQ(At(pinched, 6, 2), Marked(7, 1));
  EXPECT_EQ(At(pinched, 2, 1), Marked(1, 0));
  // Beyond the disc and at strength 0 the picture is copied.
  EXPECT_EQ(At(pinched, 0, 0), Marked(0, 0));
  params.Strength = 0;
  EXPECT_TRUE(SameImage(Warp<CBulge>(params), MarkedPicture()));
}

TEST(Ripple, MovesAndShadesAlongTheWaves) {
  // Amplitude 50 gives A = 1.030 and wavelength 20 gives 0.08237 per radian. (7, 2) lies d = 2.550 from (4.5, 2.5):
  // the wave is sin(d / 0.08237) = -0.4459, so it reads at d - 0.459, at (7.05, 2.59), and 100 x 0.4459 brighter.
  CRippleParams params;
  params.Amplitude = 50;
  params.Shading = 100;
  const DIBHandle rippled = Warp<CRipple>(params);
  EXPECT_EQ(At(rippled, 7, 2), Brighter(Marked(7, 2), 44));
  EXPECT_EQ(At(rippled, 6, 2), Brighter(Marked(6, 2), -34));
  EXPECT_EQ(At(rippled, 1, 3), Brighter(Marked(2, 3), 87));
  // (8, 4) reads at (9.24, 4.82): beyond the right edge, so at its own column, or the background.
  EXPECT_EQ(At(rippled, 8, 4), Brighter(Marked(8, 4), -77));
  params.EdgeClamp = false;
  params.Background = MakeColorRef(1, 2, 3);
  EXPECT_EQ(At(Warp<CRipple>(params), 8, 4), Rgb8(1, 2, 3));

  // Without shading it only moves pixels; without moving it only shades them.
  params.Shading = 0;
  EXPECT_EQ(At(Warp<CRipple>(params), 1, 3), Marked(2, 3));
  params.MapX = params.MapY = false;
  params.Shading = 100;
  EXPECT_EQ(At(Warp<CRipple>(params), 1, 3), Brighter(Marked(1, 3), 87));
}

TEST(RadialWaves, MovesAndShadesAlongTheAngle) {
  // Two waves around the centre (4.5, 2.5) and A = 0.5 x the diagonal = 5.148. (6, 1) lies at -45 degrees, where the
  // wave sin(2 x -pi / 4) = -1, and r = d / D = 0.2060: it reads at d - A r = 1.061, at (5.75, 2.25), and is
  // trunc(100 x r) = 20 brighter.
  CRadialWavesParams params;
  params.Amplitude = 5000;
  params.WaveSetting = 498;
  params.Shading = 100;
  const DIBHandle waved = Warp<CRadialWaves>(params);
  EXPECT_EQ(At(waved, 6, 1), Brighter(Marked(5, 2), 20));
  // (0, 0) reads at (-1.41, -0.56), beyond both edges, so at itself; the wave there is 0.849 and r = 0.5.
  EXPECT_EQ(At(waved, 0, 0), Brighter(Marked(0, 0), -42));

  // 500 leaves no waves: nothing moves and nothing is shaded.
  params.WaveSetting = 500;
  EXPECT_TRUE(SameImage(Warp<CRadialWaves>(params), MarkedPicture()));
}

TEST(Shear, SlantsRowsOrColumnsAroundThePivot) {
  // Slant 0.6 about row 2 (trunc(5 / 2)): row 0 reads 1.2 to the left, row 4 1.2 to the right.
  CShearParams params;
  params.Sampling = WarpSampling::Nearest;
  params.Background = MakeColorRef(1, 2, 3);
  const Bgr24 background = Rgb8(1, 2, 3);
  const DIBHandle rows = Warp<CShear>(params);
  EXPECT_EQ(At(rows, 0, 0), background);
  EXPECT_EQ(At(rows, 1, 0), background);  // at -0.2
  EXPECT_EQ(At(rows, 2, 0), Marked(0, 0));
  EXPECT_EQ(At(rows, 8, 0), Marked(6, 0));
  EXPECT_EQ(At(rows, 5, 2), Marked(5, 2));
  EXPECT_EQ(At(rows, 7, 4), Marked(8, 4));
  EXPECT_EQ(At(rows, 8, 4), background);

  // Columns about column 4: column 0 reads 2.4 lower, column 8 2.4 higher.
  params.Vertical = true;
  const DIBHandle columns = Warp<CShear>(params);
  EXPECT_EQ(At(columns, 0, 2), background);  // at -0.4
  EXPECT_EQ(At(columns, 0, 3), Marked(0, 0));
  EXPECT_EQ(At(columns, 8, 2), Marked(8, 4));
  EXPECT_EQ(At(columns, 8, 3), background);

  // The pivot scale moves the line that stays: at 500 it is row 5, so row 4 reads 0.6 to the left.
  params.Vertical = false;
  params.PivotScale = 500;
  EXPECT_EQ(At(Warp<CShear>(params), 1, 4), Marked(0, 4));

  // Bilinear between columns 0 and 1 at 0.8: 90 x 0.2 + 97 x 0.8 = 95.6.
  params.PivotScale = 0;
  params.Sampling = WarpSampling::Bilinear;
  EXPECT_EQ(At(Warp<CShear>(params), 2, 0).R, 95);

  params.Amount = 0;
  EXPECT_TRUE(SameImage(Warp<CShear>(params), MarkedPicture()));
}

TEST(PolarWarps, StartFromTheirDocumentedSettings) {
  const CSwirlParams swirl;
  EXPECT_EQ(std::tuple(swirl.CentreX, swirl.CentreY, swirl.Radius, swirl.Angle, swirl.Falloff),
            std::tuple(500, 500, 600, 100, 6));
  EXPECT_TRUE(swirl.MapX && swirl.MapY && swirl.EdgeClamp);
  const CBulgeParams bulge;
  EXPECT_EQ(std::tuple(bulge.CentreX, bulge.CentreY, bulge.Radius, bulge.Strength, bulge.Sampling),
            std::tuple(500, 500, 300, 100, WarpSampling::Bilinear));
  EXPECT_TRUE(bulge.MapX && bulge.MapY && !bulge.EdgeClamp);
  // The ripple's amplitude comes before its wavelength: 8 and 20.
  const CRippleParams ripple;
  EXPECT_EQ(std::tuple(ripple.CentreX, ripple.CentreY, ripple.Amplitude, ripple.Wavelength, ripple.Shading),
            std::tuple(500, 500, 8, 20, 30));
  EXPECT_TRUE(ripple.MapX && ripple.MapY && ripple.EdgeClamp);
  const CRadialWavesParams waves;
  EXPECT_EQ(std::tuple(waves.CentreX, waves.CentreY, waves.Amplitude, waves.WaveSetting, waves.Shading),
            std::tuple(500, 500, 200, 400, 30));
  EXPECT_TRUE(waves.MapX && waves.MapY && waves.EdgeClamp);
  // The shear's fourth field, 1, is its resample method: bilinear.
  const CShearParams shear;
  EXPECT_EQ(std::tuple(shear.Amount, shear.PivotScale, shear.Vertical, shear.Sampling),
            std::tuple(200, 0, false, WarpSampling::Bilinear));
  for (const COLORREF background :
       {swirl.Background, bulge.Background, ripple.Background, waves.Background, shear.Background}) {
    EXPECT_EQ(background, 0u);
  }
}

struct WarpCase {
  const char* Name;
  std::function<std::unique_ptr<CImageFilter>()> MakeEffect;
  std::function<std::unique_ptr<CFilterParams>()> MakeParams;
};

template <class Effect>
WarpCase CaseOf(const char* name) {
  return {name, [] { return std::make_unique<Effect>(); }, [] { return std::make_unique<typename Effect::Params>(); }};
}

const WarpCase kWarps[] = {CaseOf<CSwirl>("swirl"), CaseOf<CBulge>("bulge"), CaseOf<CRipple>("ripple"),
                           CaseOf<CRadialWaves>("radial waves"), CaseOf<CShear>("shear")};

TEST(PolarWarps, RunAtEverySizeAndThreadCountAndStopWhenCancelled) {
  for (const WarpCase& warp : kWarps) {
    for (const SIZE size : {SIZE{1, 1}, SIZE{2, 3}, SIZE{9, 5}, SIZE{41, 37}}) {
      const DIBHandle source = MakeScene(size.cx, size.cy);
      const auto params = warp.MakeParams();
      SCOPED_TRACE(testing::Message() << warp.Name << " " << size.cx << " x " << size.cy);
      const DIBHandle one = WithThreads(1, [&] {
        auto effect = warp.MakeEffect();
        effect->SetMaxThreads(1);
        return effect->Apply(source, *params);
      });
      ASSERT_TRUE(one);
      EXPECT_EQ(one->GetSize(), source->GetSize());
      EXPECT_TRUE(SameImage(WithThreads(8,
                                        [&] {
                                          auto effect = warp.MakeEffect();
                                          effect->SetMaxThreads(8);
                                          return effect->Apply(source, *params);
                                        }),
                            one));
      EXPECT_TRUE(SameImage(warp.MakeEffect()->Apply(InStrips(source), *params), one));

      params->SetProgress(CancelAtOnce());
      EXPECT_FALSE(warp.MakeEffect()->Apply(source, *params));
    }
  }
}

TEST(PolarWarps, WriteTheirBandOfTheDestinationAndNothingElse) {
  const DIBHandle source = MakeScene(23, 21);
  for (const WarpCase& warp : kWarps) {
    SCOPED_TRACE(warp.Name);
    const DIBHandle whole = warp.MakeEffect()->Apply(source, *warp.MakeParams());
    const Bgr24 untouched = Rgb8(3, 141, 59);
    const auto params = warp.MakeParams();
    params->m_bAllowMultithreading = false;
    params->m_Destination = MakeFlat(23, 21, untouched);
    params->m_nFirstRow = 6;
    params->m_nEndRow = 13;
    ProgressLog log;
    params->SetProgress(log.Get());
    const DIBHandle band = warp.MakeEffect()->Apply(source, *params);
    ASSERT_TRUE(band);
    EXPECT_EQ(band, params->m_Destination);
    for (int y = 0; y < 21; ++y) {
      const bool inBand = y >= 6 && y < 13;
      EXPECT_EQ(At(band, 11, y), inBand ? At(whole, 11, y) : untouched) << y;
      EXPECT_EQ(At(band, 0, y), inBand ? At(whole, 0, y) : untouched) << y;
    }
    // One report after each row of the band: (row, height).
    EXPECT_EQ(log.Calls().front(), (ProgressLog::Call{6, 21}));
    EXPECT_EQ(log.Calls().back(), (ProgressLog::Call{12, 21}));

    params->m_nFirstRow = params->m_nEndRow = 4;
    EXPECT_TRUE(warp.MakeEffect()->Apply(source, *params));
    params->m_Destination = MakeFlat(22, 21, untouched);
    EXPECT_FALSE(warp.MakeEffect()->Apply(source, *params));
  }
}

TEST(PolarWarps, RefuseOtherDepthsUnconverted) {
  for (const WarpCase& warp : kWarps) {
    const auto params = warp.MakeParams();
    params->m_bConvertFormat = false;
    EXPECT_FALSE(warp.MakeEffect()->Apply(MakeScene(9, 5, PF_RGBA64), *params)) << warp.Name;
    params->m_bConvertFormat = true;
    const DIBHandle grey = warp.MakeEffect()->Apply(MakeScene(9, 5, PF_Grey8), *params);
    ASSERT_TRUE(grey) << warp.Name;
    EXPECT_EQ(grey->GetPixelFormat(), PF_Grey8);
  }
}

TEST(PolarWarps, KeepTheirRippleAndRadialWavesImagesWhileTheSettingsStay) {
  struct User : Effect<User, CRippleParams> {
    std::vector<DIBHandle> Seen;
    DIBHandle Render(const DIBHandle& source, const Params& params) override {
      Seen.push_back(GetRippleImage(params));
      ProgressLog log;
      CRippleParams sameButProgress = params;
      sameButProgress.SetProgress(log.Get());
      Seen.push_back(GetRippleImage(sameButProgress));
      CRippleParams other = params;
      other.Shading = 0;
      Seen.push_back(GetRippleImage(other));
      CRadialWavesParams waves;
      Seen.push_back(GetRadialWavesImage(waves));
      Seen.push_back(GetRadialWavesImage(waves));
      return source;
    }
  } user;
  const DIBHandle source = MakeScene(9, 7);
  user.ApplyWithDefaults(source);
  ASSERT_EQ(user.Seen.size(), 5u);
  EXPECT_TRUE(SameImage(user.Seen[0], CRipple().ApplyWithDefaults(source)));
  EXPECT_EQ(user.Seen[1], user.Seen[0]);
  EXPECT_NE(user.Seen[2], user.Seen[0]);
  EXPECT_TRUE(SameImage(user.Seen[3], CRadialWaves().ApplyWithDefaults(source)));
  EXPECT_EQ(user.Seen[4], user.Seen[3]);
}

}  // namespace
}  // namespace qor
