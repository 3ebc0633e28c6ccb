#pragma once
// Animation: clips of key-framed bone transforms, state machines that play them with cross-fades,
// key-frame events, and the humanoid IK pass.
//
// Clips animate the local position, rotation and scale of bones named by paths below the animator's
// object ("Hips/Spine"), interpolating linearly between keys (rotations along the shorter arc).
// A controller has layers ("Base Layer") of named states, each playing a clip; states are found by
// their short name ("Idle") or by layer and name ("Base Layer.Idle").
//
// Each frame, after the components' Update (and the routines and tweens), every enabled animator:
//   1. advances its states and transitions by the frame's time (scaled, unless updateMode says
//      UnscaledTime) × speed, and starts transitions whose conditions hold;
//   2. puts every bone it animates back to its rest pose, then writes the sampled pose: during a
//      cross-fade the two poses are blended by the fade's progress;
//   3. runs the IK pass when it has a humanoid avatar: OnAnimatorIK on the object's
//      AnimatorIKReceiver components, then bone local-rotation overrides, look-at and the four limbs.
//      IK settings last for one pass: set them in OnAnimatorIK every frame;
//   4. sends the key-frame events the play head passed on this frame (an event at time e fires once
//      per pass of a looping clip, when the play head goes from before e to e or beyond; an event at
//      a state's start fires when the state is entered) to the object's AnimationEventReceivers.
//
// Cross-fades: CrossFade(name, d) fades to the state over d × its length; a fade to the state that
// is already playing (or already being faded to) changes nothing. A fade started during another
// fade starts from the blended pose of that moment.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ik.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/render_world.hpp"

namespace engine {

class Application;
class AnimationWorld;

template <class T>
struct Keyframe {
    float time = 0.0f;
    T value{};
};

struct BoneCurve {
    std::string path;  // below the animator's object; "" is the object itself
    std::vector<Keyframe<Vector3>> position;
    std::vector<Keyframe<Quaternion>> rotation;
    std::vector<Keyframe<Vector3>> scale;
};

struct AnimationEvent {
    float time = 0.0f;
    std::string functionName;
    int intParameter = 0;
    float floatParameter = 0.0f;
    std::string stringParameter;
};

class AnimationClip {
public:
    std::string name;
    bool loop = true;
    std::vector<BoneCurve> curves;
    std::vector<AnimationEvent> events;  // kept in time order by FromJson; any order works

    // The latest key or event time unless set.
    float Length() const;
    void SetLength(float seconds) { length_ = seconds; }

    // {"name", "length", "loop", "curves": [{"path", "position": [[t, x, y, z]...],
    //  "rotation": [[t, ex, ey, ez]...] (degrees) or [[t, x, y, z, w]...], "scale": [[t, x, y, z]...]}],
    //  "events": [{"time", "function", "int", "float", "string"}]}
    static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& doc, std::string* error = nullptr);

private:
    float length_ = -1.0f;
};

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    std::string parameter;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0.0f;
};

struct AnimatorTransition {
    std::string to;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;  // normalized time of the source state
    float duration = 0.25f;
    bool fixedDuration = true;  // seconds; otherwise a fraction of the source state's length
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<AnimationClip> clip;  // may be null: an empty state of length 0
    float speed = 1.0f;
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayer {
    std::string name = "Base Layer";
    std::string defaultState;  // the first state when empty
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyStateTransitions;
};

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultValue = 0.0f;  // bools and triggers: non-zero is true
};

class AnimatorController {
public:
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;

    // {"parameters": [{"name", "type": "float"|"int"|"bool"|"trigger", "default"}],
    //  "layers": [{"name", "defaultState", "states": [{"name", "clip": name or clip object, "speed",
    //  "transitions": [{"to", "conditions": [{"parameter", "mode": "if"|"ifNot"|"greater"|"less"|
    //  "equals"|"notEqual", "threshold"}], "hasExitTime", "exitTime", "duration", "fixedDuration"}]}],
    //  "anyState": [transitions]}]}. Named clips come from `clips`; an unknown one is an error.
    static std::shared_ptr<AnimatorController> FromJson(
        const nlohmann::json& doc,
        const std::function<std::shared_ptr<AnimationClip>(const std::string&)>& clips = nullptr,
        std::string* error = nullptr);
};

struct AnimatorStateInfo {
    std::string name;             // short name, "Idle"; empty when there is no state
    std::string fullPath;         // "Base Layer.Idle"
    float normalizedTime = 0.0f;  // passes of the clip so far: 1.5 is halfway through the second
    float length = 0.0f;
    float speed = 1.0f;
    bool loop = false;
    // The short name or the full path.
    bool IsName(std::string_view n) const { return !name.empty() && (n == name || n == fullPath); }
};

struct AnimatorTransitionInfo {
    float normalizedTime = 0.0f;  // 0..1 through the fade
    float duration = 0.0f;        // seconds
};

// Key-frame events arrive here: implement it on a component of the animator's object. Return
// true for an event it handles.
class AnimationEventReceiver {
public:
    virtual ~AnimationEventReceiver() = default;
    virtual bool OnAnimationEvent(const AnimationEvent& event) = 0;
};

// The IK pass calls this on components of a humanoid animator's object, for each layer.
class AnimatorIKReceiver {
public:
    virtual ~AnimatorIKReceiver() = default;
    virtual void OnAnimatorIK(int layerIndex) = 0;
};

enum class AnimatorUpdateMode { Normal, UnscaledTime };

class Animator : public Component {
public:
    float speed = 1.0f;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;

