#pragma once
// 3x3 float matrix for 2-D affine transforms, row-vector convention: a point is [x y 1] * M, so
// m20/m21 hold the translation and the third column is unused for points. A * B applies A first.

#include <cmath>

namespace wz::misc {

template <typename T>
class Matrix;

template <>
class Matrix<float> {
 public:
  // Elements row after row: m00 m01 m02 m10 m11 m12 m20 m21 m22.
  float m[9];

  // All nine elements 0.
  Matrix() : m{0, 0, 0, 0, 0, 0, 0, 0, 0} {}
  Matrix(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
         float m22)
      : m{m00, m01, m02, m10, m11, m12, m20, m21, m22} {}

  // Element (row, column). An index above 2 reads the last row or column instead of memory past
  // the matrix.
  float Elem(unsigned int row, unsigned int column) const {
    return m[(row > 2 ? 2 : row) * 3 + (column > 2 ? 2 : column)];
  }

  // The product this x other: a point transformed by it goes through this first, then other.
  Matrix Multiply(const Matrix& other) const {
    Matrix r;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const float sum = m[i * 3] * other.m[j] + m[i * 3 + 1] * other.m[3 + j] +
                          m[i * 3 + 2] * other.m[6 + j];
        r.m[i * 3 + j] = sum;
      }
    }
    return r;
  }

  Matrix operator-() const {
    Matrix r;
    for (int i = 0; i < 9; ++i) r.m[i] = m[i] * -1.0f;
    return r;
  }
  Matrix operator+(const Matrix& o) const {
    Matrix r;
    for (int i = 0; i < 9; ++i) r.m[i] = m[i] + o.m[i];
    return r;
  }
  Matrix operator-(const Matrix& o) const {
    Matrix r;
    for (int i = 0; i < 9; ++i) r.m[i] = m[i] - o.m[i];
    return r;
  }
  Matrix operator*(const Matrix& o) const { return Multiply(o); }
  Matrix operator*(float s) const {
    Matrix r;
    for (int i = 0; i < 9; ++i) r.m[i] = m[i] * s;
    return r;
  }
  // No check for s = 0: the elements become IEEE infinities or NaN.
  Matrix operator/(float s) const {
    Matrix r;
    for (int i = 0; i < 9; ++i) r.m[i] = m[i] / s;
    return r;
  }
  // Exact comparison of all nine elements.
  bool operator==(const Matrix& o) const {
    for (int i = 0; i < 9; ++i) {
      if (m[i] != o.m[i]) return false;
    }
    return true;
  }
  bool operator!=(const Matrix& o) const { return !(*this == o); }
  // No element is infinite or NaN.
  bool IsFinite() const {
    for (float e : m)
      if (!std::isfinite(e)) return false;
    return true;
  }
  // Exactly the identity.
  bool IsIdentity() const {
    return m[0] == 1.0f && m[1] == 0.0f && m[2] == 0.0f && m[3] == 0.0f && m[4] == 1.0f && m[5] == 0.0f &&
           m[6] == 0.0f && m[7] == 0.0f && m[8] == 1.0f;
  }
};

Matrix<float> MatrixIdentity();
// Rotation by a radians about the origin (counter-clockwise when y points up).
Matrix<float> MatrixRotation(float a);
// Rotation by a radians about the point (x, y).
Matrix<float> MatrixRotation(float a, float x, float y);
Matrix<float> MatrixTranslation(float x, float y);
Matrix<float> MatrixScale(float x, float y);
// The adjugate divided by the determinant; a singular matrix gives infinite or NaN elements.
Matrix<float> MatrixInvert(const Matrix<float>& m);

}  // namespace wz::misc
