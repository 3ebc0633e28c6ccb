/*
 * Checks that the shipped item catalogue and level files turn into complete scene objects, and
 * that malformed JSON is refused with an error naming the file and the field. The fixture
 * initialises the player stats and loads the shipped catalogue, which Build and RegisterAll need
 * for the items a level names. Tests of shipped content walk the built objects and the prices; the
 * others start from one small valid level, write it to the temporary folder, and read it back.
 * Errors from Build and Parse arrive in a string, while those from RegisterAll and Instantiate go
 * to the app's log.
 */
#include "content/level_asset.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/animation.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/physics.hpp"
#include "game/actions/trigger_kinds.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"
#include "game/steps/hushvale_level_behaviour.hpp"
#include "game/steps/main_step.hpp"
#include "game/steps/select_base_behaviour.hpp"
#include "game/steps/select_step.hpp"
#include "support/app_fixture.hpp"

namespace {

using namespace Hushvale;
using HushvaleContent::ItemCatalogue;
using HushvaleContent::LevelAsset;

const std::string kContent = HUSHVALE_CONTENT_SOURCE_DIR;

class LevelAssetTest : public testing_support::AppTest {
protected:
    void Started() override {
        ZelStats::PlayerStats::Initialize(PlayerData::Instance().Stats);
        std::string error;
        catalogue = ItemCatalogue::Load(kContent + "/items.json", &error);
        ASSERT_TRUE(catalogue) << error;
    }
    // The stream is a temporary, so it is closed at the end of its statement and the file is
    // complete when the path is returned. A second call with the same name overwrites the first
    // file.
    std::string Write(const std::string& name, const std::string& text) {
        auto path = std::filesystem::path(::testing::TempDir()) / name;
        std::ofstream(path) << text;
        return path.string();
    }
    // Looks through the whole log so far, not just the latest lines, and counts only the Error
    // channel.
    bool ErrorMentions(const std::string& text) const {
        for (const auto& line : log->Lines())
            if (line.channel == engine::LogChannel::Error && line.text.find(text) != std::string::npos) return true;
        return false;
    }
    std::shared_ptr<ItemCatalogue> catalogue;
};

TEST_F(LevelAssetTest, EveryShippedLevelBuildsWithBothStepListsItemsAndAMicrophone) {
    std::vector<std::string> errors;
    auto levels = LevelAsset::List(kContent + "/levels", &errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_GE(levels.size(), 5u);
    for (const auto& file : levels) {
        SCOPED_TRACE(file.path);
        std::string error;
        auto* root = LevelAsset::Build(file.path, *catalogue, scene(), nullptr, &error);
        ASSERT_NE(root, nullptr) << error;
        EXPECT_TRUE(root->ActiveSelf());
        auto* level = root->GetComponent<HushvaleLevelBehaviour>();
        auto* steps = root->GetComponent<StepController>();
        ASSERT_TRUE(level && steps);
        EXPECT_TRUE(level->_skybox);
        // The two may be equal, which gives a fixed increment.
        EXPECT_LE(level->_followerCountIncrementMin, level->_followerCountIncrementMax);
        // The video has exactly two steps, in this order: the selection first, then the main step.
        // The casts below give null if the order is swapped, and the ASSERT then stops before they
        // are used.
        ASSERT_EQ(steps->_videoSteps.size(), 2u);
        auto* select = dynamic_cast<SelectStep*>(steps->_videoSteps[0]);
        auto* videoMain = dynamic_cast<VideoMainStep*>(steps->_videoSteps[1]);
        ASSERT_TRUE(select && videoMain);
        ASSERT_TRUE(select->_selectBaseBehaviour);
        EXPECT_GE(select->_selectBaseBehaviour->Selectables().size(), 3u);
        ASSERT_FALSE(steps->_streamSteps.empty());
        for (auto* step : steps->_streamSteps) EXPECT_TRUE(step->_camera);
        EXPECT_TRUE(videoMain->_itemStand && videoMain->_microphoneStand && videoMain->_streamer &&
                    videoMain->_micTriggerCam && videoMain->_itemTriggerCam);
        auto items = root->GetComponentsInChildren<BaseItemBehaviour>(true);
        // Any item of the microphone class will do, wherever in the level it is.
        const bool hasMicrophone = std::any_of(
            items.begin(), items.end(), [](auto* i) { return dynamic_cast<MicrophoneBehaviour*>(i) != nullptr; });
        EXPECT_TRUE(hasMicrophone);
        int inTheOpen = 0;
        for (auto* item : items) {
            EXPECT_TRUE(item->Data);
            // An anchor and a path for every trigger kind.
            EXPECT_EQ(item->Anchors.size(), kTriggerKinds.size());
            EXPECT_EQ(item->Paths.size(), kTriggerKinds.size());
            // The streamer picks items by a ray cast on their layer.
            EXPECT_EQ(item->Owner().Layer(), engine::LayerMask::NameToLayer(StreamerBehaviour::kSelectablesLayer));
            EXPECT_NE(item->Owner().GetComponent<engine::BoxCollider>(), nullptr);
            // An item with neither a stand nor the turntable among its parents lies freely on the
            // desk; only those count towards the two a stream needs.
            const bool onStand = item->Owner().GetComponentInParent<StandBehaviour>() != nullptr ||
                                 item->Owner().GetComponentInParent<SelectBaseBehaviour>() != nullptr;
            inTheOpen += onStand ? 0 : 1;
        }
        EXPECT_GE(inTheOpen, 2) << "a live stream has items to tap on the desk";
        auto* rig = videoMain->_streamer->_polyIk.Get();
        ASSERT_NE(rig, nullptr);
        auto* animator = rig->Owner().GetComponent<engine::Animator>();
        ASSERT_NE(animator, nullptr);
        EXPECT_TRUE(animator->IsHuman());
        // States are looked up by full path, the layer's name and then the state's, on layer 0.
        EXPECT_TRUE(animator->HasState(0, "Base Layer.Idle") && animator->HasState(0, "Base Layer.Yell"));
        EXPECT_FALSE(root->GetComponentsInChildren<engine::Light>().empty());
        scene().Destroy(root);
    }
}

TEST_F(LevelAssetTest, ShippedCatalogueMakesTheShopMeaningful) {
    // The three counts are independent, so one item can add to several of them. Free means a cost
    // of 0, and locked means it needs a level above 1, the level a player starts from.
    int free = 0, locked = 0, microphones = 0;
    for (const auto& item : catalogue->Items()) {
        free += item->Cost() == 0 ? 1 : 0;
        locked += item->RequiredLevel() > 1 ? 1 : 0;
        microphones += item->SelectableType() == SelectableTypes::Microphone ? 1 : 0;
        EXPECT_NE(item->GetGuid(), Guid::Empty()) << item->Name();
    }
    EXPECT_GT(free, 0);
    EXPECT_GT(locked, 0);
    EXPECT_GT(microphones, 1);
}

// A player buying each item as it unlocks keeps pace with the coins a level brings (100 to 199, 150 on
// average): never more than two levels' coins short or to spare; the last unlocks within about an hour.
TEST_F(LevelAssetTest, ShippedPricesClimbSteadilyWithTheLevels) {
    constexpr int kAverageCoins = 150;
    std::vector<std::shared_ptr<const SelectableData>> paid;
    for (const auto& item : catalogue->Items())
        if (item->Cost() > 0) paid.push_back(item);
    // A stable sort keeps the catalogue's order among items that unlock at the same level, so the
    // rising cost checked below also depends on the order in the file.
    std::stable_sort(paid.begin(), paid.end(),
                     [](const auto& a, const auto& b) { return a->RequiredLevel() < b->RequiredLevel(); });
    ASSERT_FALSE(paid.empty());
    int spent = 0, lastCost = 0;
    for (const auto& item : paid) {
        SCOPED_TRACE(item->Name());
        // Strictly higher: two paid items at the same price fail, even when they unlock together.
        EXPECT_GT(item->Cost(), lastCost) << "a later item costs more";
        lastCost = item->Cost();
        spent += item->Cost();
        // Reaching level N means N - 1 levels have been finished. An item that unlocks at level 5
        // has 600 coins earned against it, so the total spent up to and including it must lie
        // between 300 and 900.
        const int earned = kAverageCoins * (item->RequiredLevel() - 1);
        EXPECT_LE(spent - earned, 2 * kAverageCoins);
        EXPECT_LE(earned - spent, 2 * kAverageCoins);
    }
    // The list is sorted, so the last entry has the highest level.
    EXPECT_LE(paid.back()->RequiredLevel(), 60);
}

// A small valid level the cases below break one field at a time.
nlohmann::json SmallLevel() {
    // The cases address the objects by index: 0 is Cam, 1 Streamer, 2 ItemStand, 3 MicStand and 4
    // Main. Reordering them would break other fields than the cases name. The main step refers to
    // the rest by name.
    return nlohmann::json::parse(R"({
      "name": "Tiny", "sky": {"top": [0.1, 0.2, 0.3]}, "followers": [1, 2],
      "objects": [
        {"name": "Cam", "camera": {"fov": 40}},
        {"name": "Streamer", "streamer": true},
        {"name": "ItemStand", "stand": "item"},
        {"name": "MicStand", "stand": "microphone"},
        {"name": "Main", "mesh": {"shape": "box"},
         "step": {"kind": "main", "camera": "Cam", "itemStand": "ItemStand", "microphoneStand": "MicStand",
                  "itemCamera": "Cam", "microphoneCamera": "Cam", "streamer": "Streamer"}}
      ],
      "streamSteps": ["Main"], "videoSteps": ["Main"]
    })");
}

TEST_F(LevelAssetTest, MalformedLevelsNameTheFileAndTheFieldAndLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> breakIt;
        // Text the error must contain. Null marks the untouched level, which has to build; it
        // shows that the other cases fail because of their one change.
        const char* field;
    };
    const std::vector<Case> cases = {
        {"valid", [](auto&) {}, nullptr},
        {"no name", [](auto& j) { j["objects"][1].erase("name"); }, "objects[1].name is missing"},
        {"unknown shape", [](auto& j) { j["objects"][4]["mesh"]["shape"] = "blob"; }, "objects[4].mesh.shape"},
        {"bad vector",
         [](auto& j) {
             // Two numbers where a position needs three.
             j["objects"][0]["position"] = {1, 2};
         },
         "objects[0].position"},
        {"unknown item",
         [](auto& j) {
             // json::array makes the outer list an array for certain, since nested braces alone
             // could be taken for an object. The bad item sits in a child, so the error must give
             // the path through the children too.
             j["objects"][2]["children"] = nlohmann::json::array({{{"name", "X"}, {"item", {{"id", "Nope"}}}}});
         },
         "objects[2].children[0].item.id"},
        {"dangling path", [](auto& j) { j["objects"][4]["step"]["itemStand"] = "Gone"; }, "objects[4].step.itemStand"},
        {"wrong component", [](auto& j) { j["objects"][4]["step"]["streamer"] = "Cam"; }, "objects[4].step.streamer"},
        {"no step list", [](auto& j) { j.erase("videoSteps"); }, "videoSteps is missing"},
        {"followers reversed",
         [](auto& j) {
             // The lower bound is above the upper one.
             j["followers"] = {5, 2};
         },
         "followers"},
        {"colour out of range",
         [](auto& j) {
             j["sky"]["top"] = {2, 0, 0};
         },
         "sky.top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = SmallLevel();
        c.breakIt(doc);
        const auto path = Write("broken_level.json", doc.dump());
        std::string error;
        // Counted before the build, so that objects left over from a level that failed halfway
        // would show.
        const auto before = scene().ObjectCount();
        auto* root = LevelAsset::Build(path, *catalogue, scene(), nullptr, &error);
        if (c.field == nullptr) {
            ASSERT_NE(root, nullptr) << error;
            scene().Destroy(root);
        } else {
            EXPECT_EQ(root, nullptr);
            EXPECT_NE(error.find(path), std::string::npos) << error;
            EXPECT_NE(error.find(c.field), std::string::npos) << error;
        }
        // One frame passes before counting, so objects that were destroyed are gone by then.
        Frames(1);
        EXPECT_EQ(scene().ObjectCount(), before);
    }
}

TEST_F(LevelAssetTest, MissingOrUnreadableFilesThroughTheRegistryLogAndGiveNoLevel) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "levels_registry";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a.json") << SmallLevel().dump();
    std::ofstream(folder / "b.json") << "{ not json";
    // The broken file is logged and passed over while the good one is still registered. The name
    // comes from the level's name field, not from the file, so a.json gives Tiny.
    auto names = LevelAsset::RegisterAll(folder.string(), catalogue, app->Assets());
    EXPECT_EQ(names, std::vector<std::string>{"Tiny"});
    EXPECT_TRUE(ErrorMentions("b.json"));

