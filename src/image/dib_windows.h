// Images to and from GDI: DIB sections and packed DIBs in global memory. Windows only.
#pragma once

#include "image/dib_factory.h"

namespace qor {

/// The DIB section that holds the image's pixels, or null when another kind of memory does.
HBITMAP GetBitmap(const CDIB& image);

/// A new DIB section with a copy of the image: its header, colour table and rows. Null when GDI refuses it, for an
/// image in strips, and for the 16-bit grey and deep formats, which GDI does not know.
HBITMAP CreateDIBSectionOf(const CDIB& image);
/// A packed DIB in fixed global memory: the header, its colour table, then the rows. Null for an image in strips or
/// when memory runs out.
HGLOBAL CreatePackedDIBOf(const CDIB& image);

/// An image over a DIB section, which it owns from then on and deletes when it dies. Empty when the object is not a
/// DIB section (it is left alone) or holds no layout that images have (it is deleted).
DIBHandle GetDIBFromBitmap(HBITMAP bitmap);
/// An image over a packed DIB, which it owns from then on and frees when it dies. Empty, with the block freed, when
/// the block is smaller than its header says or holds no layout that images have.
DIBHandle GetDIBFromPackedDIB(HGLOBAL block);

/// A packed DIB with a copy of a DIB section, with compression 0. Null when the object is not a DIB section or memory
/// runs out.
HGLOBAL CreatePackedDIBFromBitmap(HBITMAP bitmap);
/// A DIB section with a copy of a packed DIB. The block is consumed: it is freed whether or not this succeeds.
HBITMAP CreateBitmapFromPackedDIB(HGLOBAL block);

}  // namespace qor
