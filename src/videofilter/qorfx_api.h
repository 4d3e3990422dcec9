/* The data that a host exchanges with the QorFX video filter: the effect list with the parameter block of each kind
 * of step, and the resize, rotation, border and time-stamp settings. Plain records that C and C++ read alike; every
 * field has a fixed width. Colours are 0x00BBGGRR (red in the low byte). */
#ifndef QORFX_API_H
#define QORFX_API_H

#ifdef __cplusplus
#include <cstdint>
namespace qor {
#else
#include <stdint.h>
#endif

/** What an effect step does to the frame. Kinds 3, 12, 13 and any other value do nothing. */
typedef enum EffectKind {
  kEffectExternalFilter = 0, /**< ExternalFilterBlock: an external filter server works on the frame. */
  kEffectAutoLevels = 1,     /**< AutoLevelsBlock. */
  kEffectToneAdjust = 2,     /**< ToneAdjustBlock. */
  kEffectNegative = 4,       /**< No block. */
  kEffectSoften = 5,         /**< AmountBlock. */
  kEffectSharpen = 6,        /**< AmountBlock. */
  kEffectFlip = 7,           /**< FlipBlock. */
  kEffectCrosshatch = 8,     /**< No block. */
  kEffectEdgeDetect = 9,     /**< No block. */
  kEffectPencil = 10,        /**< No block. */
  kEffectStainedGlass = 11,  /**< StainedGlassBlock. */
  kEffectHSL = 14            /**< HSLBlock. */
} EffectKind;

/** One step of the effect list. Kinds that take a block skip a step whose block is null; the others ignore it. */
typedef struct EffectStep {
  int32_t Kind;     /**< An EffectKind. */
  void* Parameters; /**< The kind's block; the caller's, read while a frame is made. */
} EffectStep;

/** The effect list. The filter keeps the pointer to the caller's array, which must stay valid while it is set. */
typedef struct EffectSettings {
  int32_t Count;              /**< Steps run in array order; 0 or less runs none, and so does a null array. */
  EffectStep* Steps;          /**< The caller's array of Count steps. */
  int32_t UnprocessedPercent; /**< 0..100: the share of the unprocessed frame mixed into the output. */
} EffectSettings;

/** Kind 0: the server's name (it becomes part of a programmatic identifier) and the text handed to its run.
 * Null strings count as empty. */
typedef struct ExternalFilterBlock {
  const char* ServerName;
  const char* Arguments;
} ExternalFilterBlock;

/** Kind 1: automatic levels that clip these percentages of the pixels at the dark and at the bright end. */
typedef struct AutoLevelsBlock {
  double LowClipPercent;
  double HighClipPercent;
} AutoLevelsBlock;

/** Kind 2: a tone adjustment, levels 0..255; White must lie above Black, or the step does nothing. */
typedef struct ToneAdjustBlock {
  int32_t Black;
  int32_t White;
  int32_t Midtone;    /**< Weight of the S-curve, 2 % a unit. */
  int32_t Brightness; /**< Percent of white. */
  double Gamma;       /**< Output = input ^ (1 / Gamma). */
} ToneAdjustBlock;

/** Kinds 5 and 6: strength of the 3 x 3 soften or sharpen, 0..100 (other values make the step do nothing). */
typedef struct AmountBlock {
  int32_t Amount;
} AmountBlock;

/** Kind 7: mirror left to right and/or top to bottom (non-zero flags). */
typedef struct FlipBlock {
  int32_t Horizontal;
  int32_t Vertical;
} FlipBlock;

/** Kind 11: cells of this per mille of the frame's width and height. */
typedef struct StainedGlassBlock {
  int32_t CellSize;
} StainedGlassBlock;

/** Kind 14: percent shifts of hue (of a full turn), saturation and lightness. */
typedef struct HSLBlock {
  int32_t Hue;
  int32_t Saturation;
  int32_t Lightness;
} HSLBlock;

/** How a frame is brought to the target size. */
typedef enum ResizeMode {
  kResizeStretch = 0,   /**< Scaled to the target, the aspect ratio given up. */
  kResizeCropOrPad = 1, /**< Unscaled and centred: cropped where larger, padded with black where smaller. */
  kResizeLetterbox = 2, /**< Scaled to fit inside the target, aspect ratio kept, black around it. */
  kResizeFill = 3       /**< Scaled to cover the target, aspect ratio kept, the overflow cropped. */
} ResizeMode;

typedef struct ResizeSettings {
  int32_t Enabled; /**< Once set, stays set. */
  int32_t Width;   /**< Target size in pixels. */
  int32_t Height;
  int32_t Mode; /**< A ResizeMode; other values leave the frame at its size. */
} ResizeSettings;

typedef struct RotationSettings {
  int32_t Enabled;         /**< Once set, stays set. */
  int32_t Angle;           /**< Degrees clockwise: 0, 90, 180 or 270; other values turn nothing. */
  int32_t KeepRotatedSize; /**< Non-zero: a quarter turn swaps the output's width and height; else the turned
                                frame is cropped or padded back to the size it had. */
  int32_t Option;          /**< Kept for the host; nothing reads it. */
} RotationSettings;

/** A band of one colour around the picture, which is scaled into what the band leaves. The band is drawn when
 * trunc(100 x WidthFraction) or trunc(100 x HeightFraction) lies in 1..100. */
typedef struct BorderSettings {
  uint32_t Colour;
  double WidthFraction;  /**< Share of the frame's width that the left and right bands take together, 0..1. */
  double HeightFraction; /**< Share of its height that the bottom and top bands take together, 0..1. */
} BorderSettings;

/** A font described field for field as the system's LOGFONTA. */
typedef struct TimeStampFont {
  int32_t Height;
  int32_t Width;
  int32_t Escapement;
  int32_t Orientation;
  int32_t Weight;
  uint8_t Italic;
  uint8_t Underline;
  uint8_t StrikeOut;
  uint8_t CharSet;
  uint8_t OutPrecision;
  uint8_t ClipPrecision;
  uint8_t Quality;
  uint8_t PitchAndFamily;
  char FaceName[32]; /**< Used only when not empty. */
} TimeStampFont;

/** The running time written onto each frame. The defaults (after a reset) are all zero but BlinkPeriod 10,
 * Position 6 and TextColour 0x00FFFFFF. */
typedef struct TimeStampSettings {
  int32_t Enabled;
  int32_t Transparent; /**< Above 0: the text has no box behind it. */
  int32_t Blink;       /**< Non-zero: every BlinkPeriod-th frame shows no time. */
  int32_t BlinkPeriod; /**< Frames in a blink cycle; 0 does not blink. */
  int32_t Position;    /**< 0..8: a cell of a 3 x 3 grid, column by column from the top left; 9 tiles the frame. */
  uint32_t BackColour;
  uint32_t TextColour;
  TimeStampFont Font;
  int64_t CurrentTime; /**< 100-ns units; set for each frame. */
  int64_t Duration;    /**< 100-ns units, shown after the time; 0 shows none. */
} TimeStampSettings;

#ifdef __cplusplus
}  // namespace qor
#endif

#endif /* QORFX_API_H */
