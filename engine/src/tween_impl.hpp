#pragma once
// The tween engine's inside, shared by its source files. Sections, and where they live:
//   records          constants, hold flags, target access, hot and general records, lanes (this header)
//   lookup           slot validity, visiting a slot's record, lanes by value type       (this header)
//   hold flags       Refresh: whether a record may take the fast path                  (this header)
//   callbacks        firing, replacing and reclaiming callbacks                        (this header)
//   creation         slots, records, the public To/Move/Rotate/Scale/Path calls        tween_create.cpp
//   start values     reading start values through fields, getters and transforms       tween_create.cpp
//   writing          paths, writing a value at a time into its target                  tween_advance.cpp
//   advancing        the per-frame fast loops, the slow path, landing, compaction      tween_advance.cpp
//   sequences        moving a sequence's children to a playhead; building sequences    tween_sequence.cpp
//   ending           completion, kill, restart, goto, pause, by-target control         tween.cpp
//   handles          TweenEngine's own calls, Tween and its controls                   tween.cpp
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/application.hpp"
#include "engine/log.hpp"
#include "engine/object.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"

namespace engine {

namespace detail {
struct LivenessAccess {
    static LiveCell Token(const Object& o) { return o.LivenessToken(); }
};
}  // namespace detail

namespace detail::tweening {

using TweenEvent = detail::Event;
using detail::Pack;
using detail::Unpack;
using detail::Value;
using detail::ValueType;

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// A loop counts as over within a hundred-thousandth of its length of its end, so summed float frame
// times (15 frames of 0.02 s for a 0.3 s tween) never slip a frame. Relative, so the hot loop tests the
// eased fraction it computes anyway.
inline constexpr float kEndSlack = 1e-5f;
inline constexpr float kEndFraction = 1.0f - kEndSlack;

// Why a record cannot take the fast path this frame. Zero means: playing mid-loop, nothing special.
enum Hold : std::uint8_t {
    kPaused = 1,
    kFresh = 2,   // delay running, start values not read yet, or OnStart not fired
    kSlow = 4,    // OnUpdate, snapping, custom ease, zero duration, a backward or shifted loop, general kind
    kNested = 8,  // moved by its sequence
    kDone = 16,   // completed and kept
    kDead = 32,   // killed; the slot is gone, the record waits for compaction
};

enum class LaneId : std::uint8_t {
    None,
    Float,
    Vec2,
    Vec3,
    Color,
    LocalPosition,
    Position,
    Euler,
    LocalEuler,
    Scale,
    Fill,
    General
};

inline constexpr int kEvents = 6;
inline constexpr int kAction = 5;  // a delayed call's callback, fired where a loop ends
constexpr std::uint8_t Bit(int e) { return static_cast<std::uint8_t>(1u << e); }
constexpr int Index(TweenEvent e) { return static_cast<int>(e); }

struct Core {
    float elapsed = 0.0f;  // into the current loop
    float duration = 0.0f;
    float inv = 0.0f;  // 1 / duration
    Ease ease = kDefaultEase;
    std::uint8_t hold = kFresh;
    std::uint8_t clock = 0;       // 0 scaled, 1 unscaled
    std::uint8_t route = kFresh;  // hold, plus the top bit for the unscaled clock: 0 is the fast path
};

// Route bits beyond the hold flags: reasons a playing record still leaves the fast loop.
inline constexpr std::uint8_t kUnscaledRoute = 0x40;
inline constexpr std::uint8_t kOtherEaseRoute = 0x80;
// Shared, so the per-tween ease call does not build its parameters each time.
inline const EaseParams kStandardEase{};

// How a fast-path record reads and writes its target: a field, or a transform or an image through the
// same calls game code would make.
template <class T>
struct FieldAccess {
    using Target = T;
    static T Get(const T* t) { return *t; }
    static void Put(T* t, const T& v) { *t = v; }
};
struct LocalPositionAccess {
    using Target = Transform;
    static Vector3 Get(const Transform* t) { return t->LocalPosition(); }
    static void Put(Transform* t, const Vector3& v) { t->SetLocalPosition(v); }
};
struct PositionAccess {
    using Target = Transform;
    static Vector3 Get(const Transform* t) { return t->Position(); }
    static void Put(Transform* t, const Vector3& v) { t->SetPosition(v); }
};
struct EulerAccess {
    using Target = Transform;
    static Vector3 Get(const Transform* t) { return t->EulerAngles(); }
    static void Put(Transform* t, const Vector3& v) { t->SetEulerAngles(v); }
};
struct LocalEulerAccess {
    using Target = Transform;
    static Vector3 Get(const Transform* t) { return t->LocalEulerAngles(); }
    static void Put(Transform* t, const Vector3& v) { t->SetLocalEulerAngles(v); }
};
struct ScaleAccess {
    using Target = Transform;
    static Vector3 Get(const Transform* t) { return t->LocalScale(); }
    static void Put(Transform* t, const Vector3& v) { t->SetLocalScale(v); }
};
struct FillAccess {
    using Target = Image;
    static float Get(const Image* t) { return t->FillAmount(); }
    static void Put(Image* t, float v) { t->SetFillAmount(v); }
};

// A fast-path record: everything the per-frame loop reads, and nothing else.
template <class T, class A = FieldAccess<T>>
struct Hot {
    using Access = A;
    typename A::Target* target = nullptr;
    detail::LiveCell live;  // the owner's; unowned: cell 0, always alive
    T from{};
    T change{};  // holds the given end value until the start is read
    Core core;
};

enum class Kind : std::uint8_t {
    Field,
    GetSet,
    Rotation,  // quaternion rotations; positions, Euler angles and scale take the fast lanes
    LocalRotation,
    Path,
    LocalPath,
    Delay,
    Sequence
};

struct Item {
    float start = 0.0f;
    float span = 0.0f;
    std::uint32_t child = kNone;  // kNone: a callback
    std::uint32_t childGen = 0;
    TweenCallback call;
};

struct General {
    Core core;
    detail::LiveCell live;
    Kind kind = Kind::Field;
    ValueType type = ValueType::Float;
    Value from;
    Value to;             // the given value until the start is read, then the end value
    void* ptr = nullptr;  // the field, or the Transform
    TweenFunction<void(Value&)> get;
    TweenFunction<void(const Value&)> set;
    // Paths: points[0] is the start, read when the tween starts; lengths are cumulative.
    std::vector<Vector3> points;
    std::vector<float> lengths;
    float lookAhead = 0.01f;
    bool orient = false;
    // Sequences.
    std::vector<Item> items;
    float tau = 0.0f;  // playhead of the last apply, seconds
    float lastStart = 0.0f;
    int seqLoop = -1;
    bool fresh = true;
    bool mirror = false;

