/*
 * Checks the vector, quaternion and colour types against results worked out by hand. Rotations are
 * built from Euler angles or an axis and an angle, then compared through the vectors they turn,
 * through the angles read back, or through Quaternion::Angle. The == of these types forgives small
 * float errors, so tests that need a tighter limit measure the remaining angle instead. The
 * direction cases fix the axes: a positive quarter turn about y takes forward to right.
 */
#include "engine/math.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

// Difference of two angles in degrees, ignoring whole turns.
float AngleGap(float a, float b) { return std::fabs(std::remainder(a - b, 360.0f)); }

// The input and the reported angles differ when the input lies outside 0 to 360 or when two sets
// of angles mean one rotation.
struct EulerCase {
    Vector3 in;
    Vector3 out;  // what eulerAngles() reports back
    // Next to the gimbal a float quaternion pins y and z down only this well; the rotation stays exact.
    float tolerance = 1e-3f;
};

TEST(QuaternionTest, EulerAnglesRoundTrip) {
    // Negative angles gain a turn (-30 becomes 330) and large ones lose whole turns (725 - 720 =
    // 5). At x = 90 with y = 30 and z = 20, y - z = 10 is reported as y; at x = -90 it is y + z =
    // 50.
    const EulerCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{30, 45, 60}, {30, 45, 60}},
        {{-30, -45, -60}, {330, 315, 300}},
        {{10, 370, 725}, {10, 10, 5}},
        {{120, 0, 0}, {60, 180, 180}},  // x past 90 comes back mirrored
        {{-1e-7f, 0, 0}, {0, 0, 0}},    // a hair below zero must not come back as 360
        {{89.9f, 30, 20}, {89.9f, 30, 20}, 0.01f},
        {{89.99f, 30, 20}, {89.99f, 30, 20}, 0.1f},
        {{-89.9f, 30, 20}, {270.1f, 30, 20}, 0.01f},
        {{-89.99f, -170, 100}, {270.01f, 190, 100}, 0.1f},
        // At the gimbal only y-z (x=+90) or y+z (x=-90) is defined; z is reported as 0.
        {{90, 30, 20}, {90, 10, 0}},
        {{-90, 30, 20}, {270, 50, 0}},
        {{270, 10, 20}, {270, 30, 0}},
        {{90, 123, -77}, {90, 200, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Euler" << c.in);
        const Quaternion q = Quaternion::Euler(c.in);
        const Vector3 e = q.eulerAngles();
        for (float angle : {e.x, e.y, e.z}) {
            // AngleGap sees no difference between 0 and 360, so the half-open range needs its own
            // check.
            EXPECT_GE(angle, 0.0f);
            EXPECT_LT(angle, 360.0f);
        }
        EXPECT_LT(AngleGap(e.x, c.out.x), c.tolerance) << e;
        EXPECT_LT(AngleGap(e.y, c.out.y), c.tolerance) << e;
        EXPECT_LT(AngleGap(e.z, c.out.z), c.tolerance) << e;
        // Feeding the reported angles back must give the same rotation. This limit stays tight for
        // every case, also where y and z are allowed a wide tolerance.
        EXPECT_LT(Quaternion::Angle(Quaternion::Euler(e), q), 1e-4f) << e;
    }
}

TEST(QuaternionTest, EulerTurnsZThenXThenY) {
    // A product applies its right factor first, so z stands last and y first.
    EXPECT_EQ(Quaternion::Euler(30, 45, 60),
              Quaternion::Euler(0, 45, 0) * Quaternion::Euler(30, 0, 0) * Quaternion::Euler(0, 0, 60));
    EXPECT_EQ(Quaternion::Euler(30, 45, 60), Quaternion::AngleAxis(45, Vector3::up()) *
                                                 Quaternion::AngleAxis(30, Vector3::right()) *
                                                 Quaternion::AngleAxis(60, Vector3::forward()));
}

