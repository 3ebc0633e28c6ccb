// Where the shipped levels put their items: nothing on a turntable or a desk passes through anything
// else, the hands lie on an item's top instead of in it, and the streamer's arms reach them.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "content/level_asset.hpp"
#include "engine/animation.hpp"
#include "engine/mesh_renderer.hpp"
#include "game/actions/action_models.hpp"
#include "game/actions/stand_behaviour.hpp"
#include "game/actions/trigger_kinds.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"
#include "game/steps/hushvale_level_behaviour.hpp"
#include "game/steps/select_base_behaviour.hpp"
#include "support/app_fixture.hpp"

namespace {

using namespace Hushvale;
using HushvaleContent::ItemCatalogue;
using HushvaleContent::LevelAsset;

const std::string kContent = HUSHVALE_CONTENT_SOURCE_DIR;
// Touching is allowed; passing into each other by more than this is not.
constexpr float kTouch = 0.001f;

bool Overlap(const engine::Bounds& a, const engine::Bounds& b) {
    const auto alo = a.min(), ahi = a.max(), blo = b.min(), bhi = b.max();
    return alo.x < bhi.x - kTouch && blo.x < ahi.x - kTouch && alo.y < bhi.y - kTouch && blo.y < ahi.y - kTouch &&
           alo.z < bhi.z - kTouch && blo.z < ahi.z - kTouch;
}

// The world box around every mesh below the object; false when there is none.
bool BoundsOf(engine::SceneObject& object, engine::Bounds& out) {
    // Until the first mesh is found, out is left as the caller passed it. The first box replaces
    // it instead of growing it, so nothing the caller's box held before is mixed in.
    bool any = false;
    for (auto* renderer : object.GetComponentsInChildren<engine::MeshRenderer>(true)) {
        const auto b = renderer->WorldBounds();
        if (!any) out = b;
        else {
            out.Encapsulate(b.min());
            out.Encapsulate(b.max());
        }
        any = true;
    }
    return any;
}

// The caller owns the any flag, which says whether into holds a box yet; it must start false for
// each new union. Taking in the two opposite corners is enough to enclose an axis-aligned box.
void Merge(engine::Bounds& into, const engine::Bounds& b, bool& any) {
    if (!any) into = b;
    else {
        into.Encapsulate(b.min());
        into.Encapsulate(b.max());
    }
    any = true;
}

std::string Text(const engine::Bounds& b) {
    auto v = [](engine::Vector3 p) {
        return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
    };
    return v(b.min()) + ".." + v(b.max());
}

// The start hook prepares the player stats, the catalogue and the list of levels for every test;
// the tests then build the levels one at a time from that list.
class ItemPlacementTest : public testing_support::AppTest {
protected:
    void Started() override {
        ZelStats::PlayerStats::Initialize(PlayerData::Instance().Stats);
        std::string error;
        catalogue = ItemCatalogue::Load(kContent + "/items.json", &error);
        ASSERT_TRUE(catalogue) << error;
        std::vector<std::string> errors;
        levels = LevelAsset::List(kContent + "/levels", &errors);
        // The streamed part of a gtest check is evaluated only when the check fails, so front() is
        // never called on an empty vector.
        ASSERT_TRUE(errors.empty()) << errors.front();
    }
    // ASSERT cannot be used in a function that returns a value, so a failed build is recorded here
    // and null is returned. Callers must test for null themselves and destroy the root they get.
    engine::SceneObject* Build(const HushvaleContent::LevelFile& file) {
        std::string error;
        auto* root = LevelAsset::Build(file.path, *catalogue, scene(), nullptr, &error);
        EXPECT_NE(root, nullptr) << error;
        return root;
    }
    std::shared_ptr<ItemCatalogue> catalogue;
    std::vector<HushvaleContent::LevelFile> levels;
};

TEST_F(ItemPlacementTest, TenLevelsShowEveryItemOfTheCatalogue) {
    // Both counts are fixed on purpose by this test: adding a level or an item to the content
    // means changing them here.
    EXPECT_EQ(levels.size(), 10u);
    EXPECT_EQ(catalogue->Items().size(), 20u);
    // Names gather over all the levels, so an item may be missing from some of them as long as one
    // shows it.
    std::set<std::string> shown;
    for (const auto& file : levels) {
        auto* root = Build(file);
        ASSERT_NE(root, nullptr);
        for (auto* item : root->GetComponentsInChildren<BaseItemBehaviour>(true)) shown.insert(item->Data->Name());
        // Each level goes before the next is built, so their objects do not pile up in the scene.
        scene().Destroy(root);
    }
    for (const auto& item : catalogue->Items()) EXPECT_TRUE(shown.contains(item->Name())) << item->Name();
}

// Every turn of every turntable: each item may face any way (they turn to the camera) and bounce to
// 1.2 times its size, and still keeps clear of its neighbours.
TEST_F(ItemPlacementTest, NoTwoItemsOnATurntableMeetAtAnyTurn) {
    for (const auto& file : levels) {
        SCOPED_TRACE(file.path);
        auto* root = Build(file);
        ASSERT_NE(root, nullptr);
        auto* table = root->GetComponentInChildren<SelectBaseBehaviour>(true);
        ASSERT_NE(table, nullptr);
        const auto items = table->Owner().GetComponentsInChildren<BaseItemBehaviour>(true);
        ASSERT_GE(items.size(), 3u);
        // The boxes are aligned to the world's axes, so two items that keep clear at one turn of
        // the table may meet at another. That is why each item takes its turn at the front.
        for (std::size_t front = 0; front < items.size(); ++front) {
            // The table turned so this item stands towards -z, as the selection leaves it.
            const auto at = items[front]->GetTransform().LocalPosition();
            // The angle that brings the item round to -z. An item already at (0, 0, -1) gives
            // atan2(0, 1), which is 0 degrees; one at (1, 0, 0) gives a quarter turn, 90 degrees.
            const float degrees = std::atan2(at.x, -at.z) * 180.0f / 3.14159265f;
            table->GetTransform().SetLocalRotation(engine::Quaternion::Euler(0, degrees, 0));
            // One box for each item, grown over all its yaws, so a pair that passes keeps clear
            // for any mix of the tested facings.
            std::vector<engine::Bounds> boxes(items.size());
            for (std::size_t i = 0; i < items.size(); ++i) {
                auto& t = items[i]->GetTransform();
                const auto scale = t.LocalScale();
                t.SetLocalScale(scale * 1.2f);
                bool any = false;
                // 24 facings, from 0 to 345 degrees. The rotation is set in world space, so the
                // table's turn does not add to it. The last yaw is left in place, which does no
                // harm because the next turn sets them all again.
                for (int yaw = 0; yaw < 360; yaw += 15) {
                    t.SetRotation(engine::Quaternion::Euler(0, static_cast<float>(yaw), 0));
                    engine::Bounds b;
                    ASSERT_TRUE(BoundsOf(items[i]->Owner(), b)) << items[i]->Owner().Name();
                    Merge(boxes[i], b, any);
                }
                // Put back before the next turn of the table; otherwise the second turn would test
                // 1.44 times the size instead of 1.2.
                t.SetLocalScale(scale);
            }
            for (std::size_t i = 0; i < items.size(); ++i)
                for (std::size_t j = i + 1; j < items.size(); ++j)
                    EXPECT_FALSE(Overlap(boxes[i], boxes[j]))
                        << "turn " << front << ": " << items[i]->Owner().Name() << " " << Text(boxes[i]) << " meets "
                        << items[j]->Owner().Name() << " " << Text(boxes[j]);
        }
        scene().Destroy(root);
    }
}

// On the desk: each stand with whichever of its items it shows, each prop, the monitor and the lamp.
TEST_F(ItemPlacementTest, NothingOnADeskPassesThroughAnythingElse) {
    for (const auto& file : levels) {
        SCOPED_TRACE(file.path);
        auto* root = Build(file);
        ASSERT_NE(root, nullptr);
        std::vector<std::pair<std::string, engine::Bounds>> things;
        // A stand gives one box around all its items. Those items take each other's place, so they
        // are not compared among themselves, but each must keep clear of everything else.
        for (auto* stand : root->GetComponentsInChildren<StandBehaviour>(true)) {
            engine::Bounds b;
            ASSERT_TRUE(BoundsOf(stand->Owner(), b));
            things.emplace_back(stand->Owner().Name(), b);
        }
        auto* props = root->Find("StreamProps");
        ASSERT_NE(props, nullptr);
        // Props are entered one by one, unlike the items of a stand, so they are also checked
        // against each other.
        for (auto* item : props->GetComponentsInChildren<BaseItemBehaviour>(true)) {
            engine::Bounds b;
            ASSERT_TRUE(BoundsOf(item->Owner(), b));
            things.emplace_back(item->Owner().Name(), b);
        }
        // These are paths from the level's root: the child Monitor or Lamp under Desk. The desk as
        // a whole is not in the list.
        for (const char* furniture : {"Desk/Monitor", "Desk/Lamp"}) {
            auto* object = root->Find(furniture);
            ASSERT_NE(object, nullptr) << furniture;
            engine::Bounds b;
            ASSERT_TRUE(BoundsOf(*object, b));
            things.emplace_back(furniture, b);
        }
        // Starting j after i takes each pair once and never sets a thing against itself. The names
        // kept beside the boxes let a failure say which two meet.
        for (std::size_t i = 0; i < things.size(); ++i)
            for (std::size_t j = i + 1; j < things.size(); ++j)
                EXPECT_FALSE(Overlap(things[i].second, things[j].second))
                    << things[i].first << " " << Text(things[i].second) << " meets " << things[j].first << " "
                    << Text(things[j].second);
        scene().Destroy(root);
    }
}

// A hand put on each point of each tapping and scratching path, fingers straight, tapping up and
// curled as far as a scratch goes: it never enters the item, a scratching palm lies on the item's
// top, and the streamer's arm reaches the hand's wrist from its shoulder.
TEST_F(ItemPlacementTest, HandsLieOnTheItemsAndTheArmsReachThem) {
    // One right hand serves for the left paths as well. It is built once, outside the levels, and
    // moved from point to point, so destroying a level does not remove it.
    auto* hand = BuildHandModel(nullptr, HandType::Right, {0, 0, 0});
    std::vector<engine::Transform*> fingers;
    // The lookups rely on the model naming its parts Finger0 to Finger3 and Palm.
    for (int f = 0; f < 4; ++f) fingers.push_back(&hand->Owner().Find("Finger" + std::to_string(f))->GetTransform());
    auto* palm = hand->Owner().Find("Palm")->GetComponent<engine::MeshRenderer>();
    for (const auto& file : levels) {
        SCOPED_TRACE(file.path);
        auto* root = Build(file);
        ASSERT_NE(root, nullptr);
        auto* level = root->GetComponent<HushvaleLevelBehaviour>();
        // The animator sits on the same object as the streamer's IK rig.
        auto* animator = level->_streamer->_polyIk->Owner().GetComponent<engine::Animator>();
        using B = engine::HumanBodyBones;
        // Gives the shoulder's position and the arm's full length, the sum of its two segments.
        // Segments of 0.30 and 0.25 make 0.55, the farthest the wrist can be from the shoulder
        // when the arm is straight.
        auto reach = [&](B upper, B lower, B end) {
            auto* a = animator->GetBoneTransform(upper);
            auto* b = animator->GetBoneTransform(lower);
            auto* c = animator->GetBoneTransform(end);
            return std::pair{a->Position(), engine::Vector3::Distance(a->Position(), b->Position()) +
                                                engine::Vector3::Distance(b->Position(), c->Position())};
        };
        // Taken once for each level, before any hand is placed; the hand and the items move below,
        // the streamer does not.
        const auto right = reach(B::RightUpperArm, B::RightLowerArm, B::RightHand);
        const auto left = reach(B::LeftUpperArm, B::LeftLowerArm, B::LeftHand);
        for (auto* item : root->GetComponentsInChildren<BaseItemBehaviour>(true)) {
            if (item->Owner().GetComponentInParent<SelectBaseBehaviour>() != nullptr) continue;  // never performed
            SCOPED_TRACE(item->Owner().Name());
            for (const auto& kind : kTriggerKinds) {
                const auto* data = item->HandData(kind);
                // An item without data for this kind of trigger has no paths to check.
                if (data == nullptr) continue;
                for (const auto* path : {&data->_leftHandPath, &data->_rightHandPath}) {
                    // The loop goes over the addresses of the two paths, so comparing the address
                    // tells which arm has to reach.
                    const bool isLeft = path == &data->_leftHandPath;
                    const auto& [shoulder, length] = isLeft ? left : right;
                    for (const auto& point : *path) {
                        auto& anchor = point->GetTransform();
                        auto& h = hand->GetTransform();
                        h.SetPosition(anchor.Position());
                        h.SetRotation(anchor.Rotation());
                        // The hand is already at the anchor here, so this turns the wrist's fixed
                        // place in the hand into a world position.
                        const auto wrist = h.TransformPoint(kHandWrist);
                        // A little short of a straight arm, so the idle sway never pulls it off.
                        EXPECT_LE(engine::Vector3::Distance(shoulder, wrist), length - 0.02f)
                            << kind.key << (isLeft ? " left" : " right") << ": out of the arm's reach";
                        // In the item's own frame, as its meshes lie.
                        const auto turn = item->GetTransform().Rotation();
                        // World boxes are aligned to the axes, so those of a turned item are
                        // larger than its meshes and would report contact where there is none.
                        // Turning the item upright makes them fit.
                        item->GetTransform().SetRotation(engine::Quaternion::identity());
                        // The anchor moved with the item, so the hand has to be placed again from
                        // its new position and rotation.
                        h.SetPosition(anchor.Position());
                        h.SetRotation(anchor.Rotation());
                        engine::Bounds body;
                        ASSERT_TRUE(BoundsOf(item->Owner(), body));
                        // Each curl is set on all four fingers at once, and the whole hand is then
                        // checked again.
                        for (float curl : {0.0f, -10.0f, 70.0f}) {
                            for (auto* finger : fingers)
                                finger->SetLocalRotation(engine::Quaternion::Euler(curl, 0, 0));
                            // Part is compared with part, because one box around the whole hand
                            // would also fill the empty space beneath curled fingers.
                            for (auto* part : hand->Owner().GetComponentsInChildren<engine::MeshRenderer>())
                                for (auto* mesh : item->Owner().GetComponentsInChildren<engine::MeshRenderer>(true))
                                    EXPECT_FALSE(Overlap(part->WorldBounds(), mesh->WorldBounds()))
                                        << kind.key << ": the hand's " << part->Owner().Name() << " at curl " << curl
                                        << " enters " << mesh->Owner().Name();
                        }
                        if (kind.type == TriggerType::Scratching) {
                            // The distance from the item's highest point up to the palm's
                            // underside. A palm at 1.205 above a top at 1.200 gives 0.005 and
                            // passes; a negative gap means it has sunk in, and only kTouch of that
                            // is allowed.
                            const float gap = palm->WorldBounds().min().y - body.max().y;
                            EXPECT_GE(gap, -kTouch) << "the palm sinks into the item";
                            EXPECT_LE(gap, 0.01f) << "the palm floats above the item";
                        }
                        // The next point's reach must be measured with the item facing as the
                        // level has it, so its rotation is restored first.
                        item->GetTransform().SetRotation(turn);
                    }
                }
            }
        }
        scene().Destroy(root);
    }
    // The hand belongs to no level, so it is destroyed separately.
    engine::Destroy(&hand->Owner());
}

}  // namespace
