/*
 * Casts rays at boxes, spheres and capsules placed so that the expected distances are simple sums.
 * Make puts a collider on a new object at a position and layer, and Raycast reports through its
 * return value and a RaycastHit that the tests reuse. Colliders pile up within a test, so later
 * rays are aimed clear of earlier shapes. Moves, scaling and enabling count from the next cast
 * without running a frame; only destruction is given one.
 */
#include "engine/physics.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/camera.hpp"
#include "support/app_fixture.hpp"

namespace {

using engine::BoxCollider;
using engine::CapsuleCollider;
using engine::LayerMask;
using engine::Physics;
using engine::RaycastHit;
using engine::SphereCollider;
using engine::Vector3;

class PhysicsTest : public testing_support::AppTest {
protected:
    template <class C>
    C* Make(const std::string& name, const Vector3& at, int layer = 0) {
        auto* o = engine::CreateObject(name);
        o->GetTransform().SetPosition(at);
        o->SetLayer(layer);
        return o->AddComponent<C>();
    }
};

TEST_F(PhysicsTest, LayersHaveNamesAndMasks) {
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::NameToLayer("Selectables"), -1);
    const int selectables = LayerMask::Define("Selectables");
    EXPECT_EQ(selectables, 8);
    EXPECT_EQ(LayerMask::Define("Selectables"), 8);
    EXPECT_EQ(LayerMask::Define("Props"), 9);
    EXPECT_EQ(LayerMask::LayerToName(9), "Props");
    // An unknown name adds no bit, so the mask is 256 + 32 = 288.
    EXPECT_EQ(LayerMask::GetMask({"Selectables", "UI", "Nope"}), (1u << 8) | (1u << 5));
    // A restart goes back to the built-in names.
    Restart();
    EXPECT_EQ(LayerMask::NameToLayer("Selectables"), -1);
}

TEST_F(PhysicsTest, TheNearestHitWinsWithinTheDistanceOnTheMaskedLayers) {
    const int sel = LayerMask::Define("Selectables");
    auto* near = Make<BoxCollider>("near", {0, 0, 3});
    auto* far = Make<SphereCollider>("far", {0, 0, 8}, sel);
    auto* farther = Make<BoxCollider>("farther", {0, 0, 12}, sel);
    const engine::Ray ray{{0, 0, 0}, {0, 0, 1}};

    struct Case {
        const char* what;
        float maxDistance;
        std::uint32_t mask;
        const BoxCollider* expectedBox;
        const SphereCollider* expectedSphere;
        float distance;
    };
    // Default shapes reach 0.5 from their centre, so the box at z = 3 is met at 2.5 and the sphere
    // at z = 8 at 7.5. The limit is inclusive: 7.5 hits and 7.4 does not.
    const Case cases[] = {
        {"all layers", 100, Physics::kDefaultRaycastLayers, near, nullptr, 2.5f},
        {"mask skips the default layer", 100, LayerMask::GetMask({"Selectables"}), nullptr, far, 7.5f},
        {"distance stops short", 7.4f, LayerMask::GetMask({"Selectables"}), nullptr, nullptr, 0},
        {"distance reaches exactly", 7.5f, LayerMask::GetMask({"Selectables"}), nullptr, far, 7.5f},
        {"empty mask", 100, 0, nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        const bool any = Physics::Raycast(ray, hit, c.maxDistance, c.mask);
        const engine::Collider* expected =
            c.expectedBox != nullptr ? static_cast<const engine::Collider*>(c.expectedBox) : c.expectedSphere;
        ASSERT_EQ(any, expected != nullptr);
        if (!any) continue;
        EXPECT_EQ(hit.collider.Get(), expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_EQ(hit.point, (Vector3{0, 0, c.distance}));
        EXPECT_EQ(hit.normal, (Vector3{0, 0, -1}));
    }
    const auto all = Physics::RaycastAll(ray, 100, Physics::kDefaultRaycastLayers);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].GameObject()->Name(), "near");
    EXPECT_EQ(all[1].GameObject()->Name(), "far");
    EXPECT_EQ(all[2].GameObject(), &farther->Owner());
}

TEST_F(PhysicsTest, InactiveDisabledAndDestroyedCollidersAreNotHit) {
    auto* a = Make<BoxCollider>("a", {0, 0, 2});
    auto* b = Make<BoxCollider>("b", {0, 0, 4});
    auto* c = Make<BoxCollider>("c", {0, 0, 6});
    const engine::Ray ray{{0, 0, 0}, {0, 0, 1}};
    RaycastHit hit;
    // Each step takes out the nearest collider in a different way, so the next one along the ray
    // must answer.
    a->Owner().SetActive(false);
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.collider.Get(), b);
    b->SetEnabled(false);
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.collider.Get(), c);
    engine::Destroy(&c->Owner());
    Frames(1);
    EXPECT_FALSE(Physics::Raycast(ray, hit));
    EXPECT_FALSE(hit.collider);  // the old hit's collider reads as gone
    a->Owner().SetActive(true);
    EXPECT_TRUE(Physics::Raycast(ray, hit));
}

