/*
 * Plays key-framed clips on the bones under an object, with a state machine on each layer choosing
 * the clip, and reads clips and state machines from JSON. A frame hook steps the enabled
 * animators: a step advances playback times, gathers the events passed, builds a pose from rest
 * and layers, writes it to the bones, looks for transitions, then runs the IK pass and hands out
 * the events. Bones are addressed by index into a list that is filled by the first step after a
 * controller or avatar change. Cross-fades, state queries and the step share one playback record
 * per layer.
 */
#include "engine/animation.hpp"
// Sections:
//   sampling                 key-frame sampling and JSON number rows (anonymous namespace)
//   AnimationClip            length, reading a clip from JSON
//   AnimatorController       reading layers, states, parameters and transitions from JSON
//   AnimationWorld           the frame hook that steps every animator
//   Animator: set-up         enable/disable, controller and avatar, bone binding
//   Animator: states         finding states, cross-fades, play, state and transition info
//   Animator: parameters     floats, integers, bools, triggers, transition conditions
//   Animator: the step       pose sampling, key-frame events, evaluation, the IK pass, dispatch
//   Animator: IK settings    goals, hints, look-at, bone local rotations

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/application.hpp"
#include "engine/log.hpp"

namespace engine {
namespace {

// Summed float frame times land a hair off round values; this close counts as reached.
constexpr double kSlack = 1e-5;
// A step that spans more passes of a looping clip than this fires each event this often at most.
constexpr long kMaxPassesPerStep = 100;

// Value of a sorted, non-empty track at time t; callers check for an empty one. Times before the
// first or after the last key hold that key's value. Between two keys the weight is linear in
// time: keys at 1 and 3 sampled at 1.5 give 0.25.
template <class T, class Lerp>
T SampleKeys(const std::vector<Keyframe<T>>& keys, float t, Lerp lerp) {
    if (keys.size() == 1 || t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Finds the first key later than t. The two returns above guarantee that it exists and is not
    // the front one, so stepping back by one is valid. Of two keys at the same time inside a track
    // the second one starts the next stretch, which makes a jump.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe<T>& k) { return v < k.time; });
    const auto& b = *it;
    const auto& a = *(it - 1);
    const float span = b.time - a.time;
    return lerp(a.value, b.value, span > 0.0f ? (t - a.time) / span : 1.0f);
}

// After a false result `out` may hold the numbers read before the bad one, so it is usable only
// after true. An empty array passes; callers check the count themselves.
bool ReadNumbers(const nlohmann::json& row, std::vector<float>& out) {
    if (!row.is_array()) return false;
    out.clear();
    for (const auto& v : row) {
        if (!v.is_number()) return false;
        const float f = v.get<float>();
        if (!std::isfinite(f)) return false;
        out.push_back(f);
    }
    return true;
}

// The match is exact, case included. No value means an unknown name, which the controller reader
// reports as an error.
std::optional<AnimatorConditionMode> ModeFromName(const std::string& m) {
    if (m == "if") return AnimatorConditionMode::If;
    if (m == "ifNot") return AnimatorConditionMode::IfNot;
    if (m == "greater") return AnimatorConditionMode::Greater;
    if (m == "less") return AnimatorConditionMode::Less;
    if (m == "equals") return AnimatorConditionMode::Equals;
    if (m == "notEqual") return AnimatorConditionMode::NotEqual;
    return std::nullopt;
}

std::optional<AnimatorParameterType> TypeFromName(const std::string& t) {
    if (t == "float") return AnimatorParameterType::Float;
    if (t == "int") return AnimatorParameterType::Int;
    if (t == "bool") return AnimatorParameterType::Bool;
    if (t == "trigger") return AnimatorParameterType::Trigger;
    return std::nullopt;
}

// A value of the wrong JSON type counts as missing and quietly becomes the fallback. A reader that
// must refuse it passes a fallback it can recognise, as the clip length does with -1.
float NumberOr(const nlohmann::json& o, const char* key, float fallback) {
    return o.contains(key) && o.at(key).is_number() ? o.at(key).get<float>() : fallback;
}
bool BoolOr(const nlohmann::json& o, const char* key, bool fallback) {
    return o.contains(key) && o.at(key).is_boolean() ? o.at(key).get<bool>() : fallback;
}
std::string TextOr(const nlohmann::json& o, const char* key, std::string fallback = {}) {
    return o.contains(key) && o.at(key).is_string() ? o.at(key).get<std::string>() : fallback;
}

}  // namespace

// ---- AnimationClip ----

float AnimationClip::Length() const {
    // A length given in the file wins over the keys, even when it is shorter: keys up to 1.0 with
    // a length of 0.8 loop at 0.8, and a length of 1.2 holds the last keys for 0.2 before the next
    // pass.
    if (length_ >= 0.0f) return length_;
    float len = 0.0f;
    for (const auto& c : curves) {
        if (!c.position.empty()) len = std::max(len, c.position.back().time);
        if (!c.rotation.empty()) len = std::max(len, c.rotation.back().time);
        if (!c.scale.empty()) len = std::max(len, c.scale.back().time);
    }
    // Events count too, so one placed after the last key is still inside the pass.
    for (const auto& e : events) len = std::max(len, e.time);
    return len;
}

// Stops at the first malformed part, returning null with the reason in `error` when that is given.
// On success `error` is left as it was.
std::shared_ptr<AnimationClip> AnimationClip::FromJson(const nlohmann::json& doc, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AnimationClip> {
        if (error != nullptr) *error = why;
        return nullptr;
    };
    if (!doc.is_object()) return fail("a clip is an object");
    auto clip = std::make_shared<AnimationClip>();
    clip->name = TextOr(doc, "name");
    clip->loop = BoolOr(doc, "loop", true);
    if (doc.contains("length")) {
        const float len = NumberOr(doc, "length", -1.0f);
        // The fallback of -1 makes a length that is not a number fail the same test as a negative
        // one.
        if (!(len >= 0.0f) || !std::isfinite(len)) return fail("\"length\" must be a number from 0");
        clip->length_ = len;
    }
    std::vector<float> row;
    if (doc.contains("curves")) {
        if (!doc.at("curves").is_array()) return fail("\"curves\" must be a list");
        for (const auto& c : doc.at("curves")) {
            if (!c.is_object()) return fail("a curve is an object");
            BoneCurve curve;
            curve.path = TextOr(c, "path");
            // A missing track is fine and stays empty, so sampling leaves that part of the bone's
            // pose to whatever lies under it.
            auto vectors = [&](const char* key, std::vector<Keyframe<Vector3>>& out) -> bool {
                if (!c.contains(key)) return true;
                if (!c.at(key).is_array()) return false;
                for (const auto& k : c.at(key)) {
                    if (!ReadNumbers(k, row) || row.size() != 4) return false;
                    out.push_back({row[0], {row[1], row[2], row[3]}});
                }
                return true;
            };
            if (!vectors("position", curve.position) || !vectors("scale", curve.scale))
                return fail("position and scale keys are [time, x, y, z]");
            if (c.contains("rotation")) {
                if (!c.at("rotation").is_array()) return fail("\"rotation\" must be a list");
                for (const auto& k : c.at("rotation")) {
                    if (!ReadNumbers(k, row) || (row.size() != 4 && row.size() != 5))
                        return fail("rotation keys are [time, x, y, z] in degrees or [time, x, y, z, w]");
                    // The count of numbers tells the two forms apart: [0.5, 0, 90, 0] is 90
                    // degrees about y at time 0.5, while five numbers are a time and a quaternion.
                    // The latter is normalized because interpolating rotations expects unit
                    // length.
                    const Quaternion q = row.size() == 4 ? Quaternion::Euler(row[1], row[2], row[3])
                                                         : Quaternion{row[1], row[2], row[3], row[4]}.normalized();
                    curve.rotation.push_back({row[0], q});
                }
            }
            // SampleKeys searches by time and Length reads the last key, so both depend on this
            // order. The stable sort keeps keys of equal time as the file lists them, which
            // decides the direction of a jump.
            auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
            std::stable_sort(curve.position.begin(), curve.position.end(), byTime);
            std::stable_sort(curve.rotation.begin(), curve.rotation.end(), byTime);
            std::stable_sort(curve.scale.begin(), curve.scale.end(), byTime);
            clip->curves.push_back(std::move(curve));
        }
    }
    if (doc.contains("events")) {
        if (!doc.at("events").is_array()) return fail("\"events\" must be a list");
        for (const auto& e : doc.at("events")) {
            if (!e.is_object() || !e.contains("function") || !e.at("function").is_string())
                return fail("an event needs a \"function\" name");
            AnimationEvent ev;
            ev.time = NumberOr(e, "time", 0.0f);
            ev.functionName = e.at("function").get<std::string>();
            // Only a number written as an integer is taken: 2 is read as 2, while 2.0 or a text
            // gives 0.
            ev.intParameter = e.contains("int") && e.at("int").is_number_integer() ? e.at("int").get<int>() : 0;
            ev.floatParameter = NumberOr(e, "float", 0.0f);
            ev.stringParameter = TextOr(e, "string");
            if (!std::isfinite(ev.time) || ev.time < 0.0f) return fail("an event's time must be a number from 0");
            clip->events.push_back(std::move(ev));
        }
        // CollectEvents goes through the list in order, so events reached in the same pass of the
        // clip are handed out by time, and those of equal time in file order.
        std::stable_sort(clip->events.begin(), clip->events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    return clip;
}

// ---- AnimatorController ----

std::shared_ptr<AnimatorController> AnimatorController::FromJson(
    const nlohmann::json& doc, const std::function<std::shared_ptr<AnimationClip>(const std::string&)>& clips,
    std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AnimatorController> {
        if (error != nullptr) *error = why;
        return nullptr;
    };
    if (!doc.is_object()) return fail("a controller is an object");
    // State names in "to" and "defaultState" and parameter names in conditions are not compared
    // with what the controller declares. At run time a transition to an unknown state is passed
    // over, a condition on an unknown parameter does not hold, and an unknown default leaves the
    // layer on its first state.
    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = TextOr(doc, "name");
    if (doc.contains("parameters")) {
        if (!doc.at("parameters").is_array()) return fail("\"parameters\" must be a list");
        for (const auto& p : doc.at("parameters")) {
            if (!p.is_object() || TextOr(p, "name").empty()) return fail("a parameter needs a name");
            auto type = TypeFromName(TextOr(p, "type", "float"));
            if (!type) return fail("unknown parameter type of \"" + TextOr(p, "name") + "\"");
            float def = NumberOr(p, "default", 0.0f);
            // Parameters of every type are stored as one float, so a default of true becomes 1 and
            // false becomes 0.
            if (p.contains("default") && p.at("default").is_boolean()) def = p.at("default").get<bool>() ? 1.0f : 0.0f;
            ctl->parameters.push_back({TextOr(p, "name"), *type, def});
        }
    }
    std::string why;
    // Shared by the states' own lists and the any-state lists. On failure it leaves the reason in
    // `why`, and the caller puts the state's or layer's name in front of it.
    auto transitions = [&](const nlohmann::json& list, std::vector<AnimatorTransition>& out) -> bool {
        if (!list.is_array()) {
            why = "transitions must be a list";
            return false;
        }
        for (const auto& t : list) {
            if (!t.is_object() || TextOr(t, "to").empty()) {
                why = "a transition needs \"to\"";
                return false;
            }
            AnimatorTransition tr;
            tr.to = TextOr(t, "to");
            tr.hasExitTime = BoolOr(t, "hasExitTime", false);
            tr.exitTime = NumberOr(t, "exitTime", 1.0f);
            // A negative duration becomes 0, which StartFade treats as a cut.
            tr.duration = std::max(0.0f, NumberOr(t, "duration", 0.25f));
            tr.fixedDuration = BoolOr(t, "fixedDuration", true);
            if (t.contains("conditions")) {
                if (!t.at("conditions").is_array()) {
                    why = "conditions must be a list";
                    return false;
                }
                for (const auto& c : t.at("conditions")) {
                    // An entry that is not an object gives no mode and so ends in the same error
                    // as an unknown mode. Without "mode" the condition is "if".
                    auto mode = c.is_object() ? ModeFromName(TextOr(c, "mode", "if")) : std::nullopt;
                    if (!mode || TextOr(c, "parameter").empty()) {
                        why = "a condition needs a parameter and a known mode";
                        return false;
                    }
                    tr.conditions.push_back({TextOr(c, "parameter"), *mode, NumberOr(c, "threshold", 0.0f)});
                }
            }
            out.push_back(std::move(tr));
        }
        return true;
    };
    // At least one layer is required, though a layer may have no states; it then plays nothing.
    if (!doc.contains("layers") || !doc.at("layers").is_array() || doc.at("layers").empty())
        return fail("a controller needs a list of \"layers\"");
    for (const auto& l : doc.at("layers")) {
        if (!l.is_object()) return fail("a layer is an object");
        AnimatorLayer layer;
        layer.name = TextOr(l, "name", "Base Layer");
        layer.defaultState = TextOr(l, "defaultState");
        if (l.contains("states")) {
            if (!l.at("states").is_array()) return fail("\"states\" must be a list");
            for (const auto& s : l.at("states")) {
                if (!s.is_object() || TextOr(s, "name").empty()) return fail("a state needs a name");
                AnimatorState state;
                state.name = TextOr(s, "name");
                state.speed = NumberOr(s, "speed", 1.0f);
                if (s.contains("clip")) {
                    const auto& c = s.at("clip");
                    if (c.is_string()) {
                        // A text names a clip looked up through the callback. Without a callback
                        // each clip given by name is an error, while a clip written out in place
                        // still works.
                        state.clip = clips ? clips(c.get<std::string>()) : nullptr;
                        if (!state.clip) return fail("unknown clip \"" + c.get<std::string>() + "\"");
                    } else {
                        state.clip = AnimationClip::FromJson(c, &why);
                        if (!state.clip) return fail("state \"" + state.name + "\": " + why);
                    }
                }
                if (s.contains("transitions") && !transitions(s.at("transitions"), state.transitions))
                    return fail("state \"" + state.name + "\": " + why);
                layer.states.push_back(std::move(state));
            }
        }
        if (l.contains("anyState") && !transitions(l.at("anyState"), layer.anyStateTransitions))
            return fail("layer \"" + layer.name + "\": " + why);
        ctl->layers.push_back(std::move(layer));
    }
    return ctl;
}

// ---- AnimationWorld ----

AnimationWorld::AnimationWorld(Application& app) : app_(app) {
    // The hook captures `this`, so the world has to stay at its address and the destructor must
    // take the hook out.
    hook_ = app.AddFrameHook(FrameSlot::Tweens, [this] {
        const FrameClock& clock = app_.Clock();
        // Indexed: an event handler may enable or disable animators during the pass.
        for (std::size_t i = 0; i < animators_.Items().size(); ++i) {
            Animator* a = animators_.Items()[i];
            // Each animator picks its own clock: with unscaled time it keeps moving while the
            // application's time is slowed or stopped.
            a->Evaluate(a->updateMode == AnimatorUpdateMode::UnscaledTime ? clock.unscaledDeltaTime : clock.deltaTime);
        }
    });
}

AnimationWorld::~AnimationWorld() { app_.RemoveFrameHook(hook_); }

AnimationWorld& AnimationWorld::Current() { return Application::Current().Service<AnimationWorld>(); }

// ---- Animator: set-up ----

void Animator::OnEnable() {
    // Without a running application the animator joins no world and nothing steps it; world_ then
    // stays null, which OnDisable checks for.
    if (!Application::HasCurrent()) return;
    world_ = &AnimationWorld::Current();
    world_->animators_.Add(this, slot_);
}

// Leaves the world that was joined, through the stored pointer, rather than asking for the current
// one again.
void Animator::OnDisable() {
    if (world_ != nullptr) world_->animators_.Remove(slot_);
    world_ = nullptr;
}

// Starts over: parameters go back to their defaults, each layer to its default state at time 0,
// and running fades are dropped. Binding is put off to the next step. Null is allowed and leaves
// the animator without layers.
void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
    controller_ = std::move(controller);
    layers_.clear();
    parameters_.clear();
    bound_ = false;
    if (!controller_) return;
    // If two parameters share a name, the later one replaces the earlier.
    for (const auto& p : controller_->parameters) parameters_[p.name] = {p.type, p.defaultValue};
    for (const auto& layer : controller_->layers) {
        LayerRun run;
        // -1 stands for a layer without states, which the step and the queries skip. Otherwise the
        // first state is the default unless defaultState names another.
        int state = layer.states.empty() ? -1 : 0;
        for (std::size_t i = 0; i < layer.states.size(); ++i)
            if (!layer.defaultState.empty() && layer.states[i].name == layer.defaultState) state = static_cast<int>(i);
        // The last value marks the state as just entered, so that an event at time 0 fires in the
        // first step.
        run.current = {state, 0.0, 0.0, true};
        layers_.push_back(std::move(run));
    }
}

// Only marks the binding as stale. Playback goes on from where it is, and the next step works out
// the human bones again.
void Animator::SetAvatar(std::shared_ptr<HumanoidAvatar> avatar) {
    avatar_ = std::move(avatar);
    bound_ = false;
}

// Uses the index made by Bind, and falls back to the slower search by path while the binding is
// stale. Null if the bone is not mapped, was not found, or its object has since been destroyed.
Transform* Animator::BoneAt(HumanBodyBones bone) const {
    if (!bound_) return GetBoneTransform(bone);
    const int i = humanBones_[static_cast<std::size_t>(bone)];
    if (i < 0) return nullptr;
    SceneObject* o = bones_[static_cast<std::size_t>(i)].object.Get();
    return o != nullptr ? &o->GetTransform() : nullptr;
}

// True only while every bone the avatar maps has a living object. Evaluate asks this each step, so
// losing one mapped bone turns the whole IK pass off.
bool Animator::IsHuman() const {
    if (!avatar_ || !avatar_->IsValid()) return false;
    if (bound_) {
        for (std::size_t i = 0; i < kHumanBoneCount; ++i)
            if (avatar_->mapped[i] && BoneAt(static_cast<HumanBodyBones>(i)) == nullptr) return false;
        return true;
    }
    for (std::size_t i = 0; i < kHumanBoneCount; ++i)
        if (avatar_->mapped[i] && GetBoneTransform(static_cast<HumanBodyBones>(i)) == nullptr) return false;
    return true;
}

// Searches the hierarchy on each call. An empty path means the animator's own object.
Transform* Animator::GetBoneTransform(HumanBodyBones bone) const {
    if (!avatar_ || !avatar_->Has(bone)) return nullptr;
    const std::string& path = avatar_->PathOf(bone);
    SceneObject* o = path.empty() ? &Owner() : Owner().Find(path);
    return o != nullptr ? &o->GetTransform() : nullptr;
}

// Index of the binding for a path, added on first use, or -1 when no object is there. Curves and
// human bones with the same path share one binding, so they write to the same pose entry.
int Animator::BoneIndex(const std::string& path) {
    SceneObject* o = path.empty() ? &Owner() : Owner().Find(path);
    // The rest pose is the object's local transform at the moment of binding, so the bone should
    // not yet have been moved by a clip.
    auto fresh = [&] {
        const Transform& t = o->GetTransform();
        return BoneBinding{path, Ref<SceneObject>(o), {t.LocalPosition(), t.LocalRotation(), t.LocalScale()}};
    };
    for (std::size_t i = 0; i < bones_.size(); ++i) {
        if (bones_[i].path != path) continue;
        if (o == nullptr) return -1;
        // Replaced in place when another object sits at the path now: indices handed out stay valid.
        if (bones_[i].object.Get() != o) bones_[i] = fresh();
        return static_cast<int>(i);
    }
    // A missing bone is left out without a message; whatever refers to it is skipped when
    // sampling.
    if (o == nullptr) return -1;
    bones_.push_back(fresh());
    return static_cast<int>(bones_.size()) - 1;
}

void Animator::Bind() {
    // Bones bound before stay bound with the rest pose they had then: a new controller that leaves
    // one alone puts it back at rest, not where the old clips left it.
    curveBones_.clear();
    humanBones_.fill(-1);
    if (avatar_) {
        const Vector3 forward = GetTransform().Forward();
        for (std::size_t i = 0; i < kHumanBoneCount; ++i) {
            if (!avatar_->mapped[i]) continue;
            // An unmapped or missing bone keeps -1, which BoneAt turns into null.
            humanBones_[i] = BoneIndex(avatar_->bonePaths[i]);
            if (humanBones_[i] >= 0) {
                const Quaternion world =
                    bones_[static_cast<std::size_t>(humanBones_[i])].object->GetTransform().Rotation();
                // The animator's forward direction at this moment, expressed in the bone's own
                // space. The look-at turns this axis towards its target. A bone whose world
                // rotation is identity gets the forward direction unchanged.
                lookAxes_[i] = Quaternion::Inverse(world) * forward;
            }
        }
    }
    if (controller_) {
        for (const auto& layer : controller_->layers) {
            // These lists run parallel to the controller: layer, then state, then curve.
            auto& perState = curveBones_.emplace_back();
            for (const auto& state : layer.states) {
                auto& perCurve = perState.emplace_back();
                // The empty entry for a state without a clip stays in the list, and so does the -1
                // of a curve whose bone is missing. Dropping either would shift the indices
                // SamplePose relies on.
                if (!state.clip) continue;
                for (const auto& curve : state.clip->curves) perCurve.push_back(BoneIndex(curve.path));
            }
        }
    }
    bound_ = true;
}

// ---- Animator: states ----

bool Animator::Find(std::string_view stateName, int layer, int& outLayer, int& outState) const {
    // A negative layer searches them all, and the first match wins. The outputs are written only
    // when the result is true.
    if (!controller_) return false;
    for (std::size_t l = 0; l < controller_->layers.size(); ++l) {
        if (layer >= 0 && static_cast<std::size_t>(layer) != l) continue;
        const auto& ly = controller_->layers[l];
        std::string_view shortName = stateName;
        // "Layer Name.State" names the layer too.
        if (stateName.size() > ly.name.size() + 1 && stateName.substr(0, ly.name.size()) == ly.name &&
            stateName[ly.name.size()] == '.')
            shortName = stateName.substr(ly.name.size() + 1);
        for (std::size_t s = 0; s < ly.states.size(); ++s) {
            if (ly.states[s].name == shortName || ly.states[s].name == stateName) {
                outLayer = static_cast<int>(l);
                outState = static_cast<int>(s);
                return true;
            }
        }
    }
    return false;
}

bool Animator::HasState(int layer, std::string_view stateName) const {
    int l = 0, s = 0;
    return Find(stateName, layer, l, s);
}

// 0 for a state without a clip. The callers treat that as having no exit time, and CrossFade to
// such a state becomes a cut.
float Animator::StateLength(int layer, int state) const {
    if (!controller_ || layer < 0 || state < 0) return 0.0f;
    const auto& st = controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(state)];
    return st.clip ? st.clip->Length() : 0.0f;
}

// Makes a state the target of a layer, at once or over `seconds`. Asking for the state already
// playing, or already being faded to, changes nothing, so a request repeated every frame does not
// restart the fade.
void Animator::StartFade(int layer, int state, double seconds, double startTime) {
    LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    if (!run.fading && run.current.state == state) return;
    if (run.fading && run.next.state == state) return;
    // Too short to fade, or nothing to fade from: cut. Fades that do start are therefore longer
    // than kSlack, and dividing by fadeDuration elsewhere never meets 0.
    if (!(seconds > kSlack) || run.current.state < 0) {
        run.current = {state, startTime, startTime, true};
        run.fading = false;
        run.frozenSource = false;
        return;
    }
    if (run.fading) {
        // Interrupted: fade on from the picture of this moment.
        run.snapshot = lastPose_;
        // With a frozen source the snapshot supplies the old picture. The former target becomes
        // `current`, where the state queries see it and its time runs on, but Evaluate fires none
        // of its events.
        run.frozenSource = true;
        run.current = run.next;
    } else {
        run.frozenSource = false;
    }
    run.next = {state, startTime, startTime, true};
    run.fading = true;
    run.fadeElapsed = 0.0;
    run.fadeDuration = seconds;
}

void Animator::CrossFade(std::string_view stateName, float normalizedTransitionDuration, int layer,
                         float normalizedTimeOffset) {
    int l = 0, s = 0;
    if (!Find(stateName, layer, l, s)) {
        Log::Warning("Animator on \"" + Owner().Name() + "\" has no state \"" + std::string(stateName) + "\"");
        return;
    }
    // Both the duration and the start offset are fractions of the target state's length: 0.25 into
    // a state of 2 seconds fades over 0.5 seconds. Negative values count as 0.
    const double len = StateLength(l, s);
    StartFade(l, s, std::max(0.0f, normalizedTransitionDuration) * len, std::max(0.0f, normalizedTimeOffset) * len);
}

void Animator::CrossFadeInFixedTime(std::string_view stateName, float seconds, int layer, float fixedTimeOffset) {
    int l = 0, s = 0;
    if (!Find(stateName, layer, l, s)) {
        Log::Warning("Animator on \"" + Owner().Name() + "\" has no state \"" + std::string(stateName) + "\"");
        return;
    }
    // Same as CrossFade but in seconds, so the fade keeps its duration whatever the length of the
    // target's clip.
    StartFade(l, s, std::max(0.0f, seconds), std::max(0.0f, fixedTimeOffset));
}

// Cuts to the state even if it is already playing, which restarts it, and drops a running fade.
// The start time is a fraction of the state's length.
void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    int l = 0, s = 0;
    if (!Find(stateName, layer, l, s)) {
        Log::Warning("Animator on \"" + Owner().Name() + "\" has no state \"" + std::string(stateName) + "\"");
        return;
    }
    const double start = std::max(0.0f, normalizedTime) * StateLength(l, s);
    LayerRun& run = layers_[static_cast<std::size_t>(l)];
    run.current = {s, start, start, true};
    run.fading = false;
    run.frozenSource = false;
}

AnimatorStateInfo Animator::InfoOf(int layer, const Playback& p) const {
    AnimatorStateInfo info;
    if (!controller_ || p.state < 0) return info;
    const auto& ly = controller_->layers[static_cast<std::size_t>(layer)];
    const auto& st = ly.states[static_cast<std::size_t>(p.state)];
    info.name = st.name;
    // The same "Layer.State" form that Find accepts.
    info.fullPath = ly.name + "." + st.name;
    info.length = StateLength(layer, p.state);
    // Playback time is not wrapped, so the whole part counts finished passes: 5 seconds into a
    // looping clip of 2 seconds gives 2.5.
    info.normalizedTime = info.length > 0.0f ? static_cast<float>(p.time / info.length) : 0.0f;
    info.speed = st.speed;
    info.loop = st.clip && st.clip->loop;
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return {};
    return InfoOf(layer, layers_[static_cast<std::size_t>(layer)].current);
}

// Outside a fade the `next` record may still hold an old target, so the result is then an empty
// info.
AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= LayerCount() || !layers_[static_cast<std::size_t>(layer)].fading) return {};
    return InfoOf(layer, layers_[static_cast<std::size_t>(layer)].next);
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && layer < LayerCount() && layers_[static_cast<std::size_t>(layer)].fading;
}

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int layer) const {
    if (!IsInTransition(layer)) return {};
    const LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    // The step may carry the elapsed time past the end of the fade, hence the clamp.
    return {static_cast<float>(std::clamp(run.fadeElapsed / run.fadeDuration, 0.0, 1.0)),
            static_cast<float>(run.fadeDuration)};
}

