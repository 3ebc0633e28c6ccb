#pragma once
// Level assets: JSON files under content/levels/ describing a level's object tree, built from the
// engine's primitives. Each file registers "Levels/Level_" + its name with the asset registry.
//
//   { "name": "Cozy", "sky": {...}, "followers": [40, 120],
//     "objects": [ { "name": "Desk", "mesh": {"shape": "box", "size": [1.6, 0.08, 0.8]}, ... } ],
//     "streamSteps": ["Steps/Main"], "videoSteps": ["Steps/Select", "Steps/VideoMain"] }
//
// A node may carry: position, rotation (Euler degrees), scale, mesh (box, sphere, cylinder, capsule,
// cone, plane, torus), color, emission, light, camera (a virtual camera), item (a catalogue name with
// its trigger anchors and paths; it gets a box collider on the "Selectables" layer), stand ("item" or
// "microphone"), turntable, streamer (true, or its skin, shirt, hair and headphones colours), step (kind and
// the paths of the objects it uses, from the level root), spawnParticle and children.
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/item_catalogue.hpp"
#include "engine/application.hpp"
#include "engine/mesh.hpp"

namespace HushvaleContent {

struct LevelFile {
    std::string name;  // the asset's suffix: "Levels/Level_" + name
    std::string path;
    std::shared_ptr<const nlohmann::json> document;  // parsed once, when listed
};

class LevelAsset {
public:
    // Builds the level below parent, inactive until complete. Null, with an error naming the file and
    // the field, when the file is missing or malformed; nothing is left in the scene then.
    static engine::SceneObject* Build(const std::string& path, const ItemCatalogue& catalogue, engine::Scene& scene,
                                      engine::SceneObject* parent, std::string* error);
    // The same from the file's text; errors name `file`.
    static engine::SceneObject* BuildFromText(const std::string& text, const std::string& file,
                                              const ItemCatalogue& catalogue, engine::Scene& scene,
                                              engine::SceneObject* parent, std::string* error);

    // Meshes already made for one level, by the text of their mesh node.
    using Meshes = std::map<std::string, std::shared_ptr<engine::Mesh>>;
    // The same from the parsed file; errors name `file`. With `meshes`, a node's mesh is made once and
    // shared by later builds of the same document.
    static engine::SceneObject* BuildFromDocument(const nlohmann::json& doc, const std::string& file,
                                                  const ItemCatalogue& catalogue, engine::Scene& scene,
                                                  engine::SceneObject* parent, std::string* error,
                                                  Meshes* meshes = nullptr);

    // The level files of a folder, in file-name order, with the name each declares. Files that
    // cannot be read or have no name are reported in errors and left out.
    static std::vector<LevelFile> List(const std::string& folder, std::vector<std::string>* errors);

    // Registers every level of the folder, each read and parsed once here (a level is built every time
    // it is played); a build failure logs its error and gives no level.
    // Returns the level names in file order.
    static std::vector<std::string> RegisterAll(const std::string& folder,
                                                std::shared_ptr<const ItemCatalogue> catalogue,
                                                engine::AssetRegistry& assets);
};

}  // namespace HushvaleContent
