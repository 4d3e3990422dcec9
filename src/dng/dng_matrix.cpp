/*
 * Does the arithmetic behind the colour matrices, up to inverting one that is not square. Entries
 * live in fixed arrays of four per dimension, and the counts say how much of them is in use, so
 * the loops run over the counts and nothing allocates. A size that does not fit becomes empty in
 * the constructors, and emptiness carries through products and sums until InvertSquare or Invert
 * turns it into nullopt. Invert brings the non-square cases down to a 3 x 3 product and leaves the
 * elimination to InvertSquare.
 */
#include "dng/dng_matrix.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/rounding.h"

namespace qor {

namespace {

// Scales up, rounds to a whole number and scales back: 0.625 with factor 4 becomes 2.5, then 3,
// then 0.75. The factor must not be 0, since it is also the divisor.
double RoundTo(double value, double factor) {
  return static_cast<double>(RoundHalfAway<std::int64_t>(value * factor)) / factor;
}

}  // namespace

dng_vector::dng_vector(std::uint32_t count) : m_Count(count <= kMaxColorPlanes ? count : 0) {}

double& dng_vector::operator[](std::uint32_t index) {
  assert(index < m_Count);
  // With asserts compiled out, an index past the array lands on its last slot instead of outside
  // the storage. It is not checked against m_Count there, so index 3 of a three-entry vector
  // reaches the spare slot.
  return m_Data[std::min(index, kMaxColorPlanes - 1)];
}

double dng_vector::operator[](std::uint32_t index) const {
  assert(index < m_Count);
  return m_Data[std::min(index, kMaxColorPlanes - 1)];
}

bool dng_vector::operator==(const dng_vector& other) const {
  return m_Count == other.m_Count && std::equal(m_Data.begin(), m_Data.begin() + m_Count, other.m_Data.begin());
}

double dng_vector::MaxEntry() const {
  // The range stops at m_Count because the spare slots hold zeros, which would otherwise win over
  // a vector of negative entries.
  return m_Count == 0 ? 0.0 : *std::max_element(m_Data.begin(), m_Data.begin() + m_Count);
}

double dng_vector::MinEntry() const {
  return m_Count == 0 ? 0.0 : *std::min_element(m_Data.begin(), m_Data.begin() + m_Count);
}

void dng_vector::Scale(double factor) {
  for (std::uint32_t i = 0; i < m_Count; ++i) m_Data[i] *= factor;
}

void dng_vector::Round(double factor) {
  for (std::uint32_t i = 0; i < m_Count; ++i) m_Data[i] = RoundTo(m_Data[i], factor);
}

dng_matrix dng_vector::AsDiagonal() const {
  dng_matrix result(m_Count, m_Count);
  for (std::uint32_t i = 0; i < m_Count; ++i) result[i][i] = m_Data[i];
  return result;
}

dng_vector_3::dng_vector_3() : dng_vector(3) {}

dng_vector_3::dng_vector_3(double a0, double a1, double a2) : dng_vector(3) {
  (*this)[0] = a0;
  (*this)[1] = a1;
  (*this)[2] = a2;
}

dng_matrix::dng_matrix(std::uint32_t rows, std::uint32_t cols) {
  // Rows and columns are set together or not at all, so IsEmpty can test the rows alone and a
  // matrix that is not empty has at least one column.
  if (rows == 0 || cols == 0 || rows > kMaxColorPlanes || cols > kMaxColorPlanes) return;
  m_Rows = rows;
  m_Cols = cols;
}

void dng_matrix::SetIdentity(std::uint32_t count) {
  *this = dng_matrix(count, count);
  // Runs to m_Rows rather than count, so a count that was refused writes nothing.
  for (std::uint32_t i = 0; i < m_Rows; ++i) m_Data[i][i] = 1.0;
}

std::span<double> dng_matrix::operator[](std::uint32_t row) {
  assert(row < m_Rows);
  // The span views this matrix's own storage, so it must not outlive the matrix. Its length is
  // m_Cols, which hides the unused end of the row.
  return std::span<double>(m_Data[std::min(row, kMaxColorPlanes - 1)].data(), m_Cols);
}

std::span<const double> dng_matrix::operator[](std::uint32_t row) const {
  assert(row < m_Rows);
  return std::span<const double>(m_Data[std::min(row, kMaxColorPlanes - 1)].data(), m_Cols);
}

bool dng_matrix::operator==(const dng_matrix& other) const {
  if (m_Rows != other.m_Rows || m_Cols != other.m_Cols) return false;
  for (std::uint32_t r = 0; r < m_Rows; ++r) {
    if (!std::ranges::equal((*this)[r], other[r])) return false;
  }
  return true;
}

// Compares exactly, without a tolerance. An empty matrix also counts as identity, as there is no
// entry to contradict it.
bool dng_matrix::IsIdentity() const {
  if (m_Rows != m_Cols) return false;
  for (std::uint32_t r = 0; r < m_Rows; ++r) {
    for (std::uint32_t c = 0; c < m_Cols; ++c) {
      if (m_Data[r][c] != (r == c ? 1.0 : 0.0)) return false;
    }
  }
  return true;
}

double dng_matrix::MaxEntry() const {
  if (IsEmpty()) return 0.0;
  // Starting from a real entry rather than 0 keeps the result right when every entry is negative.
  double result = m_Data[0][0];
  for (std::uint32_t r = 0; r < m_Rows; ++r) result = std::max(result, std::ranges::max((*this)[r]));
  return result;
}

double dng_matrix::MinEntry() const {
  if (IsEmpty()) return 0.0;
  double result = m_Data[0][0];
  for (std::uint32_t r = 0; r < m_Rows; ++r) result = std::min(result, std::ranges::min((*this)[r]));
  return result;
}

void dng_matrix::Scale(double factor) {
  for (std::uint32_t r = 0; r < m_Rows; ++r) {
    for (double& entry : (*this)[r]) entry *= factor;
  }
}

void dng_matrix::Round(double factor) {
  for (std::uint32_t r = 0; r < m_Rows; ++r) {
    for (double& entry : (*this)[r]) entry = RoundTo(entry, factor);
  }
}

// True for an empty matrix, which is why InvertSquare tests for emptiness separately.
bool dng_matrix::IsFinite() const {
  for (std::uint32_t r = 0; r < m_Rows; ++r) {
    if (!std::ranges::all_of((*this)[r], [](double entry) { return std::isfinite(entry); })) return false;
  }
  return true;
}

dng_matrix_3by3::dng_matrix_3by3() { SetIdentity(3); }

dng_matrix_3by3::dng_matrix_3by3(double a00, double a01, double a02, double a10, double a11, double a12, double a20,
                                 double a21, double a22)
    : dng_matrix(3, 3) {
  const double values[3][3] = {{a00, a01, a02}, {a10, a11, a12}, {a20, a21, a22}};
  for (std::uint32_t r = 0; r < 3; ++r) std::ranges::copy(values[r], (*this)[r].begin());
}

dng_matrix operator*(const dng_matrix& a, const dng_matrix& b) {
  // This also catches an empty b: a has at least one column here, which cannot match zero rows.
  if (a.IsEmpty() || a.Cols() != b.Rows()) return {};
  dng_matrix result(a.Rows(), b.Cols());
  for (std::uint32_t r = 0; r < a.Rows(); ++r) {
    for (std::uint32_t c = 0; c < b.Cols(); ++c) {
      double sum = 0.0;
      for (std::uint32_t k = 0; k < a.Cols(); ++k) sum += a[r][k] * b[k][c];
      result[r][c] = sum;
    }
  }
  return result;
}

dng_vector operator*(const dng_matrix& a, const dng_vector& b) {
  if (a.IsEmpty() || a.Cols() != b.Count()) return {};
  dng_vector result(a.Rows());
  for (std::uint32_t r = 0; r < a.Rows(); ++r) {
    double sum = 0.0;
    for (std::uint32_t k = 0; k < a.Cols(); ++k) sum += a[r][k] * b[k];
    result[r] = sum;
  }
  return result;
}

dng_matrix operator*(double scale, const dng_matrix& a) {
  dng_matrix result = a;
  result.Scale(scale);
  return result;
}

dng_vector operator*(double scale, const dng_vector& a) {
  dng_vector result = a;
  result.Scale(scale);
  return result;
}

dng_matrix operator+(const dng_matrix& a, const dng_matrix& b) {
  if (a.IsEmpty() || a.Rows() != b.Rows() || a.Cols() != b.Cols()) return {};
  dng_matrix result = a;
  for (std::uint32_t r = 0; r < a.Rows(); ++r) {
    for (std::uint32_t c = 0; c < a.Cols(); ++c) result[r][c] += b[r][c];
  }
  return result;
}

dng_vector operator+(const dng_vector& a, const dng_vector& b) {
  if (a.IsEmpty() || a.Count() != b.Count()) return {};
  dng_vector result = a;
  for (std::uint32_t i = 0; i < a.Count(); ++i) result[i] += b[i];
  return result;
}

dng_matrix Transpose(const dng_matrix& a) {
  dng_matrix result(a.Cols(), a.Rows());
  for (std::uint32_t r = 0; r < a.Rows(); ++r) {
    for (std::uint32_t c = 0; c < a.Cols(); ++c) result[c][r] = a[r][c];
  }
  return result;
}

std::optional<dng_matrix> InvertSquare(const dng_matrix& a) {
  const std::uint32_t n = a.Rows();
  if (a.IsEmpty() || a.Cols() != n || !a.IsFinite()) return std::nullopt;
  // The largest magnitude, whichever sign it has: entries from -5 to 2 give 5. Pivots are judged
  // relative to it, so scaling the whole matrix hardly affects what counts as singular.
  const double largest = std::max(std::abs(a.MaxEntry()), std::abs(a.MinEntry()));
  if (largest == 0.0) return std::nullopt;
  // Row steps that turn work into the identity turn the identity beside it into the inverse. For
  // rows (0, 2) and (1, 0), the swap and the halving of the second row leave (0, 1) and (0.5, 0).
  dng_matrix work = a;
  dng_matrix inverse;
  inverse.SetIdentity(n);
  for (std::uint32_t col = 0; col < n; ++col) {
    // Takes the largest entry on or below the diagonal, which limits rounding error and avoids
    // dividing by a zero on the diagonal.
    std::uint32_t pivot = col;
    for (std::uint32_t r = col + 1; r < n; ++r) {
      if (std::abs(work[r][col]) > std::abs(work[pivot][col])) pivot = r;
    }
    // Written as a negated "greater than" so that a NaN pivot, which overflow during elimination
    // can produce, is refused too.
    if (!(std::abs(work[pivot][col]) > 1e-12 * largest)) return std::nullopt;
    if (pivot != col) {
      std::ranges::swap_ranges(work[pivot], work[col]);
      std::ranges::swap_ranges(inverse[pivot], inverse[col]);
    }
    const double scale = 1.0 / work[col][col];
    for (std::uint32_t c = 0; c < n; ++c) {
      work[col][c] *= scale;
      inverse[col][c] *= scale;
    }
    for (std::uint32_t r = 0; r < n; ++r) {
      if (r == col) continue;
      // Copied before the loop, because the step at c == col overwrites work[r][col].
      const double factor = work[r][col];
      for (std::uint32_t c = 0; c < n; ++c) {
        work[r][c] -= factor * work[col][c];
        inverse[r][c] -= factor * inverse[col][c];
      }
    }
  }
  // Finite input can still overflow: a 1 x 1 matrix holding 1e-310 has a reciprocal beyond the
  // range of a double.
  if (!inverse.IsFinite()) return std::nullopt;
  return inverse;
}

std::optional<dng_matrix> Invert(const dng_matrix& a, const dng_matrix& reduction) {
  if (a.IsEmpty() || a.Cols() != 3) return std::nullopt;
  // With three camera colours the reduction matrix is ignored, even if one is given.
  if (a.Rows() == 3) return InvertSquare(a);
  if (reduction.NotEmpty()) {
    // A reduction matrix of the wrong shape fails outright instead of falling back to the
    // pseudo-inverse. For four colours, 3 x 4 times 4 x 3 gives the 3 x 3 product to invert, and
    // multiplying by the reduction again makes the result 3 x 4.
    if (reduction.Rows() != 3 || reduction.Cols() != a.Rows()) return std::nullopt;
    const std::optional<dng_matrix> inverse = InvertSquare(reduction * a);
    if (!inverse) return std::nullopt;
    return *inverse * reduction;
  }
  // With more colours than XYZ components, this gives the least-squares solution: the XYZ whose
  // camera colours come closest to those given.
  const dng_matrix transposed = Transpose(a);
  const std::optional<dng_matrix> inverse = InvertSquare(transposed * a);
  if (!inverse) return std::nullopt;
  return *inverse * transposed;
}

}  // namespace qor