// ---- Animator: parameters ----

Animator::ParameterValue* Animator::Parameter(std::string_view name) {
    auto it = parameters_.find(name);
    if (it == parameters_.end()) {
        Log::Warning("Animator on \"" + Owner().Name() + "\" has no parameter \"" + std::string(name) + "\"");
        return nullptr;
    }
    return &it->second;
}

// Used by the getters and by transition conditions, without a log entry; the getters answer 0 or
// false for an unknown name.
const Animator::ParameterValue* Animator::Parameter(std::string_view name) const {
    auto it = parameters_.find(name);
    return it == parameters_.end() ? nullptr : &it->second;
}

// The declared type is not checked by the setters; it matters only in ConditionsHold, which looks
// for triggers.
void Animator::SetFloat(std::string_view name, float value) {
    if (auto* p = Parameter(name)) p->value = value;
}
float Animator::GetFloat(std::string_view name) const {
    const auto* p = Parameter(name);
    return p != nullptr ? p->value : 0.0f;
}
// Kept as a float, which holds whole numbers exactly up to 16777216; larger ones may be rounded.
void Animator::SetInteger(std::string_view name, int value) {
    if (auto* p = Parameter(name)) p->value = static_cast<float>(value);
}
int Animator::GetInteger(std::string_view name) const {
    const auto* p = Parameter(name);
    return p != nullptr ? static_cast<int>(p->value) : 0;
}
void Animator::SetBool(std::string_view name, bool value) {
    if (auto* p = Parameter(name)) p->value = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(std::string_view name) const {
    const auto* p = Parameter(name);
    return p != nullptr && p->value != 0.0f;
}
// A trigger is a bool that stays set until a transition that tests it is taken or ResetTrigger
// clears it. Set while no transition can use it, it waits.
void Animator::SetTrigger(std::string_view name) { SetBool(name, true); }
void Animator::ResetTrigger(std::string_view name) { SetBool(name, false); }

// All conditions must hold; an empty list does. The names of the triggers involved are collected
// instead of being cleared here, because a later condition may still fail and the trigger must
// then survive.
bool Animator::ConditionsHold(const AnimatorTransition& t, std::vector<std::string>& triggers) const {
    for (const auto& c : t.conditions) {
        const ParameterValue* p = Parameter(c.parameter);
        if (p == nullptr) return false;
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If: ok = p->value != 0.0f; break;
            case AnimatorConditionMode::IfNot: ok = p->value == 0.0f; break;
            case AnimatorConditionMode::Greater: ok = p->value > c.threshold; break;
            case AnimatorConditionMode::Less: ok = p->value < c.threshold; break;
            // An exact comparison of floats, suited to integers and bools rather than to computed
            // values.
            case AnimatorConditionMode::Equals: ok = p->value == c.threshold; break;
            case AnimatorConditionMode::NotEqual: ok = p->value != c.threshold; break;
        }
        if (!ok) return false;
        if (p->type == AnimatorParameterType::Trigger) triggers.push_back(c.parameter);
    }
    return true;
}