TEST(QuaternionTest, RotatesVectorsToKnownResults) {
    struct Case {
        Quaternion q;
        Vector3 v;
        Vector3 expected;
    };
    // The 120 degree turn about (1, 1, 1) moves x to y, y to z and z to x, so (1, 2, 3) becomes
    // (3, 1, 2). The axis need not have unit length, as {0, 2, 0} shows, and a zero axis gives no
    // rotation.
    const Case cases[] = {
        {Quaternion::Euler(0, 90, 0), Vector3::forward(), Vector3::right()},
        {Quaternion::Euler(90, 0, 0), Vector3::forward(), Vector3::down()},
        {Quaternion::Euler(0, 0, 90), Vector3::right(), Vector3::up()},
        // Order shows here: z first takes right to up, which y then leaves alone (and x turns forward).
        {Quaternion::Euler(0, 90, 90), Vector3::right(), Vector3::up()},
        {Quaternion::Euler(90, 0, 90), Vector3::right(), Vector3::forward()},
        {Quaternion::AngleAxis(180, {1, 1, 0}), Vector3::right(), Vector3::up()},
        {Quaternion::AngleAxis(-90, {0, 2, 0}), {3, 0, 0}, {0, 0, 3}},
        {Quaternion::AngleAxis(120, {1, 1, 1}), {1, 2, 3}, {3, 1, 2}},
        {Quaternion::AngleAxis(45, Vector3::zero()), {1, 2, 3}, {1, 2, 3}},
        {Quaternion::identity(), {4, 5, 6}, {4, 5, 6}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.q * c.v, c.expected) << c.q << " * " << c.v << " gave " << c.q * c.v;
    }
}

TEST(QuaternionTest, InverseUndoesTheRotation) {
    const Quaternion q = Quaternion::Euler(12, -70, 200);
    const Vector3 v{0.5f, -2, 7};
    EXPECT_EQ(Quaternion::Inverse(q) * (q * v), v);
    EXPECT_EQ(q * Quaternion::Inverse(q), Quaternion::identity());
}

TEST(QuaternionTest, EqualityMeansTheSameRotation) {
    const Quaternion q = Quaternion::Euler(10, 20, 30);
    // Negating all four parts leaves the rotation unchanged, so == must accept both signs.
    EXPECT_EQ(q, (Quaternion{-q.x, -q.y, -q.z, -q.w}));
    EXPECT_NE(q, Quaternion::Euler(10, 20, 31));
}

TEST(QuaternionTest, SlerpTakesTheShortArcAndClampsT) {
    // Angle() rather than ==, which forgives about 0.16 degrees.
    const Quaternion a = Quaternion::identity();
    const Quaternion b = Quaternion::Euler(0, 90, 0);
    // The same rotation as b, but on the far side from a: their dot product is negative. Without a
    // sign change the blend would go the long way round, 270 degrees instead of 90.
    const Quaternion bFlipped{-b.x, -b.y, -b.z, -b.w};
    // Over so small an arc the sine that slerp divides by is close to zero, and the halfway point
    // must still come out at 0.005 degrees.
    const Quaternion tiny = Quaternion::AngleAxis(0.01f, Vector3::up());
    EXPECT_LT(Quaternion::Angle(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)), 1e-4f);
    EXPECT_LT(Quaternion::Angle(Quaternion::Slerp(a, b, 0.25f), Quaternion::Euler(0, 22.5f, 0)), 1e-4f);
    EXPECT_LT(Quaternion::Angle(Quaternion::Slerp(a, bFlipped, 0.5f), Quaternion::Euler(0, 45, 0)), 1e-4f);
    // t is held to 0 to 1, so 2 stops at b and -1 stays at a.
    EXPECT_LT(Quaternion::Angle(Quaternion::Slerp(a, b, 2.0f), b), 1e-4f);
    EXPECT_LT(Quaternion::Angle(Quaternion::Slerp(a, b, -1.0f), a), 1e-4f);
    EXPECT_LT(Quaternion::Angle(Quaternion::Slerp(a, tiny, 0.5f), Quaternion::AngleAxis(0.005f, Vector3::up())), 1e-5f);
}

