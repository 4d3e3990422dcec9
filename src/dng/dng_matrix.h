// Small dense matrices and vectors of the camera colour maths: at most four rows, four columns or four entries, one
// per colour plane of a camera. Sizes that do not fit an operation give an empty result rather than a fault, so a
// damaged profile can only ever produce "no matrix".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace qor {

/// The largest number of colour planes (rows, columns, entries) that the colour maths handles.
inline constexpr std::uint32_t kMaxColorPlanes = 4;

class dng_matrix;

class dng_vector {
 public:
  /// Empty.
  dng_vector() = default;
  /// `count` zeros; a count above kMaxColorPlanes gives an empty vector.
  explicit dng_vector(std::uint32_t count);

  std::uint32_t Count() const { return m_Count; }
  bool IsEmpty() const { return m_Count == 0; }
  bool NotEmpty() const { return m_Count != 0; }
  void Clear() { *this = dng_vector(); }
  /// Resizes to `count` zeros (empty above kMaxColorPlanes).
  void SetCount(std::uint32_t count) { *this = dng_vector(count); }

  /// Entry `index` (bounds asserted in checked builds).
  double& operator[](std::uint32_t index);
  double operator[](std::uint32_t index) const;

  /// Same count and exactly equal entries; two empty vectors are equal.
  bool operator==(const dng_vector& other) const;

  /// The largest and the smallest entry; 0 for an empty vector.
  double MaxEntry() const;
  double MinEntry() const;
  /// Multiplies every entry by `factor`.
  void Scale(double factor);
  /// Rounds every entry to a multiple of 1 / `factor`, halves away from zero.
  void Round(double factor);
  /// A square matrix with this vector on its diagonal (empty for an empty vector).
  dng_matrix AsDiagonal() const;

 private:
  std::uint32_t m_Count = 0;
  std::array<double, kMaxColorPlanes> m_Data{};
};

/// A vector of three entries.
class dng_vector_3 : public dng_vector {
 public:
  dng_vector_3();
  dng_vector_3(double a0, double a1, double a2);
};

class dng_matrix {
 public:
  /// Empty (0 x 0).
  dng_matrix() = default;
  /// rows x cols zeros; either above kMaxColorPlanes, or either 0, gives an empty matrix.
  dng_matrix(std::uint32_t rows, std::uint32_t cols);

  std::uint32_t Rows() const { return m_Rows; }
  std::uint32_t Cols() const { return m_Cols; }
  bool IsEmpty() const { return m_Rows == 0; }
  bool NotEmpty() const { return m_Rows != 0; }
  void Clear() { *this = dng_matrix(); }
  /// Makes this the count x count identity (empty above kMaxColorPlanes).
  void SetIdentity(std::uint32_t count);

  /// Row `row`, Cols() entries long (bounds asserted in checked builds): m[row][col].
  std::span<double> operator[](std::uint32_t row);
  std::span<const double> operator[](std::uint32_t row) const;

  /// Same shape and exactly equal entries; two empty matrices are equal.
  bool operator==(const dng_matrix& other) const;
  bool IsIdentity() const;

  /// The largest and the smallest entry; 0 for an empty matrix.
  double MaxEntry() const;
  double MinEntry() const;
  /// Multiplies every entry by `factor`.
  void Scale(double factor);
  /// Rounds every entry to a multiple of 1 / `factor`, halves away from zero; values beyond the range of a 64-bit
  /// integer after scaling saturate, NaN becomes 0.
  void Round(double factor);
  /// Every entry is a finite number.
  bool IsFinite() const;

 private:
  std::uint32_t m_Rows = 0;
  std::uint32_t m_Cols = 0;
  std::array<std::array<double, kMaxColorPlanes>, kMaxColorPlanes> m_Data{};
};

/// A 3 x 3 matrix, given row by row.
class dng_matrix_3by3 : public dng_matrix {
 public:
  /// The 3 x 3 identity.
  dng_matrix_3by3();
  dng_matrix_3by3(double a00, double a01, double a02, double a10, double a11, double a12, double a20, double a21,
                  double a22);
};

/// Products and sums. Operands whose sizes do not fit (or that are empty) give an empty result.
dng_matrix operator*(const dng_matrix& a, const dng_matrix& b);
dng_vector operator*(const dng_matrix& a, const dng_vector& b);
dng_matrix operator*(double scale, const dng_matrix& a);
dng_vector operator*(double scale, const dng_vector& a);
dng_matrix operator+(const dng_matrix& a, const dng_matrix& b);
dng_vector operator+(const dng_vector& a, const dng_vector& b);

dng_matrix Transpose(const dng_matrix& a);

/// The inverse of a square matrix, by Gauss-Jordan elimination with partial pivoting. None when the matrix is empty,
/// not square, not finite, or singular (a pivot below 1e-12 of the largest entry).
std::optional<dng_matrix> InvertSquare(const dng_matrix& a);

/// The inverse used for colour matrices: for an n x 3 matrix A (XYZ to n camera colours), the ordinary inverse when
/// n is 3, (R A)^-1 R with a 3 x n reduction matrix R, and otherwise the pseudo-inverse (A' A)^-1 A'. The result is
/// 3 x n. None when the shapes do not fit or the product to invert is singular. An empty `reduction` means none.
std::optional<dng_matrix> Invert(const dng_matrix& a, const dng_matrix& reduction = {});

}  // namespace qor