// Starts at most one transition on the layer. A running fade is left to finish; only calls such as
// CrossFade or Play break into it.
void Animator::CheckTransitions(int layer) {
    LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    if (run.fading || run.current.state < 0) return;
    const auto& ly = controller_->layers[static_cast<std::size_t>(layer)];
    const auto& state = ly.states[static_cast<std::size_t>(run.current.state)];
    const float len = StateLength(layer, run.current.state);
    auto tryList = [&](const std::vector<AnimatorTransition>& list, bool fromAny) {
        for (const auto& t : list) {
            // A transition with nothing to wait for would fire every frame.
            if (t.conditions.empty() && !t.hasExitTime) continue;
            int l = 0, target = 0;
            if (!Find(t.to, layer, l, target)) continue;
            // StartFade would ignore this request, yet the list would count as having fired, and
            // the state's own transitions would not be looked at for as long as the condition
            // holds.
            if (fromAny && target == run.current.state) continue;
            // With a length of 2 and an exit time of 0.75 this is met from 1.5 seconds on. As the
            // time is not wrapped it stays met in later passes, and an exit time of 1.5 waits for
            // 3 seconds. A state without length does not meet it.
            if (t.hasExitTime && !(len > 0.0f && run.current.time / len + kSlack >= t.exitTime)) continue;
            std::vector<std::string> triggers;
            if (!ConditionsHold(t, triggers)) continue;
            // The names were found in parameters_ by ConditionsHold, so the lookup adds no entry.
            for (const auto& name : triggers) parameters_[name].value = 0.0f;
            // A relative duration is a fraction of the state being left, unlike CrossFade, which
            // measures by the target: 0.25 out of a state of 2 seconds fades over 0.5 seconds.
            StartFade(layer, target, t.fixedDuration ? t.duration : t.duration * len, 0.0);
            return true;
        }
        return false;
    };
    // Any-state transitions go first; the state's own list is tried only if none of them fired.
    if (!tryList(ly.anyStateTransitions, true)) tryList(state.transitions, false);
}

