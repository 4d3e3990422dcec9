#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// Of the base record the Sobel effect reads the progress fields and, in bands, the destination and its rows.
struct CSobelParams : EffectParams<CSobelParams> {};

/// Gives each channel of a 24-bit picture the larger of its absolute horizontal and vertical Sobel responses, clamped
/// to 255. The pixels of the outermost rows and columns are black. Bands get the whole source and write their rows of
/// the record's destination; without a destination the result is a new image like the source.
///
/// Empty when the picture is not 24-bit, the destination is not like the source, memory runs out or the callback
/// cancels. Progress is reported as (row, height) for the rows divisible by 10.
class CSobel : public Effect<CSobel, CSobelParams> {
 public:
  CSobel();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
