#include "framework/core/Matrix.h"

#include <cmath>

namespace wz::misc {

Matrix<float> MatrixIdentity() { return Matrix<float>(1, 0, 0, 0, 1, 0, 0, 0, 1); }

Matrix<float> MatrixRotation(float a) {
  const float c = std::cos(a);
  const float s = std::sin(a);
  return Matrix<float>(c, s, 0, -s, c, 0, 0, 0, 1);
}

Matrix<float> MatrixRotation(float a, float x, float y) {
  return MatrixTranslation(-x, -y) * MatrixRotation(a) * MatrixTranslation(x, y);
}

Matrix<float> MatrixTranslation(float x, float y) { return Matrix<float>(1, 0, 0, 0, 1, 0, x, y, 1); }

Matrix<float> MatrixScale(float x, float y) { return Matrix<float>(x, 0, 0, 0, y, 0, 0, 0, 1); }

Matrix<float> MatrixInvert(const Matrix<float>& m) {
  const float* e = m.m;
  // Cofactors C(i, j) of the elements e[i * 3 + j].
  const float c00 = e[4] * e[8] - e[5] * e[7];
  const float c01 = -(e[3] * e[8] - e[5] * e[6]);
  const float c02 = e[3] * e[7] - e[4] * e[6];
  const float c10 = -(e[1] * e[8] - e[2] * e[7]);
  const float c11 = e[0] * e[8] - e[2] * e[6];
  const float c12 = -(e[0] * e[7] - e[1] * e[6]);
  const float c20 = e[1] * e[5] - e[2] * e[4];
  const float c21 = -(e[0] * e[5] - e[2] * e[3]);
  const float c22 = e[0] * e[4] - e[1] * e[3];
  const float det = e[0] * c00 + e[1] * c01 + e[2] * c02;
  // The adjugate is the transpose of the cofactor matrix.
  return Matrix<float>(c00 / det, c10 / det, c20 / det, c01 / det, c11 / det, c21 / det, c02 / det,
                       c12 / det, c22 / det);
}

}  // namespace wz::misc