    void Reset() {
        core = Core{};
        live = {};
        kind = Kind::Field;
        type = ValueType::Float;
        from = Value{};
        to = Value{};
        ptr = nullptr;
        get.Reset();
        set.Reset();
        points.clear();  // keeps capacity: a recycled record allocates nothing
        lengths.clear();
        lookAhead = 0.01f;
        orient = false;
        items.clear();
        tau = 0.0f;
        lastStart = 0.0f;
        seqLoop = -1;
        fresh = true;
        mirror = false;
    }
    void Release() {
        get.Reset();
        set.Reset();
        items.clear();
    }
};

struct Slot {
    std::uint32_t gen = 1;
    std::uint32_t index = 0;
    std::uint32_t next = kNone;
    std::uint32_t parent = kNone;
    std::uint32_t callbacks = kNone;
    std::uint64_t serial = 0;
    int loops = 1;
    int loop = 0;
    float delay = 0.0f;
    float delayElapsed = 0.0f;
    float lastP = -1.0f;  // in a sequence: last position it was moved to; -1 never
    EaseParams ease;
    const void* id = nullptr;
    detail::LiveCell token;
    LaneId lane = LaneId::None;
    LoopType loopType = LoopType::Restart;
    std::uint8_t cbMask = 0;
    bool inUse = false;
    bool paused = false;
    bool delayDone = false;
    bool captured = false;
    bool startFired = false;
    bool completed = false;
    bool autoKill = true;
    bool independent = false;
    bool snapping = false;
    bool relative = false;
    bool fromMode = false;
    bool nested = false;
    bool customEase = false;
};

struct CallbackSet {
    TweenCallback fn[kEvents];
};

template <class Rec, class Store>
struct Lane {
    Store recs;
    std::vector<std::uint32_t> slots;
    std::uint32_t live = 0;
    bool holes = false;
};

template <class T, class A = FieldAccess<T>>
using HotLane = Lane<Hot<T, A>, std::vector<Hot<T, A>>>;
// Deque: a record keeps its address while a getter, setter or callback it holds runs and creates tweens.
using GeneralLane = Lane<General, std::deque<General>>;

template <class T>
T SnapValue(const T& v) {
    if constexpr (std::is_same_v<T, float>) return std::round(v);
    else if constexpr (std::is_same_v<T, Vector2>) return {std::round(v.x), std::round(v.y)};
    else if constexpr (std::is_same_v<T, Vector3>) return {std::round(v.x), std::round(v.y), std::round(v.z)};
    else return v;
}

inline int ClampInt(double v) {
    if (!(v > 0.0)) return 0;
    return v >= 1e9 ? 1'000'000'000 : static_cast<int>(v);
}

inline float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

inline int ComponentCount(ValueType t) {
    switch (t) {
        case ValueType::Float: return 1;
        case ValueType::Vector2: return 2;
        case ValueType::Vector3: return 3;
        default: return 4;
    }
}

inline Value Sum(ValueType t, const Value& a, const Value& b) {
    Value r;
    if (t == ValueType::Int) {
        r.i = a.i + b.i;
    } else if (t == ValueType::Quaternion) {
        r = Pack(Unpack<Quaternion>(b) * Unpack<Quaternion>(a));
    } else {
        for (int k = 0; k < ComponentCount(t); ++k) r.f[k] = a.f[k] + b.f[k];
    }
    return r;
}

inline Value Lerp(ValueType t, const Value& a, const Value& b, float w) {
    Value r;
    if (t == ValueType::Int) {
        const double v = static_cast<double>(a.i) + (static_cast<double>(b.i) - a.i) * w;
        r.i = static_cast<int>(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
    } else if (t == ValueType::Quaternion) {
        r = Pack(Quaternion::SlerpUnclamped(Unpack<Quaternion>(a), Unpack<Quaternion>(b), w));
    } else {
        for (int k = 0; k < ComponentCount(t); ++k) r.f[k] = a.f[k] + (b.f[k] - a.f[k]) * w;
    }
    return r;
}

}  // namespace detail::tweening

using namespace detail::tweening;

struct TweenEngine::Impl {
    explicit Impl(std::uint32_t s) : serial(s) {}

