/*
 * Turns JSON level descriptions into trees of scene objects and registers each level as an asset
 * that is built on demand. RegisterAll lists a folder and keeps every parsed document; a
 * registered builder later hands its document to BuildFromDocument, where Build and BuildFromText
 * also end up. There a Builder creates the objects depth first, then links the steps to the
 * objects they name by path, and only then is the root switched on. Bad content is thrown as a
 * Failure from any depth and caught in one place, which destroys the partial tree and reports the
 * file, the field and the problem.
 */
#include "content/level_asset.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/log.hpp"
#include "engine/material.hpp"
#include "engine/mesh.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/particles.hpp"
#include "engine/physics.hpp"
#include "engine/virtual_camera.hpp"
#include "game/actions/base_item_behaviour.hpp"
#include "game/actions/stand_behaviour.hpp"
#include "game/actions/trigger_kinds.hpp"
#include "game/steps/hushvale_level_behaviour.hpp"
#include "game/steps/main_step.hpp"
#include "game/steps/select_base_behaviour.hpp"
#include "game/steps/select_step.hpp"
#include "game/steps/step_controller.hpp"
#include "game/stream/camera_controller.hpp"
#include "game/stream/streamer_model.hpp"

namespace HushvaleContent {

namespace {

using Json = nlohmann::json;

// Thrown for content that breaks a rule. BuildFromDocument joins both parts after the file path,
// so field "objects[0].mesh.radius" with message "must be above 0" reads as one sentence; word new
// messages to follow the field name.
struct Failure {
    std::string field;
    std::string message;
};

// Reads the fields of one JSON object, naming each by its path in the file.
class Fields {
public:
    // Refuses anything but an object at once, so the other methods can look up keys without
    // checking the node's kind again.
    Fields(const Json& node, std::string at) : node_(node), at_(std::move(at)) {
        if (!node_.is_object()) throw Failure{at_, "must be an object"};
    }
    // With at_ "objects[2]" and key "mesh" this gives "objects[2].mesh"; at the top of the
    // document at_ is empty and the key stands alone, without a leading dot.
    std::string At(const std::string& key) const { return at_.empty() ? key : at_ + "." + key; }
    // Tests for the key alone: a key whose value is null counts as present and then fails the type
    // check of whichever reader takes it.
    bool Has(const char* key) const { return node_.contains(key); }
    const Json& Need(const char* key) const {
        if (!Has(key)) throw Failure{At(key), "is missing"};
        return node_.at(key);
    }
    // An empty text is refused like a missing one, so callers can use the result as a name or path
    // without testing it.
    std::string Text(const char* key) const {
        const auto& v = Need(key);
        if (!v.is_string() || v.get<std::string>().empty()) throw Failure{At(key), "must be a non-empty text"};
        return v.get<std::string>();
    }
    // Only a missing key gives the fallback. A value of the wrong type is an error, so a typing
    // slip in a level is reported and not hidden behind the default.
    float Number(const char* key, float fallback) const {
        if (!Has(key)) return fallback;
        const auto& v = node_.at(key);
        if (!v.is_number()) throw Failure{At(key), "must be a number"};
        return v.get<float>();
    }
    // The fallback goes through the same test, so a default of 0 would fail for a missing key.
    // Written as !(v > 0) so that a NaN is refused too, which v <= 0 would let through.
    float Positive(const char* key, float fallback) const {
        const float v = Number(key, fallback);
        if (!(v > 0.0f)) throw Failure{At(key), "must be above 0"};
        return v;
    }
    // Static and given its path by the caller, because list elements such as the points of an item
    // path have an index and no key of their own.
    static engine::Vector3 Vec(const Json& v, const std::string& at) {
        if (!v.is_array() || v.size() != 3 ||
            !std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_number(); }))
            throw Failure{at, "must be a list of three numbers"};
        return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    }
    engine::Vector3 Vector(const char* key, engine::Vector3 fallback) const {
        return Has(key) ? Vec(node_.at(key), At(key)) : fallback;
    }
    // Takes three numbers from 0 to 1 and sets alpha to 1, so a level file cannot ask for a
    // transparent colour. The fallback is returned as it is, alpha included.
    engine::Color Colour(const char* key, engine::Color fallback) const {
        if (!Has(key)) return fallback;
        const auto v = Vec(node_.at(key), At(key));
        for (float c : {v.x, v.y, v.z})
            if (c < 0.0f || c > 1.0f) throw Failure{At(key), "must hold values from 0 to 1"};
        return {v.x, v.y, v.z, 1.0f};
    }
    const Json& Node() const { return node_; }

private:
    // Refers to the caller's JSON and does not own it: the document must outlive every Fields,
    // including the copies kept in pending step links.
    const Json& node_;
    std::string at_;
};