// ---- Animator: the step ----

void Animator::SamplePose(int layer, const Playback& p, std::vector<Pose>& pose) const {
    if (p.state < 0) return;
    const auto& st = controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(p.state)];
    if (!st.clip) return;
    const AnimationClip& clip = *st.clip;
    const float len = clip.Length();
    float t = static_cast<float>(p.time);
    // With a length of 2 and a time of 5, a looping clip is sampled at 1 and one that does not
    // loop holds at 2. Exactly at the end a looping clip is already back at 0.
    if (len > 0.0f) t = clip.loop ? static_cast<float>(std::fmod(p.time, static_cast<double>(len))) : std::min(t, len);
    const auto& bones = curveBones_[static_cast<std::size_t>(layer)][static_cast<std::size_t>(p.state)];
    for (std::size_t i = 0; i < clip.curves.size() && i < bones.size(); ++i) {
        if (bones[i] < 0) continue;
        Pose& out = pose[static_cast<std::size_t>(bones[i])];
        const BoneCurve& c = clip.curves[i];
        if (!c.position.empty()) out.position = SampleKeys(c.position, t, Vector3::LerpUnclamped);
        if (!c.rotation.empty()) out.rotation = SampleKeys(c.rotation, t, Quaternion::SlerpUnclamped);
        if (!c.scale.empty()) out.scale = SampleKeys(c.scale, t, Vector3::LerpUnclamped);
    }
}

