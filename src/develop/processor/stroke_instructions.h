// The brush strokes of the Develop settings, one line of text each, and the objects that those lines are read into.
// The settings store and compare the lines as opaque text; whoever needs the geometry of a stroke parses it here.
// Only clone and heal strokes are read back to be drawn: the brush records of the local adjustments carry masks that
// the host has drawn, and nothing here turns their airbrush strokes into masks.
//
// Coordinates do not depend on the resolution: points are fractions of the source's width and height (y counted from
// the top), and the brush size is a fraction of the source's width plus height, so that one text serves every
// preview and full-size render.
//
// Text form. Integers are written in decimal, reals with six decimals and a full stop, whatever the locale. Fields
// are joined by a comma and a blank, the two coordinates of one point by a comma alone:
//   airbrush:    "Invert", or  n, x,y, ... x,y, size, feather, extra1, extra2, extra3, tool, extra4, extra6
//   repair tool:               n, x,y, ... x,y, size, feather, tool, sourceX,sourceY, targetX,targetY
// Reading splits the text at every run of commas; blanks belong to the fields, and leading ones are skipped. A field
// without a number reads as 0. Once the text has run out, one more field reads as 0, and any further one fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor {

/// A position in fractions of the source's width and height, y from the top.
struct StrokePoint {
  float x = 0;
  float y = 0;

  bool operator==(const StrokePoint&) const = default;
};

/// The base of the stroke instructions.
class DrawingInstruction {
 public:
  DrawingInstruction() = default;
  virtual ~DrawingInstruction() = default;

  /// The stroke's text; the base writes an empty one.
  virtual std::string Serialize() const;
  /// Reads the stroke's text into a freshly made instruction; the base reads nothing and fails. False means that the
  /// text is malformed, or names a stroke that cannot be drawn, and the stroke must be skipped; the fields read
  /// until then are kept.
  virtual bool Parse(std::string_view text);
  /// The tool's display name.
  std::string GetToolName() const { return ToolName; }

  std::string ToolName = "unknown tool name";
};

/// A painted stroke, or the marker that inverts what the strokes before it painted.
class CAirbrushInstructions : public DrawingInstruction {
 public:
  /// The tool's name is the host's string 8211 when it has one.
  CAirbrushInstructions();

  /// "Invert" when Invert is set; otherwise the airbrush form, without Extra5.
  std::string Serialize() const override;
  /// The exact text "Invert" (case counts) sets Invert and ToolCode 0. Otherwise appends the points, and fails for
  /// a text that runs out early, for a negative point count, for an integer beyond an int, for a real that is not
  /// finite as a float, and for a Size that is not above 0 or a negative Feather. Any larger Size or Feather is kept
  /// as written: whoever turns them into pixels bounds them there.
  bool Parse(std::string_view text) override;

  /// In drawing order.
  std::vector<StrokePoint> Points;
  /// The brush's diameter, as a fraction of the source's width plus height; above 0 in a stroke that was read.
  float Size = 1.0f;
  /// The feather's width, as a fraction of the brush's diameter in pixels; at least 0 in a stroke that was read.
  float Feather = 0.0f;
  /// Carried in the text; no render reads them.
  int Extra1 = 0;
  int Extra2 = 0;
  int Extra3 = 0;
  /// 11 heals; any other code clones.
  int ToolCode = 12;
  /// Carried in the text; no render reads it.
  int Extra4 = 3;
  /// Not carried in the text.
  int Extra5 = 0;
  /// Carried in the text as its last field.
  int Extra6 = 0;
  bool Invert = false;
};

/// A clone or heal stroke: the pixels under the stroke come from the same area moved by SourcePoint - TargetPoint.
class CRepairToolInstructions : public CAirbrushInstructions {
 public:
  /// ToolCode 9, Extra4 4, Extra5 2; the tool's name is the host's string 8828 when it has one.
  CRepairToolInstructions();

  /// The repair-tool form, whatever Invert holds.
  std::string Serialize() const override;
  /// The repair-tool form; "Invert" is not recognised. Fails as the airbrush's reading does.
  bool Parse(std::string_view text) override;

  /// Where the pixels come from.
  StrokePoint SourcePoint;
  /// The point that SourcePoint corresponds to.
  StrokePoint TargetPoint;
};

}  // namespace qor
