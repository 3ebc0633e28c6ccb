#pragma once
// Tweens: values that move over time towards a goal, driven once per frame in FrameSlot::Tweens.
//
//   auto& tw = engine::Tweens();
//   tw.To(owner, &glow, 1.0f, 0.4f).SetEase(engine::Ease::OutBack).OnComplete([] { ... });
//   tw.Move(object, {0, 2, 0}, 1.5f).SetLoops(-1, engine::LoopType::Yoyo);
//   engine::Sequence s = tw.CreateSequence();
//   s.Append(tw.Scale(object, {1.2f, 1.2f, 1.2f}, 0.2f)).AppendInterval(0.5f).AppendCallback([] { ... });
//
// Time
//   The engine advances every playing tween once per frame in FrameSlot::Tweens by the frame's scaled
//   delta time, or by the unscaled one for tweens set to SetUpdate(true). A tween created during a frame
//   is first advanced by the next tween update that runs after the creating call, and that update
//   already moves it by its full delta time; nothing is written inside the creating call. A tween
//   created from inside a tween callback therefore waits for the next frame. DelayedCall works the
//   same way: its callback always runs from a tween update, a zero delay on the very next one.
//   A start delay runs once before the first loop (Restart() replays it). Start values are read from
//   the target when the delay ends (for sequence children: when the sequence's playhead reaches them).
//
// Loops
//   SetLoops(n, type): n loops of the duration each, -1 for endless. The duration is of one loop.
//   Restart      every loop runs start -> end; the value jumps back to the start between loops.
//   Yoyo         loop 0 runs start -> end, loop 1 end -> start, loop 2 start -> end, and so on. A
//                backward loop retraces the forward one in reverse time: at u seconds into it the value
//                is the one the forward loop had at duration - u, so the ease is mirrored (OutQuad
//                decelerates into the end going out, then leaves the end slowly and speeds up into the
//                start coming back). A yoyo tween with an even loop count ends on its start value, with
//                an odd count on its end value.
//   Incremental  each loop carries on from where the previous ended: loop k runs
//                start + k*(end - start) -> start + (k+1)*(end - start). Quaternion tweens and
//                sequences treat it as Restart.
//
// Callbacks, and their order within one update of one tween
//   OnStart (once, when it first moves after its delay; again after Restart()) -> the value is written
//   -> OnUpdate -> OnStepComplete (once per loop that ended, in order) -> OnComplete (after the last
//   loop) -> OnKill. OnKill is always the last callback a tween fires, exactly once, however it ends:
//   completion (unless SetAutoKill(false) keeps it), Kill(), KillTweensOf/KillAll, its target being
//   destroyed, its sequence ending.
//   Kill(false)   stops where it is: nothing is written; fires only OnKill.
//   Kill(true)    completes first, exactly as if one update skipped the rest of the delay and every
//                 remaining loop (an endless tween ends with the loop it is in): OnStart if it never
//                 started, the end value, OnUpdate, OnStepComplete for each loop it ends, OnComplete;
//                 then OnKill.
//   Complete()    the same without the kill when SetAutoKill(false); with auto-kill it is Kill(true).
//   Target destroyed: the next tween update kills the tween (even a paused one) without touching the
//                 target again: OnKill only, never OnComplete. Complete, Kill(true), Restart and Goto
//                 on such a tween before that update do the same.
//   A killed tween is inert from the moment Kill starts, so its own OnKill (and any later use of its
//   handle) cannot reach it. Inside callbacks:
//     - killing the tween itself (from OnStart, OnUpdate, OnStepComplete) fires its OnKill at once and
//       stops that tween's update there: no later callback of that update fires;
//     - killing another tween fires that one's OnKill at once; if it had not yet been advanced in this
//       update it is not advanced, and its value stays where it was;
//     - a tween created inside a callback is first advanced by the next frame's update;
//     - Restart() from OnComplete keeps the tween alive (auto-kill is skipped).
//   Within one update the order in which different tweens advance is unspecified.
//
// Sequences
//   A sequence owns the tweens put in it; from then on they move only with its playhead, their own
//   delay counting as part of their length and endless loops counting as one loop. Control calls
//   (Kill, Pause, Play, Complete, Restart, Goto) on a tween inside a sequence are ignored: control the
//   sequence. Items can be added until the sequence's first update. Children fire OnStart when the
//   playhead first reaches them, OnUpdate when they move, OnStepComplete/OnComplete when the playhead
//   passes their end going forward, OnKill when the sequence dies (before the sequence's own OnKill).
//   Callbacks placed on the timeline fire once per loop when the playhead reaches them, in either
//   direction. Within one update, items are visited in the order of their start times (ties in the
//   order added). A child whose target is destroyed is dropped (OnKill); the sequence carries on.
//
// Handles are plain values and safe to keep forever: once their tween is gone (or the application is
// shut down) every call on them does nothing and the queries read "not active". Shutting the
// application down drops every tween without callbacks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "engine/math.hpp"
#include "engine/tween_ease.hpp"