// Dimensions left out take the defaults given here, so {"shape": "cone", "radius": 2} is a cone of
// radius 2 and height 1. Keys the chosen shape does not use are ignored without an error.
std::shared_ptr<engine::Mesh> MakeMesh(const Fields& f) {
    const std::string shape = f.Text("shape");
    if (shape == "box") return engine::Mesh::Box(f.Vector("size", engine::Vector3::one()));
    if (shape == "sphere") return engine::Mesh::Sphere(f.Positive("radius", 0.5f), 16, 10);
    if (shape == "cylinder") return engine::Mesh::Cylinder(f.Positive("radius", 0.5f), f.Positive("height", 1.0f), 20);
    if (shape == "capsule") return engine::Mesh::Capsule(f.Positive("radius", 0.5f), f.Positive("height", 2.0f), 16, 8);
    if (shape == "cone") return engine::Mesh::Cone(f.Positive("radius", 0.5f), f.Positive("height", 1.0f), 20);
    if (shape == "plane") return engine::Mesh::Plane(f.Positive("width", 1.0f), f.Positive("depth", 1.0f));
    if (shape == "torus") return engine::Mesh::Torus(f.Positive("radius", 0.5f), f.Positive("tube", 0.2f), 20, 10);
    throw Failure{f.At("shape"), "is not a known shape (box, sphere, cylinder, capsule, cone, plane, torus)"};
}

// A link from a step to other objects, put off until the whole tree exists, because a step may
// name an object that comes later in the file.
struct Pending {
    std::function<void()> resolve;
};

// Holds the state of one build. Set root first, call Node for every top-level entry, then Resolve
// once, and StepList after the nodes, since the lookups search the finished tree. Its pending
// links capture this, so a Builder must stay where it is until Resolve has run.
class Builder {
public:
    Builder(const ItemCatalogue& catalogue, engine::Scene& scene, LevelAsset::Meshes* meshes)
        : catalogue_(catalogue), scene_(scene), meshes_(meshes) {}

    // Lookups by path start here, so it must be set before Resolve or StepList. While it is null
    // nothing has been created, and a failed build has nothing to destroy.
    engine::SceneObject* root = nullptr;

