/*
 * Drives an Animator on a hand with one finger bone and checks the bone's position, the reported
 * states and the clip events that reach a counting receiver. A test builds a controller in code or
 * from JSON, installs it through Use, advances the app with Frames and then reads X, the state
 * info or the counter. A default frame lasts 0.02 s, so 50 frames make one second, and the
 * expected numbers follow from that. Since the test clips mostly hold a constant x, the finger's x
 * shows directly how far a fade has come.
 */
#include "engine/animation.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "support/app_fixture.hpp"

namespace {

using engine::AnimationClip;
using engine::AnimationEvent;
using engine::Animator;
using engine::AnimatorController;
using engine::Vector3;

// A clip that holds the bone "Finger" at x for `length` seconds.
std::shared_ptr<AnimationClip> Hold(const std::string& name, float x, float length, bool loop = true) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = name;
    clip->loop = loop;
    // Two equal keys keep x constant; the second one is there to give the clip its length, because
    // nothing else here sets it.
    clip->curves.push_back({"Finger", {{0.0f, {x, 0, 0}}, {length, {x, 0, 0}}}, {}, {}});
    return clip;
}

AnimationEvent Ev(float time, std::string function, int number = 0) {
    AnimationEvent e;
    e.time = time;
    e.functionName = std::move(function);
    e.intParameter = number;
    return e;
}

// Sits on the same object as the Animator and records which events arrive and how often, so a test
// can compare totals after a run.
struct Counter : engine::Component, engine::AnimationEventReceiver {
    std::map<std::string, int> calls;
    std::vector<int> fingers;
    bool OnAnimationEvent(const AnimationEvent& e) override {
        // Returning false before counting tells the Animator that nobody took the event, which
        // leads to the warning that the event test counts.
        if (e.functionName == "Unhandled") return false;
        ++calls[e.functionName];
        if (e.functionName == "PlayFingerParticle") fingers.push_back(e.intParameter);
        return true;
    }
};

class AnimationTest : public testing_support::AppTest {
protected:
    // The finger must be a child of the hand and carry this exact name, because the curves find
    // their bone by the path "Finger" from the Animator's object.
    void Started() override {
        hand = engine::CreateObject("Hand");
        finger = engine::CreateObject("Finger", hand);
        counter = hand->AddComponent<Counter>();
        animator = hand->AddComponent<Animator>();
    }
    void Use(std::shared_ptr<AnimatorController> c) { animator->SetController(std::move(c)); }
    // Idle holds x = 0 and lasts 1 s; Tap holds x = 1 and lasts 2 s.
    std::shared_ptr<AnimatorController> IdleAndTap() {
        auto c = std::make_shared<AnimatorController>();
        // The layer keeps its default name, which is why the tests can ask for "Base Layer.Idle"
        // as well as plain "Idle".
        engine::AnimatorLayer layer;
        // No default state is named, so playback starts in the first one pushed; Idle has to stay
        // ahead of Tap.
        layer.states.push_back({"Idle", Hold("idle", 0, 1.0f), 1.0f, {}});
        layer.states.push_back({"Tap", Hold("tap", 1, 2.0f), 1.0f, {}});
        c->layers.push_back(layer);
        return c;
    }
    // With Idle at 0 and Tap at 1 this equals Tap's share of the blend: 0.48 means the fade is 48%
    // done.
    float X() const { return finger->GetTransform().LocalPosition().x; }

    engine::SceneObject* hand = nullptr;
    engine::SceneObject* finger = nullptr;
    Counter* counter = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimationTest, ACrossFadeBlendsOverAFractionOfTheTargetStateAndThenSwitches) {
    Use(IdleAndTap());
    Frames(1);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Base Layer.Idle"));
    animator->CrossFade("Base Layer.Tap", 0.25f);  // a quarter of Tap's 2 s
    EXPECT_TRUE(animator->IsInTransition(0));
    EXPECT_TRUE(animator->GetNextAnimatorStateInfo(0).IsName("Tap"));
    Frames(12);  // 0.24 s
    // The fade lasts 0.25 * 2 s = 0.5 s, and 0.24 / 0.5 = 0.48.
    EXPECT_NEAR(X(), 0.48f, 1e-4f);
    EXPECT_TRUE(animator->IsInTransition(0));
    // Until the fade is complete, the state being left remains the current one and the target is
    // reported as the next one.
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    Frames(13);  // 0.5 s
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Base Layer.Tap"));
    // Outside a transition there is no next state, and its info comes back with an empty name.
    EXPECT_TRUE(animator->GetNextAnimatorStateInfo(0).name.empty());
    EXPECT_NEAR(X(), 1.0f, 1e-6f);
    // Tap started with the fade: 0.5 s of its 2 s.
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-4f);
}

