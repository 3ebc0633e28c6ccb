/*
 * Turns the JSON text of the materials and of the item catalogue into lookup tables. The two
 * parsers differ in strictness: one malformed material rejects the whole table with a reason,
 * while a malformed catalogue entry is just skipped. Optional numbers fall back to defaults, so a
 * material needs no more than its modes.
 */
#include "audio/materials.hpp"

#include "engine/json.hpp"

namespace audio {

namespace {

// A missing key and a value that is not a number are treated alike: both give the fallback.
float Number(const engine::Json& object, const char* key, float fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<float>() : fallback;
}

// The texture passed in carries the defaults, and only the keys present in the object replace
// them.
Texture ReadTexture(const engine::Json& object, Texture texture) {
    if (!object.is_object()) return texture;
    texture.low = Number(object, "low", texture.low);
    texture.high = Number(object, "high", texture.high);
    texture.grain = Number(object, "grain", texture.grain);
    texture.level = Number(object, "level", texture.level);
    return texture;
}

}  // namespace

std::optional<MaterialTable> ParseMaterials(std::string_view json, std::string* error) {
    auto fail = [error](std::string why) -> std::optional<MaterialTable> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    auto root = engine::ParseJson(json);
    // The tests run from left to right, so each one may rely on those before it: the root exists
    // and is an object before its key is looked up.
    if (!root || !root->is_object() || !root->contains("materials") || !(*root)["materials"].is_object())
        return fail("no \"materials\" object");
    MaterialTable table;
    for (const auto& [name, value] : (*root)["materials"].items()) {
        if (!value.is_object()) return fail("material " + name + " is not an object");
        Material m;
        m.name = name;
        if (auto modes = value.find("modes"); modes != value.end() && modes->is_array()) {
            for (const auto& mode : *modes) {
                if (!mode.is_array() || mode.size() != 3)
                    return fail("material " + name + ": a mode is [Hz, s, amplitude]");
                m.modes.push_back({mode[0].get<float>(), mode[1].get<float>(), mode[2].get<float>()});
            }
        }
        // Catches a missing list, a value that is not an array and an empty array alike, so each
        // material in a returned table has at least one mode.
        if (m.modes.empty()) return fail("material " + name + " has no modes");
        m.knock = Number(value, "knock", m.knock);
        m.knockCutoff = Number(value, "knockCutoff", m.knockCutoff);
        m.impactLevel = Number(value, "impactLevel", m.impactLevel);
        m.scratch = ReadTexture(value.value("scratch", engine::Json()), m.scratch);
        // Licks have defaults of their own rather than Texture's: an object with only "low": 200
        // gives 200, 2000, 0.6 and 0.4. Without the key the null object leaves all four as written
        // here.
        m.lick = ReadTexture(value.value("lick", engine::Json()), Texture{150.0f, 2000.0f, 0.6f, 0.4f});
        table.emplace(name, std::move(m));
    }
    return table;
}

std::map<std::string, std::string, std::less<>> ParseItemMaterials(std::string_view json) {
    std::map<std::string, std::string, std::less<>> pairs;
    auto root = engine::ParseJson(json);
    if (!root || !root->is_object() || !root->contains("items") || !(*root)["items"].is_array()) return pairs;
    for (const auto& item : (*root)["items"]) {
        // Types are checked before the strings are taken out. When a name occurs twice, emplace
        // keeps the first entry.
        if (item.is_object() && item.contains("name") && item.contains("material") && item["name"].is_string() &&
            item["material"].is_string())
            pairs.emplace(item["name"].get<std::string>(), item["material"].get<std::string>());
    }
    return pairs;
}

}  // namespace audio