// Appends the events passed between the previous and the present time of this playback. It must
// run after the times are advanced and before `entered` is cleared.
void Animator::CollectEvents(int layer, const Playback& p, std::vector<const AnimationEvent*>& out) const {
    if (p.state < 0) return;
    const auto& st = controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(p.state)];
    if (!st.clip || st.clip->events.empty()) return;
    const double len = st.clip->Length();
    // Each event time e stands for e + k × length (k = 0 only without looping); it fires for every
    // such time in (previous, time], and at the very start of a state for previous itself.
    // Both ends move by the same half slack, so consecutive steps split the time line exactly.
    const double from = p.entered ? p.previous - kSlack * 0.5 : p.previous + kSlack * 0.5;
    const double to = p.time + kSlack * 0.5;
    for (const auto& e : st.clip->events) {
        if (!st.clip->loop || len <= 0.0) {
            if (e.time > from && e.time <= to) out.push_back(&e);
            continue;
        }
        // First and last pass whose occurrence lies in the interval. For a length of 2 and an
        // event at 0.5, a step from 1 to 3 gives first = 0 + 1 and last = 1, so it fires once, for
        // time 2.5.
        const long first = static_cast<long>(std::floor((from - e.time) / len)) + 1;
        const long last = static_cast<long>(std::floor((to - e.time) / len));
        // Passes before 0 do not exist, hence the lower bound. The cap keeps a huge step over a
        // very short clip from filling the list.
        for (long k = std::max(0L, first); k <= last && k - std::max(0L, first) < kMaxPassesPerStep; ++k)
            out.push_back(&e);
    }
}