TEST_F(AnimationTest, AFadeToThePlayingStateChangesNothingAndAnInterruptedFadeDoesNotJump) {
    Use(IdleAndTap());
    Frames(10);
    // Ten frames have played 0.2 s of the 1 s clip. The request must neither begin a transition
    // nor rewind the state, so the normalized time is still 0.2 afterwards.
    animator->CrossFade("Idle", 1.0f);
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.2f, 1e-4f);

    // The duration is in seconds here, whereas CrossFade takes a fraction of the target's length.
    animator->CrossFadeInFixedTime("Tap", 1.0f);
    Frames(25);  // halfway
    EXPECT_NEAR(X(), 0.5f, 1e-4f);
    animator->CrossFade("Tap", 0.5f);  // already fading to it: keeps going
    Frames(1);
    // 26 of 50 frames give 0.52. Had the second request restarted the fade, x would have dropped
    // back instead of moving on by 0.02.
    EXPECT_NEAR(X(), 0.52f, 1e-4f);
    animator->CrossFadeInFixedTime("Idle", 1.0f);  // back from where it is
    Frames(1);
    // The new fade starts from the blended pose at 0.52, not from Tap's full 1. After one of its
    // 50 frames, 2% of the way to Idle's 0 is covered: 0.52 * 0.98 = 0.5096.
    EXPECT_NEAR(X(), 0.52f * 0.98f, 1e-4f);
    Frames(49);
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_NEAR(X(), 0.0f, 1e-6f);

    // An unknown state name is logged and otherwise ignored, so Idle keeps playing.
    animator->CrossFade("Nope", 0.1f);
    EXPECT_TRUE(log->Contains(engine::LogChannel::Warning, "Animator on \"Hand\" has no state \"Nope\""));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
}

TEST_F(AnimationTest, KeyFrameEventsFireOncePerPassOfTheClip) {
    auto tap = Hold("tap", 1, 1.0f);
    // The events sit at both ends and in the middle, because the ends are where a looping clip
    // could drop an event or fire it twice.
    tap->events = {Ev(0.0f, "Start"), Ev(0.5f, "PlayFingerParticle", 2), Ev(1.0f, "End")};
    auto once = Hold("once", 1, 1.0f, false);
    once->events = {Ev(0.5f, "Once"), Ev(0.9f, "Unhandled")};
    auto c = std::make_shared<AnimatorController>();
    engine::AnimatorLayer layer;
    layer.states.push_back({"Tap", tap, 1.0f, {}});
    layer.states.push_back({"Once", once, 1.0f, {}});
    c->layers.push_back(layer);
    Use(c);

    Frames(150);  // 3 s: passes start at 0, 1, 2 and 3
    // The frame that lands on 3 s closes the third pass and opens the fourth. Start therefore
    // fires at 0, 1, 2 and 3, End at 1, 2 and 3, and the middle event at 0.5, 1.5 and 2.5.
    EXPECT_EQ(counter->calls["Start"], 4);
    EXPECT_EQ(counter->calls["PlayFingerParticle"], 3);
    EXPECT_EQ(counter->calls["End"], 3);
    EXPECT_EQ(counter->fingers, (std::vector<int>{2, 2, 2}));
    // Long frames still fire each pass.
    Frames(1, 2.0);
    // The single 2 s frame runs from 3 s to 5 s and crosses 3.5 and 4.5, which adds two to the
    // earlier three.
    EXPECT_EQ(counter->calls["PlayFingerParticle"], 5);

    animator->Play("Once");
    // Two seconds is twice the clip's length; a second call would mean that the clip had looped.
    Frames(100);
    EXPECT_EQ(counter->calls["Once"], 1);
    // Play restarts a state that is already current, unlike CrossFade, so the event fires again.
    animator->Play("Once");
    Frames(100);
    EXPECT_EQ(counter->calls["Once"], 2);
    EXPECT_EQ(log->CountOn(engine::LogChannel::Warning), 1u);  // the unhandled one, warned once
}