namespace engine {

class Application;
class Image;
class Object;
class SceneObject;
class TweenEngine;

enum class LoopType : std::uint8_t { Restart, Yoyo, Incremental };

// A move-only callable with room for small captures in place, so setting a callback that captures a
// few pointers allocates nothing. Larger callables go to the heap.
template <class Sig>
class TweenFunction;

template <class R, class... A>
class TweenFunction<R(A...)> {
public:
    static constexpr std::size_t kInlineSize = 48;

    TweenFunction() = default;
    TweenFunction(std::nullptr_t) {}
    template <class F>
    TweenFunction(F&& f) requires(
        !std::is_same_v<std::remove_cvref_t<F>, TweenFunction> &&
        std::is_invocable_r_v<R, F&, A...>) {  // NOLINT: implicit on purpose, like std::function
        using D = std::remove_cvref_t<F>;
        if constexpr (sizeof(D) <= kInlineSize && alignof(D) <= alignof(std::max_align_t) &&
                      std::is_nothrow_move_constructible_v<D>) {
            ::new (static_cast<void*>(buf_)) D(std::forward<F>(f));
            ops_ = &kInlineOps<D>;
        } else {
            ::new (static_cast<void*>(buf_)) D*(new D(std::forward<F>(f)));
            ops_ = &kHeapOps<D>;
        }
    }
    TweenFunction(TweenFunction&& o) noexcept : ops_(o.ops_) {
        if (ops_ != nullptr) ops_->move(buf_, o.buf_);
        o.ops_ = nullptr;
    }
    TweenFunction& operator=(TweenFunction&& o) noexcept {
        if (this != &o) {
            Reset();
            ops_ = o.ops_;
            if (ops_ != nullptr) ops_->move(buf_, o.buf_);
            o.ops_ = nullptr;
        }
        return *this;
    }
    TweenFunction(const TweenFunction&) = delete;
    TweenFunction& operator=(const TweenFunction&) = delete;
    ~TweenFunction() { Reset(); }

    void Reset() noexcept {
        if (ops_ != nullptr) ops_->destroy(buf_);
        ops_ = nullptr;
    }
    explicit operator bool() const { return ops_ != nullptr; }
    R operator()(A... args) { return ops_->call(buf_, std::forward<A>(args)...); }

private:
    struct Ops {
        R (*call)(void*, A...);
        void (*move)(void* dst, void* src) noexcept;
        void (*destroy)(void*) noexcept;
    };
    template <class D>
    static constexpr Ops kInlineOps{
        [](void* p, A... args) -> R { return (*static_cast<D*>(p))(std::forward<A>(args)...); },
        [](void* dst, void* src) noexcept {
            ::new (dst) D(std::move(*static_cast<D*>(src)));
            static_cast<D*>(src)->~D();
        },
        [](void* p) noexcept { static_cast<D*>(p)->~D(); }};
    template <class D>
    static constexpr Ops kHeapOps{
        [](void* p, A... args) -> R { return (**static_cast<D**>(p))(std::forward<A>(args)...); },
        [](void* dst, void* src) noexcept { ::new (dst) D*(*static_cast<D**>(src)); },
        [](void* p) noexcept { delete *static_cast<D**>(p); }};

