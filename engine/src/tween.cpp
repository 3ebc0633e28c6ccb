#include "engine/tween.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "engine/application.hpp"
#include "engine/log.hpp"
#include "engine/object.hpp"

namespace engine {

namespace detail {
struct LivenessAccess {
    static const std::shared_ptr<Liveness>& Token(const Object& o) { return o.LivenessToken(); }
};
}  // namespace detail

using detail::Event;
using detail::Pack;
using detail::Unpack;
using detail::Value;
using detail::ValueType;

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// A loop counts as over within a hundred-thousandth of its length of its end, so summed float frame
// times (15 frames of 0.02 s for a 0.3 s tween) never slip a frame. Relative, so the hot loop tests the
// eased fraction it computes anyway.
constexpr float kEndSlack = 1e-5f;
constexpr float kEndFraction = 1.0f - kEndSlack;
// Tweens without an owner point their liveness here, so the hot loop always does one load.
const bool kAlwaysAlive = true;

TweenEngine* g_live = nullptr;
std::uint32_t g_liveSerial = 0;
std::uint32_t g_nextSerial = 0;

// Why a record cannot take the fast path this frame. Zero means: playing mid-loop, nothing special.
enum Hold : std::uint8_t {
    kPaused = 1,
    kFresh = 2,   // delay running, start values not read yet, or OnStart not fired
    kSlow = 4,    // OnUpdate, snapping, custom ease, zero duration, a backward or shifted loop, general kind
    kNested = 8,  // moved by its sequence
    kDone = 16,   // completed and kept
    kDead = 32,   // killed; the slot is gone, the record waits for compaction
};

enum class LaneId : std::uint8_t { None, Float, Vec2, Vec3, Color, General };

constexpr int kEvents = 6;
constexpr int kAction = 5;  // a delayed call's callback, fired where a loop ends
constexpr std::uint8_t Bit(int e) { return static_cast<std::uint8_t>(1u << e); }
constexpr int Index(Event e) { return static_cast<int>(e); }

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
constexpr std::uint8_t kUnscaledRoute = 0x40;
constexpr std::uint8_t kOtherEaseRoute = 0x80;
// Shared, so the per-tween ease call does not build its parameters each time.
const EaseParams kStandardEase{};

// A fast-path record: everything the per-frame loop reads, and nothing else.
template <class T>
struct Hot {
    T* target = nullptr;
    const bool* alive = &kAlwaysAlive;
    T from{};
    T change{};  // holds the given end value until the start is read
    Core core;
};

enum class Kind : std::uint8_t {
    Field,
    GetSet,
    Position,
    LocalPosition,
    Euler,
    LocalEuler,
    Rotation,
    LocalRotation,
    Scale,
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
    const bool* alive = &kAlwaysAlive;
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
        alive = &kAlwaysAlive;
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
    std::shared_ptr<Liveness> token;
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

template <class T>
using HotLane = Lane<Hot<T>, std::vector<Hot<T>>>;
// Deque: a record keeps its address while a getter, setter or callback it holds runs and creates tweens.
using GeneralLane = Lane<General, std::deque<General>>;

template <class T>
T SnapValue(const T& v) {
    if constexpr (std::is_same_v<T, float>) return std::round(v);
    else if constexpr (std::is_same_v<T, Vector2>) return {std::round(v.x), std::round(v.y)};
    else if constexpr (std::is_same_v<T, Vector3>) return {std::round(v.x), std::round(v.y), std::round(v.z)};
    else return v;
}

int ClampInt(double v) {
    if (!(v > 0.0)) return 0;
    return v >= 1e9 ? 1'000'000'000 : static_cast<int>(v);
}

float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

int ComponentCount(ValueType t) {
    switch (t) {
        case ValueType::Float: return 1;
        case ValueType::Vector2: return 2;
        case ValueType::Vector3: return 3;
        default: return 4;
    }
}

Value Sum(ValueType t, const Value& a, const Value& b) {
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

Value Lerp(ValueType t, const Value& a, const Value& b, float w) {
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

}  // namespace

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

    template <class F>
    decltype(auto) Visit(std::uint32_t s, F&& f) {
        const Slot& c = slots[s];
        switch (c.lane) {
            case LaneId::Float: return f(f1.recs[c.index]);
            case LaneId::Vec2: return f(f2.recs[c.index]);
            case LaneId::Vec3: return f(f3.recs[c.index]);
            case LaneId::Color: return f(fc.recs[c.index]);
            default: return f(gl.recs[c.index]);
        }
    }

    Core& CoreOf(std::uint32_t s) {
        return Visit(s, [](auto& r) -> Core& { return r.core; });
    }
    bool TargetAlive(std::uint32_t s) {
        return Visit(s, [](auto& r) { return *r.alive; });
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

    std::uint32_t AllocSlot(LaneId lane, Object* owner, const void* id) {
        std::uint32_t s;
        if (freeSlot != kNone) {
            s = freeSlot;
            freeSlot = slots[s].next;
        } else {
            s = static_cast<std::uint32_t>(slots.size());
            slots.emplace_back();
        }
        Slot& c = slots[s];
        const std::uint32_t gen = c.gen;
        c = Slot{};
        c.gen = gen;
        c.inUse = true;
        c.lane = lane;
        c.serial = ++creations;
        if (owner != nullptr) {
            c.token = detail::LivenessAccess::Token(*owner);
            c.id = static_cast<const void*>(owner);
        } else {
            c.id = id;
        }
        ++activeCount;
        return s;
    }

    const bool* AlivePtr(std::uint32_t s) const {
        const Slot& c = slots[s];
        return c.token ? &c.token->alive : &kAlwaysAlive;
    }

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
        const std::uint32_t s = AllocSlot(LaneIdOf<T>(), owner, field);
        auto& lane = LaneOf<T>();
        const std::uint32_t i = Add(lane, s);
        slots[s].index = i;
        Hot<T>& r = lane.recs[i];
        r.target = field;
        r.alive = AlivePtr(s);
        r.from = T{};
        r.change = end;
        InitCore(r.core, duration);
        Refresh(s);
        return Handle(s);
    }

    std::uint32_t CreateGeneral(Object* owner, const void* id, Kind kind, ValueType type, float duration) {
        const std::uint32_t s = AllocSlot(LaneId::General, owner, id);
        const std::uint32_t i = Add(gl, s);
        slots[s].index = i;
        General& g = gl.recs[i];
        g.Reset();
        g.alive = AlivePtr(s);
        g.kind = kind;
        g.type = type;
        InitCore(g.core, duration);
        if (kind == Kind::Sequence) g.core.ease = Ease::Linear;
        return s;
    }

    Tween CreateField(Object* owner, void* field, ValueType type, const Value& end, float duration) {
        if (field == nullptr) {
            Log::Warning("Tween: no field to move.");
            return {};
        }
        const std::uint32_t s = CreateGeneral(owner, field, Kind::Field, type, duration);
        General& g = gl.recs[slots[s].index];
        g.ptr = field;
        g.to = end;
        Refresh(s);
        return Handle(s);
    }

    Tween CreateTransform(SceneObject* object, Kind kind, ValueType type, const Value& end, float duration) {
        if (object == nullptr) {
            Log::Warning("Tween: no object to move.");
            return {};
        }
        const std::uint32_t s = CreateGeneral(object, nullptr, kind, type, duration);
        General& g = gl.recs[slots[s].index];
        g.ptr = &object->GetTransform();
        g.to = end;
        Refresh(s);
        return Handle(s);
    }

    // ---- hold flags ----

    void Refresh(std::uint32_t s) {
        Slot& c = slots[s];
        Core& k = CoreOf(s);
        std::uint8_t h = 0;
        if (c.paused) h |= kPaused;
        if (!c.delayDone || !c.captured || !c.startFired) h |= kFresh;
        if (c.completed) h |= kDone;
        if (c.nested) h |= kNested;
        if (c.lane == LaneId::General || (c.cbMask & Bit(Index(Event::Update))) != 0 || c.snapping || c.customEase ||
            k.duration <= 0.0f || (c.loopType == LoopType::Yoyo && (c.loop & 1) != 0) ||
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

    template <class T>
    static void CaptureHot(Hot<T>& r, const Slot& c) {
        const T cur = *r.target;
        const T given = r.change;
        const T other = c.relative ? cur + given : given;
        r.from = c.fromMode ? other : cur;
        r.change = (c.fromMode ? cur : other) - r.from;
    }

    Value Read(General& g) {
        Value v;
        auto* tr = static_cast<Transform*>(g.ptr);
        switch (g.kind) {
            case Kind::Field:
                switch (g.type) {
                    case ValueType::Float: v = Pack(*static_cast<float*>(g.ptr)); break;
                    case ValueType::Int: v = Pack(*static_cast<int*>(g.ptr)); break;
                    case ValueType::Vector2: v = Pack(*static_cast<Vector2*>(g.ptr)); break;
                    case ValueType::Vector3: v = Pack(*static_cast<Vector3*>(g.ptr)); break;
                    case ValueType::Color: v = Pack(*static_cast<Color*>(g.ptr)); break;
                    case ValueType::Quaternion: v = Pack(*static_cast<Quaternion*>(g.ptr)); break;
                }
                break;
            case Kind::GetSet: g.get(v); break;
            case Kind::Position:
            case Kind::Path: v = Pack(tr->Position()); break;
            case Kind::LocalPosition:
            case Kind::LocalPath: v = Pack(tr->LocalPosition()); break;
            case Kind::Euler: v = Pack(tr->EulerAngles()); break;
            case Kind::LocalEuler: v = Pack(tr->LocalEulerAngles()); break;
            case Kind::Rotation: v = Pack(tr->Rotation()); break;
            case Kind::LocalRotation: v = Pack(tr->LocalRotation()); break;
            case Kind::Scale: v = Pack(tr->LocalScale()); break;
            case Kind::Delay:
            case Kind::Sequence: break;
        }
        return v;
    }

    void Write(General& g, const Value& v) {
        auto* tr = static_cast<Transform*>(g.ptr);
        switch (g.kind) {
            case Kind::Field:
                switch (g.type) {
                    case ValueType::Float: *static_cast<float*>(g.ptr) = Unpack<float>(v); break;
                    case ValueType::Int: *static_cast<int*>(g.ptr) = Unpack<int>(v); break;
                    case ValueType::Vector2: *static_cast<Vector2*>(g.ptr) = Unpack<Vector2>(v); break;
                    case ValueType::Vector3: *static_cast<Vector3*>(g.ptr) = Unpack<Vector3>(v); break;
                    case ValueType::Color: *static_cast<Color*>(g.ptr) = Unpack<Color>(v); break;
                    case ValueType::Quaternion: *static_cast<Quaternion*>(g.ptr) = Unpack<Quaternion>(v); break;
                }
                break;
            case Kind::GetSet: g.set(v); break;
            case Kind::Position: tr->SetPosition(Unpack<Vector3>(v)); break;
            case Kind::LocalPosition: tr->SetLocalPosition(Unpack<Vector3>(v)); break;
            case Kind::Euler: tr->SetEulerAngles(Unpack<Vector3>(v)); break;
            case Kind::LocalEuler: tr->SetLocalEulerAngles(Unpack<Vector3>(v)); break;
            case Kind::Rotation: tr->SetRotation(Unpack<Quaternion>(v)); break;
            case Kind::LocalRotation: tr->SetLocalRotation(Unpack<Quaternion>(v)); break;
            case Kind::Scale: tr->SetLocalScale(Unpack<Vector3>(v)); break;
            default: break;
        }
    }

    // May run a getter (user code): callers re-check the tween afterwards.
    void Capture(std::uint32_t s) {
        Slot& c = slots[s];
        c.captured = true;
        switch (c.lane) {
            case LaneId::Float: CaptureHot(f1.recs[c.index], c); return;
            case LaneId::Vec2: CaptureHot(f2.recs[c.index], c); return;
            case LaneId::Vec3: CaptureHot(f3.recs[c.index], c); return;
            case LaneId::Color: CaptureHot(fc.recs[c.index], c); return;
            default: break;
        }
        General& g = gl.recs[c.index];
        if (g.kind == Kind::Delay || g.kind == Kind::Sequence) return;
        const Value cur = Read(g);
        if (g.kind == Kind::Path || g.kind == Kind::LocalPath) {
            const Vector3 start = Unpack<Vector3>(cur);
            g.points[0] = start;
            if (c.relative)
                for (std::size_t k = 1; k < g.points.size(); ++k) g.points[k] += start;
            g.lengths.resize(g.points.size());
            g.lengths[0] = 0.0f;
            for (std::size_t k = 1; k < g.points.size(); ++k)
                g.lengths[k] = g.lengths[k - 1] + Vector3::Distance(g.points[k - 1], g.points[k]);
            return;
        }
        const Value other = c.relative ? Sum(g.type, cur, g.to) : g.to;
        g.from = c.fromMode ? other : cur;
        g.to = c.fromMode ? cur : other;
    }

    // ---- writing a position ----

    static Vector3 PathPoint(const General& g, float f) {
        const std::size_t n = g.points.size();
        const float total = g.lengths.back();
        if (n < 2 || total <= 0.0f) return g.points.back();
        const float dist = f * total;
        const auto it = std::upper_bound(g.lengths.begin(), g.lengths.end(), dist);
        std::size_t j = it == g.lengths.begin() ? 0 : static_cast<std::size_t>(it - g.lengths.begin()) - 1;
        j = std::min(j, n - 2);
        const float seg = g.lengths[j + 1] - g.lengths[j];
        const float u = seg > 0.0f ? (dist - g.lengths[j]) / seg : 0.0f;
        return Vector3::LerpUnclamped(g.points[j], g.points[j + 1], u);
    }

    void ApplyPath(General& g, const Slot& c, float w, float shift, bool backward) {
        Vector3 pos = PathPoint(g, w);
        if (shift != 0.0f) pos += (g.points.back() - g.points.front()) * shift;
        if (c.snapping) pos = SnapValue(pos);
        auto* tr = static_cast<Transform*>(g.ptr);
        const bool local = g.kind == Kind::LocalPath;
        if (local) {
            tr->SetLocalPosition(pos);
        } else {
            tr->SetPosition(pos);
        }
        if (!g.orient) return;
        // Looks along the direction of travel; near the far end, along the last stretch instead.
        const float a = Clamp01(w);
        const float la = std::max(g.lookAhead, 1e-4f);
        Vector3 dir;
        if (!backward) {
            dir =
                a + la <= 1.0f ? PathPoint(g, a + la) - PathPoint(g, a) : PathPoint(g, 1.0f) - PathPoint(g, 1.0f - la);
        } else {
            dir = a - la >= 0.0f ? PathPoint(g, a - la) - PathPoint(g, a) : PathPoint(g, 0.0f) - PathPoint(g, la);
        }
        if (dir.sqrMagnitude() < 1e-12f) return;
        const Quaternion q = Quaternion::LookRotation(dir);
        if (local) {
            tr->SetLocalRotation(q);
        } else {
            tr->SetRotation(q);
        }
    }

    template <class T>
    static void WriteHot(Hot<T>& r, float w, bool snap) {
        if (!*r.alive) return;
        T v = r.from + r.change * w;
        if (snap) v = SnapValue(v);
        *r.target = v;
    }

    // Writes the value at `elapsed` into `loop`. May run user code (setters, sequence contents).
    void ApplyAt(std::uint32_t s, int loop, float elapsed, bool events) {
        Slot& c = slots[s];
        const Core& k = CoreOf(s);
        float t = k.duration > 0.0f ? Clamp01(elapsed / k.duration) : 1.0f;
        const bool backward = c.loopType == LoopType::Yoyo && (loop & 1) != 0;
        if (backward) t = 1.0f - t;
        const float w = EaseValue(k.ease, t, c.ease);
        const float shift = c.loopType == LoopType::Incremental ? static_cast<float>(loop) : 0.0f;
        switch (c.lane) {
            case LaneId::Float: WriteHot(f1.recs[c.index], w + shift, c.snapping); return;
            case LaneId::Vec2: WriteHot(f2.recs[c.index], w + shift, c.snapping); return;
            case LaneId::Vec3: WriteHot(f3.recs[c.index], w + shift, c.snapping); return;
            case LaneId::Color: WriteHot(fc.recs[c.index], w + shift, false); return;
            default: break;
        }
        General& g = gl.recs[c.index];
        switch (g.kind) {
            case Kind::Delay: return;
            case Kind::Sequence: ApplySequence(s, loop, w, events); return;
            case Kind::Path:
            case Kind::LocalPath:
                if (*g.alive) ApplyPath(g, c, w, shift, backward);
                return;
            default: break;
        }
        if (!*g.alive) return;
        const float along = g.type == ValueType::Quaternion ? w : w + shift;
        Value v = Lerp(g.type, g.from, g.to, along);
        if (c.snapping && g.type != ValueType::Color && g.type != ValueType::Quaternion)
            for (float& x : v.f) x = std::round(x);
        Write(g, v);
    }

    // ---- sequences ----

    void BeginSequenceLoop(std::uint32_t s, int loop) {
        const Slot& c = slots[s];
        General& g = gl.recs[c.index];
        const bool backward = c.loopType == LoopType::Yoyo && (loop & 1) != 0;
        // A yoyo turning round carries on from where it is; anything else starts the timeline over.
        const bool turning = c.loopType == LoopType::Yoyo && loop == g.seqLoop + 1;
        if (g.seqLoop >= 0 && !turning) Rewind(s, false);
        g.seqLoop = loop;
        g.mirror = backward;
        g.tau = backward ? g.core.duration : 0.0f;
        g.fresh = true;
    }

    // Puts every child that has moved back to its start, silently, latest first.
    void Rewind(std::uint32_t s, bool replayStarts) {
        General& g = gl.recs[slots[s].index];
        const std::uint32_t gen = slots[s].gen;
        for (std::size_t step = 0; step < g.items.size(); ++step) {
            const Item& it = g.items[g.items.size() - 1 - step];
            if (it.child == kNone || !Valid(it.child, it.childGen)) continue;
            Slot& cs = slots[it.child];
            if (cs.lastP > 0.0f) SeekChild(it.child, 0.0f, false);
            if (!Valid(s, gen)) return;
            if (!Valid(it.child, it.childGen)) continue;
            if (IsSequence(it.child)) {
                Rewind(it.child, replayStarts);
                gl.recs[cs.index].seqLoop = -1;
            }
            cs.lastP = -1.0f;
            cs.completed = false;
            cs.loop = 0;
            if (replayStarts) cs.startFired = false;
        }
    }

    void ApplySequence(std::uint32_t s, int loop, float w, bool events) {
        General& g = gl.recs[slots[s].index];
        if (loop != g.seqLoop) BeginSequenceLoop(s, loop);
        SeekSequence(s, Clamp01(w) * g.core.duration, events);
    }

    void SeekSequence(std::uint32_t s, float tau, bool events) {
        General& g = gl.recs[slots[s].index];
        const std::uint32_t gen = slots[s].gen;
        const float t0 = g.tau;
        const bool fresh = g.fresh;
        const bool forward = tau > t0 || (tau == t0 && !g.mirror);
        g.tau = tau;
        g.fresh = false;
        const std::size_t n = g.items.size();
        for (std::size_t step = 0; step < n; ++step) {
            Item& it = g.items[forward ? step : n - 1 - step];
            if (it.child != kNone) {
                if (!Valid(it.child, it.childGen)) continue;
                const Slot& cs = slots[it.child];
                const float local = tau - it.start - cs.delay;
                // Not reached yet and still at its start: leave it alone, so an earlier child on the
                // same target keeps the value.
                if (local < 0.0f && cs.lastP <= 0.0f) continue;
                SeekChild(it.child, std::clamp(local, 0.0f, it.span - cs.delay), events);
            } else if (events && it.call) {
                const float at = it.start;
                const bool hit =
                    forward ? ((fresh ? at >= t0 : at > t0) && at <= tau) : ((fresh ? at <= t0 : at < t0) && at >= tau);
                if (hit) it.call();
            }
            if (!Valid(s, gen)) return;
        }
    }

    void SeekChild(std::uint32_t s, float p, bool events) {
        Slot& c = slots[s];
        const std::uint32_t gen = c.gen;
        if (!TargetAlive(s)) {
            Finalize(s);
            return;
        }
        if (!c.captured) {
            Capture(s);
            if (!Valid(s, gen)) return;
        }
        if (events && !c.startFired) {
            c.startFired = true;
            Fire(s, Index(Event::Start));
            if (!Valid(s, gen)) return;
        }
        if (p == c.lastP) return;
        const float d = CoreOf(s).duration;
        const int loops = c.loops < 0 ? 1 : std::max(1, c.loops);
        const float total = d * static_cast<float>(loops);
        int loop = loops - 1;
        float e = 0.0f;
        if (d > 0.0f) {
            loop = std::min(ClampInt(std::floor(static_cast<double>(p) / d)), loops - 1);
            e = std::clamp(p - static_cast<float>(loop) * d, 0.0f, d);
        }
        const bool forward = p > c.lastP;
        const int crossed = forward ? std::max(0, loop - c.loop) : 0;
        const bool finish = forward && p >= total && !c.completed;
        c.completed = p >= total && (c.completed || finish);
        c.lastP = p;
        Land(s, loop, e, crossed, finish, events);
    }

    // ---- advancing ----

    // Lands `s` at `elapsed` into `loop`, having passed `crossed` loop ends (and the last one if finish).
    void Land(std::uint32_t s, int loop, float elapsed, int crossed, bool finish, bool events) {
        Slot& c = slots[s];
        const std::uint32_t gen = c.gen;
        if (crossed > 0 && IsSequence(s)) {
            // A sequence plays out each loop it passes, so its timeline callbacks all fire.
            const float d = CoreOf(s).duration;
            for (int l = loop - crossed; l < loop; ++l) {
                c.loop = l;
                ApplyAt(s, l, d, events);
                if (!Valid(s, gen)) return;
            }
        }
        c.loop = loop;
        CoreOf(s).elapsed = elapsed;
        ApplyAt(s, loop, elapsed, events);
        if (!Valid(s, gen)) return;
        Refresh(s);
        if (!events) return;
        Fire(s, Index(Event::Update));
        if (!Valid(s, gen)) return;
        if ((c.cbMask & (Bit(kAction) | Bit(Index(Event::StepComplete)))) != 0) {
            const int ends = crossed + (finish ? 1 : 0);
            for (int i = 0; i < ends; ++i) {
                Fire(s, kAction);
                if (!Valid(s, gen)) return;
                Fire(s, Index(Event::StepComplete));
                if (!Valid(s, gen)) return;
            }
        }
        if (finish) Fire(s, Index(Event::Complete));
    }

    // The slow path of one standalone tween for one frame.
    void Advance(std::uint32_t s, float dt) {
        Slot& c = slots[s];
        const std::uint32_t gen = c.gen;
        if (!TargetAlive(s)) {
            Finalize(s);
            return;
        }
        if (c.paused || c.completed || c.nested) return;
        if (!c.delayDone) {
            c.delayElapsed += dt;
            if (c.delayElapsed < c.delay) return;
            dt = c.delayElapsed - c.delay;
            c.delayDone = true;
        }
        if (!c.captured) {
            Capture(s);
            if (!Valid(s, gen)) return;
        }
        if (!c.startFired) {
            c.startFired = true;
            Fire(s, Index(Event::Start));
            if (!Valid(s, gen)) return;
            if (c.paused || c.completed) {
                Refresh(s);
                return;
            }
        }
        const float d = CoreOf(s).duration;
        int loop = c.loop;
        float e = CoreOf(s).elapsed + dt;
        int crossed = 0;
        bool finish = false;
        if (e >= d * kEndFraction) {
            const double remaining = c.loops < 0 ? 1e9 : static_cast<double>(c.loops) - 1.0 - loop;
            double n;
            if (d > 0.0f) {
                n = std::floor(static_cast<double>(e) / d + kEndSlack);
            } else {
                n = c.loops < 0 ? 1.0 : remaining + 1.0;  // zero length: endless ones loop once per update
            }
            if (n > remaining) {
                n = remaining;
                finish = true;
                e = d;
            } else {
                e = d > 0.0f
                        ? std::clamp(static_cast<float>(static_cast<double>(e) - n * d), 0.0f, std::nextafter(d, 0.0f))
                        : 0.0f;
            }
            crossed = ClampInt(n);
            loop += crossed;
        }
        if (finish) c.completed = true;
        Land(s, loop, e, crossed, finish, true);
        if (finish && Valid(s, gen) && c.completed && c.autoKill) Finalize(s);
    }

    template <class T>
    void RunHot(HotLane<T>& lane, std::uint32_t n, float scaled, float unscaled) {
        Hot<T>* r = lane.recs.data();
        for (std::uint32_t i = 0; i < n; ++i, ++r) {
            Core& k = r->core;
            const bool alive = *r->alive;  // always points somewhere readable
            const float e = k.elapsed + scaled;
            const float t = e * k.inv;
            // One branch for the common case: default ease on the scaled clock, playing mid-loop, owner alive.
            if ((k.route == 0) & alive & (t < kEndFraction)) [[likely]] {
                k.elapsed = e;
                *r->target = r->from + r->change * (t * (2.0f - t));  // OutQuad, as EaseValue has it
                continue;
            }
            // Still playing mid-loop, but with another ease or on the unscaled clock.
            if (((k.route & ~(kUnscaledRoute | kOtherEaseRoute)) == 0) & alive) {
                const float e2 = k.elapsed + (k.clock != 0 ? unscaled : scaled);
                if (e2 * k.inv < kEndFraction) {
                    k.elapsed = e2;
                    *r->target = r->from + r->change * EaseValue(k.ease, e2 * k.inv, kStandardEase);
                    continue;
                }
            }
            if ((k.hold & (kDead | kNested)) == 0) Advance(lane.slots[i], k.clock != 0 ? unscaled : scaled);
            r = lane.recs.data() + i;  // a callback may have grown the lane
        }
    }

    void RunGeneral(std::uint32_t n, float scaled, float unscaled) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const Core& k = gl.recs[i].core;
            if ((k.hold & (kDead | kNested)) != 0) continue;
            Advance(gl.slots[i], k.clock != 0 ? unscaled : scaled);
        }
    }

    void Update(float dt, float unscaled) {
        if (inPass || depth > 0) return;
        Guard guard(*this);
        inPass = true;
        // Tweens created during this pass (by callbacks) land past these counts and wait a frame.
        const std::uint32_t n1 = f1.live, n2 = f2.live, n3 = f3.live, nc = fc.live, ng = gl.live;
        dt = std::max(0.0f, dt);
        unscaled = std::max(0.0f, unscaled);
        RunHot(f1, n1, dt, unscaled);
        RunHot(f2, n2, dt, unscaled);
        RunHot(f3, n3, dt, unscaled);
        RunHot(fc, nc, dt, unscaled);
        RunGeneral(ng, dt, unscaled);
        Compact(f1);
        Compact(f2);
        Compact(f3);
        Compact(fc);
        Compact(gl);
        inPass = false;
    }

    // Moves killed records to the tail, keeping the order of the rest; the tail is reused in place.
    template <class Rec, class Store>
    void Compact(Lane<Rec, Store>& lane) {
        if (!lane.holes) return;
        lane.holes = false;
        std::uint32_t w = 0;
        for (std::uint32_t r = 0; r < lane.live; ++r) {
            if ((lane.recs[r].core.hold & kDead) != 0) continue;
            if (w != r) {
                std::swap(lane.recs[w], lane.recs[r]);
                lane.slots[w] = lane.slots[r];
                slots[lane.slots[w]].index = w;
            }
            ++w;
        }
        if constexpr (std::is_same_v<Rec, General>) {
            for (std::uint32_t r = w; r < lane.live; ++r) lane.recs[r].Release();
        }
        lane.live = w;
    }

    // ---- ending ----

    // The one way a tween dies: inert at once, children first, then its OnKill.
    void Finalize(std::uint32_t s) {
        Slot& c = slots[s];
        if (!c.inUse) return;
        const std::uint32_t cb = c.callbacks;
        const bool fireKill = (c.cbMask & Bit(Index(Event::Kill))) != 0;
        General* g = GeneralOf(s);
        Visit(s, [](auto& r) {
            r.core.hold = kDead;
            r.core.route = kDead;
            r.alive = &kAlwaysAlive;
        });
        switch (c.lane) {
            case LaneId::Float: f1.holes = true; break;
            case LaneId::Vec2: f2.holes = true; break;
            case LaneId::Vec3: f3.holes = true; break;
            case LaneId::Color: fc.holes = true; break;
            default: gl.holes = true; break;
        }
        c.gen++;
        c.inUse = false;
        c.token.reset();
        c.id = nullptr;
        c.callbacks = kNone;
        c.cbMask = 0;
        c.nested = false;
        c.parent = kNone;
        c.lane = LaneId::None;
        c.next = freeSlot;
        freeSlot = s;
        --activeCount;
        if (cb != kNone) pendingCallbacks.push_back(cb);
        if (g != nullptr && g->kind == Kind::Sequence) {
            for (std::size_t j = 0; j < g->items.size(); ++j) {
                const Item& it = g->items[j];
                if (it.child != kNone && Valid(it.child, it.childGen)) Finalize(it.child);
            }
        }
        if (fireKill) callbacks[cb].fn[Index(Event::Kill)]();
    }

    bool Controllable(std::uint32_t s, const char* what) {
        if (!slots[s].nested) return true;
        Log::Warning(std::string("Tween: ") + what + " on a tween inside a sequence is ignored; control the sequence.");
        return false;
    }

    void Complete(std::uint32_t s) {
        Slot& c = slots[s];
        const std::uint32_t gen = c.gen;
        if (!Controllable(s, "Complete")) return;
        if (!TargetAlive(s)) {
            Finalize(s);
            return;
        }
        if (c.completed) return;
        c.delayDone = true;
        if (!c.captured) {
            Capture(s);
            if (!Valid(s, gen)) return;
        }
        if (!c.startFired) {
            c.startFired = true;
            Fire(s, Index(Event::Start));
            if (!Valid(s, gen) || c.completed) return;
        }
        const int last = c.loops < 0 ? c.loop : c.loops - 1;
        c.completed = true;
        Land(s, last, CoreOf(s).duration, std::max(0, last - c.loop), true, true);
        if (Valid(s, gen) && c.completed && c.autoKill) Finalize(s);
    }

    void Kill(std::uint32_t s, bool complete) {
        if (!Controllable(s, "Kill")) return;
        const std::uint32_t gen = slots[s].gen;
        if (complete) {
            Complete(s);
            if (!Valid(s, gen)) return;
        }
        Finalize(s);
    }

    void Restart(std::uint32_t s) {
        Slot& c = slots[s];
        const std::uint32_t gen = c.gen;
        if (!Controllable(s, "Restart")) return;
        if (!TargetAlive(s)) {
            Finalize(s);
            return;
        }
        if (c.captured) {
            if (IsSequence(s)) {
                Rewind(s, true);
                General& g = gl.recs[c.index];
                g.seqLoop = -1;
            } else {
                ApplyAt(s, 0, 0.0f, false);
            }
            if (!Valid(s, gen)) return;
        }
        c.loop = 0;
        CoreOf(s).elapsed = 0.0f;
        c.delayElapsed = 0.0f;
        c.delayDone = false;
        c.completed = false;
        c.startFired = false;
        c.paused = false;
        Refresh(s);
    }

    void Goto(std::uint32_t s, float to, bool andPlay) {
        Slot& c = slots[s];
        const std::uint32_t gen = c.gen;
        if (!Controllable(s, "Goto")) return;
        if (!TargetAlive(s)) {
            Finalize(s);
            return;
        }
        c.delayDone = true;
        if (!c.captured) {
            Capture(s);
            if (!Valid(s, gen)) return;
        }
        const float d = CoreOf(s).duration;
        to = std::max(0.0f, to);
        if (c.loops >= 0) to = std::min(to, d * static_cast<float>(c.loops));
        int loop = c.loops < 0 ? c.loop : c.loops - 1;
        float e = 0.0f;
        if (d > 0.0f) {
            loop = ClampInt(std::floor(static_cast<double>(to) / d));
            if (c.loops >= 0) loop = std::min(loop, c.loops - 1);
            e = std::clamp(to - static_cast<float>(loop) * d, 0.0f, d);
        }
        c.completed = false;
        Land(s, loop, e, 0, false, false);
        if (!Valid(s, gen)) return;
        c.paused = !andPlay;
        Refresh(s);
    }

    void SetPaused(std::uint32_t s, bool paused) {
        if (!Controllable(s, paused ? "Pause" : "Play")) return;
        slots[s].paused = paused;
        Refresh(s);
    }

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

    int KillOf(const void* id, bool any, bool complete) {
        Guard guard(*this);
        return ForEachOf(id, any, [&](std::uint32_t s) {
            if (slots[s].nested) {
                if (any) return false;  // goes with its sequence
                Finalize(s);
                return true;
            }
            Kill(s, complete);
            return true;
        });
    }

    int PauseOf(const void* id, bool paused) {
        return ForEachOf(id, false, [&](std::uint32_t s) {
            if (slots[s].nested) return false;
            slots[s].paused = paused;
            Refresh(s);
            return true;
        });
    }

    // ---- sequence building ----

    bool Building(std::uint32_t q) {
        if (!IsSequence(q)) {
            Log::Warning("Tween: sequence calls need a sequence.");
            return false;
        }
        const Slot& c = slots[q];
        if (c.captured || c.startFired || c.delayElapsed > 0.0f) {
            Log::Warning("Tween: a sequence cannot change once it has started.");
            return false;
        }
        return true;
    }

    void InsertItem(General& g, Item item) {
        auto at = std::upper_bound(g.items.begin(), g.items.end(), item.start,
                                   [](float t, const Item& it) { return t < it.start; });
        g.items.insert(at, std::move(item));
    }

    // mode 0 append, 1 join, 2 insert at `seconds`.
    void Place(std::uint32_t q, int mode, float seconds, const Tween& child, std::uint32_t childSlot) {
        if (!Building(q)) return;
        if (!TweenEngine::Resolve(child)) {
            Log::Warning("Tween: cannot add an inactive tween to a sequence.");
            return;
        }
        const std::uint32_t s = childSlot;
        Slot& cs = slots[s];
        bool ancestor = s == q;
        for (std::uint32_t p = slots[q].parent; p != kNone && !ancestor; p = slots[p].parent) ancestor = p == s;
        if (cs.nested || ancestor || cs.captured || cs.startFired || cs.delayElapsed > 0.0f) {
            Log::Warning("Tween: only a fresh tween that is in no sequence can be added to one.");
            return;
        }
        General& g = gl.recs[slots[q].index];
        const Core& ck = CoreOf(s);
        const float start = mode == 0 ? g.core.duration : (mode == 1 ? g.lastStart : std::max(0.0f, seconds));
        const float span = cs.delay + ck.duration * static_cast<float>(cs.loops < 0 ? 1 : cs.loops);
        cs.nested = true;
        cs.parent = q;
        cs.lastP = -1.0f;
        Refresh(s);
        InsertItem(g, Item{start, span, s, cs.gen, {}});
        g.lastStart = start;
        g.core.duration = std::max(g.core.duration, start + span);
        Refresh(q);
    }
};

// ---- TweenEngine ----

TweenEngine::TweenEngine(Application& app) : impl_(std::make_unique<Impl>(++g_nextSerial)), app_(&app) {
    g_live = this;
    g_liveSerial = impl_->serial;
    hook_ = app.AddFrameHook(FrameSlot::Tweens, [this] {
        const FrameClock& c = app_->Clock();
        Update(c.deltaTime, c.unscaledDeltaTime);
    });
}

TweenEngine::~TweenEngine() {
    app_->RemoveFrameHook(hook_);
    if (g_live == this) {
        g_live = nullptr;
        g_liveSerial = 0;
    }
}

TweenEngine* TweenEngine::Live(std::uint32_t serial) {
    return serial != 0 && serial == g_liveSerial ? g_live : nullptr;
}

TweenEngine::Impl* TweenEngine::Resolve(const Tween& t) {
    TweenEngine* e = Live(t.engine_);
    if (e == nullptr || !e->impl_->Valid(t.slot_, t.generation_)) return nullptr;
    return e->impl_.get();
}

void TweenEngine::Update(float deltaTime, float unscaledDeltaTime) { impl_->Update(deltaTime, unscaledDeltaTime); }

Tween TweenEngine::To(Object* owner, float* field, float end, float duration) {
    return impl_->CreateHot(owner, field, end, duration);
}
Tween TweenEngine::To(Object* owner, Vector2* field, Vector2 end, float duration) {
    return impl_->CreateHot(owner, field, end, duration);
}
Tween TweenEngine::To(Object* owner, Vector3* field, Vector3 end, float duration) {
    return impl_->CreateHot(owner, field, end, duration);
}
Tween TweenEngine::To(Object* owner, Color* field, Color end, float duration) {
    return impl_->CreateHot(owner, field, end, duration);
}
Tween TweenEngine::To(Object* owner, int* field, int end, float duration) {
    return impl_->CreateField(owner, field, ValueType::Int, Pack(end), duration);
}
Tween TweenEngine::To(Object* owner, Quaternion* field, Quaternion end, float duration) {
    return impl_->CreateField(owner, field, ValueType::Quaternion, Pack(end), duration);
}

Tween TweenEngine::ToGetSet(Object* owner, ValueType type, TweenFunction<void(Value&)> get,
                            TweenFunction<void(const Value&)> set, Value end, float duration) {
    const std::uint32_t s = impl_->CreateGeneral(owner, nullptr, Kind::GetSet, type, duration);
    General& g = impl_->gl.recs[impl_->slots[s].index];
    g.get = std::move(get);
    g.set = std::move(set);
    g.to = end;
    impl_->Refresh(s);
    return impl_->Handle(s);
}

Tween TweenEngine::Move(SceneObject* o, Vector3 end, float duration) {
    return impl_->CreateTransform(o, Kind::Position, ValueType::Vector3, Pack(end), duration);
}
Tween TweenEngine::MoveLocal(SceneObject* o, Vector3 end, float duration) {
    return impl_->CreateTransform(o, Kind::LocalPosition, ValueType::Vector3, Pack(end), duration);
}
Tween TweenEngine::Rotate(SceneObject* o, Vector3 eulerEnd, float duration) {
    return impl_->CreateTransform(o, Kind::Euler, ValueType::Vector3, Pack(eulerEnd), duration);
}
Tween TweenEngine::RotateLocal(SceneObject* o, Vector3 eulerEnd, float duration) {
    return impl_->CreateTransform(o, Kind::LocalEuler, ValueType::Vector3, Pack(eulerEnd), duration);
}
Tween TweenEngine::RotateQuaternion(SceneObject* o, Quaternion end, float duration) {
    return impl_->CreateTransform(o, Kind::Rotation, ValueType::Quaternion, Pack(end), duration);
}
Tween TweenEngine::RotateQuaternionLocal(SceneObject* o, Quaternion end, float duration) {
    return impl_->CreateTransform(o, Kind::LocalRotation, ValueType::Quaternion, Pack(end), duration);
}
Tween TweenEngine::Scale(SceneObject* o, Vector3 end, float duration) {
    return impl_->CreateTransform(o, Kind::Scale, ValueType::Vector3, Pack(end), duration);
}

Tween TweenEngine::Path(SceneObject* o, std::span<const Vector3> waypoints, float duration, int /*resolution*/) {
    Tween t = impl_->CreateTransform(o, Kind::Path, ValueType::Vector3, Value{}, duration);
    if (Impl* m = Resolve(t)) {
        General& g = m->gl.recs[m->slots[t.slot_].index];
        g.points.push_back(Vector3::zero());
        g.points.insert(g.points.end(), waypoints.begin(), waypoints.end());
    }
    return t;
}

Tween TweenEngine::PathLocal(SceneObject* o, std::span<const Vector3> waypoints, float duration, int resolution) {
    Tween t = Path(o, waypoints, duration, resolution);
    if (Impl* m = Resolve(t)) m->gl.recs[m->slots[t.slot_].index].kind = Kind::LocalPath;
    return t;
}

Sequence TweenEngine::CreateSequence() {
    const std::uint32_t s = impl_->CreateGeneral(nullptr, nullptr, Kind::Sequence, ValueType::Float, 0.0f);
    impl_->Refresh(s);
    return MakeSequence(impl_->Handle(s));
}

Tween TweenEngine::MakeDelayedCall(float delay, TweenCallback callback, bool independent) {
    const std::uint32_t s = impl_->CreateGeneral(nullptr, nullptr, Kind::Delay, ValueType::Float, delay);
    impl_->gl.recs[impl_->slots[s].index].core.ease = Ease::Linear;
    impl_->slots[s].independent = independent;
    impl_->SetCallback(s, kAction, std::move(callback));
    impl_->Refresh(s);
    return impl_->Handle(s);
}

int TweenEngine::KillTweensOf(const Object* owner, bool complete) {
    return owner == nullptr ? 0 : impl_->KillOf(owner, false, complete);
}
int TweenEngine::KillTweensOf(const void* field, bool complete) {
    return field == nullptr ? 0 : impl_->KillOf(field, false, complete);
}
int TweenEngine::PauseTweensOf(const Object* owner) { return owner == nullptr ? 0 : impl_->PauseOf(owner, true); }
int TweenEngine::PauseTweensOf(const void* field) { return field == nullptr ? 0 : impl_->PauseOf(field, true); }
int TweenEngine::PlayTweensOf(const Object* owner) { return owner == nullptr ? 0 : impl_->PauseOf(owner, false); }
int TweenEngine::PlayTweensOf(const void* field) { return field == nullptr ? 0 : impl_->PauseOf(field, false); }
int TweenEngine::KillAll(bool complete) { return impl_->KillOf(nullptr, true, complete); }

std::size_t TweenEngine::ActiveCount() const { return impl_->activeCount; }

void TweenEngine::Reserve(std::size_t floatTweens) {
    impl_->f1.recs.reserve(floatTweens);
    impl_->f1.slots.reserve(floatTweens);
}

TweenEngine& Tweens() { return Application::Current().Service<TweenEngine>(); }

// ---- Tween ----

bool Tween::IsActive() const { return TweenEngine::Resolve(*this) != nullptr; }

bool Tween::IsPlaying() const {
    TweenEngine::Impl* m = TweenEngine::Resolve(*this);
    if (m == nullptr) return false;
    std::uint32_t s = slot_;
    while (m->slots[s].nested && m->slots[s].parent != kNone) s = m->slots[s].parent;
    return !m->slots[s].paused && !m->slots[s].completed;
}

float Tween::Elapsed(bool includeLoops) const {
    TweenEngine::Impl* m = TweenEngine::Resolve(*this);
    if (m == nullptr) return 0.0f;
    const Core& k = m->CoreOf(slot_);
    const Slot& c = m->slots[slot_];
    return k.elapsed + (includeLoops ? static_cast<float>(c.loop) * k.duration : 0.0f);
}

float Tween::Duration(bool includeLoops) const {
    TweenEngine::Impl* m = TweenEngine::Resolve(*this);
    if (m == nullptr) return 0.0f;
    const float d = m->CoreOf(slot_).duration;
    const Slot& c = m->slots[slot_];
    if (!includeLoops) return d;
    if (c.loops < 0) return d > 0.0f ? std::numeric_limits<float>::infinity() : 0.0f;
    return d * static_cast<float>(c.loops);
}

int Tween::CompletedLoops() const {
    TweenEngine::Impl* m = TweenEngine::Resolve(*this);
    if (m == nullptr) return 0;
    const Slot& c = m->slots[slot_];
    return c.completed ? c.loop + 1 : c.loop;
}

Tween& Tween::SetEase(Ease ease) { return SetEase(ease, EaseParams{}); }

Tween& Tween::SetEase(Ease ease, float overshoot) {
    EaseParams p;
    p.overshoot = overshoot;
    return SetEase(ease, p);
}

Tween& Tween::SetEase(Ease ease, const EaseParams& params) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) {
        m->CoreOf(slot_).ease = ease;
        m->slots[slot_].ease = params;
        m->slots[slot_].customEase = !(params == EaseParams{});
        m->Refresh(slot_);
    }
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) {
        Slot& c = m->slots[slot_];
        if (c.nested || c.delayDone || c.delayElapsed > 0.0f) {
            Log::Warning("Tween: SetDelay is ignored once the tween has started or is in a sequence.");
        } else {
            c.delay = std::max(0.0f, seconds);
        }
    }
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) {
        Slot& c = m->slots[slot_];
        if (c.nested) {
            Log::Warning("Tween: SetLoops is ignored on a tween inside a sequence.");
        } else {
            c.loops = loops < 0 ? -1 : std::max(1, loops);
            c.loopType = type;
            m->Refresh(slot_);
        }
    }
    return *this;
}

