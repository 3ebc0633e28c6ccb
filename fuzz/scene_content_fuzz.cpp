// Scene content read from files (meshes, animation clips, controllers, rigs): any text must be taken
// or refused with a reason, never throw or crash; whatever is taken must be usable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/animation.hpp"
#include "engine/ik.hpp"
#include "engine/mesh.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    std::string error;
    if (auto mesh = engine::Mesh::FromJson(doc, &error)) {
        for (auto i : mesh->Indices())
            if (i >= mesh->Vertices().size()) std::abort();
        if (mesh->Normals().size() != mesh->Vertices().size()) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    error.clear();
    if (auto clip = engine::AnimationClip::FromJson(doc, &error)) {
        (void)clip->Length();
    } else if (error.empty()) {
        std::abort();
    }
    auto lookup = [](const std::string&) { return std::make_shared<engine::AnimationClip>(); };
    (void)engine::AnimatorController::FromJson(doc, lookup, &error);
    (void)engine::HumanoidAvatar::FromJson(doc, &error);
    return 0;
}