// One step of the animator. An avatar without a controller is enough: there are no layers then,
// and the bones stay at rest for the IK pass to work on.
void Animator::Evaluate(float dt) {
    if (!controller_ && !avatar_) return;
    if (!bound_) Bind();
    // A negative speed or frame time counts as 0, so the step as a whole does not run backwards.
    const double step = std::max(0.0, static_cast<double>(dt) * speed);
    std::vector<const AnimationEvent*> events;

    for (int l = 0; l < LayerCount(); ++l) {
        LayerRun& run = layers_[static_cast<std::size_t>(l)];
        if (run.current.state < 0) continue;
        const auto& ly = controller_->layers[static_cast<std::size_t>(l)];
        auto advance = [&](Playback& p) {
            const float stateSpeed = ly.states[static_cast<std::size_t>(p.state)].speed;
            p.previous = p.time;
            // The time is left unwrapped, so exit times and normalized times can count passes.
            p.time += step * stateSpeed;
        };
        advance(run.current);
        // During an ordinary fade both the old and the new state fire their events; after an
        // interruption the old side is a still picture and fires none.
        if (!run.frozenSource) CollectEvents(l, run.current, events);
        run.current.entered = false;
        if (run.fading) {
            advance(run.next);
            CollectEvents(l, run.next, events);
            run.next.entered = false;
            // The fade runs on the animator's step alone; the speeds of its two states do not
            // stretch it.
            run.fadeElapsed += step;
        }
    }

    // Pose: rest, then each layer over it.
    std::vector<Pose>& pose = scratchA_;
    pose.resize(bones_.size());
    for (std::size_t i = 0; i < bones_.size(); ++i) pose[i] = bones_[i].rest;
    for (int l = 0; l < LayerCount(); ++l) {
        LayerRun& run = layers_[static_cast<std::size_t>(l)];
        if (run.current.state < 0) continue;
        if (!run.fading) {
            SamplePose(l, run.current, pose);
            continue;
        }
        std::vector<Pose>& target = scratchB_;
        // Both sides of the fade start from the pose of the layers below. A bone that only the old
        // state moves therefore glides back to that pose instead of stopping where it was.
        target = pose;
        SamplePose(l, run.next, target);
        // The sizes differ if the fade was interrupted before the first step, when no pose had
        // been kept, or if binding has added bones since. The current state is then sampled in
        // place of the snapshot.
        if (run.frozenSource && run.snapshot.size() == pose.size()) {
            pose = run.snapshot;
        } else {
            SamplePose(l, run.current, pose);
        }
        // A fade of 0.25 seconds stepped by 0.1 has weights 0.4, 0.8 and then 1, as 0.3 is clamped
        // to the end.
        const auto w = static_cast<float>(std::clamp(run.fadeElapsed / run.fadeDuration, 0.0, 1.0));
        for (std::size_t i = 0; i < pose.size(); ++i) {
            pose[i].position = Vector3::LerpUnclamped(pose[i].position, target[i].position, w);
            pose[i].rotation = Quaternion::Slerp(pose[i].rotation, target[i].rotation, w);
            pose[i].scale = Vector3::LerpUnclamped(pose[i].scale, target[i].scale, w);
        }
        // The target takes over in the step that reaches the end, after its pose was blended in at
        // practically full weight, so nothing jumps.
        if (run.fadeElapsed + kSlack >= run.fadeDuration) {
            run.current = run.next;
            run.fading = false;
            run.frozenSource = false;
            run.snapshot.clear();
        }
    }
    // Kept before the IK pass, so a fade interrupted later starts from the animated pose without
    // the IK corrections.
    lastPose_ = pose;
    // Each bound bone is written in each step, also those no clip moves now. A change made to one
    // from elsewhere lasts only until the next step.
    for (std::size_t i = 0; i < bones_.size(); ++i) {
        SceneObject* o = bones_[i].object.Get();
        if (o == nullptr) continue;
        Transform& t = o->GetTransform();
        t.SetLocalPosition(pose[i].position);
        t.SetLocalRotation(pose[i].rotation);
        t.SetLocalScale(pose[i].scale);
    }

    // Transitions by parameters start after the pose, from the next step on.
    for (int l = 0; l < LayerCount(); ++l) CheckTransitions(l);

    Ref<Animator> self(this);
    // IK corrects the pose just written, so it must follow it. Its receivers may destroy this
    // animator, hence the test of `self` before any member is used again. Events come last, so
    // their handlers see the finished pose.
    if (IsHuman()) RunIk();
    if (self && !events.empty()) Dispatch(events);
}