TEST_F(PhysicsTest, CollidersFollowTheirTransform) {
    // A box scaled and turned: 4 wide in x after a quarter turn about y becomes 4 deep in z.
    auto* box = Make<BoxCollider>("box", {0, 0, 10});
    // Half of 4 is 2, so after the turn the near face lies at z = 10 - 2 = 8.
    box->size = {4, 1, 1};
    box->GetTransform().SetEulerAngles({0, 90, 0});
    box->GetTransform().SetLocalScale({1, 2, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 8.0f, 1e-4f);
    // Across x the turned box is only 1 wide, so its face is at -0.5, which is 4.5 from -5.
    // Scaling makes its half height 1, so y = 0.9 hits and 1.1 passes over.
    ASSERT_TRUE(Physics::Raycast({-5, 0.9f, 10}, {1, 0, 0}, hit));  // 2 tall after scaling
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_EQ(hit.normal, (Vector3{-1, 0, 0}));
    EXPECT_FALSE(Physics::Raycast({-5, 1.1f, 10}, {1, 0, 0}, hit));

    // A capsule lying along x: hit on its side, on a rounded end, and missed past the end.
    auto* cap = Make<CapsuleCollider>("capsule", {0, 0, -10});
    cap->direction = 0;
    cap->radius = 0.5f;
    // Height includes the rounded ends: the capsule spans x from -1.5 to 1.5, with a straight part
    // from -1 to 1. So the ray at x = 0.9 meets the side at 5 - 0.5 = 4.5, the one along x meets
    // the end at 5 - 1.5 = 3.5, and x = 1.6 misses.
    cap->height = 3.0f;
    ASSERT_TRUE(Physics::Raycast({0.9f, 5, -10}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    ASSERT_TRUE(Physics::Raycast({-5, 0, -10}, {1, 0, 0}, hit));
    EXPECT_NEAR(hit.distance, 3.5f, 1e-4f);
    EXPECT_EQ(hit.normal, (Vector3{-1, 0, 0}));
    EXPECT_FALSE(Physics::Raycast({1.6f, 5, -10}, {0, -1, 0}, hit));

    // A sphere scaled unevenly takes its largest scale.
    auto* sphere = Make<SphereCollider>("sphere", {10, 0, 0});
    // Radius 0.5 times 3 is 1.5, which leaves 5 - 1.5 = 3.5.
    sphere->GetTransform().SetLocalScale({1, 3, 1});
    ASSERT_TRUE(Physics::Raycast({10, 5, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 3.5f, 1e-4f);
}

TEST_F(PhysicsTest, ARayStartingInsideAColliderDoesNotHitIt) {
    // The shapes stand 5 apart, so each upward ray can meet only the collider it starts in.
    Make<SphereCollider>("sphere", {0, 0, 0});
    Make<BoxCollider>("box", {5, 0, 0});
    Make<CapsuleCollider>("capsule", {-5, 0, 0});
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 1, 0}, hit));
    EXPECT_FALSE(Physics::Raycast({5, 0, 0}, {0, 1, 0}, hit));
    EXPECT_FALSE(Physics::Raycast({-5, 0.9f, 0}, {0, 1, 0}, hit));
    // Bad rays find nothing rather than failing.
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, 0, 0}, hit));
    // With the default limit this ray would meet the sphere at 4.5; the negative distance alone
    // rules it out.
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit, -1.0f));
}

TEST_F(PhysicsTest, ATapThroughTheCameraPicksTheObjectUnderIt) {
    const int sel = LayerMask::Define("Selectables");
    auto* camObject = engine::CreateObject("camera");
    camObject->GetTransform().SetPosition({0, 2, -6});
    camObject->GetTransform().SetEulerAngles({15, 10, 0});
    auto* cam = camObject->AddComponent<engine::Camera>();
    auto* item = Make<SphereCollider>("item", {1, 0.5f, 2}, sel);
    // The wall spans z from 0.5 to 1.5 and lies across the line of sight, so without the mask it
    // would be hit before the item.
    Make<BoxCollider>("wall", {1, 0.5f, 1}, 0);  // in front, on another layer

    // Projecting the item's centre to the screen and casting back through that point must lead to
    // the item again, so the two camera conversions have to undo each other, here under a tilted
    // and turned view.
    const Vector3 screen = cam->WorldToScreenPoint({1, 0.5f, 2});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(cam->ScreenPointToRay(screen), hit, 100, LayerMask::GetMask({"Selectables"})));
    EXPECT_EQ(hit.collider.Get(), item);
}

}  // namespace
