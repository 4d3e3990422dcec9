/*
 * Checks the arithmetic, inversion and rounding of dng_matrix and dng_vector against results
 * worked out by hand. Expected matrices are written as row-major lists through MatrixOf.
 * Whole-number products and sums are compared exactly, while successful inversions go through
 * ExpectNear, which allows 1e-12 per entry. A refusal shows as an empty result from an operator or
 * constructor and as a missing optional from the inversions.
 */
#include "dng/dng_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qor {
namespace {

// Entry (r, c) comes from values[r * cols + c], so the list must hold rows * cols numbers.
dng_matrix MatrixOf(std::uint32_t rows, std::uint32_t cols, const std::vector<double>& values) {
  dng_matrix result(rows, cols);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) result[r][c] = values[r * cols + c];
  }
  return result;
}

// A size mismatch returns from this helper before the loops index out of range, but the calling
// test goes on.
void ExpectNear(const dng_matrix& actual, const dng_matrix& expected) {
  ASSERT_EQ(actual.Rows(), expected.Rows());
  ASSERT_EQ(actual.Cols(), expected.Cols());
  for (std::uint32_t r = 0; r < actual.Rows(); ++r) {
    for (std::uint32_t c = 0; c < actual.Cols(); ++c) EXPECT_NEAR(actual[r][c], expected[r][c], 1e-12) << r << c;
  }
}

TEST(Matrix, ProductsKeepRowAndColumnOrder) {
  const dng_matrix a = MatrixOf(2, 3, {1, 2, 3, 4, 5, 6});
  const dng_matrix b = MatrixOf(3, 1, {1, 0, -1});
  EXPECT_EQ(a * b, MatrixOf(2, 1, {-2, -2}));
  EXPECT_EQ(Transpose(a), MatrixOf(3, 2, {1, 4, 2, 5, 3, 6}));
  // Row 0 gives 1 + 20 + 300 = 321, so each column leaves its own digit.
  const dng_vector product = a * dng_vector_3(1, 10, 100);
  ASSERT_EQ(product.Count(), 2u);
  EXPECT_EQ(product[0], 321.0);
  EXPECT_EQ(product[1], 654.0);
  EXPECT_EQ(dng_vector_3(2, 3, 4).AsDiagonal(), MatrixOf(3, 3, {2, 0, 0, 0, 3, 0, 0, 0, 4}));
  EXPECT_EQ(2.0 * a + a, MatrixOf(2, 3, {3, 6, 9, 12, 15, 18}));
  EXPECT_EQ(dng_vector_3(2, -3, 4).MinEntry(), -3.0);
  EXPECT_EQ(a.MaxEntry(), 6.0);
}

TEST(Matrix, SizesThatDoNotFitGiveEmptyResults) {
  const dng_matrix a = MatrixOf(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_TRUE((a * a).IsEmpty());
  EXPECT_TRUE((a + Transpose(a)).IsEmpty());
  EXPECT_TRUE((a * dng_vector(2)).IsEmpty());
  EXPECT_TRUE(dng_matrix(5, 3).IsEmpty());
  EXPECT_TRUE(dng_matrix(3, 0).IsEmpty());
  EXPECT_TRUE(dng_vector(5).IsEmpty());
  EXPECT_FALSE(InvertSquare(a).has_value());
  EXPECT_FALSE(Invert(Transpose(a)).has_value());
}

TEST(Matrix, InvertsSquareMatricesThatNeedPivotingAndRefusesSingularOnes) {
  // A zero in the first pivot place.
  const dng_matrix a = MatrixOf(3, 3, {0, 2, 0, 1, 0, 0, 0, 0, 4});
  // a sends (x, y, z) to (2y, x, 4z), so the inverse swaps the first two entries back and halves
  // one.
  ExpectNear(*InvertSquare(a), MatrixOf(3, 3, {0, 1, 0, 0.5, 0, 0, 0, 0, 0.25}));
  const dng_matrix b = MatrixOf(3, 3, {2, 1, 1, 1, 3, 2, 1, 0, 0});  // det = -1
  ExpectNear(*InvertSquare(b), MatrixOf(3, 3, {0, 0, 1, -2, 1, 3, 3, -1, -5}));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const dng_matrix& bad : {MatrixOf(3, 3, {1, 2, 3, 2, 4, 6, 0, 0, 1}), dng_matrix(3, 3),
                                MatrixOf(3, 3, {1, 0, 0, 0, nan, 0, 0, 0, 1}), MatrixOf(2, 2, {1e-300, 0, 0, 1})}) {
    // The last matrix has determinant 1e-300, so refusal cannot rest on an exact zero.
    EXPECT_FALSE(InvertSquare(bad).has_value());
  }
}

TEST(Matrix, ColourInversesOfTallMatrices) {
  const dng_matrix tall = MatrixOf(4, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0});
  // (A'A)^-1 A': the two green rows share the green column.
  ExpectNear(*Invert(tall), MatrixOf(3, 4, {1, 0, 0, 0, 0, 0.5, 0, 0.5, 0, 0, 1, 0}));
  // (R A)^-1 R with R picking the first three rows.
  const dng_matrix pick = MatrixOf(3, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  // pick * tall is the identity, so the answer is pick itself.
  ExpectNear(*Invert(tall, pick), pick);
  EXPECT_FALSE(Invert(tall, MatrixOf(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1})).has_value());
  // The third column is all zeros, which makes A'A singular.
  EXPECT_FALSE(Invert(MatrixOf(4, 3, {1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0})).has_value());
}

TEST(Matrix, RoundsToFourDecimalsHalvesAwayFromZero) {
  dng_matrix m = MatrixOf(1, 4, {0.12345, -0.12345, 2.00004999, std::numeric_limits<double>::quiet_NaN()});
  // 2.00004999 scales to 20000.4999 and rounds to 20000, and NaN becomes 0.
  m.Round(10000);
  EXPECT_EQ(m, MatrixOf(1, 4, {0.1235, -0.1235, 2.0, 0.0}));
}

}  // namespace
}  // namespace qor
