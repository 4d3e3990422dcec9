/*
 * Derives the three channel gains by dividing out the product of a light colour and a tint colour,
 * each first scaled by its own luminance so that the gains follow hue more than brightness.
 */
#include "develop/stages/colour_temperature_balance.h"

#include <algorithm>
#include <cmath>

#include "dng/colour_temperature.h"

namespace qor {

namespace {

constexpr int kCIESystem = 4;
constexpr int kD50White = 2;
constexpr int kSRGBTransfer = 2;

// The shift leaves a whole number, and the floor of 1 keeps a black colour from dividing by zero.
double LuminanceScale(int red, int green, int blue) { return 1.0 / std::max(1, Luminance1024(red, green, blue) >> 10); }

double Multiplier(int light, double lightScale, int tint, double tintScale, double strength) {
  // A product of 1.25 at strength 0.5 gives 1 / 1.125, about 0.89: a channel that the light
  // favours is lowered.
  const double multiplier = 1.0 / ((light * lightScale * tint * tintScale - 1.0) * strength + 1.0);
  // A product of 0.25 at strength 2 gives 1 / -0.5, which is replaced by 1.
  return std::isfinite(multiplier) && multiplier > 0.0 ? multiplier : 1.0;
}

}  // namespace

WhiteBalanceMultipliers ComputeWhiteBalance(const CDevelopParams& params) {
  const WhiteBalanceGroup& balance = params.WhiteBalance;
  if (balance.Active == 0 || balance.AsShot != 0 || (balance.Temperature == 0 && balance.Tint == 0)) return {};

  CColorTemperature colours;
  colours.SetColorSystem(kCIESystem, kD50White, kSRGBTransfer);
  const PackedColour light = colours.KelvinToRGB(balance.Temperature);
  const int lightRed = static_cast<int>(light & 0xff);
  const int lightGreen = static_cast<int>((light >> 8) & 0xff);
  const int lightBlue = static_cast<int>((light >> 16) & 0xff);
  const double lightScale = LuminanceScale(lightRed, lightGreen, lightBlue);

  // Blue comes first here, whereas the packed light holds red in its lowest byte, hence the
  // reversed indices below.
  const BgrTriple tint = CColorTemperature::TintToRGBTriple(balance.Tint);
  const double tintScale = LuminanceScale(tint[2], tint[1], tint[0]);

  const double strength = balance.Strength * 0.01;
  return {Multiplier(lightRed, lightScale, tint[2], tintScale, strength),
          Multiplier(lightGreen, lightScale, tint[1], tintScale, strength),
          Multiplier(lightBlue, lightScale, tint[0], tintScale, strength)};
}

}  // namespace qor