    alignas(std::max_align_t) unsigned char buf_[kInlineSize];
    const Ops* ops_ = nullptr;
};

using TweenCallback = TweenFunction<void()>;

namespace detail {
enum class Event : std::uint8_t { Start, Update, StepComplete, Complete, Kill };
// Values a getter/setter tween can move, carried in one shape through the engine.
struct Value {
    float f[4] = {0, 0, 0, 0};
    int i = 0;
};
enum class ValueType : std::uint8_t { Float, Int, Vector2, Vector3, Color, Quaternion };

template <class T>
constexpr bool kTweenable = std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, Vector2> ||
                            std::is_same_v<T, Vector3> || std::is_same_v<T, Color> || std::is_same_v<T, Quaternion>;

template <class T>
constexpr ValueType TypeOf() {
    if constexpr (std::is_same_v<T, float>) return ValueType::Float;
    else if constexpr (std::is_same_v<T, int>) return ValueType::Int;
    else if constexpr (std::is_same_v<T, Vector2>) return ValueType::Vector2;
    else if constexpr (std::is_same_v<T, Vector3>) return ValueType::Vector3;
    else if constexpr (std::is_same_v<T, Color>) return ValueType::Color;
    else return ValueType::Quaternion;
}

template <class T>
Value Pack(const T& v) {
    Value out;
    if constexpr (std::is_same_v<T, float>) out.f[0] = v;
    else if constexpr (std::is_same_v<T, int>) out.i = v;
    else if constexpr (std::is_same_v<T, Vector2>) out.f[0] = v.x, out.f[1] = v.y;
    else if constexpr (std::is_same_v<T, Vector3>) out.f[0] = v.x, out.f[1] = v.y, out.f[2] = v.z;
    else if constexpr (std::is_same_v<T, Color>) out.f[0] = v.r, out.f[1] = v.g, out.f[2] = v.b, out.f[3] = v.a;
    else out.f[0] = v.x, out.f[1] = v.y, out.f[2] = v.z, out.f[3] = v.w;
    return out;
}

template <class T>
T Unpack(const Value& v) {
    if constexpr (std::is_same_v<T, float>) return v.f[0];
    else if constexpr (std::is_same_v<T, int>) return v.i;
    else if constexpr (std::is_same_v<T, Vector2>) return {v.f[0], v.f[1]};
    else if constexpr (std::is_same_v<T, Vector3>) return {v.f[0], v.f[1], v.f[2]};
    else if constexpr (std::is_same_v<T, Color>) return {v.f[0], v.f[1], v.f[2], v.f[3]};
    else return {v.f[0], v.f[1], v.f[2], v.f[3]};
}
}  // namespace detail

// Handle to a tween or a sequence. Default-constructed handles are inert.
class Tween {
public:
    Tween() = default;

    // Live: not yet killed (a completed tween kept by SetAutoKill(false) is still active).
    bool IsActive() const;
    // Active, not paused and not at its end. A tween in a sequence reports its sequence.
    bool IsPlaying() const;
    // Seconds played since the delay ended; with includeLoops, across all finished loops.
    float Elapsed(bool includeLoops = true) const;
    // One loop, or all loops (infinity for endless ones). Excludes the delay.
    float Duration(bool includeLoops = true) const;
    int CompletedLoops() const;
    explicit operator bool() const { return IsActive(); }
    bool operator==(const Tween& o) const {
        return engine_ == o.engine_ && slot_ == o.slot_ && generation_ == o.generation_;
    }

    // Settings. Chainable; ignored on inert handles.
    Tween& SetEase(Ease ease);
    Tween& SetEase(Ease ease, float overshoot);  // Back's overshoot
    Tween& SetEase(Ease ease, const EaseParams& params);
    Tween& SetDelay(float seconds);
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& SetUpdate(bool independent);        // true: real time, unaffected by the time scale
    Tween& SetSnapping(bool snap);             // round written values to whole units (not colours or quaternions)
    Tween& SetRelative(bool relative = true);  // the end value is an offset from the start value
    Tween& From();                             // run from the given value to the target's current value
    Tween& SetAutoKill(bool autoKill);         // false: stays active (paused at its end) after completing
    // Path tweens: face the direction of travel, looking lookAhead (fraction of the path) ahead.
    Tween& SetOrientToPath(bool orient = true, float lookAhead = 0.01f);

    template <class F>
    Tween& OnStart(F&& f) {
        return SetCallback(detail::Event::Start, TweenCallback(std::forward<F>(f)));
    }
    template <class F>
    Tween& OnUpdate(F&& f) {
        return SetCallback(detail::Event::Update, TweenCallback(std::forward<F>(f)));
    }
    template <class F>
    Tween& OnStepComplete(F&& f) {
        return SetCallback(detail::Event::StepComplete, TweenCallback(std::forward<F>(f)));
    }
    template <class F>
    Tween& OnComplete(F&& f) {
        return SetCallback(detail::Event::Complete, TweenCallback(std::forward<F>(f)));
    }
    template <class F>
    Tween& OnKill(F&& f) {
        return SetCallback(detail::Event::Kill, TweenCallback(std::forward<F>(f)));
    }