Tween& Tween::SetUpdate(bool independent) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) {
        m->slots[slot_].independent = independent;
        m->Refresh(slot_);
    }
    return *this;
}

Tween& Tween::SetSnapping(bool snap) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) {
        m->slots[slot_].snapping = snap;
        m->Refresh(slot_);
    }
    return *this;
}

Tween& Tween::SetRelative(bool relative) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) m->slots[slot_].relative = relative;
    return *this;
}

Tween& Tween::From() {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) m->slots[slot_].fromMode = true;
    return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) m->slots[slot_].autoKill = autoKill;
    return *this;
}

Tween& Tween::SetOrientToPath(bool orient, float lookAhead) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) {
        if (General* g = m->GeneralOf(slot_); g != nullptr && (g->kind == Kind::Path || g->kind == Kind::LocalPath)) {
            g->orient = orient;
            g->lookAhead = std::clamp(lookAhead, 1e-4f, 1.0f);
        }
    }
    return *this;
}

Tween& Tween::SetCallback(Event event, TweenCallback callback) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) m->SetCallback(slot_, Index(event), std::move(callback));
    return *this;
}

void Tween::Kill(bool complete) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) {
        TweenEngine::Impl::Guard guard(*m);
        m->Kill(slot_, complete);
    }
}

void Tween::Complete() {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) {
        TweenEngine::Impl::Guard guard(*m);
        m->Complete(slot_);
    }
}

