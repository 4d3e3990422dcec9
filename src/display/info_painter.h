// A diagnostic aid that lays images out on the screen as a strip of captioned tiles: each call draws one image into
// the next 200 x 200 tile and writes its size and depth under it. Deciding what a tile shows is portable; the
// painter itself draws on the Windows screen.
#pragma once

#include <string>
#include <string_view>

#include "image/dib.h"

namespace qor {

/// The caption under a tile: `text`, then "\n<width>x<height>\n<bits> BPP". The text is cut so that the whole
/// caption keeps within 199 characters.
std::string InfoCaption(std::string_view text, int width, int height, int bitCount);

/// How a tile shows its picture.
enum class TileDrawing {
  InRect,  ///< Scaled by the engine's own scalers (IP_DrawDIBInRect).
  Render,  ///< Stretched by the device (IP_RenderDIB, the device's stretch mode unchanged).
};

struct TilePicture {
  DIBHandle Image;  ///< Empty when there is nothing to draw.
  TileDrawing How = TileDrawing::InRect;
};

/// What a tile of `tile` size shows of `image`: 64-bit images and 8 and 16-bit grey ones as a 24-bit copy, drawn in
/// the rectangle; any other image as it is, drawn in the rectangle when it is at least as wide and as tall as the
/// tile, else rendered. Nothing for an empty handle or when the copy fails.
TilePicture PictureForTile(const DIBHandle& image, SIZE tile);

#ifdef _WIN32
/// Holds the screen's device context and a small font while it lives. Tiles run from left to right, 210 pixels
/// apart, until Reset.
class CDIBInfoPainter {
 public:
  static constexpr int kTileWidth = 200;
  static constexpr int kTileHeight = 200;
  static constexpr int kCaptionLineHeight = 30;
  static constexpr int kGap = 10;

  CDIBInfoPainter();
  ~CDIBInfoPainter();
  CDIBInfoPainter(const CDIBInfoPainter&) = delete;
  CDIBInfoPainter& operator=(const CDIBInfoPainter&) = delete;

  /// Draws the image into the tile whose top-left corner is (offset, top) and its caption in the three lines below,
  /// centred, then moves the offset on by a tile and a gap, whether or not the image could be drawn. An empty handle
  /// draws nothing and leaves the offset.
  void DrawInfo(const DIBHandle& image, const char* text, int top);
  /// The next tile starts at the left edge again.
  void Reset() { m_Offset = 0; }
  /// Where the next tile starts, in pixels from the screen's left edge.
  int GetOffset() const { return m_Offset; }

 private:
  HDC m_ScreenDC = nullptr;
  HFONT m_Font = nullptr;  // Selected into the screen's context while the painter lives.
  int m_TileHeight = kTileHeight;
  int m_TileWidth = kTileWidth;
  int m_CaptionLineHeight = kCaptionLineHeight;
  int m_Gap = kGap;
  int m_Offset = 0;
};
#endif

}  // namespace qor