    std::uint32_t serial;
    std::deque<Slot> slots;  // deque: a Slot& stays valid while callbacks create tweens
    std::uint32_t freeSlot = kNone;
    std::size_t activeCount = 0;
    std::uint64_t creations = 0;

    HotLane<float> f1;
    HotLane<Vector2> f2;
    HotLane<Vector3> f3;
    HotLane<Color> fc;
    HotLane<Vector3, LocalPositionAccess> xLocalPosition;
    HotLane<Vector3, PositionAccess> xPosition;
    HotLane<Vector3, EulerAccess> xEuler;
    HotLane<Vector3, LocalEulerAccess> xLocalEuler;
    HotLane<Vector3, ScaleAccess> xScale;
    HotLane<float, FillAccess> fill;
    GeneralLane gl;

    std::deque<CallbackSet> callbacks;
    std::vector<std::uint32_t> freeCallbacks;
    std::vector<std::uint32_t> pendingCallbacks;  // of killed tweens; released when no callback runs
    std::vector<TweenCallback> graveyard;         // callbacks replaced while callbacks run
    int depth = 0;
    bool inPass = false;

    // Engine code that may run user code holds a Guard: storage is reclaimed only when the last one ends,
    // so no callback ever runs out of freed memory.
    struct Guard {
        explicit Guard(Impl& m) : m(m) { ++m.depth; }
        ~Guard() {
            if (--m.depth == 0) m.Flush();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Impl& m;
    };