    // Read once, at registration: a file that goes later still gives its level, and a level built again
    // shares the meshes its nodes describe.
    std::filesystem::remove(folder / "a.json");
    auto* first = engine::Instantiate("Levels/Level_Tiny");
    auto* again = engine::Instantiate("Levels/Level_Tiny");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(again, nullptr);
    // Main is the one object of the small level that describes a mesh in the file, so it is picked
    // by name among all the renderers.
    auto meshOf = [](engine::SceneObject* level) -> std::shared_ptr<engine::Mesh> {
        for (auto* renderer : level->GetComponentsInChildren<engine::MeshRenderer>(true))
            if (renderer->Owner().Name() == "Main") return renderer->GetMesh();
        return nullptr;
    };
    // Checked first, because two null pointers would also compare equal below.
    ASSERT_NE(meshOf(first), nullptr);
    // Comparing the shared pointers asks for the very same mesh object; an equal copy would fail.
    EXPECT_EQ(meshOf(first), meshOf(again));
    EXPECT_EQ(engine::Instantiate("Levels/Level_Other"), nullptr);
    EXPECT_TRUE(ErrorMentions("Asset not found: Levels/Level_Other"));
}

TEST(ItemCatalogueTest, BadEntriesNameTheField) {
    // Each entry is valid except for one field: a guid that cannot be parsed, an unknown type, a
    // value of 101 out of range, and a missing cost. The last case has a list at the top where an
    // object is needed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"items": [{"guid": "zz", "name": "A", "type": "Item", "scratch": 1, "tap": 1, "lick": 1,
             "requiredLevel": 1, "cost": 0}]})",
         "items[0].guid"},
        {R"({"items": [{"guid": "0fbce040-01e1-58d6-b6a2-0a0f7538f480", "name": "A", "type": "Hat",
             "scratch": 1, "tap": 1, "lick": 1, "requiredLevel": 1, "cost": 0}]})",
         "items[0].type"},
        {R"({"items": [{"guid": "0fbce040-01e1-58d6-b6a2-0a0f7538f480", "name": "A", "type": "Item",
             "scratch": 101, "tap": 1, "lick": 1, "requiredLevel": 1, "cost": 0}]})",
         "items[0].scratch"},
        {R"({"items": [{"guid": "0fbce040-01e1-58d6-b6a2-0a0f7538f480", "name": "A", "type": "Item",
             "scratch": 1, "tap": 1, "lick": 1, "requiredLevel": 1}]})",
         "items[0].cost is missing"},
        {R"([1, 2])", "items is missing"},
    };
    for (const auto& [text, field] : cases) {
        std::string error;
        EXPECT_EQ(ItemCatalogue::Parse(text, "items.json", &error), nullptr);
        // Parse gets the text itself; the file name passed with it serves here as the prefix of
        // the error.
        EXPECT_NE(error.find("items.json: " + field), std::string::npos) << error;
    }
}

}  // namespace