    // Control. Immediate; callbacks they cause run inside the call.
    void Kill(bool complete = false);
    void Complete();
    void Pause();
    void Play();
    // Back to the very beginning (the delay too), writing the start value, and plays.
    void Restart();
    // Jumps to `seconds` after the delay (loops included), writes the value there and pauses unless
    // andPlay. Fires no callbacks. Jumping to the end completes the tween on its next playing update.
    void Goto(float seconds, bool andPlay = false);

protected:
    friend class TweenEngine;
    Tween(std::uint32_t engine, std::uint32_t slot, std::uint32_t generation)
        : engine_(engine), slot_(slot), generation_(generation) {}
    Tween& SetCallback(detail::Event event, TweenCallback callback);

    std::uint32_t engine_ = 0;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

// A timeline of tweens, intervals and callbacks, itself a tween (loops, delay, ease: Linear by default).
class Sequence : public Tween {
public:
    Sequence() = default;
    // At the end of the timeline.
    Sequence& Append(Tween tween);
    // At the start of the tween added last.
    Sequence& Join(Tween tween);
    // At `seconds` from the start.
    Sequence& Insert(float seconds, Tween tween);
    Sequence& AppendInterval(float seconds);
    // Shifts everything already there later by `seconds`.
    Sequence& PrependInterval(float seconds);
    template <class F>
    Sequence& AppendCallback(F&& f) {
        return AddCallback(-1.0f, TweenCallback(std::forward<F>(f)));
    }
    template <class F>
    Sequence& InsertCallback(float seconds, F&& f) {
        return AddCallback(seconds < 0.0f ? 0.0f : seconds, TweenCallback(std::forward<F>(f)));
    }

private:
    friend class TweenEngine;
    explicit Sequence(Tween t) : Tween(t) {}
    Sequence& Place(int mode, float seconds, Tween tween);
    Sequence& AddCallback(float seconds, TweenCallback callback);  // negative: at the end
};

// The per-application tween engine: Application::Service<TweenEngine>() (or Tweens()).
class TweenEngine {
public:
    explicit TweenEngine(Application& app);
    ~TweenEngine();
    TweenEngine(const TweenEngine&) = delete;
    TweenEngine& operator=(const TweenEngine&) = delete;

    // Value tweens on a field. With an owner, the tween dies with it and KillTweensOf(owner) finds it;
    // without, KillTweensOf(field) does, and the field must outlive the tween. float, Vector2, Vector3
    // and Color fields take the fast path.
    Tween To(float* field, float end, float duration) { return To(nullptr, field, end, duration); }
    Tween To(int* field, int end, float duration) { return To(nullptr, field, end, duration); }
    Tween To(Vector2* field, Vector2 end, float duration) { return To(nullptr, field, end, duration); }
    Tween To(Vector3* field, Vector3 end, float duration) { return To(nullptr, field, end, duration); }
    Tween To(Color* field, Color end, float duration) { return To(nullptr, field, end, duration); }
    Tween To(Quaternion* field, Quaternion end, float duration) { return To(nullptr, field, end, duration); }
    Tween To(Object* owner, float* field, float end, float duration);
    Tween To(Object* owner, int* field, int end, float duration);
    Tween To(Object* owner, Vector2* field, Vector2 end, float duration);
    Tween To(Object* owner, Vector3* field, Vector3 end, float duration);
    Tween To(Object* owner, Color* field, Color end, float duration);
    Tween To(Object* owner, Quaternion* field, Quaternion end, float duration);  // slerps