    // Builds one object and, by calling itself, everything below it, passing the path along so
    // that an error deep down reads like "objects[0].children[2].light.type". The object hangs
    // under its parent from the start, so destroying the root after a failure removes it as well.
    void Node(const Json& json, const std::string& at, engine::SceneObject* parent) {
        Fields f(json, at);
        auto* object = scene_.CreateObject(f.Text("name"), parent);
        auto& t = object->GetTransform();
        t.SetLocalPosition(f.Vector("position", {0, 0, 0}));
        t.SetLocalEulerAngles(f.Vector("rotation", {0, 0, 0}));
        t.SetLocalScale(f.Vector("scale", {1, 1, 1}));
        // Checked early but applied in the last line of the method, when the object has all its
        // components and children.
        if (f.Has("active") && !f.Need("active").is_boolean()) throw Failure{f.At("active"), "must be true or false"};
        if (f.Has("mesh")) {
            auto mesh = Mesh(f.Need("mesh"), f.At("mesh"));
            // Each object gets a material of its own even when its mesh is shared, so one shape
            // can appear in several colours.
            auto material =
                std::make_shared<engine::Material>(object->Name(), f.Colour("color", {0.8f, 0.8f, 0.8f, 1}));
            if (f.Has("emission")) {
                material->EnableKeyword("_EMISSION");
                material->SetColor("_EmissionColor", f.Colour("emission", engine::Color::black()));
            }
            object->AddComponent<engine::MeshRenderer>(std::move(mesh), std::move(material));
        }
        if (f.Has("light")) Light(Fields(f.Need("light"), f.At("light")), *object);
        if (f.Has("camera")) {
            Fields c(f.Need("camera"), f.At("camera"));
            auto* camera = object->AddComponent<engine::VirtualCamera>();
            // The cast drops the fraction: a priority of 10.9 becomes 10.
            camera->priority = static_cast<int>(c.Number("priority", 0));
            camera->lens.fieldOfView = c.Positive("fov", 45.0f);
        }
        if (f.Has("item")) Item(Fields(f.Need("item"), f.At("item")), *object);
        if (f.Has("stand")) {
            // Compared as raw JSON: a value that is not a text equals neither name and ends in the
            // same error as an unknown kind.
            const auto& kind = f.Need("stand");
            Hushvale::StandBehaviour* stand = nullptr;
            if (kind == "item") stand = object->AddComponent<Hushvale::ItemStandBehaviour>();
            else if (kind == "microphone") stand = object->AddComponent<Hushvale::MicrophoneStandBehaviour>();
            else throw Failure{f.At("stand"), "must be \"item\" or \"microphone\""};
            if (f.Has("spawnParticle"))
                stand->_spawnParticle = Sparkle(*object, f.Colour("spawnParticle", {1, 1, 1, 1}));
        }
        if (f.Has("streamer")) Streamer(f, *object);
        if (f.Has("children")) {
            const auto& children = f.Need("children");
            if (!children.is_array()) throw Failure{f.At("children"), "must be a list"};
            // Children are created in file order, and the index goes into the path to tell
            // siblings apart in errors.
            for (std::size_t i = 0; i < children.size(); ++i)
                Node(children[i], f.At("children") + "[" + std::to_string(i) + "]", object);
        }
        // Components that find what is below them come after the children.
        if (f.Has("item")) Pickable(*object);
        if (f.Has("turntable")) object->AddComponent<Hushvale::SelectBaseBehaviour>();
        if (f.Has("step")) Step(Fields(f.Need("step"), f.At("step")), *object);
        if (f.Has("active") && !f.Need("active").get<bool>()) object->SetActive(false);
    }

    // Runs the links in the order they were queued. The first path that cannot be resolved throws,
    // which abandons the build.
    void Resolve() {
        for (auto& p : pending_) p.resolve();
    }

    template <class T>
    T* Find(const Fields& f, const char* key, bool required = true) {
        if (!f.Has(key) && !required) return nullptr;
        const std::string path = f.Text(key);
        auto* object = root->Find(path);
        if (object == nullptr) throw Failure{f.At(key), "names no object of the level: " + path};
        auto* component = object->GetComponent<T>();
        if (component == nullptr) throw Failure{f.At(key), "names an object without the needed component: " + path};
        return component;
    }

    // Keeps the order of the file. One error covers both an unknown path and an object that is no
    // step, and it names the entry, as in "streamSteps[1]". A step may stand in both lists or
    // twice in one, as repeats are not checked.
    std::vector<Hushvale::StepBehaviour*> StepList(const Fields& f, const char* key) {
        const auto& list = f.Need(key);
        if (!list.is_array() || list.empty()) throw Failure{f.At(key), "must be a non-empty list of step paths"};
        std::vector<Hushvale::StepBehaviour*> steps;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = f.At(key) + "[" + std::to_string(i) + "]";
            if (!list[i].is_string()) throw Failure{at, "must be a text"};
            auto* object = root->Find(list[i].get<std::string>());
            auto* step = object != nullptr ? object->GetComponent<Hushvale::StepBehaviour>() : nullptr;
            if (step == nullptr) throw Failure{at, "names no step of the level: " + list[i].get<std::string>()};
            steps.push_back(step);
        }
        return steps;
    }

