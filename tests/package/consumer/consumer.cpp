// Inverts a small picture through the installed engine and checks two of its pixels. Exits 0 when they are right.
#include <cstdio>

#include "effects/filters/colour/negative.h"
#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/pixel.h"

int main() {
  using namespace qor;
  // Five columns by two rows, so that a mix-up of rows, columns or channels shows.
  DIBHandle picture = NewDIB({5, 2, 24});
  if (!picture) return 1;
  const ImageView<Bgr24> pixels = WriteView<Bgr24>(*picture);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 5; ++x) pixels.Row(y)[x] = Bgr24{10, 20, 30};
  }
  pixels.Row(1)[4] = Bgr24{0, 100, 255};

  const DIBHandle inverted = CNegative().Apply(picture, CNegativeParams());
  if (!inverted) return 2;
  const ImageView<const Bgr24> result = ReadView<Bgr24>(*inverted);
  const bool right = result.Row(0)[0] == Bgr24{245, 235, 225} && result.Row(1)[4] == Bgr24{255, 155, 0};
  std::puts(right ? "consumer: the installed engine inverts" : "consumer: wrong pixels");
  return right ? 0 : 3;
}
