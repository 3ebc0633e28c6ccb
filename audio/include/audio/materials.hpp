#pragma once
// What an item is made of, as far as its sound goes: the modes an impact rings with, the noise of its
// surface under a scratch and under a tongue. Read from content/materials.json.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace audio {

struct Mode {
    float frequency = 440.0f;  // Hz
    float decay = 0.1f;        // seconds to fall by 1/e
    float amplitude = 1.0f;
};

struct Texture {
    float low = 300.0f;    // Hz: the band's lower edge
    float high = 4000.0f;  // Hz: its upper edge at full speed
    float grain = 0.3f;    // 0 smooth noise .. 1 a crackle of separate grains
    float level = 0.5f;    // loudness at full speed
};

struct Material {
    std::string name;
    std::vector<Mode> modes;
    float knock = 0.2f;           // share of the noise burst in an impact
    float knockCutoff = 3000.0f;  // Hz: how bright that burst is
    float impactLevel = 0.5f;     // peak of an impact
    Texture scratch;
    Texture lick;
};

using MaterialTable = std::map<std::string, Material, std::less<>>;

// Null with *error set when the text is not a table of materials.
std::optional<MaterialTable> ParseMaterials(std::string_view json, std::string* error = nullptr);
// The item name -> material name pairs of an item catalogue ("items": [{"name", "material"}]).
std::map<std::string, std::string, std::less<>> ParseItemMaterials(std::string_view json);

}  // namespace audio