private:
    // A level played again shares the meshes of its first build, found by what the mesh node says.
    std::shared_ptr<engine::Mesh> Mesh(const Json& node, const std::string& at) {
        if (meshes_ == nullptr) return MakeMesh(Fields(node, at));
        // The key is the node's own JSON text. The parser's objects keep their keys sorted, so the
        // order in the file does not matter, but values do: a sphere without a radius and one with
        // radius 0.5 look alike and still get two entries.
        auto key = node.dump();
        if (auto it = meshes_->find(key); it != meshes_->end()) return it->second;
        auto mesh = MakeMesh(Fields(node, at));
        // Reached only when MakeMesh succeeded, so a faulty node leaves no entry. From here on
        // later builds use this same mesh, and changing it in place would change every object that
        // shares it.
        meshes_->emplace(std::move(key), mesh);
        return mesh;
    }
    void Light(const Fields& f, engine::SceneObject& object) {
        auto* light = object.AddComponent<engine::Light>();
        const std::string type = f.Text("type");
        if (type == "directional") light->type = engine::LightType::Directional;
        else if (type == "point") light->type = engine::LightType::Point;
        else throw Failure{f.At("type"), "must be \"directional\" or \"point\""};
        light->color = f.Colour("color", engine::Color::white());
        light->intensity = f.Positive("intensity", 1.0f);
        // Read and checked for both light types, so a range of 0 is an error on a directional
        // light too.
        light->range = f.Positive("range", 10.0f);
    }

    // Adds the behaviour that matches the catalogue entry, then one anchor object and one path for
    // every trigger kind. A new entry in kTriggerKinds therefore makes its key required in the
    // anchors and paths of every item in every level.
    void Item(const Fields& f, engine::SceneObject& object) {
        const std::string id = f.Text("id");
        auto data = catalogue_.Find(id);
        if (!data) throw Failure{f.At("id"), "names no item of the catalogue: " + id};
        Hushvale::BaseItemBehaviour* item = nullptr;
        // The catalogue decides between microphone and plain item, not the level file, so the two
        // cannot disagree.
        if (data->SelectableType() == Hushvale::SelectableTypes::Microphone)
            item = object.AddComponent<Hushvale::MicrophoneBehaviour>();
        else item = object.AddComponent<Hushvale::ItemBehaviour>();
        item->Data = data;
        Fields anchors(f.Need("anchors"), f.At("anchors"));
        for (const auto& kind : Hushvale::kTriggerKinds) {
            const char* trigger = kind.key;
            // The anchor is a child of the item, so its position is relative to the item and moves
            // with it.
            auto* anchor = scene_.CreateObject(std::string(trigger) + "Anchor", &object);
            anchor->GetTransform().SetLocalPosition(Fields::Vec(anchors.Need(trigger), anchors.At(trigger)));
            item->Anchors[trigger] = anchor;
        }
        Fields paths(f.Need("paths"), f.At("paths"));
        for (const auto& kind : Hushvale::kTriggerKinds) {
            const char* trigger = kind.key;
            const auto& list = paths.Need(trigger);
            if (!list.is_array() || list.size() < 2) throw Failure{paths.At(trigger), "must list at least two points"};
            auto& out = item->Paths[trigger];
            for (std::size_t i = 0; i < list.size(); ++i)
                out.push_back(Fields::Vec(list[i], paths.At(trigger) + "[" + std::to_string(i) + "]"));
        }
    }

    // The streamer picks items by a ray cast on this layer, against a box around the item's meshes.
    static void Pickable(engine::SceneObject& object) {
        // The layer is set even when the item turns out to have no meshes; only the collider is
        // left out then.
        object.SetLayer(engine::LayerMask::Define(Hushvale::StreamerBehaviour::kSelectablesLayer));
        auto& t = object.GetTransform();
        bool any = false;
        engine::Bounds local;
        for (auto* renderer : object.GetComponentsInChildren<engine::MeshRenderer>(true)) {
            const auto world = renderer->WorldBounds();
            const auto lo = world.min(), hi = world.max();
            // Each bit of corner picks the low or high side of one axis: corner 5 is binary 101,
            // so high x, low y, high z. All eight are needed because an item that is turned maps
            // the world box to a tilted one, whose extremes can come from any corner.
            for (int corner = 0; corner < 8; ++corner) {
                const engine::Vector3 p{corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z};
                const auto at = t.InverseTransformPoint(p);
                // The first point starts a box of size zero. Growing a default box instead could
                // pull in a point that belongs to no mesh.
                if (!any) local = engine::Bounds{at, {0, 0, 0}};
                else local.Encapsulate(at);
                any = true;
            }
        }
        if (!any) return;
        auto* box = object.AddComponent<engine::BoxCollider>();
        box->center = local.center;
        box->size = local.size();
    }

    static void Streamer(const Fields& f, engine::SceneObject& object) {
        // Starts from the default look; each colour the level leaves out keeps its default, so a
        // file can change the hair alone.
        Hushvale::StreamerLook look;
        const auto& node = f.Need("streamer");
        if (node.is_object()) {
            Fields colours(node, f.At("streamer"));
            look.skin = colours.Colour("skin", look.skin);
            look.shirt = colours.Colour("shirt", look.shirt);
            look.hair = colours.Colour("hair", look.hair);
            look.headphones = colours.Colour("headphones", look.headphones);
        } else if (!node.is_boolean()) {
            throw Failure{f.At("streamer"), "must be true or an object of colours"};
        }
        Hushvale::BuildStreamer(object, look);
    }

    // Makes a short burst for a stand: at a rate of 60 over 0.4 seconds, about 24 particles. It
    // neither loops nor plays on awake, so the stand has to start it through the reference
    // returned here.
    engine::Ref<engine::ParticleSystem> Sparkle(engine::SceneObject& parent, engine::Color colour) {
        auto* object = scene_.CreateObject("SpawnParticle", &parent);
        object->GetTransform().SetLocalPosition({0, 0.25f, 0});
        auto* particles = object->AddComponent<engine::ParticleSystem>();
        particles->main.loop = false;
        particles->main.playOnAwake = false;
        particles->main.duration = 0.4f;
        particles->main.startLifetime = engine::MinMaxValue{0.6f};
        particles->main.startSpeed = engine::MinMaxValue{1.2f};
        particles->main.startSize = engine::MinMaxValue{0.04f};
        particles->main.startColor = colour;
        particles->emission.rateOverTime = 60.0f;
        particles->shape.shape = engine::ParticleShape::Sphere;
        particles->shape.radius = 0.1f;
        return particles;
    }

    // Adds the step component at once but queues its references, as the objects they name may not
    // exist yet. An unknown kind fails before anything is added.
    void Step(const Fields& f, engine::SceneObject& object) {
        const std::string kind = f.Text("kind");
        Hushvale::StepBehaviour* step = nullptr;
        if (kind == "select") {
            auto* s = object.AddComponent<Hushvale::SelectStep>();
            // Captures f by value, since the parameter is gone by the time Resolve runs; the JSON
            // it refers to is still held by the caller of BuildFromDocument.
            pending_.push_back(
                {[this, f, s] { s->_selectBaseBehaviour = Find<Hushvale::SelectBaseBehaviour>(f, "turntable"); }});
            step = s;
        } else if (kind == "main" || kind == "videoMain") {
            // Both kinds share one pointer to the base type, so the links below serve live and
            // video steps alike.
            Hushvale::MainStep* s = kind == "main" ? object.AddComponent<Hushvale::MainStep>()
                                                   : object.AddComponent<Hushvale::VideoMainStep>();
            pending_.push_back({[this, f, s] {
                s->_microphoneStand = Find<Hushvale::MicrophoneStandBehaviour>(f, "microphoneStand");
                s->_itemStand = Find<Hushvale::ItemStandBehaviour>(f, "itemStand");
                s->_micTriggerCam = Find<engine::VirtualCamera>(f, "microphoneCamera");
                s->_itemTriggerCam = Find<engine::VirtualCamera>(f, "itemCamera");
                // The only optional link: a level without this key leaves the finish camera null.
                s->_finishCamera = Find<engine::VirtualCamera>(f, "finishCamera", false);
                s->_streamer = Find<Hushvale::StreamerBehaviour>(f, "streamer");
            }});
            step = s;
        } else {
            throw Failure{f.At("kind"), "must be \"select\", \"main\" or \"videoMain\""};
        }
        // Queued for every kind of step, after the links of its own kind, so "camera" is required
        // in all of them.
        pending_.push_back({[this, f, step] { step->_camera = Find<engine::VirtualCamera>(f, "camera"); }});
    }

    const ItemCatalogue& catalogue_;
    engine::Scene& scene_;
    // May be null, in which case each mesh node gets a new mesh. Otherwise it belongs to the
    // caller and must outlive the build.
    LevelAsset::Meshes* meshes_;
    std::vector<Pending> pending_;
};

}  // namespace

