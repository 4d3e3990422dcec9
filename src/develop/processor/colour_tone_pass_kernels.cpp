/*
 * Computes whole rows of the colour and tone pass: two matrix products and a clamped table lookup.
 * Each matrix product has one body, wrapped once as a plain function and once as a wide one, and
 * the public row function lets PickKernel choose between them. Because both wrappers run the same
 * body, the order of the sums is the same whichever is chosen. The lookups have a single template
 * for the three entry types. Nothing is kept between calls, and the caller owns all the planes.
 */
#include "develop/processor/colour_tone_pass_kernels.h"

#include <algorithm>

#include "develop/processor/level_rounding.h"
#include "platform/wide_kernels.h"

namespace qor {
namespace {

// One output channel per loop: each loop reads four planes and writes one, with 32-bit lanes throughout (8 pixels to
// an AVX2 register). The sum keeps the left-to-right order of the per-pixel dot product.
QORFX_KERNEL_BODY void CameraMatrixBody(ConstPlanes4 in, const std::array<std::array<float, 4>, 3>& m, Planes3 out,
                                        std::size_t count) {
  const int* v0 = in[0];
  const int* v1 = in[1];
  const int* v2 = in[2];
  const int* v3 = in[3];
  // The output planes are finished one after another, and each reads all the inputs again. An
  // output plane must therefore not share memory with an input plane: writing red over input red
  // would feed changed numbers into green and blue.
  for (std::size_t r = 0; r < 3; ++r) {
    const float m0 = m[r][0], m1 = m[r][1], m2 = m[r][2], m3 = m[r][3];
    int* o = out[r];
    for (std::size_t i = 0; i < count; ++i) {
      const float sum = m0 * static_cast<float>(v0[i]) + m1 * static_cast<float>(v1[i]) +
                        m2 * static_cast<float>(v2[i]) + m3 * static_cast<float>(v3[i]);
      o[i] = RoundToLevel16(sum);
    }
  }
}

QORFX_KERNEL_BODY void WorkingMatrixBody(std::array<const float*, 3> in, const std::array<std::array<float, 3>, 3>& m,
                                         Planes3 out, std::size_t count) {
  const float* l0 = in[0];
  const float* l1 = in[1];
  const float* l2 = in[2];
  for (std::size_t r = 0; r < 3; ++r) {
    const float m0 = m[r][0], m1 = m[r][1], m2 = m[r][2];
    int* o = out[r];
    for (std::size_t i = 0; i < count; ++i) o[i] = RoundToLevel16(m0 * l0[i] + m1 * l1[i] + m2 * l2[i]);
  }
}

void CameraMatrixPlain(ConstPlanes4 in, const std::array<std::array<float, 4>, 3>& m, Planes3 out, std::size_t count) {
  CameraMatrixBody(in, m, out, count);
}
QORFX_WIDE_KERNEL void CameraMatrixWide(ConstPlanes4 in, const std::array<std::array<float, 4>, 3>& m, Planes3 out,
                                        std::size_t count) {
  CameraMatrixBody(in, m, out, count);
}
void WorkingMatrixPlain(std::array<const float*, 3> in, const std::array<std::array<float, 3>, 3>& m, Planes3 out,
                        std::size_t count) {
  WorkingMatrixBody(in, m, out, count);
}
QORFX_WIDE_KERNEL void WorkingMatrixWide(std::array<const float*, 3> in, const std::array<std::array<float, 3>, 3>& m,
                                         Planes3 out, std::size_t count) {
  WorkingMatrixBody(in, m, out, count);
}

// Lookups stay plain: they are loads from a table of 64 to 256 KB, which wide gathers do not make cheaper.
template <class T>
void Lookup(int* plane, std::span<const T> table, std::size_t count) {
  // This test has to come before the size is used: for an empty table, size() - 1 would wrap round
  // to a huge number and the loop would read through an empty span.
  if (table.empty()) return;
  // The last index follows the table's size. With 256 entries a level of 300 reads entry 255 and a
  // level of -5 reads entry 0; entries past 65535 are out of reach.
  const int last = static_cast<int>(std::min<std::size_t>(table.size() - 1, 65535));
  const T* entries = table.data();
  for (std::size_t i = 0; i < count; ++i) plane[i] = static_cast<int>(entries[std::clamp(plane[i], 0, last)]);
}

}  // namespace

void CameraMatrixRow(ConstPlanes4 in, const std::array<std::array<float, 4>, 3>& m, Planes3 out, std::size_t count) {
  PickKernel(CameraMatrixPlain, CameraMatrixWide)(in, m, out, count);
}

void WorkingMatrixRow(std::array<const float*, 3> in, const std::array<std::array<float, 3>, 3>& m, Planes3 out,
                      std::size_t count) {
  PickKernel(WorkingMatrixPlain, WorkingMatrixWide)(in, m, out, count);
}

void LookupRow(int* plane, std::span<const std::uint16_t> table, std::size_t count) { Lookup(plane, table, count); }
void LookupRow(int* plane, std::span<const std::uint32_t> table, std::size_t count) { Lookup(plane, table, count); }
void LookupRow(int* plane, std::span<const std::int32_t> table, std::size_t count) { Lookup(plane, table, count); }

}  // namespace qor
