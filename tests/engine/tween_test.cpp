// Sections:
//   easing                 the ease curves' key points
//   timing                 default ease, nothing inside the creating call, summed frame times
//   ending and loops       kill, completion callbacks, yoyo, restart and incremental loops, delayed calls
//   targets                paths, transform and accessor tweens
//   sequences              timeline placement, children across loops, killing a sequence
//   control                independent update, snapping, kill/pause/play by target, destroyed targets
//   re-entrancy and handles callbacks that kill and create, restart from completion, goto, ended handles
#include "engine/tween.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/time.hpp"
#include "support/app_fixture.hpp"

namespace {

using engine::Color;
using engine::Ease;
using engine::EaseValue;
using engine::LoopType;
using engine::Quaternion;
using engine::SceneObject;
using engine::Sequence;
using engine::Tween;
using engine::Vector3;

// Quarter-second frames keep every time in these tests exact in binary floating point.
constexpr double kFrame = 0.25;

// Tests drive time by stepping frames and read back what callbacks wrote into the shared journal,
// so the order of entries is the order in which the engine fired them.
class TweensTest : public testing_support::AppTest {
protected:
    // Looks the service up on each call instead of keeping a reference, so a test that replaces
    // `app` reaches the new application's engine.
    engine::TweenEngine& tw() { return app->Service<engine::TweenEngine>(); }
    void Step(int frames = 1) { Frames(frames, kFrame); }
    // A callback that writes `tag` into the journal.
    engine::TweenCallback Note(std::string tag) {
        // The tag is copied into the callback, so it outlives the argument. `this` is captured as
        // a pointer, so the callback may only run while the fixture exists.
        return [this, tag] { journal.push_back(tag); };
    }
    std::vector<std::string> Take() {
        auto out = std::move(journal);
        // A moved-from vector is valid but its contents are unspecified. Clearing it guarantees
        // that the next Take() returns only events recorded after this one.
        journal.clear();
        return out;
    }
    std::vector<std::string> journal;
};

using Journal = std::vector<std::string>;

// A component whose plain field is the tween target, so that destroying its object also takes away
// the memory a tween would write to.
struct Glow : engine::Component {
    float level = 0.0f;
};

TEST(EasingTest, KeyPoints) {
    struct Case {
        Ease ease;
        float half;
    };
    const Case cases[] = {
        {Ease::Linear, 0.5f},       {Ease::InSine, 0.2928932f},    {Ease::OutSine, 0.7071068f},
        {Ease::InOutSine, 0.5f},    {Ease::InQuad, 0.25f},         {Ease::OutQuad, 0.75f},
        {Ease::InOutQuad, 0.5f},    {Ease::InCubic, 0.125f},       {Ease::OutCubic, 0.875f},
        {Ease::InOutCubic, 0.5f},   {Ease::InQuart, 0.0625f},      {Ease::OutQuart, 0.9375f},
        {Ease::InOutQuart, 0.5f},   {Ease::InQuint, 0.03125f},     {Ease::OutQuint, 0.96875f},
        {Ease::InOutQuint, 0.5f},   {Ease::InExpo, 0.03125f},      {Ease::OutExpo, 0.96875f},
        {Ease::InOutExpo, 0.5f},    {Ease::InCirc, 0.1339746f},    {Ease::OutCirc, 0.8660254f},
        {Ease::InOutCirc, 0.5f},    {Ease::InElastic, -0.015625f}, {Ease::OutElastic, 1.015625f},
        {Ease::InOutElastic, 0.5f}, {Ease::InBack, -0.0876975f},   {Ease::OutBack, 1.0876975f},
        {Ease::InOutBack, 0.5f},    {Ease::InBounce, 0.234375f},   {Ease::OutBounce, 0.765625f},
        {Ease::InOutBounce, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_NEAR(EaseValue(c.ease, 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(EaseValue(c.ease, 0.5f), c.half, 1e-5f);
        EXPECT_NEAR(EaseValue(c.ease, 1.0f), 1.0f, 1e-6f);
    }
    engine::EaseParams strong;
    strong.overshoot = 3.0f;
    // The Back curve is t*t*((s+1)*t - s) for overshoot s. With s = 3 and t = 0.5, InBack is
    // 0.25*(2 - 3) = -0.25, and OutBack mirrors it to 1.25.
    EXPECT_NEAR(EaseValue(Ease::OutBack, 0.5f, strong), 1.25f, 1e-6f);
    EXPECT_NEAR(EaseValue(Ease::InBack, 0.5f, strong), -0.25f, 1e-6f);
}

// Runs a 0 to 10 tween of one second per case, so `atHalf` is ten times the curve's midpoint. The
// default OutQuad gives 0.75, hence 7.5, and OutBack with overshoot 3 gives 1.25, hence 12.5.
// Whatever the curve does in between, the last frame must land on 10.
TEST_F(TweensTest, DefaultEaseAndEaseSettingsShapeTheTween) {
    struct Case {
        const char* name;
        std::function<void(Tween&)> set;
        float atHalf;
    };
    const Case cases[] = {
        {"OutQuad by default", [](Tween&) {}, 7.5f},
        {"Linear", [](Tween& t) { t.SetEase(Ease::Linear); }, 5.0f},
        {"OutBack with its standard overshoot", [](Tween& t) { t.SetEase(Ease::OutBack); }, 10.876975f},
        {"OutBack with overshoot 3", [](Tween& t) { t.SetEase(Ease::OutBack, 3.0f); }, 12.5f},
        {"unscaled clock at time scale 1", [](Tween& t) { t.SetUpdate(true); }, 7.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float x = 0.0f;
        Tween t = tw().To(&x, 10.0f, 1.0f);
        // Settings are applied after creation but before the first frame, which works because
        // creating a tween does not advance it.
        c.set(t);
        Step(2);
        EXPECT_NEAR(x, c.atHalf, 1e-4f);
        Step(2);
        EXPECT_FLOAT_EQ(x, 10.0f);
        EXPECT_FALSE(t.IsActive());
    }
}

// Creation leaves the value alone but the tween already counts as playing. The first frame then
// covers a quarter of the way from 2 to 10: 2 + 8*0.25 = 4, so no frame is lost to starting up.
TEST_F(TweensTest, NothingMovesInsideTheCreatingCall) {
    float x = 2.0f;
    Tween t = tw().To(&x, 10.0f, 1.0f).SetEase(Ease::Linear);
    EXPECT_EQ(x, 2.0f);
    EXPECT_TRUE(t.IsPlaying());
    Step();
    EXPECT_FLOAT_EQ(x, 4.0f) << "the first update reads the start and moves by its whole delta";
    EXPECT_FLOAT_EQ(t.Elapsed(), 0.25f);
}

TEST_F(TweensTest, SummedFrameTimesEndOnTheExpectedFrame) {
    // 0.02 s does not add up exactly in float: the slack keeps a 0.3 s tween at 15 frames.
    for (float duration : {0.2f, 0.3f, 0.7f}) {
        float x = 0.0f;
        int completedAt = 0, frame = 0;
        tw().To(&x, 1.0f, duration).OnComplete([&] { completedAt = frame; });
        // The frame limit keeps a tween that never completes from hanging the test. `completedAt`
        // then stays 0 and the check below fails.
        while (completedAt == 0 && frame < 100) {
            // Incremented before the frame runs, so the callback sees a count starting at 1 and 0
            // can stand for "not completed yet".
            ++frame;
            Frames(1, 0.02);
        }
        // Expects 10, 15 and 35 frames. Rounding is needed because the float quotient may fall
        // just under the whole number, and a plain cast would then lose a frame.
        EXPECT_EQ(completedAt, static_cast<int>(std::lround(duration / 0.02f))) << duration;
        EXPECT_EQ(x, 1.0f);
    }
}

// Compares ending a tween in place with ending it at its target. A plain kill reports only the
// kill, while the completing variants write the end value first and then fire the callbacks of a
// regular finish.
TEST_F(TweensTest, KillStopsWhereItIsUnlessCompleting) {
    struct Case {
        const char* name;
        int framesBefore;
        std::function<void(Tween&)> act;
        float value;
        Journal events;
    };
    // Two frames of a linear one-second tween put x at 5, which Kill() keeps and the completing
    // calls replace by 10. A tween completed before its first update still reports its start, so
    // "start" appears only in that case.
    const Case cases[] = {
        {"Kill()", 2, [](Tween& t) { t.Kill(); }, 5.0f, {"kill"}},
        {"Kill(true)", 2, [](Tween& t) { t.Kill(true); }, 10.0f, {"update", "step", "complete", "kill"}},
        {"Complete()", 2, [](Tween& t) { t.Complete(); }, 10.0f, {"update", "step", "complete", "kill"}},
        {"Kill(true) before it ever ran",
         0,
         [](Tween& t) { t.Kill(true); },
         10.0f,
         {"start", "update", "step", "complete", "kill"}},
        {"Kill() before it ever ran", 0, [](Tween& t) { t.Kill(); }, 0.0f, {"kill"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float x = 0.0f;
        Tween t = tw().To(&x, 10.0f, 1.0f).SetEase(Ease::Linear);
        t.OnStart(Note("start")).OnUpdate(Note("update")).OnStepComplete(Note("step"));
        t.OnComplete(Note("complete")).OnKill(Note("kill"));
        Step(c.framesBefore);
        // Drops the start and update events of the lead-in frames, so the comparison below sees
        // only what the action itself caused.
        Take();
        c.act(t);
        // No frame runs between the action and these checks, so the value, the callbacks and the
        // inactive state must all be in place when the call returns.
        EXPECT_FLOAT_EQ(x, c.value);
        EXPECT_EQ(Take(), c.events);
        EXPECT_FALSE(t.IsActive());
        // Four frames are a full second, long enough for the tween to reach 10 if it were still
        // running.
        Step(4);
        EXPECT_FLOAT_EQ(x, c.value) << "a killed tween never writes again";
        EXPECT_TRUE(Take().empty());
    }
}

// Two loops of 0.5 s take two frames each. Frame 1 starts, frame 2 ends the first loop, and frame
// 4 ends the second, where the step callback comes before complete and kill. A loop end that is
// not the last must not report completion.
TEST_F(TweensTest, NaturalCompletionFiresEachCallbackOnceInOrder) {
    float x = 0.0f;
    tw().To(&x, 1.0f, 0.5f)
        .SetLoops(2)
        .OnStart(Note("start"))
        .OnStepComplete(Note("step"))
        .OnComplete(Note("complete"))
        .OnKill(Note("kill"));
    Step();
    EXPECT_EQ(Take(), (Journal{"start"}));
    Step();
    EXPECT_EQ(Take(), (Journal{"step"}));
    Step(2);
    EXPECT_EQ(Take(), (Journal{"step", "complete", "kill"}));
    EXPECT_EQ(tw().ActiveCount(), 0u);
}

TEST_F(TweensTest, YoyoRetracesItsPathAndEndsByLoopCount) {
    // OutQuad, 0 -> 10 over 1 s. A backward loop shows at u the forward value at 1 - u.
    struct Sample {
        float time;
        float value;
    };
    struct Case {
        int loops;
        std::vector<Sample> samples;
        float end;
        float endTime;
    };
    // OutQuad is 1 - (1-u)^2. At 1.25 s the backward loop is at u = 0.25 and shows the forward
    // value at 0.75: 1 - 0.0625, hence 9.375. Easing the way back afresh would give 5.625 instead.
    // An even loop count ends at the start value, an odd one at the target.
    const Case cases[] = {
        {2, {{0.25f, 4.375f}, {0.5f, 7.5f}, {1.0f, 10.0f}, {1.25f, 9.375f}, {1.5f, 7.5f}, {1.75f, 4.375f}}, 0.0f, 2.0f},
        {3, {{0.5f, 7.5f}, {1.25f, 9.375f}, {2.0f, 0.0f}, {2.25f, 4.375f}, {2.75f, 9.375f}}, 10.0f, 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loops);
        float x = 0.0f;
        int steps = 0;
        Tween t = tw().To(&x, 10.0f, 1.0f).SetLoops(c.loops, LoopType::Yoyo).OnStepComplete([&steps] { ++steps; });
        // Passing false asks for the length of a single loop; the default counts all loops.
        EXPECT_FLOAT_EQ(t.Duration(false), 1.0f);
        EXPECT_FLOAT_EQ(t.Duration(), static_cast<float>(c.loops));
        float now = 0.0f;
        for (const Sample& s : c.samples) {
            // Samples are in ascending time and `now` carries over between them, so the tween is
            // never rewound. The loop can compare floats directly because quarter seconds add up
            // exactly.
            while (now < s.time) {
                Step();
                now += static_cast<float>(kFrame);
            }
            EXPECT_NEAR(x, s.value, 1e-4f) << "at " << s.time;
        }
        // Stops one frame short of the end, so the checks below can show the tween alive on one
        // frame and finished on the next.
        while (now < c.endTime - static_cast<float>(kFrame)) {
            Step();
            now += static_cast<float>(kFrame);
        }
        EXPECT_TRUE(t.IsActive());
        Step();
        EXPECT_FLOAT_EQ(x, c.end);
        EXPECT_EQ(steps, c.loops);
        EXPECT_FALSE(t.IsActive());
    }
}

// Six frames are 1.5 s, halfway through the second loop. Restart shows 5 again, while Incremental
// begins that loop at 10 and shows 15. After three loops they end at 10 and 30.
TEST_F(TweensTest, RestartAndIncrementalLoops) {
    float restart = 0.0f, incremental = 0.0f;
    tw().To(&restart, 10.0f, 1.0f).SetEase(Ease::Linear).SetLoops(3, LoopType::Restart);
    tw().To(&incremental, 10.0f, 1.0f).SetEase(Ease::Linear).SetLoops(3, LoopType::Incremental);
    Step(6);
    EXPECT_FLOAT_EQ(restart, 5.0f);
    EXPECT_FLOAT_EQ(incremental, 15.0f);
    Step(6);
    EXPECT_FLOAT_EQ(restart, 10.0f);
    EXPECT_FLOAT_EQ(incremental, 30.0f);
}

TEST_F(TweensTest, DelayedCallsFireFromATweenUpdateOnly) {
    Journal order;
    // The two hooks bracket the tween update, so the recorded order shows that delayed calls run
    // after the routines and before the late update of the same frame.
    app->AddFrameHook(engine::FrameSlot::Routines, [&] { order.push_back("routines"); });
    app->AddFrameHook(engine::FrameSlot::LateUpdate, [&] { order.push_back("late"); });
    int zero = 0, half = 0;
    tw().DelayedCall(0.0f, [&] {
        ++zero;
        order.push_back("call");
    });
    tw().DelayedCall(0.5f, [&] { ++half; });
    EXPECT_EQ(zero, 0) << "never inside the call";
    Step();
    EXPECT_EQ(zero, 1);
    EXPECT_EQ(order, (Journal{"routines", "call", "late"}));
    EXPECT_EQ(half, 0);
    Step();
    EXPECT_EQ(half, 1);
    // Further frames must not fire either call again: a delayed call runs once.
    Step(4);
    EXPECT_EQ(zero, 1);
    EXPECT_EQ(half, 1);
}

// The object starts at the origin, which gives the path its first segment and a total length of 4.
// Over 2 s that is half a unit per frame, whichever segment the object is on.
TEST_F(TweensTest, PathKeepsConstantSpeedByLengthAndFacesAlongIt) {
    SceneObject* o = engine::CreateObject("dancer");
    const Vector3 points[] = {{1, 0, 0}, {1, 3, 0}};  // segments of length 1 and 3
    Tween t = tw().Path(o, points, 2.0f, 5).SetEase(Ease::Linear).SetOrientToPath();
    struct Sample {
        int frames;
        Vector3 position;
        Vector3 forward;
    };
    // Frame counts add up: after 1 + 3 frames the object has covered 2 units, 1 along x and 1 of
    // the 3 upwards, hence (1, 1, 0). The last 4 frames complete the 2 s.
    const Sample samples[] = {
        {1, {0.5f, 0, 0}, {1, 0, 0}},  // an eighth of the time, an eighth of the length
        {3, {1, 1, 0}, {0, 1, 0}},     // half the time, half the length: a third up the long segment
        {4, {1, 3, 0}, {0, 1, 0}},     // the end faces along the last segment
    };
    for (const auto& s : samples) {
        Step(s.frames);
        EXPECT_EQ(o->GetTransform().Position(), s.position);
        EXPECT_EQ(o->GetTransform().Forward(), s.forward);
    }
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweensTest, TransformAndAccessorTweensReachTheirTargets) {
    SceneObject* parent = engine::CreateObject("parent");
    // The offset tells world space from local space. A child at local zero stands at x = 10, so a
    // world move to 12 passes 11 at half time. Without the offset both move cases would read the
    // same.
    parent->GetTransform().SetLocalPosition({10, 0, 0});
    struct Case {
        const char* name;
        std::function<Tween(SceneObject*)> make;
        std::function<Vector3(SceneObject*)> read;
        Vector3 half;
        Vector3 end;
    };
    float fill = 0.0f;
    // The linear midpoint is expected at half time. For rotations that is a yaw of 45 degrees,
    // which turns the forward axis from +z to (0.7071, 0, 0.7071) on its way to +x.
    const Case cases[] = {
        {"Move is in world space",
         [&](SceneObject* o) {
             return tw().Move(o, {12, 4, 0}, 1.0f);
         },
         [](SceneObject* o) { return o->GetTransform().Position(); },
         {11, 2, 0},
         {12, 4, 0}},
        {"MoveLocal",
         [&](SceneObject* o) {
             return tw().MoveLocal(o, {0, 4, 0}, 1.0f);
         },
         [](SceneObject* o) { return o->GetTransform().LocalPosition(); },
         {0, 2, 0},
         {0, 4, 0}},
        {"Rotate by Euler angles",
         [&](SceneObject* o) {
             return tw().Rotate(o, {0, 90, 0}, 1.0f);
         },
         [](SceneObject* o) { return o->GetTransform().Forward(); },
         {0.7071068f, 0, 0.7071068f},
         {1, 0, 0}},
        {"RotateQuaternion",
         [&](SceneObject* o) { return tw().RotateQuaternion(o, Quaternion::Euler(0, 90, 0), 1.0f); },
         [](SceneObject* o) { return o->GetTransform().Forward(); },
         {0.7071068f, 0, 0.7071068f},
         {1, 0, 0}},
        {"Scale",
         [&](SceneObject* o) {
             return tw().Scale(o, {3, 3, 3}, 1.0f);
         },
         [](SceneObject* o) { return o->GetTransform().LocalScale(); },
         {2, 2, 2},
         {3, 3, 3}},
        {"getter and setter",
         [&](SceneObject* o) {
             return tw().To(
                 o, [&] { return fill; }, [&](float v) { fill = v; }, 4.0f, 1.0f);
         },
         [&](SceneObject*) {
             return Vector3{fill, 0, 0};
         },
         {2, 0, 0},
         {4, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new child for each case starts at local zero with unit scale, so no case inherits the
        // position or rotation left by the one before.
        SceneObject* o = engine::CreateObject(c.name, parent);
        c.make(o).SetEase(Ease::Linear);
        Step(2);
        EXPECT_EQ(c.read(o), c.half);
        Step(2);
        EXPECT_EQ(c.read(o), c.end);
    }
}

TEST_F(TweensTest, SequencePlacesItemsOnItsTimeline) {
    float a = 0, b = 0, c = 0;
    Sequence s = tw().CreateSequence();
    // The order of these calls matters. PrependInterval moves only what is already placed, so the
    // callback inserted after it stays at 1.5 on the final timeline, while the one appended at 3
    // ends up at 4.
    s.Append(tw().To(&a, 1.0f, 1.0f).SetEase(Ease::Linear).OnComplete(Note("a done")))  // 0..1
        .Join(tw().To(&b, 1.0f, 2.0f).SetEase(Ease::Linear))                            // 0..2
        .AppendInterval(1.0f)                                                           // length 3
        .AppendCallback(Note("callback at the end"))                                    // at 3
        .Insert(0.5f, tw().To(&c, 1.0f, 1.0f).SetEase(Ease::Linear))                    // 0.5..1.5
        .PrependInterval(1.0f)  // all of it one second later: a 1..2, b 1..3, c 1.5..2.5, end 4
        .InsertCallback(1.5f, Note("callback at 1.5"));
    s.OnComplete(Note("sequence done"));
    EXPECT_FLOAT_EQ(s.Duration(), 4.0f);
    struct Sample {
        float time;
        float a, b, c;
        Journal events;
    };
    // Each journal holds the events since the previous sample. At 1.5 s a is halfway through 1..2,
    // b a quarter through 1..3, and c only just starts. The sample at 3.75 s shows that the last
    // callback does not fire before 4 s.
    const Sample samples[] = {
        {1.0f, 0, 0, 0, {}},
        {1.5f, 0.5f, 0.25f, 0, {"callback at 1.5"}},
        {2.0f, 1, 0.5f, 0.5f, {"a done"}},
        {3.0f, 1, 1, 1, {}},
        {3.75f, 1, 1, 1, {}},
        {4.0f, 1, 1, 1, {"callback at the end", "sequence done"}},
    };
    float now = 0.0f;
    for (const auto& smp : samples) {
        while (now < smp.time) {
            Step();
            now += static_cast<float>(kFrame);
        }
        SCOPED_TRACE(smp.time);
        EXPECT_FLOAT_EQ(a, smp.a);
        EXPECT_FLOAT_EQ(b, smp.b);
        EXPECT_FLOAT_EQ(c, smp.c);
        EXPECT_EQ(Take(), smp.events);
    }
    EXPECT_FALSE(s.IsActive());
}

TEST_F(TweensTest, SequenceChildrenStartFromWhereEarlierOnesLeftAcrossLoops) {
    struct Case {
        LoopType type;
        std::vector<float> values;  // x after each quarter second
    };
    // The second child has to start from 1, where the first one ends, and so moves 0.5 per frame;
    // starting from the 0 seen at creation it would move 0.75. At the loop boundary on frame 8,
    // Yoyo still shows 3 while Restart already shows 0.
    const Case cases[] = {
        {LoopType::Yoyo,
         {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f,    // forward
          2.5f, 2.0f, 1.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f}},  // and back
        {LoopType::Restart,
         {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 2.5f, 0.0f,  // the second loop starts over
          0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        float x = 0.0f;
        Sequence s = tw().CreateSequence();
        s.Append(tw().To(&x, 1.0f, 1.0f).SetEase(Ease::Linear))
            .Append(tw().To(&x, 3.0f, 1.0f).SetEase(Ease::Linear))
            .InsertCallback(1.0f, Note("middle"));
        s.SetLoops(2, c.type);
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            Step();
            EXPECT_FLOAT_EQ(x, c.values[i]) << "after frame " << i + 1;
        }
        EXPECT_EQ(Take(), (Journal{"middle", "middle"})) << "once per loop, in either direction";
        EXPECT_FALSE(s.IsActive());
    }
}

TEST_F(TweensTest, KillingASequenceKillsItsChildrenFirst) {
    float x = 0.0f;
    Sequence s = tw().CreateSequence();
    Tween child = tw().To(&x, 1.0f, 1.0f).OnKill(Note("child kill"));
    s.Append(child).OnKill(Note("sequence kill"));
    // Killing a nested child through its own handle must leave it running, since its sequence owns
    // its lifetime.
    child.Kill();
    EXPECT_TRUE(child.IsActive()) << "control calls go to the sequence";
    Step();
    s.Kill();
    EXPECT_EQ(Take(), (Journal{"child kill", "sequence kill"}));
    EXPECT_FALSE(child.IsActive());
}

TEST_F(TweensTest, IndependentTweensRunAtTimeScaleZero) {
    // Scale 0 makes scaled frame time zero, so only tweens and delayed calls that opted into the
    // independent clock advance: two frames bring the value to 0.5 and fire the 0.25 s call.
    engine::Time::SetTimeScale(0.0f);
    float scaled = 0.0f, independent = 0.0f;
    int scaledCalls = 0, independentCalls = 0;
    tw().To(&scaled, 1.0f, 1.0f).SetEase(Ease::Linear);
    tw().To(&independent, 1.0f, 1.0f).SetEase(Ease::Linear).SetUpdate(true);
    tw().DelayedCall(0.25f, [&] { ++scaledCalls; });
    tw().DelayedCall(
        0.25f, [&] { ++independentCalls; }, true);
    Step(2);
    EXPECT_EQ(scaled, 0.0f);
    EXPECT_FLOAT_EQ(independent, 0.5f);
    EXPECT_EQ(scaledCalls, 0);
    EXPECT_EQ(independentCalls, 1);
}

TEST_F(TweensTest, SnappingRoundsToWholeUnits) {
    float x = 0.0f;
    int coins = 0;
    Color tint = Color::black();
    SceneObject* o = engine::CreateObject("token");
    tw().To(&x, 7.0f, 1.0f).SetEase(Ease::Linear).SetSnapping(true);
    tw().To(&coins, 7, 1.0f).SetEase(Ease::Linear);
    // The negative axis checks that rounding is symmetric: -3.5 must become -4, whereas adding a
    // half and taking the floor would give -3.
    tw().Move(o, {7, -7, 0}, 1.0f).SetEase(Ease::Linear).SetSnapping(true);
    tw().To(&tint, Color::white(), 1.0f).SetEase(Ease::Linear).SetSnapping(true);
    const float expected[] = {2, 4, 5, 7};  // 1.75, 3.5, 5.25, 7 rounded
    for (int i = 0; i < 4; ++i) {
        const float v = expected[i];
        Step();
        EXPECT_EQ(x, v);
        EXPECT_EQ(static_cast<float>(coins), v) << "int tweens are whole anyway";
        EXPECT_EQ(o->GetTransform().Position(), (Vector3{v, -v, 0}));
        EXPECT_FLOAT_EQ(tint.r, 0.25f * static_cast<float>(i + 1)) << "colours are never snapped";
    }
}

TEST_F(TweensTest, KillPauseAndPlayByTarget) {
    SceneObject* one = engine::CreateObject("one");
    SceneObject* two = engine::CreateObject("two");
    float f1 = 0, f2 = 0, loose = 0, nested = 0;
    tw().To(one, &f1, 1.0f, 1.0f).SetEase(Ease::Linear);
    tw().Move(one, {1, 0, 0}, 1.0f).SetEase(Ease::Linear);
    tw().To(two, &f2, 1.0f, 1.0f).SetEase(Ease::Linear);
    tw().To(&loose, 1.0f, 1.0f).SetEase(Ease::Linear);
    Sequence s = tw().CreateSequence();
    s.Append(tw().To(one, &nested, 1.0f, 1.0f)).AppendInterval(1.0f);

    // Only the two standalone tweens are counted and paused. The nested one keeps running with its
    // sequence.
    EXPECT_EQ(tw().PauseTweensOf(one), 2) << "tweens inside sequences go with their sequence";
    Step();
    EXPECT_EQ(f1, 0.0f);
    EXPECT_EQ(one->GetTransform().Position(), Vector3::zero());
    EXPECT_FLOAT_EQ(f2, 0.25f);
    EXPECT_EQ(tw().PlayTweensOf(one), 2);
    Step();
    // One of the two frames passed while paused, so only a single quarter of progress is visible.
    EXPECT_FLOAT_EQ(f1, 0.25f);

    const float nestedBefore = nested;
    EXPECT_EQ(tw().KillTweensOf(one), 3) << "including the one inside the sequence";
    // The second argument completes the tween instead of stopping it at its halfway value, which
    // is why the field reads 1 right away.
    EXPECT_EQ(tw().KillTweensOf(&loose, true), 1) << "a tween without an owner is found by its field";
    EXPECT_EQ(loose, 1.0f);
    Step();
    EXPECT_FLOAT_EQ(f1, 0.25f);
    EXPECT_EQ(nested, nestedBefore);
    EXPECT_FLOAT_EQ(f2, 0.75f);
    EXPECT_TRUE(s.IsActive()) << "the sequence carries on without its child";
    // The tween of `two` and the sequence remain. Tweens nested in a sequence are not counted
    // separately.
    EXPECT_EQ(tw().ActiveCount(), 2u);
    EXPECT_EQ(tw().KillAll(), 2);
    EXPECT_EQ(tw().ActiveCount(), 0u);
}

TEST_F(TweensTest, DestroyedTargetKillsItsTweensWithoutTouchingIt) {
    SceneObject* lamp = engine::CreateObject("lamp");
    Glow* glow = lamp->AddComponent<Glow>();
    Tween level = tw().To(glow, &glow->level, 1.0f, 1.0f).OnComplete(Note("complete")).OnKill(Note("kill level"));
    tw().Move(lamp, {0, 1, 0}, 1.0f).OnComplete(Note("complete")).OnKill(Note("kill move"));
    Tween paused = tw().Scale(lamp, {2, 2, 2}, 1.0f).OnKill(Note("kill paused"));
    // Paused before its first update, to show that a tween which does not advance is still cleaned
    // up when its target goes away.
    paused.Pause();
    float other = 0.0f;
    Sequence s = tw().CreateSequence();
    // The accessors capture a raw pointer, so the engine must check the owner passed as first
    // argument before calling them. Once the glow is freed, neither may run.
    s.Append(tw().To(
                 glow, [glow] { return glow->level; }, [glow](float v) { glow->level = v; }, 2.0f, 1.0f))
        .Join(tw().To(&other, 1.0f, 1.0f))
        .OnComplete(Note("sequence complete"));
    Step();
    engine::Destroy(lamp);
    Step();  // the lamp and its glow are freed at the end of this frame
    EXPECT_TRUE(level.IsActive()) << "no tween update has seen the loss yet";
    level.Complete();  // must not write into the freed glow
    // With its target gone, Complete() turns into a plain kill: no end value is written and no
    // "complete" is reported.
    EXPECT_EQ(Take(), (Journal{"kill level"}));
    Step();
    Journal events = Take();
    // Sorted because the test does not depend on which of the two tweens the update visits first.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (Journal{"kill move", "kill paused"}));
    EXPECT_TRUE(s.IsActive());
    Step(4);
    EXPECT_EQ(Take(), (Journal{"sequence complete"})) << "the sequence loses its dead child and carries on";
    EXPECT_EQ(other, 1.0f);
    EXPECT_EQ(tw().ActiveCount(), 0u);
}

TEST_F(TweensTest, CallbacksMayKillAndCreateTweensDuringTheUpdate) {
    float self = 0, victim = 0, late = 0, spawned = 0;
    int delayedCalls = 0;
    Tween selfKiller;
    // The handle is declared first and assigned afterwards because the OnUpdate callback below
    // captures it by reference and kills the tween through it.
    selfKiller = tw().To(&self, 4.0f, 1.0f).SetEase(Ease::Linear);
    selfKiller.OnUpdate([&] { selfKiller.Kill(); })
        .OnStepComplete(Note("self step"))
        .OnComplete(Note("self complete"))
        .OnKill(Note("self kill"));
    Tween victimTween = tw().To(&victim, 4.0f, 1.0f).SetEase(Ease::Linear).OnKill(Note("victim kill"));
    Tween spawn;
    // Lasts exactly one frame, so its OnComplete runs inside the first update, while the other
    // tweens are still being processed.
    tw().To(&late, 1.0f, 0.25f)
        .OnComplete([&] {
            journal.push_back("late complete");
            victimTween.Kill();
            spawn = tw().To(&spawned, 1.0f, 1.0f).SetEase(Ease::Linear);
            tw().DelayedCall(0.0f, [&] { ++delayedCalls; });
        })
        .OnKill(Note("late kill"));

    Step();
    Journal events = Take();
    const auto selfKill = std::find(events.begin(), events.end(), "self kill");
    // Must stop the test here if nothing was found, because erasing the end iterator is undefined
    // behaviour.
    ASSERT_NE(selfKill, events.end());
    events.erase(selfKill);  // which tween of one update goes first is unspecified
    // "victim kill" lies between the two "late" entries, so a kill issued from a callback takes
    // effect at once. The absent "self step" and "self complete" show that the self-killed tween
    // reported nothing further.
    EXPECT_EQ(events, (Journal{"late complete", "victim kill", "late kill"}));
    EXPECT_FLOAT_EQ(self, 1.0f) << "written before its OnUpdate killed it";
    EXPECT_EQ(spawned, 0.0f) << "created inside the update: waits for the next one";
    EXPECT_EQ(delayedCalls, 0);
    // Either 0 or 1, depending on whether the victim was updated before it was killed, so the test
    // records the value and only requires that it stays put.
    const float victimAt = victim;
    Step();
    EXPECT_FLOAT_EQ(self, 1.0f);
    EXPECT_EQ(victim, victimAt);
    EXPECT_FLOAT_EQ(spawned, 0.25f);
    EXPECT_EQ(delayedCalls, 1);
    EXPECT_TRUE(spawn.IsActive());
    EXPECT_TRUE(Take().empty());
}

// A completed tween is normally killed right after OnComplete; a restart from inside that callback
// has to prevent this. Rounds end on frames 2, 4 and 6, and the third is not restarted, so the
// tween ends there.
TEST_F(TweensTest, RestartFromOnCompleteKeepsTheTweenAlive) {
    float x = 0.0f;
    int rounds = 0;
    Tween t;
    t = tw().To(&x, 1.0f, 0.5f).SetEase(Ease::Linear).OnComplete([&] {
        if (++rounds < 3) t.Restart();
    });
    Step(2);
    EXPECT_EQ(rounds, 1);
    EXPECT_TRUE(t.IsActive());
    Step(1);
    EXPECT_FLOAT_EQ(x, 0.5f);
    Step(3);
    EXPECT_EQ(rounds, 3);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweensTest, GotoJumpsSilentlyAndPauses) {
    float x = 0.0f;
    Tween t = tw().To(&x, 10.0f, 1.0f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo);
    t.OnStepComplete(Note("step")).OnComplete(Note("complete"));
    // Positions count across loops: 1.25 s is a quarter into the backward loop, which shows the
    // forward value at 0.75, hence 7.5. The loop end at 1 s is jumped over without a step
    // callback.
    t.Goto(1.25f);
    EXPECT_FLOAT_EQ(x, 7.5f);
    EXPECT_FALSE(t.IsPlaying());
    Step(2);
    EXPECT_FLOAT_EQ(x, 7.5f);
    // Passing true leaves the tween playing, so the next update can finish it. Even at its end
    // position the jump itself reports nothing, and both loops together yield a single step event
    // later.
    t.Goto(2.0f, true);
    EXPECT_EQ(x, 0.0f);
    EXPECT_TRUE(Take().empty());
    Step();
    EXPECT_EQ(Take(), (Journal{"step", "complete"})) << "sent to its end, it completes on its next update";
}

TEST_F(TweensTest, HandlesToEndedTweensAreInert) {
    float first = 0.0f, second = 0.0f;
    Tween old = tw().To(&first, 1.0f, 1.0f);
    old.Kill();
    // Runs a frame after the kill so that the ended tween's storage can be released before the
    // next one is created.
    Step();
    Tween fresh = tw().To(&second, 1.0f, 1.0f);  // reuses the old one's storage
    EXPECT_FALSE(old == fresh);
    old.Pause();
    old.SetEase(Ease::Linear).SetLoops(3).OnComplete(Note("old"));
    old.Kill(true);
    old.Goto(0.5f);
    EXPECT_FALSE(old.IsActive());
    EXPECT_EQ(old.Elapsed(), 0.0f);
    Step(2);
    // The default ease gives 0.75 after half a second. Had the stale SetEase call reached the new
    // tween it would read 0.5, and a leaked pause or jump would have stopped it.
    EXPECT_FLOAT_EQ(second, 0.75f);
    EXPECT_EQ(first, 0.0f);
    EXPECT_TRUE(fresh.IsPlaying());
    EXPECT_TRUE(Take().empty());

    // Across applications too: the new engine's tweens are out of the old handle's reach.
    app.reset();
    // Called while no application exists, so the handle must notice that its engine is gone
    // without reaching into it.
    fresh.Kill();
    app = std::make_unique<engine::Application>(testing_support::TestConfig());
    float third = 0.0f;
    Tween next = tw().To(&third, 1.0f, 1.0f);
    // The new engine's first tween may occupy the same slot as the old one, so a handle has to
    // tell engines apart as well as slots.
    fresh.Kill();
    EXPECT_TRUE(next.IsActive());
    EXPECT_FALSE(fresh.IsActive());
}

}  // namespace