void Tween::Pause() {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) m->SetPaused(slot_, true);
}

void Tween::Play() {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) m->SetPaused(slot_, false);
}

void Tween::Restart() {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) {
        TweenEngine::Impl::Guard guard(*m);
        m->Restart(slot_);
    }
}

void Tween::Goto(float seconds, bool andPlay) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) {
        TweenEngine::Impl::Guard guard(*m);
        m->Goto(slot_, seconds, andPlay);
    }
}

// ---- Sequence ----

Sequence& Sequence::Place(int mode, float seconds, Tween tween) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this))
        m->Place(slot_, mode, seconds, tween, TweenEngine::SlotOf(tween));
    return *this;
}

Sequence& Sequence::Append(Tween tween) { return Place(0, 0.0f, tween); }
Sequence& Sequence::Join(Tween tween) { return Place(1, 0.0f, tween); }
Sequence& Sequence::Insert(float seconds, Tween tween) { return Place(2, seconds, tween); }

Sequence& Sequence::AppendInterval(float seconds) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this); m != nullptr && m->Building(slot_)) {
        General& g = m->gl.recs[m->slots[slot_].index];
        g.core.duration += std::max(0.0f, seconds);
        m->Refresh(slot_);
    }
    return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this); m != nullptr && m->Building(slot_)) {
        General& g = m->gl.recs[m->slots[slot_].index];
        const float by = std::max(0.0f, seconds);
        for (Item& it : g.items) it.start += by;
        g.lastStart += by;
        g.core.duration += by;
        m->Refresh(slot_);
    }
    return *this;
}

Sequence& Sequence::AddCallback(float seconds, TweenCallback callback) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this); m != nullptr && m->Building(slot_)) {
        General& g = m->gl.recs[m->slots[slot_].index];
        const float at = seconds < 0.0f ? g.core.duration : seconds;
        m->InsertItem(g, Item{at, 0.0f, kNone, 0, std::move(callback)});
        g.core.duration = std::max(g.core.duration, at);
        m->Refresh(slot_);
    }
    return *this;
}

}  // namespace engine
