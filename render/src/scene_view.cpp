#include "render/scene_view.hpp"

#include <cmath>
#include <numbers>

namespace render {

Mat4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Mat4 Multiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    return r;
}

namespace {

// Rotation part of a unit quaternion, rows × columns.
void RotationRows(const engine::Quaternion& q, float m[3][3]) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0][0] = 1 - 2 * (y * y + z * z);
    m[0][1] = 2 * (x * y - z * w);
    m[0][2] = 2 * (x * z + y * w);
    m[1][0] = 2 * (x * y + z * w);
    m[1][1] = 1 - 2 * (x * x + z * z);
    m[1][2] = 2 * (y * z - x * w);
    m[2][0] = 2 * (x * z - y * w);
    m[2][1] = 2 * (y * z + x * w);
    m[2][2] = 1 - 2 * (x * x + y * y);
}

}  // namespace

Mat4 Trs(const engine::Vector3& p, const engine::Quaternion& rotation, const engine::Vector3& s) {
    float r[3][3];
    RotationRows(engine::Quaternion::Normalize(rotation), r);
    const float scale[3] = {s.x, s.y, s.z};
    Mat4 m{};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) m[c * 4 + row] = r[row][c] * scale[c];
    m[12] = p.x;
    m[13] = p.y;
    m[14] = p.z;
    m[15] = 1;
    return m;
}

Mat4 ViewMatrix(const engine::Vector3& p, const engine::Quaternion& rotation) {
    float r[3][3];
    RotationRows(engine::Quaternion::Normalize(rotation), r);
    // The inverse of the camera's placement (transposed rotation, negated position), then z flipped
    // so that the camera's +z becomes OpenGL's viewing direction, -z.
    Mat4 m{};
    const float flip[3] = {1, 1, -1};
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) m[c * 4 + row] = r[c][row] * flip[row];
        m[12 + row] = -(r[0][row] * p.x + r[1][row] * p.y + r[2][row] * p.z) * flip[row];
    }
    m[15] = 1;
    return m;
}

Mat4 Perspective(float fovDegrees, float aspect, float n, float f) {
    const float t = 1.0f / std::tan(fovDegrees * std::numbers::pi_v<float> / 360.0f);
    Mat4 m{};
    m[0] = t / aspect;
    m[5] = t;
    m[10] = (f + n) / (n - f);
    m[11] = -1;
    m[14] = 2 * f * n / (n - f);
    return m;
}

Mat4 Orthographic(float halfHeight, float aspect, float n, float f) {
    Mat4 m{};
    m[0] = 1.0f / (halfHeight * aspect);
    m[5] = 1.0f / halfHeight;
    m[10] = -2.0f / (f - n);
    m[14] = -(f + n) / (f - n);
    m[15] = 1;
    return m;
}

std::shared_ptr<MeshGeometry> MakeBox(engine::Vector3 size) {
    auto g = std::make_shared<MeshGeometry>();
    const engine::Vector3 h{size.x * 0.5f, size.y * 0.5f, size.z * 0.5f};
    // Each face: its normal and two axes spanning it.
    const engine::Vector3 faces[6][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                         {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                         {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    for (const auto& f : faces) {
        const auto base = static_cast<std::uint32_t>(g->positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            const engine::Vector3 p{f[0].x + f[1].x * c[0] + f[2].x * c[1], f[0].y + f[1].y * c[0] + f[2].y * c[1],
                                    f[0].z + f[1].z * c[0] + f[2].z * c[1]};
            g->positions.push_back({p.x * h.x, p.y * h.y, p.z * h.z});
            g->normals.push_back(f[0]);
        }
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) g->indices.push_back(base + i);
    }
    return g;
}

std::shared_ptr<MeshGeometry> MakeSphere(float radius, int segments, int rings) {
    auto g = std::make_shared<MeshGeometry>();
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    const float pi = std::numbers::pi_v<float>;
    for (int r = 0; r <= rings; ++r) {
        const float theta = pi * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2 * pi * static_cast<float>(s) / static_cast<float>(segments);
            const engine::Vector3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            g->normals.push_back(n);
            g->positions.push_back({n.x * radius, n.y * radius, n.z * radius});
        }
    }
    const auto row = static_cast<std::uint32_t>(segments + 1);
    for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(rings); ++r)
        for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
            const std::uint32_t a = r * row + s, b = a + row;
            for (std::uint32_t i : {a, b, a + 1, a + 1, b, b + 1}) g->indices.push_back(i);
        }
    return g;
}

}  // namespace render
