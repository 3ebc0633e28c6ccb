// The hands tapping an item, drawn in a window on the test display; the picture goes to docs/.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/camera.hpp"
#include "engine/material.hpp"
#include "engine/mesh.hpp"
#include "engine/mesh_renderer.hpp"
#include "game/actions/action_models.hpp"
#include "game/actions/base_item_behaviour.hpp"
#include "render/image.hpp"
#include "render/window.hpp"
#include "support/window_fixture.hpp"

namespace {

using namespace Hushvale;

// Builds a small lit scene with a desk, an item and two hands, captures the window before and
// during tapping, and compares the two pictures as well as the state of the right hand.
class HandsWindowTest : public testing_support::SizedWindowTest<960, 540> {
protected:
    // Position and scale are local to the parent, and a null parent makes them world values. Each
    // box gets a material of its own, so its colour affects no other box.
    static engine::SceneObject* Box(const char* name, engine::SceneObject* parent, engine::Vector3 at,
                                    engine::Vector3 size, engine::Color color) {
        auto* o = engine::CreateObject(name, parent);
        o->GetTransform().SetLocalPosition(at);
        o->GetTransform().SetLocalScale(size);
        o->AddComponent<engine::MeshRenderer>(engine::Mesh::Box(), std::make_shared<engine::Material>(name, color));
        return o;
    }
    // Samples every second pixel in both directions, a quarter of the window. A sample counts when
    // its three colour differences add up to more than 40, so slight shading noise is ignored;
    // alpha is not compared.
    int DifferentPixels(const engine::Texture2D& a, const engine::Texture2D& b) const {
        int n = 0;
        for (int y = 0; y < kHeight; y += 2)
            for (int x = 0; x < kWidth; x += 2) {
                const auto p = a.GetPixel(x, y), q = b.GetPixel(x, y);
                if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 40) ++n;
            }
        return n;
    }
};

TEST_F(HandsWindowTest, TheHandsWalkTheirTappingPathsOverTheItem) {
    auto* camera = engine::CreateObject("Main Camera");
    camera->SetTag(engine::Camera::kMainCameraTag);
    auto* cam = camera->AddComponent<engine::Camera>();
    cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
    cam->SetBackgroundColor(engine::Color{0.16f, 0.13f, 0.22f, 1});
    camera->GetTransform().SetPosition({0.05f, 0.36f, -0.42f});
    camera->GetTransform().SetRotation(engine::Quaternion::Euler(36, -6, 0));
    auto* sun = engine::CreateObject("Sun");
    sun->GetTransform().SetRotation(engine::Quaternion::Euler(50, 30, 0));
    sun->AddComponent<engine::Light>();

    // The centre at -0.02 and the height of 0.04 put the top of the desk at y = 0, where the bar,
    // reaching from 0 to 0.06, stands on it.
    Box("Desk", nullptr, {0, -0.02f, 0}, {1.6f, 0.04f, 1.0f}, {0.55f, 0.38f, 0.26f, 1});
    auto* itemObject = engine::CreateObject("SoapBar");
    Box("Bar", itemObject, {0, 0.03f, 0}, {0.16f, 0.06f, 0.1f}, {0.62f, 0.85f, 0.78f, 1});
    auto* item = itemObject->AddComponent<ItemBehaviour>();
    // The tapping points lie at y = 0.075, slightly above the top of the bar. Path and anchor are
    // filled in before GetTappingData is called.
    item->Paths["tap"] = {{-0.05f, 0.075f, -0.02f}, {0, 0.075f, 0.02f}, {0.05f, 0.075f, -0.02f}};
    item->Anchors["tap"] = engine::CreateObject("tapAnchor", itemObject);
    item->Anchors["tap"]->GetTransform().SetLocalPosition({0, 0.08f, 0});

    auto* hands = BuildHands(nullptr, {0.3f, 0.2f, -0.25f}, {-0.3f, 0.2f, -0.25f});
    hands->Toggle(true);
    // The reference picture is taken after the scene has been drawn but before the hands get any
    // order, so it shows them at rest.
    Frames(2);
    const auto before = window->Capture();

    const auto& tapping = item->GetTappingData();
    // Each hand first goes to the start of its own path; no arrival callback is needed, since the
    // frames below allow for the trip.
    hands->RightHand()->Get(tapping.RightHandPath().front().Get(), nullptr);
    hands->LeftHand()->Get(tapping.LeftHandPath().front().Get(), nullptr);
    Frames(45);  // turned and arrived
    item->Tap();
    hands->Resume();
    Frames(70);  // a pass and a half of tapping

    const auto shot = window->Capture();
    ASSERT_TRUE(render::WritePng("hands_tapping.png", shot));
    // The second copy is written only if the variable is set and not empty. An empty value would
    // otherwise turn the path into one at the file system root.
    if (const char* docs = std::getenv("HUSHVALE_DOCS_DIR"); docs != nullptr && *docs != '\0') {
        ASSERT_TRUE(render::WritePng(std::string(docs) + "/hands_tapping.png", shot));
    }

    // The hands left their rest for the item: the picture changed where they went.
    EXPECT_GT(DifferentPixels(before, shot), 500);
    const auto right = hands->RightHand()->GetTransform().Position();
    // At rest the hand is about 0.44 from the item, so a distance under 0.15 cannot be met by a
    // hand that stayed where it was.
    EXPECT_LT(engine::Vector3::Distance(right, itemObject->GetTransform().Position()), 0.15f);
    EXPECT_TRUE(hands->RightHand()->MovingOnPath());
    EXPECT_EQ(hands->RightHand()->CurrentAnimation(), HandAnimationType::Tap);
}

}  // namespace