// Asks the receivers for their IK settings, then applies bone rotations, look-at and limbs in that
// order. Settings are cleared first, so they last for one step and have to be given anew in each
// OnAnimatorIK.
void Animator::RunIk() {
    goals_ = {};
    lookAt_[0] = 0.0f;
    boneOverrides_.clear();
    Ref<Animator> self(this);
    std::vector<Ref<Component>> refs;
    // A copy of the list as weak references, because a receiver may add, remove or destroy
    // components while the loop runs.
    for (const auto& c : Owner().Components()) refs.emplace_back(c.get());
    for (auto& ref : refs) {
        Component* c = ref.Get();
        if (c == nullptr || !c->IsActiveAndEnabled()) continue;
        if (auto* receiver = dynamic_cast<AnimatorIKReceiver*>(c)) receiver->OnAnimatorIK(0);
        if (!self) return;
    }

    for (const auto& [bone, rotation] : boneOverrides_)
        if (Transform* t = BoneAt(bone)) t->SetLocalRotation(rotation);

    if (lookAt_[0] > 0.0f) {
        using B = HumanBodyBones;
        const float weight = std::clamp(lookAt_[0], 0.0f, 1.0f);
        // The clamp weight narrows how far a bone may turn: 0 allows 180 degrees, 0.5 allows 90
        // and 1 allows none.
        const float maxDegrees = 180.0f * (1.0f - std::clamp(lookAt_[4], 0.0f, 1.0f));
        auto turn = [&](B bone, float w, float limit) {
            if (Transform* t = BoneAt(bone))
                TurnBoneTowards(*t, lookAxes_[static_cast<std::size_t>(bone)], lookAtPosition_, weight * w, limit);
        };
        // Parents turn before their children, so the head and eyes only make up what the body
        // left. Spine and chest share the body weight: 0.4 gives 0.2 to each, times the overall
        // weight.
        turn(B::Spine, lookAt_[1] * 0.5f, maxDegrees);
        turn(B::Chest, lookAt_[1] * 0.5f, maxDegrees);
        turn(B::Head, lookAt_[2], maxDegrees);
        // The eyes are given the full 180 degrees whatever the clamp weight.
        turn(B::LeftEye, lookAt_[3], 180.0f);
        turn(B::RightEye, lookAt_[3], 180.0f);
    }

    using B = HumanBodyBones;
    struct Limb {
        AvatarIKGoal goal;
        B upper, lower, end;
    };
    constexpr Limb limbs[] = {{AvatarIKGoal::LeftFoot, B::LeftUpperLeg, B::LeftLowerLeg, B::LeftFoot},
                              {AvatarIKGoal::RightFoot, B::RightUpperLeg, B::RightLowerLeg, B::RightFoot},
                              {AvatarIKGoal::LeftHand, B::LeftUpperArm, B::LeftLowerArm, B::LeftHand},
                              {AvatarIKGoal::RightHand, B::RightUpperArm, B::RightLowerArm, B::RightHand}};
    // Limbs come last because turning the spine or chest carries the arms along and would pull a
    // hand off its goal.
    for (const auto& limb : limbs) {
        const IkGoal& g = goals_[static_cast<std::size_t>(limb.goal)];
        // A hint weight alone does not bring a limb into play.
        if (g.positionWeight <= 0.0f && g.rotationWeight <= 0.0f) continue;
        Transform* upper = BoneAt(limb.upper);
        Transform* lower = BoneAt(limb.lower);
        Transform* end = BoneAt(limb.end);
        // The solver needs all three joints, so a limb with one missing keeps its animated pose.
        if (upper == nullptr || lower == nullptr || end == nullptr) continue;
        SolveTwoBoneIk(*upper, *lower, *end, g.position, g.rotation, g.positionWeight, g.rotationWeight, g.hint,
                       g.hintWeight);
    }
}

