// Effects that change each pixel from its own value alone. Of the base record they read the progress fields.
#pragma once

#include "effects/framework/effect.h"

namespace qor {

struct CSolarizeParams : EffectParams<CSolarizeParams> {
  /// Compared with the mean (B + G + R) / 3 of each pixel, in integers; held within 0..255.
  int Level = 180;
  /// True inverts the pixels whose mean is above the level, false those below it. A mean equal to it never inverts.
  bool InvertAbove = true;
};

/// Inverts (255 - v) the pixels of a 24-bit picture on one side of a level of their channel mean. Reports (row done,
/// height); empty on cancel, when memory runs out or, without conversion, for another depth.
class CSolarize : public Effect<CSolarize, CSolarizeParams> {
 public:
  CSolarize();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

struct CThresholdParams : EffectParams<CThresholdParams> {
  /// Pixels whose channel mean (B + G + R) / 3, or whose 8-bit value, is above it become white, the others black.
  /// Any value: 255 makes all black, -1 all white.
  int Level = 128;
};

/// Turns a 24-bit picture, or the bytes of an 8-bit one, into black and white. An 8-bit result has the grey ramp,
/// whatever the source's colour table. Reports the share of the rows done as a percentage of the progress slice after
/// rows 0, 10, 20 and so on; empty on cancel, when memory runs out or, without conversion, for another depth.
class CThreshold : public Effect<CThreshold, CThresholdParams> {
 public:
  CThreshold();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

struct CPosterizeParams : EffectParams<CPosterizeParams> {
  /// Levels left in each channel; held within 2..255.
  int Levels = 5;
};

/// Reduces each channel of a 24-bit picture to a few levels, spread evenly over 0..255 with 0 and 255 among them.
/// Reports (row done, height); empty on cancel, when memory runs out or, without conversion, for another depth.
class CPosterize : public Effect<CPosterize, CPosterizeParams> {
 public:
  CPosterize();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

struct CRGBParams : EffectParams<CRGBParams> {
  /// Percent changes: each channel is multiplied by 1 + change / 100, held within its range and rounded half up.
  int Red = 0;
  int Green = 0;
  int Blue = 0;
};

/// Scales the red, green and blue of a 24-bit picture, or of a 64-bit one when the record forbids conversion, whose
/// fourth word stays. Reports (rows done, height); empty on cancel, when memory runs out or for another depth.
class CRGB : public Effect<CRGB, CRGBParams> {
 public:
  CRGB();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

struct CSaturationParams : EffectParams<CSaturationParams> {
  /// Percent change: -100 makes grey, 0 changes nothing, positive values push colours away from their grey.
  int Saturation = 0;
};

/// Moves the colours of a 24-bit or 64-bit picture toward or away from their weighted grey
/// (79 R + 156 G + 21 B) / 256; the fourth word stays. Reports (row done, height); empty on cancel, when memory runs
/// out or, without conversion, for another depth.
class CSaturation : public Effect<CSaturation, CSaturationParams> {
 public:
  CSaturation();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
