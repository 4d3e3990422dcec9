/*
 * Builds the caption of a tile and decides which picture the tile shows and how. Neither function
 * draws; the painter calls both for each image and does the drawing itself.
 */
#include "display/info_painter.h"

#include <charconv>

#include "image/depth_conversion.h"
#include "image/format_conversion.h"

namespace qor {
namespace {

// The captions were once written into a buffer of 200 characters with its terminating zero.
constexpr std::size_t kCaptionLength = 199;

void AppendNumber(std::string& text, int value) {
  // The longest int, -2147483648, takes 11 characters, so the conversion always fits. to_chars
  // writes no terminating zero, hence the append by range.
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

}  // namespace

std::string InfoCaption(std::string_view text, int width, int height, int bitCount) {
  std::string facts = "\n";
  AppendNumber(facts, width);
  facts += 'x';
  AppendNumber(facts, height);
  facts += '\n';
  AppendNumber(facts, bitCount);
  facts += " BPP";
  // The facts keep their full length and the text gives way: "\n640x480\n24 BPP" has 15 characters
  // and leaves 184 for the text.
  std::string caption(text.substr(0, kCaptionLength - std::min(facts.size(), kCaptionLength)));
  return (caption + facts).substr(0, kCaptionLength);
}

TilePicture PictureForTile(const DIBHandle& image, SIZE tile) {
  if (!image) return {};
  switch (image->GetPixelFormat()) {
    case PF_RGBA64: return {IP_Convert64To24DIB(image), TileDrawing::InRect};
    case PF_Grey8: return {IP_ConvertDIB(image, PF_BGR24), TileDrawing::InRect};
    case PF_Grey16: return {IP_ConvertGrey16To24DIB(image), TileDrawing::InRect};
    default: break;
  }
  // Both sides must reach the tile: for a 200 x 200 tile, a 300 x 150 image is rendered by the
  // device.
  const bool coversTile = image->GetWidth() >= tile.cx && image->GetHeight() >= tile.cy;
  return {image, coversTile ? TileDrawing::InRect : TileDrawing::Render};
}

}  // namespace qor
