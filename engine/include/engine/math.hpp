#pragma once
// Vectors, rotations and colours in the usual game convention: y up, z forward, x right (left-handed);
// angles in degrees; an Euler rotation turns about z first, then x, then y.
//
// == on vectors and colours is approximate: equal when the difference is shorter than 1e-5
// (its squared length below 1e-10), so values that went through float arithmetic still compare
// equal. == on quaternions means "the same rotation" (q and -q are equal) to within about 0.16
// degrees (|dot| above 1 - 1e-6); use Quaternion::Angle for anything finer.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>

namespace engine {

namespace detail {
inline constexpr float kEpsilon = 1e-5f;
inline constexpr double kDegToRad = std::numbers::pi / 180.0;
inline constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }
}  // namespace detail

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    static constexpr Vector2 zero() { return {0, 0}; }
    static constexpr Vector2 one() { return {1, 1}; }
    static constexpr Vector2 up() { return {0, 1}; }
    static constexpr Vector2 right() { return {1, 0}; }

    constexpr float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Too short to have a direction: zero rather than NaN.
    Vector2 normalized() const {
        const float m = magnitude();
        return m > detail::kEpsilon ? Vector2{x / m, y / m} : zero();
    }

    static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static constexpr Vector2 Scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
    static constexpr Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
        return LerpUnclamped(a, b, detail::Clamp01(t));
    }
    static float Distance(const Vector2& a, const Vector2& b) { return Vector2{a.x - b.x, a.y - b.y}.magnitude(); }
    // Steps at most maxDelta towards target without overshooting; a negative maxDelta moves away.
    static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float maxDelta) {
        const Vector2 d{target.x - current.x, target.y - current.y};
        const float sq = d.sqrMagnitude();
        if (sq == 0.0f || (maxDelta >= 0.0f && sq <= maxDelta * maxDelta)) return target;
        const float k = maxDelta / std::sqrt(sq);
        return {current.x + d.x * k, current.y + d.y * k};
    }
};

constexpr Vector2 operator+(const Vector2& a, const Vector2& b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vector2 operator-(const Vector2& a, const Vector2& b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vector2 operator-(const Vector2& v) { return {-v.x, -v.y}; }
constexpr Vector2 operator*(const Vector2& v, float s) { return {v.x * s, v.y * s}; }
constexpr Vector2 operator*(float s, const Vector2& v) { return v * s; }
constexpr Vector2 operator/(const Vector2& v, float s) { return {v.x / s, v.y / s}; }
constexpr Vector2& operator+=(Vector2& a, const Vector2& b) { return a = a + b; }
constexpr Vector2& operator-=(Vector2& a, const Vector2& b) { return a = a - b; }
constexpr Vector2& operator*=(Vector2& v, float s) { return v = v * s; }
constexpr Vector2& operator/=(Vector2& v, float s) { return v = v / s; }
constexpr bool operator==(const Vector2& a, const Vector2& b) {
    return (a - b).sqrMagnitude() < detail::kEpsilon * detail::kEpsilon;
}

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }

    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Too short to have a direction: zero rather than NaN.
    Vector3 normalized() const {
        const float m = magnitude();
        return m > detail::kEpsilon ? Vector3{x / m, y / m, z / m} : zero();
    }

    static constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static constexpr Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static constexpr Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
        return LerpUnclamped(a, b, detail::Clamp01(t));
    }
    static float Distance(const Vector3& a, const Vector3& b) {
        return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}.magnitude();
    }
    // Steps at most maxDelta towards target without overshooting; a negative maxDelta moves away.
    static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
        const Vector3 d{target.x - current.x, target.y - current.y, target.z - current.z};
        const float sq = d.sqrMagnitude();
        if (sq == 0.0f || (maxDelta >= 0.0f && sq <= maxDelta * maxDelta)) return target;
        const float k = maxDelta / std::sqrt(sq);
        return {current.x + d.x * k, current.y + d.y * k, current.z + d.z * k};
    }
};

