#pragma once
// 4×4 matrices for the scene: object-to-world transforms, camera view and projection.
//
// Stored column-major (m[column * 4 + row]) so a front end can hand Data() to OpenGL as is.
// Points are columns: world = M * local. View space follows OpenGL (the camera looks down -z), and
// projections map to OpenGL clip space (x, y, z in [-1, 1] after the divide).
#include <array>
#include <cmath>

#include "engine/math.hpp"

namespace engine {

class Transform;

struct Matrix4x4 {
    std::array<float, 16> m{};

    static constexpr Matrix4x4 Identity() {
        Matrix4x4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
        return r;
    }
    constexpr float operator()(int row, int col) const { return m[col * 4 + row]; }
    constexpr float& operator()(int row, int col) { return m[col * 4 + row]; }
    const float* Data() const { return m.data(); }

    static Matrix4x4 Translate(const Vector3& t);
    static Matrix4x4 Rotate(const Quaternion& q);
    static Matrix4x4 Scale(const Vector3& s);
    // Translation × rotation × scale: scales, then rotates, then moves.
    static Matrix4x4 TRS(const Vector3& t, const Quaternion& q, const Vector3& s);
    // fovY in degrees; maps view-space depth [-near, -far] to [-1, 1].
    static Matrix4x4 Perspective(float fovY, float aspect, float zNear, float zFar);
    // halfHeight is the orthographic size (half the view's height in world units).
    static Matrix4x4 Ortho(float halfHeight, float aspect, float zNear, float zFar);

    // The zero matrix for a singular one.
    Matrix4x4 Inverse() const;
    Matrix4x4 Transpose() const;

    // With the perspective divide (w = 1 assumed on the way in).
    Vector3 MultiplyPoint(const Vector3& p) const;
    // Affine part only, no divide.
    Vector3 MultiplyPoint3x4(const Vector3& p) const;
    Vector3 MultiplyVector(const Vector3& v) const;
};

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);

// Object-to-world matrix of a transform, through all its parents.
Matrix4x4 LocalToWorldMatrix(const Transform& t);

}  // namespace engine