    // ---- lookup ----

    bool Valid(std::uint32_t s, std::uint32_t gen) const {
        return s < slots.size() && slots[s].inUse && slots[s].gen == gen;
    }

    // Calls f with the lane of that id (the general lane for None and General).
    template <class F>
    decltype(auto) WithLane(LaneId id, F&& f) {
        switch (id) {
            case LaneId::Float: return f(f1);
            case LaneId::Vec2: return f(f2);
            case LaneId::Vec3: return f(f3);
            case LaneId::Color: return f(fc);
            case LaneId::LocalPosition: return f(xLocalPosition);
            case LaneId::Position: return f(xPosition);
            case LaneId::Euler: return f(xEuler);
            case LaneId::LocalEuler: return f(xLocalEuler);
            case LaneId::Scale: return f(xScale);
            case LaneId::Fill: return f(fill);
            default: return f(gl);
        }
    }
    // Every fast-path lane, in a fixed order.
    static constexpr int kHotLanes = 10;
    template <class F>
    void ForEachHotLane(F&& f) {
        f(f1);
        f(f2);
        f(f3);
        f(fc);
        f(xLocalPosition);
        f(xPosition);
        f(xEuler);
        f(xLocalEuler);
        f(xScale);
        f(fill);
    }

    template <class F>
    decltype(auto) Visit(std::uint32_t s, F&& f) {
        const Slot& c = slots[s];
        return WithLane(c.lane, [&](auto& lane) -> decltype(auto) { return f(lane.recs[c.index]); });
    }

    Core& CoreOf(std::uint32_t s) {
        return Visit(s, [](auto& r) -> Core& { return r.core; });
    }
    bool TargetAlive(std::uint32_t s) {
        return Visit(s, [](auto& r) { return detail::Lives(r.live); });
    }
    General* GeneralOf(std::uint32_t s) {
        return slots[s].lane == LaneId::General ? &gl.recs[slots[s].index] : nullptr;
    }
    bool IsSequence(std::uint32_t s) {
        const General* g = GeneralOf(s);
        return g != nullptr && g->kind == Kind::Sequence;
    }

    template <class T>
    HotLane<T>& LaneOf() {
        if constexpr (std::is_same_v<T, float>) return f1;
        else if constexpr (std::is_same_v<T, Vector2>) return f2;
        else if constexpr (std::is_same_v<T, Vector3>) return f3;
        else return fc;
    }
    template <class T>
    static constexpr LaneId LaneIdOf() {
        if constexpr (std::is_same_v<T, float>) return LaneId::Float;
        else if constexpr (std::is_same_v<T, Vector2>) return LaneId::Vec2;
        else if constexpr (std::is_same_v<T, Vector3>) return LaneId::Vec3;
        else return LaneId::Color;
    }

    Tween Handle(std::uint32_t s) const { return TweenEngine::MakeHandle(serial, s, slots[s].gen); }

    // ---- creation ----

    std::uint32_t AllocSlot(LaneId lane, Object* owner, const void* id);

    template <class Rec, class Store>
    static std::uint32_t Add(Lane<Rec, Store>& lane, std::uint32_t s) {
        if (lane.live == lane.recs.size()) {
            lane.recs.emplace_back();
            lane.slots.push_back(s);
        } else {
            lane.slots[lane.live] = s;
        }
        return lane.live++;
    }

    static void InitCore(Core& k, float duration) {
        k = Core{};
        k.duration = duration > 0.0f ? duration : 0.0f;
    }