// Offers each event to every active receiver on the object, in component order; one that handles
// it does not keep it from the others.
void Animator::Dispatch(const std::vector<const AnimationEvent*>& events) {
    Ref<Animator> self(this);
    for (const AnimationEvent* e : events) {
        bool handled = false;
        // Built again for each event, since the handlers of the one before may have changed the
        // components.
        std::vector<Ref<Component>> refs;
        for (const auto& c : Owner().Components()) refs.emplace_back(c.get());
        for (auto& ref : refs) {
            Component* c = ref.Get();
            if (c == nullptr || !c->IsActiveAndEnabled()) continue;
            // The call stands to the left of the `||` on purpose: the other way round, receivers
            // after the first that handled the event would not be called.
            if (auto* receiver = dynamic_cast<AnimationEventReceiver*>(c))
                handled = receiver->OnAnimationEvent(*e) || handled;
            if (!self) return;  // a handler destroyed this animator: the clip it came from is gone
        }
        // Warned once per function name on this animator, so a looping clip does not fill the log.
        if (!handled && std::find(warnedEvents_.begin(), warnedEvents_.end(), e->functionName) == warnedEvents_.end()) {
            warnedEvents_.push_back(e->functionName);
            Log::Warning("Animation event \"" + e->functionName + "\" on \"" + Owner().Name() + "\" has no receiver");
        }
    }
}

// ---- Animator: IK settings ----

void Animator::SetIKPosition(AvatarIKGoal goal, const Vector3& position) {
    // Like the other IK setters this works from within OnAnimatorIK; a value set between steps is
    // cleared before the pass uses it.
    goals_[static_cast<std::size_t>(goal)].position = position;
}
void Animator::SetIKRotation(AvatarIKGoal goal, const Quaternion& rotation) {
    goals_[static_cast<std::size_t>(goal)].rotation = rotation;
}
void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
    goals_[static_cast<std::size_t>(goal)].positionWeight = std::clamp(weight, 0.0f, 1.0f);
}
void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
    goals_[static_cast<std::size_t>(goal)].rotationWeight = std::clamp(weight, 0.0f, 1.0f);
}

namespace {
// A hint has no record of its own: a knee or elbow is stored with the goal of the foot or hand at
// the end of its limb.
AvatarIKGoal GoalOfHint(AvatarIKHint hint) {
    switch (hint) {
        case AvatarIKHint::LeftKnee: return AvatarIKGoal::LeftFoot;
        case AvatarIKHint::RightKnee: return AvatarIKGoal::RightFoot;
        case AvatarIKHint::LeftElbow: return AvatarIKGoal::LeftHand;
        case AvatarIKHint::RightElbow: return AvatarIKGoal::RightHand;
    }
    // Reached only with a value outside the four listed.
    return AvatarIKGoal::LeftFoot;
}
}  // namespace

void Animator::SetIKHintPosition(AvatarIKHint hint, const Vector3& position) {
    goals_[static_cast<std::size_t>(GoalOfHint(hint))].hint = position;
}
void Animator::SetIKHintPositionWeight(AvatarIKHint hint, float weight) {
    goals_[static_cast<std::size_t>(GoalOfHint(hint))].hintWeight = std::clamp(weight, 0.0f, 1.0f);
}
// Not cleared between steps, unlike the weight, without which the position has no effect.
void Animator::SetLookAtPosition(const Vector3& position) { lookAtPosition_ = position; }
// Stored as given; RunIk clamps the overall weight and the clamp weight to 0..1 when it uses them.
void Animator::SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight) {
    lookAt_[0] = weight;
    lookAt_[1] = bodyWeight;
    lookAt_[2] = headWeight;
    lookAt_[3] = eyesWeight;
    lookAt_[4] = clampWeight;
}
// Holds one entry per bone, and the last call wins. RunIk applies it before the look-at and the
// limbs, which may turn the same bone further.
void Animator::SetBoneLocalRotation(HumanBodyBones bone, const Quaternion& rotation) {
    for (auto& [b, q] : boneOverrides_)
        if (b == bone) {
            q = rotation;
            return;
        }
    boneOverrides_.emplace_back(bone, rotation);
}

}  // namespace engine
