// The row kernels of the colour and tone pass. A row is held as planes, one array of ints per channel, so that each
// step is a plain loop over contiguous numbers that the compiler can widen; each gives, pixel by pixel, the numbers
// the per-pixel chain gives (the same single-precision operations in the same order, no fused multiply-adds).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qor {

/// Four channel planes of a row (red, green, blue, fourth word), read only.
using ConstPlanes4 = std::array<const int*, 4>;
/// Three channel planes of a row (red, green, blue), written.
using Planes3 = std::array<int*, 3>;

/// out[r][i] = RoundToLevel16(m[r][0] v0 + m[r][1] v1 + m[r][2] v2 + m[r][3] v3), summed left to right in single
/// precision, for i < count: camera colours to the render space.
void CameraMatrixRow(ConstPlanes4 in, const std::array<std::array<float, 4>, 3>& m, Planes3 out, std::size_t count);

/// out[r][i] = RoundToLevel16(m[r][0] l0 + m[r][1] l1 + m[r][2] l2), summed left to right in single precision, for
/// i < count: linear render-space levels to the working space.
void WorkingMatrixRow(std::array<const float*, 3> in, const std::array<std::array<float, 3>, 3>& m, Planes3 out,
                      std::size_t count);

/// plane[i] = table[min(max(plane[i], 0), min(65535, size - 1))] for i < count: a level table read with the level
/// held to 0..65535 and inside the table. Nothing happens with an empty table.
void LookupRow(int* plane, std::span<const std::uint16_t> table, std::size_t count);
void LookupRow(int* plane, std::span<const std::uint32_t> table, std::size_t count);
void LookupRow(int* plane, std::span<const std::int32_t> table, std::size_t count);

}  // namespace qor
