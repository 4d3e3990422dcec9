#include "image/render_dib.h"

#include "image/depth_conversion.h"
#include "image/dib_factory.h"

namespace qor {

DIBHandle IP_ForDeviceDIB(const DIBHandle& image) {
  if (!image) return {};
  // The converters write a new image in one block.
  if (image->GetBitCount() == 64) return IP_Convert64To24DIB(image);
  if (image->GetPixelFormat() == PF_Grey16) return IP_ConvertGrey16To24DIB(image);
  return IP_MakeContiguousDIB(image);
}

}  // namespace qor