constexpr Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator-(const Vector3& v) { return {-v.x, -v.y, -v.z}; }
constexpr Vector3 operator*(const Vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }
constexpr Vector3 operator/(const Vector3& v, float s) { return {v.x / s, v.y / s, v.z / s}; }
constexpr Vector3& operator+=(Vector3& a, const Vector3& b) { return a = a + b; }
constexpr Vector3& operator-=(Vector3& a, const Vector3& b) { return a = a - b; }
constexpr Vector3& operator*=(Vector3& v, float s) { return v = v * s; }
constexpr Vector3& operator/=(Vector3& v, float s) { return v = v / s; }
constexpr bool operator==(const Vector3& a, const Vector3& b) {
    return (a - b).sqrMagnitude() < detail::kEpsilon * detail::kEpsilon;
}

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

    static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }

    // Turns z degrees about z, then x about x, then y about y (each about the fixed axes).
    static Quaternion Euler(float ex, float ey, float ez) {
        const double a = ex * 0.5 * detail::kDegToRad;
        const double b = ey * 0.5 * detail::kDegToRad;
        const double c = ez * 0.5 * detail::kDegToRad;
        const double sa = std::sin(a), ca = std::cos(a);
        const double sb = std::sin(b), cb = std::cos(b);
        const double sc = std::sin(c), cc = std::cos(c);
        // Expanded product Y(b) * X(a) * Z(c).
        return {static_cast<float>(cb * sa * cc + sb * ca * sc), static_cast<float>(sb * ca * cc - cb * sa * sc),
                static_cast<float>(cb * ca * sc - sb * sa * cc), static_cast<float>(cb * ca * cc + sb * sa * sc)};
    }
    static Quaternion Euler(const Vector3& e) { return Euler(e.x, e.y, e.z); }

    // Angles that Euler() turns back into this rotation, each in [0, 360); x is taken from
    // [-90, 90] before wrapping. When x is ±90 only y∓z is defined, and z is reported as 0.
    Vector3 eulerAngles() const {
        const double n = std::sqrt(double{x} * x + double{y} * y + double{z} * z + double{w} * w);
        if (n == 0.0) return Vector3::zero();
        const double qx = x / n, qy = y / n, qz = z / n, qw = w / n;
        // With half angles a, b, c of x, y, z: qw+qx = cos(b-c)(cos a+sin a), qy-qz = sin(b-c)(cos a+sin a),
        // qw-qx = cos(b+c)(cos a-sin a), qy+qz = sin(b+c)(cos a-sin a). atan2 on these stays accurate
        // next to the gimbal, where asin of a matrix entry would not.
        const double plus = std::hypot(qw + qx, qy - qz);
        const double minus = std::hypot(qw - qx, qy + qz);
        const double ax = std::numbers::pi / 2 - 2.0 * std::atan2(minus, plus);
        // Below this the lost sum (or difference) is float noise; forcing z to 0 then moves the
        // rotation by at most about four times this many radians.
        constexpr double kGimbal = 1e-6;
        double sum = 0.0;   // (y+z)/2
        double diff = 0.0;  // (y-z)/2
        if (minus < kGimbal) {
            diff = std::atan2(qy - qz, qw + qx);
            sum = diff;
        } else if (plus < kGimbal) {
            sum = std::atan2(qy + qz, qw - qx);
            diff = sum;
        } else {
            sum = std::atan2(qy + qz, qw - qx);
            diff = std::atan2(qy - qz, qw + qx);
        }
        return {WrapDegrees(ax * detail::kRadToDeg), WrapDegrees((sum + diff) * detail::kRadToDeg),
                WrapDegrees((sum - diff) * detail::kRadToDeg)};
    }

    // A zero axis has no direction: identity.
    static Quaternion AngleAxis(float angle, const Vector3& axis) {
        const double len = std::sqrt(double{axis.x} * axis.x + double{axis.y} * axis.y + double{axis.z} * axis.z);
        if (len < detail::kEpsilon) return identity();
        const double half = angle * 0.5 * detail::kDegToRad;
        const double s = std::sin(half) / len;
        return {static_cast<float>(axis.x * s), static_cast<float>(axis.y * s), static_cast<float>(axis.z * s),
                static_cast<float>(std::cos(half))};
    }

    static Quaternion Normalize(const Quaternion& q) {
        const float n = std::sqrt(Dot(q, q));
        if (n < detail::kEpsilon) return identity();
        return {q.x / n, q.y / n, q.z / n, q.w / n};
    }
    Quaternion normalized() const { return Normalize(*this); }

    static Quaternion Inverse(const Quaternion& q) {
        const float n = Dot(q, q);
        if (n == 0.0f) return identity();
        return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
    }

    // Angle in degrees between two rotations, in [0, 180].
    static float Angle(const Quaternion& a, const Quaternion& b) {
        // From the rotation between them, not acos(dot): acos loses small angles to float rounding.
        const double rx = double{a.w} * b.x - double{a.x} * b.w - double{a.y} * b.z + double{a.z} * b.y;
        const double ry = double{a.w} * b.y + double{a.x} * b.z - double{a.y} * b.w - double{a.z} * b.x;
        const double rz = double{a.w} * b.z - double{a.x} * b.y + double{a.y} * b.x - double{a.z} * b.w;
        const double rw = double{a.w} * b.w + double{a.x} * b.x + double{a.y} * b.y + double{a.z} * b.z;
        const double s = std::sqrt(rx * rx + ry * ry + rz * rz);
        return static_cast<float>(2.0 * std::atan2(s, std::fabs(rw)) * detail::kRadToDeg);
    }

    // Along the shorter arc; t is clamped to [0, 1].
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
        return SlerpUnclamped(a, b, detail::Clamp01(t));
    }
    static Quaternion SlerpUnclamped(const Quaternion& a, Quaternion b, float t) {
        float d = Dot(a, b);
        if (d < 0.0f) {
            d = -d;
            b = {-b.x, -b.y, -b.z, -b.w};
        }
        float wa = 1.0f - t;
        float wb = t;
        // Nearly the same rotation: sin(theta) would divide by almost zero, and a straight blend is exact enough.
        if (d < 0.9995f) {
            const float theta = std::acos(d);
            const float s = std::sin(theta);
            wa = std::sin((1.0f - t) * theta) / s;
            wb = std::sin(t * theta) / s;
        }
        return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
    }

    // Shortest rotation that turns direction `from` into direction `to`.
    static Quaternion FromToRotation(const Vector3& from, const Vector3& to) {
        const Vector3 a = from.normalized();
        const Vector3 b = to.normalized();
        if (a == Vector3::zero() || b == Vector3::zero()) return identity();
        const float d = Vector3::Dot(a, b);
        if (d > 1.0f - 1e-6f) return identity();
        if (d < -1.0f + 1e-6f) {
            // Opposite: any axis square to `from` will do.
            Vector3 axis = Vector3::Cross(Vector3::right(), a);
            if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
            return AngleAxis(180.0f, axis);
        }
        const Vector3 c = Vector3::Cross(a, b);
        return Normalize({c.x, c.y, c.z, 1.0f + d});
    }

    // Rotation whose forward (z) is `forward` and whose up (y) leans towards `up`. A zero forward gives
    // identity; a forward along `up` gives the shortest turn from z to it.
    static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up()) {
        const Vector3 f = forward.normalized();
        if (f == Vector3::zero()) return identity();
        Vector3 r = Vector3::Cross(up.normalized(), f);
        if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward(), f);
        r = r.normalized();
        const Vector3 u = Vector3::Cross(f, r);
        // Columns r, u, f of the rotation matrix.
        const float m00 = r.x, m01 = u.x, m02 = f.x;
        const float m10 = r.y, m11 = u.y, m12 = f.y;
        const float m20 = r.z, m21 = u.z, m22 = f.z;
        const float trace = m00 + m11 + m22;
        Quaternion q;
        if (trace > 0.0f) {
            const float s = std::sqrt(trace + 1.0f) * 2.0f;
            q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
        } else if (m00 > m11 && m00 > m22) {
            const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
            q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
        } else if (m11 > m22) {
            const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
            q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
        } else {
            const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
            q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
        }
        return Normalize(q);
    }

