// Conversions between 8 and 16 bits per channel. Each reports (row, height) and gives a new image, or an empty handle
// when it is cancelled, memory runs out, or the source is not of the depth that its name says.
#pragma once

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// A byte widens by x 256, and the fourth word becomes 65535.
DIBHandle IP_Convert24To64DIB(const DIBHandle& source, const Progress& progress = {});
DIBHandle IP_ConvertGrey16To64DIB(const DIBHandle& source, const Progress& progress = {});
/// Widens the indices: the colour table is not consulted.
DIBHandle IP_ConvertGrey8ToGrey16DIB(const DIBHandle& source, const Progress& progress = {});

/// A sample narrows to its high byte.
DIBHandle IP_Convert64To24DIB(const DIBHandle& source, const Progress& progress = {});
DIBHandle IP_ConvertGrey16To24DIB(const DIBHandle& source, const Progress& progress = {});
DIBHandle IP_ConvertGrey16ToGrey8DIB(const DIBHandle& source, const Progress& progress = {});

/// Grey is 0.3 red + 0.59 green + 0.11 blue, truncated.
DIBHandle IP_Convert24ToGrey16DIB(const DIBHandle& source, const Progress& progress = {});
/// Grey is (59 green + 30 red + 11 blue) / 100, truncated: a grey pixel keeps its level.
DIBHandle IP_Convert64ToGrey16DIB(const DIBHandle& source, const Progress& progress = {});
/// The red channel alone.
DIBHandle IP_Convert64RedToGrey16DIB(const DIBHandle& source, const Progress& progress = {});

/// Replaces a 16-bit-per-channel image by its 8-bit form, flags included; others stay. On false `image` is unchanged.
bool IP_ReduceTo8BitsPerChannel(DIBHandle& image, const Progress& progress = {});

}  // namespace qor