TEST(QuaternionTest, LookRotationPointsForwardAndKeepsUpUpright) {
    const Vector3 directions[] = {
        {1, 0, 0}, {0, 0, -1}, {1, 1, 0}, {-3, 2, 5}, {0, -1, 0.001f},
    };
    for (const Vector3& d : directions) {
        const Quaternion q = Quaternion::LookRotation(d);
        const Vector3 f = d.normalized();
        EXPECT_EQ(q * Vector3::forward(), f) << d;
        // Right is perpendicular to both world up and the view direction, so it stays level. That
        // fixes the roll even for the direction that points almost straight down.
        EXPECT_EQ(q * Vector3::right(), Vector3::Cross(Vector3::up(), f).normalized()) << d;
        EXPECT_GT((q * Vector3::up()).y, 0.0f) << d;
    }
    // Forward along up has no upright roll: the shortest turn from z is used.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::up()), Quaternion::Euler(-90, 0, 0));
    // A zero vector names no direction, so the result is no rotation.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
    // The second argument replaces world up as the direction the up axis should lean to.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::forward(), Vector3::right()) * Vector3::up(), Vector3::right());
}

TEST(Vector3Test, ArithmeticAndProducts) {
    EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
    // Traced: (5, 7, 9) * 2 / 7 = (10/7, 2, 18/7), and taking 1 from y leaves 1.
    EXPECT_EQ(((Vector3{1, 2, 3} + Vector3{4, 5, 6}) * 2.0f / 7.0f - Vector3{0, 1, 0}),
              (Vector3{10.0f / 7, 1, 18.0f / 7}));
    EXPECT_FLOAT_EQ(Vector3::Dot({1, 2, 3}, {-2, 0.5f, 4}), 11.0f);
    // 4 + 9 + 36 = 49, whose root is 7. The next line uses the same numbers, as its points differ
    // by (2, 3, 6).
    EXPECT_FLOAT_EQ((Vector3{2, 3, 6}).magnitude(), 7.0f);
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {3, 4, 7}), 7.0f);
    EXPECT_EQ((Vector3{0, 0, -5}).normalized(), Vector3::back());
    // A vector this short gives zero; dividing by its length would blow noise up into a direction.
    EXPECT_EQ((Vector3{1e-7f, 0, 0}).normalized(), Vector3::zero());
}

TEST(Vector3Test, EqualityToleratesOnlyFloatNoise) {
    // A difference of 0.000005 in one part still counts as equal and 0.00002 does not, so the
    // limit lies between the two.
    EXPECT_EQ((Vector3{1, 2, 3}), (Vector3{1, 2, 3.000005f}));
    EXPECT_NE((Vector3{1, 2, 3}), (Vector3{1, 2, 3.00002f}));
    EXPECT_EQ((Vector2{1, 2}), (Vector2{1.000005f, 2}));
    EXPECT_NE((Vector2{1, 2}), (Vector2{1.00002f, 2}));
}

TEST(Vector3Test, LerpClampsAndMoveTowardsNeverOvershoots) {
    const Vector3 a{0, 0, 0};
    const Vector3 b{10, 0, 0};
    EXPECT_EQ(Vector3::Lerp(a, b, 0.25f), (Vector3{2.5f, 0, 0}));
    EXPECT_EQ(Vector3::Lerp(a, b, 1.5f), b);
    EXPECT_EQ(Vector3::LerpUnclamped(a, b, 1.5f), (Vector3{15, 0, 0}));
    EXPECT_EQ(Vector3::MoveTowards(a, b, 4), (Vector3{4, 0, 0}));
    EXPECT_EQ(Vector3::MoveTowards(a, b, 40), b);
    // A negative step moves away from the target.
    EXPECT_EQ(Vector3::MoveTowards(a, b, -1), (Vector3{-1, 0, 0}));
    // The distance is 5, so a step of 2.5 covers half of it.
    EXPECT_EQ(Vector2::MoveTowards({0, 0}, {3, 4}, 2.5f), (Vector2{1.5f, 2}));
    EXPECT_EQ(Vector2::Lerp({0, 0}, {3, 4}, -1), (Vector2{0, 0}));
}

TEST(ColorTest, LerpAndNamedColours) {
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 0.25f), (Color{0.25f, 0.25f, 0.25f, 1}));
    // t = 3 is clamped to 1, and the alpha is blended along with the colour.
    EXPECT_EQ(Color::Lerp(Color::clear(), Color::white(), 3), Color::white());
    EXPECT_EQ(Color::Lerp(Color::red(), Color::blue(), 0.5f), (Color{0.5f, 0, 0.5f, 1}));
    EXPECT_NE(Color::clear(), Color::black());  // alpha counts
    EXPECT_EQ((Color{0.2f, 0.4f, 0.6f}).a, 1.0f);
}

}  // namespace