// Builds straight from a file, reading it anew on each call. Returns null on failure and, if error
// is not null, puts a message there that starts with the path.
engine::SceneObject* LevelAsset::Build(const std::string& path, const ItemCatalogue& catalogue, engine::Scene& scene,
                                       engine::SceneObject* parent, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = path + ": cannot be read";
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    return BuildFromText(text.str(), path, catalogue, scene, parent, error);
}

engine::SceneObject* LevelAsset::BuildFromText(const std::string& text, const std::string& path,
                                               const ItemCatalogue& catalogue, engine::Scene& scene,
                                               engine::SceneObject* parent, std::string* error) {
    auto fail = [&](const std::string& message) -> engine::SceneObject* {
        if (error) *error = path + ": " + message;
        return nullptr;
    };
    // The last argument turns parser exceptions off: broken text comes back as a discarded value,
    // tested on the next line.
    const auto doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) return fail("not valid JSON");
    return BuildFromDocument(doc, path, catalogue, scene, parent, error);
}

// The one place where a tree is made. It returns either a complete, active root or null with
// nothing left in the scene. The document must stay alive until it returns, and path is used for
// messages only.
engine::SceneObject* LevelAsset::BuildFromDocument(const Json& doc, const std::string& path,
                                                   const ItemCatalogue& catalogue, engine::Scene& scene,
                                                   engine::SceneObject* parent, std::string* error, Meshes* meshes) {
    auto fail = [&](const std::string& message) -> engine::SceneObject* {
        if (error) *error = path + ": " + message;
        return nullptr;
    };
    Builder builder(catalogue, scene, meshes);
    try {
        Fields f(doc, "");
        // Read before the root is created, so a document without a name fails while there is
        // nothing to clean up.
        const std::string name = f.Text("name");
        builder.root = scene.CreateObject("Level_" + name, parent);
        // Built switched off: nothing wakes before the tree and its references are complete.
        builder.root->SetActive(false);
        auto* level = builder.root->AddComponent<Hushvale::HushvaleLevelBehaviour>();
        auto* steps = builder.root->AddComponent<Hushvale::StepController>();
        // The sky object itself is required, but each of its three colours may be left out.
        Fields sky(f.Need("sky"), "sky");
        level->_skybox = engine::SkyMaterial::Make(sky.Colour("top", {0.4f, 0.6f, 0.9f, 1}),
                                                   sky.Colour("horizon", {0.8f, 0.85f, 0.9f, 1}),
                                                   sky.Colour("bottom", {0.3f, 0.3f, 0.35f, 1}));
        const auto& followers = f.Need("followers");
        // The order of the tests matters: the size is known to be 2 before an element is read, and
        // both are whole numbers before they are compared. [5, 5] passes, [25, 10] fails, and so
        // does [1.0, 2], because 1.0 is parsed as a floating-point number.
        if (!followers.is_array() || followers.size() != 2 || !followers[0].is_number_integer() ||
            !followers[1].is_number_integer() || followers[0].get<int>() > followers[1].get<int>() ||
            followers[0].get<int>() < 0)
            throw Failure{"followers", "must be [min, max] whole numbers with 0 <= min <= max"};
        level->_followerCountIncrementMin = followers[0].get<int>();
        level->_followerCountIncrementMax = followers[1].get<int>();
        const auto& objects = f.Need("objects");
        if (!objects.is_array()) throw Failure{"objects", "must be a list"};
        for (std::size_t i = 0; i < objects.size(); ++i)
            builder.Node(objects[i], "objects[" + std::to_string(i) + "]", builder.root);
        // Must follow the loop over all objects, so that a step in the first entry can name a
        // camera in the last.
        builder.Resolve();
        // Directs every virtual camera of the level: it collects them when the level wakes.
        scene.CreateObject("CameraDirector", builder.root)->AddComponent<Hushvale::CameraController>();
        steps->_streamSteps = builder.StepList(f, "streamSteps");
        steps->_videoSteps = builder.StepList(f, "videoSteps");
        // Found by type in the finished tree, unlike the streamer of a main step, which the file
        // names by path.
        level->_streamer = builder.root->GetComponentInChildren<Hushvale::StreamerBehaviour>(true);
    } catch (const Failure& failure) {
        if (builder.root != nullptr) scene.Destroy(builder.root);
        return fail(failure.field + " " + failure.message);
    } catch (const Json::exception& e) {
        if (builder.root != nullptr) scene.Destroy(builder.root);
        return fail(std::string("malformed value: ") + e.what());
    }
    // Comes last and outside the try block: a level that failed has been destroyed without ever
    // being switched on.
    builder.root->SetActive(true);
    return builder.root;
}