    const std::shared_ptr<AnimatorController>& Controller() const { return controller_; }
    // Starts every layer in its default state with the parameters at their defaults.
    void SetController(std::shared_ptr<AnimatorController> controller);
    const std::shared_ptr<HumanoidAvatar>& Avatar() const { return avatar_; }
    void SetAvatar(std::shared_ptr<HumanoidAvatar> avatar);
    // Has a valid humanoid avatar whose bones all exist.
    bool IsHuman() const;
    // The object of a mapped bone, or null.
    Transform* GetBoneTransform(HumanBodyBones bone) const;

    // layer -1: the first layer with such a state. An unknown state logs a warning and does nothing.
    void CrossFade(std::string_view stateName, float normalizedTransitionDuration, int layer = -1,
                   float normalizedTimeOffset = 0.0f);
    void CrossFadeInFixedTime(std::string_view stateName, float seconds, int layer = -1, float fixedTimeOffset = 0.0f);
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0.0f);
    bool HasState(int layer, std::string_view stateName) const;

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // The state being faded to; empty when not in a transition.
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const;
    int LayerCount() const { return static_cast<int>(layers_.size()); }

    // Unknown names log a warning; getters then return 0 / false.
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);

    // IK, valid during the current pass only (call from OnAnimatorIK).
    void SetIKPosition(AvatarIKGoal goal, const Vector3& position);
    void SetIKRotation(AvatarIKGoal goal, const Quaternion& rotation);
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    void SetIKHintPosition(AvatarIKHint hint, const Vector3& position);
    void SetIKHintPositionWeight(AvatarIKHint hint, float weight);
    void SetLookAtPosition(const Vector3& position);
    // clamp 0 lets the head turn freely, 1 not at all, 0.5 up to 90 degrees.
    void SetLookAtWeight(float weight, float bodyWeight = 0.0f, float headWeight = 1.0f, float eyesWeight = 0.0f,
                         float clampWeight = 0.5f);
    void SetBoneLocalRotation(HumanBodyBones bone, const Quaternion& rotation);

    // One animation step of dt seconds (what the animation pass does each frame).
    void Evaluate(float dt);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Playback {
        int state = -1;
        double time = 0.0;  // seconds into the state, growing past its length
        double previous = 0.0;
        bool entered = false;  // events at the start still to fire
    };
    struct Pose {
        Vector3 position;
        Quaternion rotation;
        Vector3 scale{1, 1, 1};
    };
    struct LayerRun {
        Playback current;
        Playback next;
        bool fading = false;
        double fadeElapsed = 0.0;
        double fadeDuration = 0.0;
        bool frozenSource = false;  // fading from a snapshot of an interrupted fade
        std::vector<Pose> snapshot;
    };
    struct BoneBinding {
        std::string path;
        Ref<SceneObject> object;
        Pose rest;
    };
    struct IkGoal {
        Vector3 position;
        Quaternion rotation;
        float positionWeight = 0.0f;
        float rotationWeight = 0.0f;
        Vector3 hint;
        float hintWeight = 0.0f;
    };
    struct ParameterValue {
        AnimatorParameterType type;
        float value;
    };
    friend class AnimationWorld;

    void Bind();
    int BoneIndex(const std::string& path);
    bool Find(std::string_view stateName, int layer, int& outLayer, int& outState) const;
    void StartFade(int layer, int state, double seconds, double startTime);
    float StateLength(int layer, int state) const;
    void SamplePose(int layer, const Playback& p, std::vector<Pose>& pose) const;
    void CollectEvents(int layer, const Playback& p, std::vector<const AnimationEvent*>& out) const;
    bool ConditionsHold(const AnimatorTransition& t, std::vector<std::string>& triggers) const;
    void CheckTransitions(int layer);
    AnimatorStateInfo InfoOf(int layer, const Playback& p) const;
    ParameterValue* Parameter(std::string_view name);
    const ParameterValue* Parameter(std::string_view name) const;
    void RunIk();
    Transform* BoneAt(HumanBodyBones bone) const;  // through the bindings once bound
    void Dispatch(const std::vector<const AnimationEvent*>& events);

    std::shared_ptr<AnimatorController> controller_;
    std::shared_ptr<HumanoidAvatar> avatar_;
    std::vector<LayerRun> layers_;
    std::map<std::string, ParameterValue, std::less<>> parameters_;
    std::vector<BoneBinding> bones_;
    std::vector<std::vector<std::vector<int>>> curveBones_;  // [layer][state][curve] -> bone index
    std::vector<Pose> lastPose_;                             // the sampled pose of the last step, before IK
    std::array<int, kHumanBoneCount> humanBones_{};
    bool bound_ = false;
    std::vector<Pose> scratchA_, scratchB_;
    std::array<IkGoal, 4> goals_{};
    Vector3 lookAtPosition_;
    float lookAt_[5] = {0, 0, 1, 0, 0.5f};  // weight, body, head, eyes, clamp
    std::vector<std::pair<HumanBodyBones, Quaternion>> boneOverrides_;
    std::array<Vector3, kHumanBoneCount> lookAxes_{};
    std::vector<std::string> warnedEvents_;
    AnimationWorld* world_ = nullptr;
    std::size_t slot_ = detail::kNoListSlot;
};

// Service of the application: runs every enabled animator once per frame, in the Tweens slot (after
// the components' Update, before their LateUpdate).
class AnimationWorld {
public:
    explicit AnimationWorld(Application& app);
    ~AnimationWorld();
    AnimationWorld(const AnimationWorld&) = delete;
    AnimationWorld& operator=(const AnimationWorld&) = delete;
    static AnimationWorld& Current();
    const std::vector<Animator*>& Animators() const { return animators_.Items(); }

private:
    friend class Animator;
    Application& app_;
    detail::ComponentList<Animator> animators_;
    std::uint64_t hook_ = 0;
};

}  // namespace engine
