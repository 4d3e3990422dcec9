// The picture that the radial and zoom blur tests work their expected values out on.
#pragma once

#include "support/images.h"

namespace qor {

/// 7 x 5 with every pixel told apart; y counts rows from the bottom, as the blurs' positions do.
inline DIBHandle BlurTestPicture() {
  return MakeImage<Bgr24>(7, 5, [](int x, int top) {
    const int y = 4 - top;
    return Rgb8((x * y * 37 + 11) % 256, 40 * y + 3, 10 * x + 5);
  });
}

}  // namespace qor