    template <class T>
    Tween CreateHot(Object* owner, T* field, const T& end, float duration) {
        if (field == nullptr) {
            Log::Warning("Tween: no field to move.");
            return {};
        }
        return CreateHotIn(LaneOf<T>(), LaneIdOf<T>(), owner, field, field, end, duration);
    }
    template <class A>
    Tween CreateTransformHot(HotLane<Vector3, A>& lane, LaneId id, SceneObject* object, const Vector3& end,
                             float duration) {
        if (object == nullptr) {
            Log::Warning("Tween: no object to move.");
            return {};
        }
        return CreateHotIn(lane, id, object, nullptr, &object->GetTransform(), end, duration);
    }
    template <class T, class A>
    Tween CreateHotIn(HotLane<T, A>& lane, LaneId id, Object* owner, const void* key, typename A::Target* target,
                      const T& end, float duration) {
        const std::uint32_t s = AllocSlot(id, owner, key);
        const std::uint32_t i = Add(lane, s);
        slots[s].index = i;
        Hot<T, A>& r = lane.recs[i];
        r.target = target;
        r.live = slots[s].token;
        r.from = T{};
        r.change = end;
        InitCore(r.core, duration);
        Refresh(s);
        return Handle(s);
    }

    std::uint32_t CreateGeneral(Object* owner, const void* id, Kind kind, ValueType type, float duration);

    Tween CreateField(Object* owner, void* field, ValueType type, const Value& end, float duration);

    Tween CreateTransform(SceneObject* object, Kind kind, ValueType type, const Value& end, float duration);

    // ---- hold flags ----

    void Refresh(std::uint32_t s) {
        Slot& c = slots[s];
        Core& k = CoreOf(s);
        std::uint8_t h = 0;
        if (c.paused) h |= kPaused;
        if (!c.delayDone || !c.captured || !c.startFired) h |= kFresh;
        if (c.completed) h |= kDone;
        if (c.nested) h |= kNested;
        if (c.lane == LaneId::General || (c.cbMask & Bit(Index(TweenEvent::Update))) != 0 || c.snapping ||
            c.customEase || k.duration <= 0.0f || (c.loopType == LoopType::Yoyo && (c.loop & 1) != 0) ||
            (c.loopType == LoopType::Incremental && c.loop > 0))
            h |= kSlow;
        k.hold = h;
        k.clock = c.independent ? 1 : 0;
        k.route = static_cast<std::uint8_t>(h | (c.independent ? kUnscaledRoute : 0) |
                                            (k.ease != Ease::OutQuad ? kOtherEaseRoute : 0));
        k.inv = k.duration > 0.0f ? 1.0f / k.duration : 0.0f;
    }

    // ---- callbacks ----

    void Fire(std::uint32_t s, int e) {
        const Slot& c = slots[s];
        if ((c.cbMask & Bit(e)) == 0) return;
        callbacks[c.callbacks].fn[e]();  // deque element: stays put even if the callback adds tweens
    }

    void SetCallback(std::uint32_t s, int e, TweenCallback fn) {
        Slot& c = slots[s];
        if (c.callbacks == kNone) {
            if (!fn) return;
            if (!freeCallbacks.empty()) {
                c.callbacks = freeCallbacks.back();
                freeCallbacks.pop_back();
            } else {
                c.callbacks = static_cast<std::uint32_t>(callbacks.size());
                callbacks.emplace_back();
            }
        }
        TweenCallback& place = callbacks[c.callbacks].fn[e];
        // The callback being replaced may be the one running right now.
        if (depth > 0 && place) graveyard.push_back(std::move(place));
        place = std::move(fn);
        if (place) {
            c.cbMask = static_cast<std::uint8_t>(c.cbMask | Bit(e));
        } else {
            c.cbMask = static_cast<std::uint8_t>(c.cbMask & ~Bit(e));
        }
        Refresh(s);
    }

