// Level assets and the item catalogue from any text: a clear error or a level, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "content/item_catalogue.hpp"
#include "content/level_asset.hpp"
#include "engine/application.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and kept for the whole process, so every later input runs against
    // the same application, scene and player stats.
    static engine::Application* app = [] {
        engine::AppConfig config;
        config.preferences = engine::MakeMemoryPreferenceStore();
        config.logToFile = false;
        auto* a = new engine::Application(std::move(config));
        ZelStats::PlayerStats::Initialize(Hushvale::PlayerData::Instance().Stats);
        return a;
    }();
    // The level build below dereferences this catalogue unchecked, so the literal must stay
    // parseable.
    static auto catalogue = HushvaleContent::ItemCatalogue::Parse(
        R"({"items": [{"guid": "0fbce040-01e1-58d6-b6a2-0a0f7538f480", "name": "Soap Bar", "type": "Item",
            "scratch": 1, "tap": 2, "lick": 3, "requiredLevel": 1, "cost": 0}]})",
        "items.json", nullptr);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    // The result is dropped: levels are built against the fixed catalogue, not this one.
    HushvaleContent::ItemCatalogue::Parse(text, "fuzz.json", &error);
    // A built level is destroyed at once, so levels do not pile up in the shared scene.
    if (auto* root =
            HushvaleContent::LevelAsset::BuildFromText(text, "fuzz.json", *catalogue, app->GetScene(), nullptr, &error))
        app->GetScene().Destroy(root);
    // Runs for refused text too.
    app->Tick(0.02);
    return 0;
}
