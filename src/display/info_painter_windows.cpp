/*
 * Draws the captioned tiles straight on the screen. The constructor takes the screen's device
 * context and selects the small font, DrawInfo uses both and moves the offset on, and the
 * destructor gives them back.
 */
#include <windows.h>

#include "display/draw_dib.h"
#include "display/info_painter.h"
#include "image/render_dib.h"

namespace qor {

CDIBInfoPainter::CDIBInfoPainter()
    : m_ScreenDC(GetDC(nullptr)),
      // Small, light and antialiased: captions of three short lines under each tile.
      m_Font(CreateFontA(8, 5, 0, 0, 200, FALSE, FALSE, FALSE, 0, 0, 15, 4, 0, nullptr)) {
  if (m_ScreenDC && m_Font) SelectObject(m_ScreenDC, m_Font);
}

CDIBInfoPainter::~CDIBInfoPainter() {
  if (m_ScreenDC) {
    // A font cannot be deleted properly while a context has it selected, so a stock font takes its
    // place before the release and the DeleteObject below.
    SelectObject(m_ScreenDC, GetStockObject(SYSTEM_FONT));
    ReleaseDC(nullptr, m_ScreenDC);
  }
  if (m_Font) DeleteObject(m_Font);
}

void CDIBInfoPainter::DrawInfo(const DIBHandle& image, const char* text, int top) {
  if (!image || !m_ScreenDC) return;
  RECT tile{m_Offset, top, m_Offset + m_TileWidth, top + m_TileHeight};
  const TilePicture picture = PictureForTile(image, {m_TileWidth, m_TileHeight});
  if (picture.Image) {
    if (picture.How == TileDrawing::InRect) {
      IP_DrawDIBInRect(picture.Image, m_ScreenDC, &tile);
    } else {
      IP_RenderDIB(picture.Image, m_ScreenDC, &tile, 0);
    }
  }
  // The facts come from the image passed in, not from the picture drawn: a 64-bit image shown as a
  // 24-bit copy is still captioned with 64.
  const std::string caption =
      InfoCaption(text ? text : "", image->GetWidth(), image->GetHeight(), image->GetBitCount());
  RECT below{m_Offset, top + m_TileHeight, m_Offset + m_TileWidth, top + m_TileHeight + 3 * m_CaptionLineHeight};
  DrawTextA(m_ScreenDC, caption.c_str(), -1, &below, DT_CENTER | DT_BOTTOM);
  // With the default sizes the tiles start at 0, 210, 420 and so on.
  m_Offset += m_TileWidth + m_Gap;
}

}  // namespace qor