    // Through a getter and a setter (a UI element's colour, fill amount, anchored position, ...):
    //   To(image, [image] { return image->Fill(); }, [image](float v) { image->SetFill(v); }, 1.0f, 0.3f)
    // The value type is the getter's return type: float, int, Vector2, Vector3, Color or Quaternion.
    template <class Get, class Set, class T = std::remove_cvref_t<std::invoke_result_t<Get&>>>
    Tween To(Object* owner, Get get, Set set, std::type_identity_t<T> end,
             float duration) requires detail::kTweenable<T> && std::is_invocable_v<Set&, T> {
        return ToGetSet(owner, detail::TypeOf<T>(),
                        TweenFunction<void(detail::Value&)>(
                            [g = std::move(get)](detail::Value& out) mutable { out = detail::Pack<T>(g()); }),
                        TweenFunction<void(const detail::Value&)>(
                            [s = std::move(set)](const detail::Value& v) mutable { s(detail::Unpack<T>(v)); }),
                        detail::Pack<T>(end), duration);
    }

    // Transform tweens; the object is the owner.
    Tween Move(SceneObject* object, Vector3 end, float duration);  // world position
    Tween MoveLocal(SceneObject* object, Vector3 end, float duration);
    Tween Rotate(SceneObject* object, Vector3 eulerEnd, float duration);          // world Euler angles, as given:
    Tween RotateLocal(SceneObject* object, Vector3 eulerEnd, float duration);     // 0 -> 360 is a full turn
    Tween RotateQuaternion(SceneObject* object, Quaternion end, float duration);  // shortest arc
    Tween RotateQuaternionLocal(SceneObject* object, Quaternion end, float duration);
    Tween Scale(SceneObject* object, Vector3 end, float duration);  // local scale
    // An image's fill amount, through SetFillAmount (so clamped to 0..1); the image is the owner.
    Tween FillAmount(Image* image, float end, float duration);

    // From the object's position when the tween starts, through each waypoint in order along straight
    // segments, at constant speed by length over the whole path: the eased progress is the fraction of
    // the total length covered (Linear gives constant speed). `resolution` is accepted for callers that
    // pass one; straight segments need no subdivision, so it changes nothing.
    Tween Path(SceneObject* object, std::span<const Vector3> waypoints, float duration, int resolution = 10);
    Tween PathLocal(SceneObject* object, std::span<const Vector3> waypoints, float duration, int resolution = 10);

    Sequence CreateSequence();

    // Calls `callback` from the tween update after `delay` seconds (scaled unless independent); a tween
    // whose duration is the delay. With SetLoops it calls once at the end of every loop.
    template <class F>
    Tween DelayedCall(float delay, F&& callback, bool independent = false) {
        return MakeDelayedCall(delay, TweenCallback(std::forward<F>(callback)), independent);
    }

    // By owner (or, for tweens without one, by field). Return how many tweens they reached. Tweens inside
    // sequences are only reached by KillTweensOf, which drops them from their sequence.
    int KillTweensOf(const Object* owner, bool complete = false);
    int KillTweensOf(const void* field, bool complete = false);
    int PauseTweensOf(const Object* owner);
    int PauseTweensOf(const void* field);
    int PlayTweensOf(const Object* owner);
    int PlayTweensOf(const void* field);
    int KillAll(bool complete = false);

    // Live tweens, sequences and the tweens inside them included.
    std::size_t ActiveCount() const;
    // Pre-sizes the pools for this many float tweens (optional: pools grow on demand and keep their size).
    void Reserve(std::size_t floatTweens);

    // The frame hook's body: advances every tween once. Called by the frame loop; calls from inside a
    // tween callback are ignored.
    void Update(float deltaTime, float unscaledDeltaTime);

private:
    struct Impl;
    friend class Tween;
    friend class Sequence;
    static TweenEngine* Live(std::uint32_t serial);
    static Impl* Resolve(const Tween& handle);  // null unless the handle's tween is alive
    static Tween MakeHandle(std::uint32_t serial, std::uint32_t slot, std::uint32_t generation) {
        return Tween(serial, slot, generation);
    }
    static Sequence MakeSequence(Tween t) { return Sequence(t); }
    static std::uint32_t SlotOf(const Tween& t) { return t.slot_; }
    Tween ToGetSet(Object* owner, detail::ValueType type, TweenFunction<void(detail::Value&)> get,
                   TweenFunction<void(const detail::Value&)> set, detail::Value end, float duration);
    Tween MakeDelayedCall(float delay, TweenCallback callback, bool independent);

    std::unique_ptr<Impl> impl_;
    Application* app_ = nullptr;
    std::uint64_t hook_ = 0;
};

// The current application's tween engine.
TweenEngine& Tweens();

}  // namespace engine