    void Flush() {
        depth = 1;  // destructors of released callbacks may call back in
        while (!pendingCallbacks.empty()) {
            const std::uint32_t i = pendingCallbacks.back();
            pendingCallbacks.pop_back();
            for (auto& fn : callbacks[i].fn) fn.Reset();
            freeCallbacks.push_back(i);
        }
        while (!graveyard.empty()) graveyard.pop_back();
        depth = 0;
    }

    // ---- start values ----

    template <class T, class A>
    static void CaptureHot(Hot<T, A>& r, const Slot& c) {
        const T cur = A::Get(r.target);
        const T given = r.change;
        const T other = c.relative ? cur + given : given;
        r.from = c.fromMode ? other : cur;
        r.change = (c.fromMode ? cur : other) - r.from;
    }

    Value Read(General& g);

    void Write(General& g, const Value& v);

    // May run a getter (user code): callers re-check the tween afterwards.
    void Capture(std::uint32_t s);

    // ---- writing a position ----

    static Vector3 PathPoint(const General& g, float f);

    void ApplyPath(General& g, const Slot& c, float w, float shift, bool backward);

    template <class T, class A>
    static void WriteHot(Hot<T, A>& r, float w, bool snap) {
        if (!detail::Lives(r.live)) return;
        T v = r.from + r.change * w;
        if (snap) v = SnapValue(v);
        A::Put(r.target, v);
    }

    // Writes the value at `elapsed` into `loop`. May run user code (setters, sequence contents).
    void ApplyAt(std::uint32_t s, int loop, float elapsed, bool events);

    // ---- sequences ----

    void BeginSequenceLoop(std::uint32_t s, int loop);

    // Puts every child that has moved back to its start, silently, latest first.
    void Rewind(std::uint32_t s, bool replayStarts);

    void ApplySequence(std::uint32_t s, int loop, float w, bool events);

    void SeekSequence(std::uint32_t s, float tau, bool events);

    void SeekChild(std::uint32_t s, float p, bool events);

    // ---- advancing ----

    // Lands `s` at `elapsed` into `loop`, having passed `crossed` loop ends (and the last one if finish).
    void Land(std::uint32_t s, int loop, float elapsed, int crossed, bool finish, bool events);

    // The slow path of one standalone tween for one frame.
    void Advance(std::uint32_t s, float dt);

    template <class T, class A>
    void RunHot(HotLane<T, A>& lane, std::uint32_t n, float scaled, float unscaled);

    void RunGeneral(std::uint32_t n, float scaled, float unscaled);

    void Update(float dt, float unscaled);

    // Moves killed records to the tail, keeping the order of the rest; the tail is reused in place.
    template <class Rec, class Store>
    void Compact(Lane<Rec, Store>& lane);

    // ---- ending ----

    // The one way a tween dies: inert at once, children first, then its OnKill.
    void Finalize(std::uint32_t s);

    bool Controllable(std::uint32_t s, const char* what);

    void Complete(std::uint32_t s);

    void Kill(std::uint32_t s, bool complete);

    void Restart(std::uint32_t s);

    void Goto(std::uint32_t s, float to, bool andPlay);

    void SetPaused(std::uint32_t s, bool paused);

    // Visits matching live tweens that existed when the call began.
    template <class F>
    int ForEachOf(const void* id, bool any, F&& f) {
        const std::uint64_t epoch = creations;
        int count = 0;
        for (std::uint32_t s = 0; s < slots.size(); ++s) {
            const Slot& c = slots[s];
            if (!c.inUse || c.serial > epoch || (!any && c.id != id)) continue;
            if (f(s)) ++count;
        }
        return count;
    }

    int KillOf(const void* id, bool any, bool complete);

    int PauseOf(const void* id, bool paused);

    // ---- sequence building ----

    bool Building(std::uint32_t q);

    void InsertItem(General& g, Item item);

    // mode 0 append, 1 join, 2 insert at `seconds`.
    void Place(std::uint32_t q, int mode, float seconds, const Tween& child, std::uint32_t childSlot);
};

}  // namespace engine