// Checks only that each file parses and has a text as its name; the rest is checked when the level
// is built. A bad file is reported and skipped, so it does not keep the others from loading.
std::vector<LevelFile> LevelAsset::List(const std::string& folder, std::vector<std::string>* errors) {
    std::vector<LevelFile> out;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    if (ec && errors) errors->push_back(folder + ": cannot be listed");
    // A directory is listed in no fixed order, and this order becomes that of the names
    // RegisterAll returns. It compares text, so "level10.json" comes before "level2.json"; pad
    // numbers with zeros where the order counts.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        auto doc = Json::parse(text.str(), nullptr, false);
        // A file that cannot be opened gives an empty text, which does not parse, and lands here
        // too. The contains test must come before doc["name"], which would add a missing key to
        // this non-const document.
        if (doc.is_discarded() || !doc.is_object() || !doc.contains("name") || !doc["name"].is_string()) {
            if (errors) errors->push_back(file.string() + ": name is missing or the file is not valid JSON");
            continue;
        }
        // Copied out before the document is moved into its shared pointer.
        auto name = doc["name"].get<std::string>();
        out.push_back({std::move(name), file.string(), std::make_shared<const Json>(std::move(doc))});
    }
    return out;
}

// Returns the names of all levels listed, in file order. A level whose content is wrong is still
// among them, as that shows only when it is built; the error is then logged and the builder
// returns null.
std::vector<std::string> LevelAsset::RegisterAll(const std::string& folder,
                                                 std::shared_ptr<const ItemCatalogue> catalogue,
                                                 engine::AssetRegistry& assets) {
    std::vector<std::string> errors;
    std::vector<std::string> names;
    for (const auto& level : List(folder, &errors)) {
        names.push_back(level.name);
        // One map for each level: replays of a level share its meshes, while two levels with the
        // same shapes do not.
        auto meshes = std::make_shared<Meshes>();
        // Captures by value, so the document, catalogue and meshes live as long as the registered
        // builder, well after this function and its list are gone. The parsed document is reused,
        // so later changes to the file have no effect on a registered level.
        assets.Register("Levels/Level_" + level.name, [path = level.path, doc = level.document, catalogue, meshes](
                                                          engine::Scene& scene, engine::SceneObject* parent) {
            std::string error;
            auto* root = BuildFromDocument(*doc, path, *catalogue, scene, parent, &error, meshes.get());
            if (root == nullptr) engine::Log::Error("Level asset " + error);
            return root;
        });
    }
    for (const auto& e : errors) engine::Log::Error("Level asset " + e);
    return names;
}

}  // namespace HushvaleContent