TEST_F(AnimationTest, ParametersAndTriggersDriveTransitionsFromContent) {
    // Run is listed first so that starting in Idle proves "defaultState" is honoured. Speed has no
    // default and starts low enough to keep the any-state transition from firing.
    auto doc = nlohmann::json::parse(R"({
      "parameters": [{"name": "Yell", "type": "trigger"}, {"name": "Calm", "type": "bool", "default": true},
                     {"name": "Speed", "type": "float"}],
      "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [
        {"name": "Run", "clip": "idle"},
        {"name": "Idle", "clip": "idle", "transitions": [{"to": "Yell", "conditions": [{"parameter": "Yell"}],
                                                         "duration": 0}]},
        {"name": "Yell", "clip": "tap", "transitions": [
            {"to": "Idle", "hasExitTime": true, "exitTime": 0.5, "duration": 0,
             "conditions": [{"parameter": "Calm", "mode": "if"}]}]}],
        "anyState": [{"to": "Run", "conditions": [{"parameter": "Speed", "mode": "greater", "threshold": 2}],
                      "duration": 0}]}]})");
    std::map<std::string, std::shared_ptr<AnimationClip>> clips{{"idle", Hold("idle", 0, 1)},
                                                                {"tap", Hold("tap", 1, 2)}};
    std::string error;
    // The loader asks this function for clips by name. Checking count first keeps operator[] from
    // adding an empty entry for an unknown name.
    auto ctl = AnimatorController::FromJson(
        doc, [&](const std::string& n) { return clips.count(n) ? clips[n] : nullptr; }, &error);
    ASSERT_TRUE(ctl) << error;
    Use(ctl);
    Frames(5);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    animator->SetTrigger("Yell");
    // A duration of 0 switches state within the frame that sees the trigger, without a blend.
    Frames(1);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Yell"));
    EXPECT_FALSE(animator->GetBool("Yell"));  // used up
    // The switching frame leaves Yell at time 0, so 49 more reach 0.98 s, just short of the exit
    // at 0.5 * 2 s = 1 s. Calm is true by default, which leaves the exit time as the deciding
    // condition.
    Frames(49);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Yell"));
    Frames(1);  // half of its 2 s
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    animator->SetFloat("Speed", 3);
    Frames(1);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Run"));
    Frames(3);  // any-state transitions do not restart their own target
    // Speed is still 3, so the condition holds in all three frames. The time nevertheless reaches
    // 3 * 0.02 = 0.06 of the 1 s clip, where a restart would have kept it near 0.
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.06f, 1e-4f);

    animator->SetInteger("Missing", 1);
    EXPECT_TRUE(log->Contains(engine::LogChannel::Warning, "Animator on \"Hand\" has no parameter \"Missing\""));
    // Setting an undeclared parameter does not create it; reading it gives 0.
    EXPECT_EQ(animator->GetInteger("Missing"), 0);
}

TEST_F(AnimationTest, ClipsFromContentAnimateBonesAndBadContentIsRefused) {
    std::string error;
    // A key is a time followed by three components, and rotations are Euler angles in degrees.
    auto clip = AnimationClip::FromJson(nlohmann::json::parse(R"({"name": "wave", "loop": false,
        "curves": [{"path": "Finger", "position": [[0, 0, 0, 0], [1, 0, 2, 0]], "rotation": [[0, 0, 0, 0], [1, 0, 90, 0]]}],
        "events": [{"time": 0.5, "function": "PlayFingerParticle", "int": 3}]})"),
                                        &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_FLOAT_EQ(clip->Length(), 1.0f);
    auto c = std::make_shared<AnimatorController>();
    c->layers.push_back({"Base Layer", "", {{"Wave", clip, 1.0f, {}}}, {}});
    Use(c);
    Frames(25);
    // At 0.5 s of the 1 s clip both curves are halfway: y is 1 of 2 and the yaw 45 of 90 degrees.
    // The event at exactly 0.5 s has already fired.
    EXPECT_NEAR(finger->GetTransform().LocalPosition().y, 1.0f, 1e-4f);
    EXPECT_NEAR(finger->GetTransform().LocalEulerAngles().y, 45.0f, 1e-2f);
    EXPECT_EQ(counter->fingers, (std::vector<int>{3}));
    Frames(50);  // a clip that does not loop holds its last key
    EXPECT_NEAR(finger->GetTransform().LocalPosition().y, 2.0f, 1e-5f);

    // In order: a root that is no object, a position key and a rotation key with too few numbers,
    // an event without a function, a negative event time and a negative length.
    const char* bad[] = {
        R"([])",
        R"({"curves": [{"path": "a", "position": [[0, 1, 2]]}]})",
        R"({"curves": [{"path": "a", "rotation": [[0, 1]]}]})",
        R"({"events": [{"time": 1}]})",
        R"({"events": [{"time": -1, "function": "x"}]})",
        R"({"length": -2})",
    };
    for (const char* text : bad) EXPECT_FALSE(AnimationClip::FromJson(nlohmann::json::parse(text))) << text;
    EXPECT_FALSE(AnimatorController::FromJson(nlohmann::json::parse(R"({"layers": []})")));
    // No clip lookup is passed, so the name "missing" cannot be resolved and the whole controller
    // is refused.
    EXPECT_FALSE(AnimatorController::FromJson(
        nlohmann::json::parse(R"({"layers": [{"states": [{"name": "A", "clip": "missing"}]}]})")));
}

TEST_F(AnimationTest, BonesTheNewControllerLeavesAloneReturnToTheirOwnRestPose) {
    // The rest pose is set before any controller is installed. 0.3 differs from both clips'
    // values, so finding it again later cannot be a leftover of Idle or Tap.
    finger->GetTransform().SetLocalPosition({0.3f, 0, 0});
    Use(IdleAndTap());
    animator->Play("Tap");
    Frames(2);
    EXPECT_NEAR(X(), 1.0f, 1e-6f);
    auto other = std::make_shared<AnimatorController>();
    // A state without a clip is allowed and moves no bone, so whatever x shows next does not come
    // from animation.
    other->layers.push_back({"Base Layer", "", {{"Still", nullptr, 1.0f, {}}}, {}});
    Use(other);
    Frames(1);
    EXPECT_NEAR(X(), 0.3f, 1e-6f);
}

}  // namespace