private:
    static float WrapDegrees(double deg) {
        double r = std::fmod(deg, 360.0);
        if (r < 0.0) r += 360.0;
        const float f = static_cast<float>(r);
        // A hair below 0 wraps to a double just under 360 that rounds to 360.0f; + 0.0f turns -0 into 0.
        return f >= 360.0f ? 0.0f : f + 0.0f;
    }
};

// a * b applies b first, then a.
constexpr Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
constexpr Quaternion& operator*=(Quaternion& a, const Quaternion& b) { return a = a * b; }

// Rotates v by a unit quaternion.
constexpr Vector3 operator*(const Quaternion& q, const Vector3& v) {
    const Vector3 u{q.x, q.y, q.z};
    const Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * q.w + Vector3::Cross(u, t);
}

inline bool operator==(const Quaternion& a, const Quaternion& b) {
    return std::fabs(Quaternion::Dot(a, b)) > 1.0f - 1e-6f;
}

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }

    static constexpr Color LerpUnclamped(const Color& x, const Color& y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
    static constexpr Color Lerp(const Color& x, const Color& y, float t) {
        return LerpUnclamped(x, y, detail::Clamp01(t));
    }
};

constexpr Color operator+(const Color& x, const Color& y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
constexpr Color operator-(const Color& x, const Color& y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
constexpr Color operator*(const Color& x, const Color& y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
constexpr Color operator*(const Color& c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
constexpr Color operator*(float s, const Color& c) { return c * s; }
constexpr Color operator/(const Color& c, float s) { return {c.r / s, c.g / s, c.b / s, c.a / s}; }
constexpr bool operator==(const Color& x, const Color& y) {
    const Color d = x - y;
    return d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a < detail::kEpsilon * detail::kEpsilon;
}

inline std::ostream& operator<<(std::ostream& os, const Vector2& v) { return os << '(' << v.x << ", " << v.y << ')'; }
inline std::ostream& operator<<(std::ostream& os, const Vector3& v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}
inline std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
    return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}
inline std::ostream& operator<<(std::ostream& os, const Color& c) {
    return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}

}  // namespace engine
