/*
 * Builds, combines and applies 4x4 transforms for column vectors: elements are addressed as (row,
 * column) and translation sits in the last column. In a product a * b, b therefore acts on a point
 * first. Transforms of scene objects are chained from these up the parent links, and the
 * projections map the visible depth to -1 at the near plane and 1 at the far plane. The three
 * Multiply methods differ in how much of the matrix they use, so the choice between them matters.
 */
#include "engine/matrix.hpp"

#include "engine/object.hpp"

namespace engine {

Matrix4x4 Matrix4x4::Translate(const Vector3& t) {
    Matrix4x4 r = Identity();
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Rotate(const Quaternion& q) {
    // The formulas below hold for unit quaternions only; without this step a longer one would add
    // scale.
    const Quaternion n = q.normalized();
    const float x = n.x, y = n.y, z = n.z, w = n.w;
    Matrix4x4 r = Identity();
    r(0, 0) = 1 - 2 * (y * y + z * z);
    r(0, 1) = 2 * (x * y - z * w);
    r(0, 2) = 2 * (x * z + y * w);
    r(1, 0) = 2 * (x * y + z * w);
    r(1, 1) = 1 - 2 * (x * x + z * z);
    r(1, 2) = 2 * (y * z - x * w);
    r(2, 0) = 2 * (x * z - y * w);
    r(2, 1) = 2 * (y * z + x * w);
    r(2, 2) = 1 - 2 * (x * x + y * y);
    return r;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& s) {
    Matrix4x4 r = Identity();
    r(0, 0) = s.x;
    r(1, 1) = s.y;
    r(2, 2) = s.z;
    return r;
}

// Same result as Translate * Rotate * Scale without the two products: scaling on the right
// multiplies the columns of the rotation. With scale 2, a quarter turn about z and a translation
// of (5, 0, 0), the point (1, 0, 0) goes to (2, 0, 0), (0, 2, 0) and then (5, 2, 0).
Matrix4x4 Matrix4x4::TRS(const Vector3& t, const Quaternion& q, const Vector3& s) {
    Matrix4x4 r = Rotate(q);
    for (int row = 0; row < 3; ++row) {
        r(row, 0) *= s.x;
        r(row, 1) *= s.y;
        r(row, 2) *= s.z;
    }
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

// Takes the full vertical angle in degrees and looks down negative z, so w becomes -z. With planes
// at 1 and 3, depth is -2 and the depth row is -2z - 3: z = -1 gives -1 / 1 = -1 and z = -3 gives
// 3 / 3 = 1.
Matrix4x4 Matrix4x4::Perspective(float fovY, float aspect, float zNear, float zFar) {
    Matrix4x4 r;
    const float f = 1.0f / std::tan(static_cast<float>(fovY * 0.5 * detail::kDegToRad));
    const float depth = zNear - zFar;
    // The zero checks here and below avoid dividing by zero for an empty viewport or equal planes;
    // the matrix then stays finite but cannot be inverted in the first case.
    r(0, 0) = aspect != 0.0f ? f / aspect : 0.0f;
    r(1, 1) = f;
    r(2, 2) = depth != 0.0f ? (zFar + zNear) / depth : -1.0f;
    r(2, 3) = depth != 0.0f ? 2.0f * zFar * zNear / depth : 0.0f;
    r(3, 2) = -1.0f;
    return r;
}

// halfHeight is half the visible height, which maps to 1. Depth is linear here: with planes at 1
// and 3, z = -1 gives 1 - 2 = -1 and z = -3 gives 3 - 2 = 1.
Matrix4x4 Matrix4x4::Ortho(float halfHeight, float aspect, float zNear, float zFar) {
    Matrix4x4 r = Identity();
    const float halfWidth = halfHeight * aspect;
    r(0, 0) = halfWidth != 0.0f ? 1.0f / halfWidth : 0.0f;
    r(1, 1) = halfHeight != 0.0f ? 1.0f / halfHeight : 0.0f;
    const float depth = zFar - zNear;
    r(2, 2) = depth != 0.0f ? -2.0f / depth : 0.0f;
    r(2, 3) = depth != 0.0f ? -(zFar + zNear) / depth : 0.0f;
    return r;
}

Matrix4x4 Matrix4x4::Transpose() const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r(i, j) = (*this)(j, i);
    return r;
}

Matrix4x4 Matrix4x4::Inverse() const {
    // Cofactor expansion in double: the camera and bone matrices stay well conditioned, and this keeps
    // world-to-screen and back within float noise.
    double a[16];
    // The formulas work on the flat array whether it is stored by rows or by columns, because the
    // inverse of a transpose is the transpose of the inverse.
    for (int i = 0; i < 16; ++i) a[i] = m[static_cast<std::size_t>(i)];
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    // Reuses four cofactors already computed, so inv must still be undivided at this point.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4x4 r;
    // A matrix that cannot be inverted gives a default-constructed one and no error. Only an exact
    // zero is caught, so a nearly singular matrix is still divided and gives very large values.
    if (det == 0.0 || !std::isfinite(det)) return r;
    for (int i = 0; i < 16; ++i) r.m[static_cast<std::size_t>(i)] = static_cast<float>(inv[i] / det);
    return r;
}

// The full transform with the perspective divide, needed for projections and their inverses. When
// w is 0 the point has no finite image and the undivided values are returned.
Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    const Matrix4x4& a = *this;
    const float x = a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3);
    const float y = a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3);
    const float z = a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3);
    const float w = a(3, 0) * p.x + a(3, 1) * p.y + a(3, 2) * p.z + a(3, 3);
    if (w == 0.0f) return {x, y, z};
    return {x / w, y / w, z / w};
}

// Ignores the bottom row, so it suits moves, turns and scales but gives wrong points for a
// perspective matrix.
Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out the translation, as fits directions and offsets. Length still changes with scale, and
// normals do not stay square to a surface under uneven scale.
Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

// The order counts: b is applied first, then a.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a(row, k) * b(k, col);
            r(row, col) = s;
        }
    return r;
}

// Recurses to the root on each call and caches nothing, so the cost grows with depth. The parent
// goes on the left: a child at local x = 1 under a parent at x = 5 with scale 2 ends up at 5 + 2 *
// 1 = 7.
Matrix4x4 LocalToWorldMatrix(const Transform& t) {
    const Matrix4x4 local = Matrix4x4::TRS(t.LocalPosition(), t.LocalRotation(), t.LocalScale());
    const SceneObject* parent = t.Owner().Parent();
    return parent != nullptr ? LocalToWorldMatrix(parent->GetTransform()) * local : local;
}

}  // namespace engine
