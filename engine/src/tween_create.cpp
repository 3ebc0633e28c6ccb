/*
 * Creates tweens and reads their start values. A creation call takes a slot, which holds identity
 * and settings, adds a record to a lane for what the frame loop reads, stores the given end value
 * there, then runs Refresh to derive the record's flags and returns a handle. Nothing is read from
 * the target at that point: Capture does so later and turns the stored end value into a start and
 * an end. Floats, vectors, colors, Euler angles, scale and fill go to typed lanes, the rest to the
 * general lane, whose records Read and Write serve by kind.
 */
#include "tween_impl.hpp"

namespace engine {

// ---- creation ----

std::uint32_t TweenEngine::Impl::AllocSlot(LaneId lane, Object* owner, const void* id) {
    std::uint32_t s;
    // Free slots form a linked list through `next`, so the head must be advanced before the slot
    // is reset below, which sets `next` back to kNone.
    if (freeSlot != kNone) {
        s = freeSlot;
        freeSlot = slots[s].next;
    } else {
        s = static_cast<std::uint32_t>(slots.size());
        slots.emplace_back();
    }
    Slot& c = slots[s];
    // The generation must outlive the reset: Valid compares it with the one in a handle, and
    // falling back to 1 could make an old handle match the new tween.
    const std::uint32_t gen = c.gen;
    c = Slot{};
    c.gen = gen;
    c.inUse = true;
    c.lane = lane;
    // ForEachOf notes `creations` when it begins and skips larger serials, so tweens created by
    // callbacks during that walk are left alone.
    c.serial = ++creations;
    // With an owner, by-target control finds the tween by the owner's address and `id` is ignored.
    // Without one, the token stays at its default and the caller's `id` is the key.
    if (owner != nullptr) {
        c.token = detail::LivenessAccess::Token(*owner);
        c.id = static_cast<const void*>(owner);
    } else {
        c.id = id;
    }
    ++activeCount;
    return s;
}

// Leaves the record without its target, and `inv` still at 0. The caller fills in the rest and
// then calls Refresh, which computes `inv` and the route.
std::uint32_t TweenEngine::Impl::CreateGeneral(Object* owner, const void* id, Kind kind, ValueType type,
                                               float duration) {
    const std::uint32_t s = AllocSlot(LaneId::General, owner, id);
    const std::uint32_t i = Add(gl, s);
    // Refresh and Visit reach the record through this index, so it has to be set before either
    // runs.
    slots[s].index = i;
    General& g = gl.recs[i];
    // Add may hand back a recycled record from the lane's tail, still holding an earlier tween's
    // points and settings.
    g.Reset();
    g.live = slots[s].token;
    g.kind = kind;
    g.type = type;
    InitCore(g.core, duration);
    // Has to follow InitCore, which resets the whole core, ease included.
    if (kind == Kind::Sequence) g.core.ease = Ease::Linear;
    return s;
}

Tween TweenEngine::Impl::CreateField(Object* owner, void* field, ValueType type, const Value& end, float duration) {
    // Checked before a slot is taken, so a refused call leaves nothing to release.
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

Tween TweenEngine::Impl::CreateTransform(SceneObject* object, Kind kind, ValueType type, const Value& end,
                                         float duration) {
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

Value TweenEngine::Impl::Read(General& g) {
    Value v;
    // Only a plain cast here: for Field the pointer is not a Transform, and `tr` is used just by
    // the transform kinds.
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
        // Runs user code, which may create or kill tweens.
        case Kind::GetSet: g.get(v); break;
        case Kind::Path: v = Pack(tr->Position()); break;
        case Kind::LocalPath: v = Pack(tr->LocalPosition()); break;
        case Kind::Rotation: v = Pack(tr->Rotation()); break;
        case Kind::LocalRotation: v = Pack(tr->LocalRotation()); break;
        // These have no target, so the default Value is returned.
        case Kind::Delay:
        case Kind::Sequence: break;
    }
    return v;
}

void TweenEngine::Impl::Write(General& g, const Value& v) {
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
        case Kind::Rotation: tr->SetRotation(Unpack<Quaternion>(v)); break;
        case Kind::LocalRotation: tr->SetLocalRotation(Unpack<Quaternion>(v)); break;
        // Paths end up here too and write nothing; ApplyPath is their own routine.
        default: break;
    }
}

// Replaces the given end value in place, so it should run once per given value. With a relative 3
// and a current 2 the end becomes 5; a second run from 2 would make it 7.
void TweenEngine::Impl::Capture(std::uint32_t s) {
    Slot& c = slots[s];
    c.captured = true;
    if (c.lane != LaneId::General) {
        Visit(s, [&](auto& r) {
            // Visit instantiates this lambda for the general lane as well, and CaptureHot accepts
            // only Hot records, hence the compile-time test.
            if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(r)>, General>) CaptureHot(r, c);
        });
        return;
    }
    General& g = gl.recs[c.index];
    if (g.kind == Kind::Delay || g.kind == Kind::Sequence) return;
    const Value cur = Read(g);
    if (g.kind == Kind::Path || g.kind == Kind::LocalPath) {
        const Vector3 start = Unpack<Vector3>(cur);
        // Fills the placeholder that Path put at the front; `points` must therefore not be empty.
        g.points[0] = start;
        // Waypoints become absolute: with a start at x = 1, a relative waypoint at x = 2 ends at x
        // = 3. This precedes the lengths, which measure the final points.
        if (c.relative)
            for (std::size_t k = 1; k < g.points.size(); ++k) g.points[k] += start;
        g.lengths.resize(g.points.size());
        // Running distance along the straight segments: points (0,0,0), (3,0,0), (3,4,0) give 0,
        // 3, 7.
        g.lengths[0] = 0.0f;
        for (std::size_t k = 1; k < g.points.size(); ++k)
            g.lengths[k] = g.lengths[k - 1] + Vector3::Distance(g.points[k - 1], g.points[k]);
        return;
    }
    // Current 2 and given 5 run from 2 to 5, or from 2 to 7 if relative. From mode swaps the ends:
    // 5 to 2, or 7 to 2. For quaternions Sum multiplies instead of adding.
    const Value other = c.relative ? Sum(g.type, cur, g.to) : g.to;
    g.from = c.fromMode ? other : cur;
    g.to = c.fromMode ? cur : other;
}

// ---- the public creation calls ----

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
// Integers use the general lane, where Lerp works in double, rounds and clamps to the int range.
Tween TweenEngine::To(Object* owner, int* field, int end, float duration) {
    return impl_->CreateField(owner, field, ValueType::Int, Pack(end), duration);
}
Tween TweenEngine::To(Object* owner, Quaternion* field, Quaternion end, float duration) {
    return impl_->CreateField(owner, field, ValueType::Quaternion, Pack(end), duration);
}

Tween TweenEngine::ToGetSet(Object* owner, ValueType type, TweenFunction<void(Value&)> get,
                            TweenFunction<void(const Value&)> set, Value end, float duration) {
    // The getter is not called here; Capture calls it through Read when the start value is needed.
    const std::uint32_t s = impl_->CreateGeneral(owner, nullptr, Kind::GetSet, type, duration);
    General& g = impl_->gl.recs[impl_->slots[s].index];
    g.get = std::move(get);
    g.set = std::move(set);
    g.to = end;
    impl_->Refresh(s);
    return impl_->Handle(s);
}

Tween TweenEngine::Move(SceneObject* o, Vector3 end, float duration) {
    return impl_->CreateTransformHot(impl_->xPosition, LaneId::Position, o, end, duration);
}
Tween TweenEngine::MoveLocal(SceneObject* o, Vector3 end, float duration) {
    return impl_->CreateTransformHot(impl_->xLocalPosition, LaneId::LocalPosition, o, end, duration);
}
// Angles are interpolated per axis as plain numbers, with no shortest way round: from 350 to 10
// the change is -340, and halfway is 180. RotateQuaternion slerps instead.
Tween TweenEngine::Rotate(SceneObject* o, Vector3 eulerEnd, float duration) {
    return impl_->CreateTransformHot(impl_->xEuler, LaneId::Euler, o, eulerEnd, duration);
}
Tween TweenEngine::RotateLocal(SceneObject* o, Vector3 eulerEnd, float duration) {
    return impl_->CreateTransformHot(impl_->xLocalEuler, LaneId::LocalEuler, o, eulerEnd, duration);
}
Tween TweenEngine::RotateQuaternion(SceneObject* o, Quaternion end, float duration) {
    return impl_->CreateTransform(o, Kind::Rotation, ValueType::Quaternion, Pack(end), duration);
}
Tween TweenEngine::RotateQuaternionLocal(SceneObject* o, Quaternion end, float duration) {
    return impl_->CreateTransform(o, Kind::LocalRotation, ValueType::Quaternion, Pack(end), duration);
}
Tween TweenEngine::Scale(SceneObject* o, Vector3 end, float duration) {
    return impl_->CreateTransformHot(impl_->xScale, LaneId::Scale, o, end, duration);
}
Tween TweenEngine::FillAmount(Image* image, float end, float duration) {
    // CreateHotIn does not check its target, so null has to stop here.
    if (image == nullptr) {
        Log::Warning("Tween: no image to fill.");
        return {};
    }
    // The image is both owner and target, so its liveness guards the writes and its address is the
    // id.
    return impl_->CreateHotIn(impl_->fill, LaneId::Fill, image, nullptr, image, end, duration);
}

Tween TweenEngine::Path(SceneObject* o, std::span<const Vector3> waypoints, float duration, int /*resolution*/) {
    Tween t = impl_->CreateTransform(o, Kind::Path, ValueType::Vector3, Value{}, duration);
    if (Impl* m = Resolve(t)) {
        General& g = m->gl.recs[m->slots[t.slot_].index];
        // Reserves index 0 for the start position, so n waypoints make n + 1 points. The waypoints
        // are copied, and the caller's span need not outlive the call.
        g.points.push_back(Vector3::zero());
        g.points.insert(g.points.end(), waypoints.begin(), waypoints.end());
    }
    return t;
}

Tween TweenEngine::PathLocal(SceneObject* o, std::span<const Vector3> waypoints, float duration, int resolution) {
    Tween t = Path(o, waypoints, duration, resolution);
    // Changing the kind afterwards works because the start has not been read yet, and Refresh
    // looks at the lane, not the kind.
    if (Impl* m = Resolve(t)) m->gl.recs[m->slots[t.slot_].index].kind = Kind::LocalPath;
    return t;
}

Sequence TweenEngine::CreateSequence() {
    const std::uint32_t s = impl_->CreateGeneral(nullptr, nullptr, Kind::Sequence, ValueType::Float, 0.0f);
    impl_->Refresh(s);
    return MakeSequence(impl_->Handle(s));
}

// The delay is the duration of a tween without a target, and the callback sits in the kAction
// place, fired where the loop ends. A negative delay becomes 0.
Tween TweenEngine::MakeDelayedCall(float delay, TweenCallback callback, bool independent) {
    const std::uint32_t s = impl_->CreateGeneral(nullptr, nullptr, Kind::Delay, ValueType::Float, delay);
    impl_->gl.recs[impl_->slots[s].index].core.ease = Ease::Linear;
    impl_->slots[s].independent = independent;
    impl_->SetCallback(s, kAction, std::move(callback));
    // SetCallback refreshes too, but returns early for an empty callback; this call makes sure
    // `independent` still reaches the record's clock and route.
    impl_->Refresh(s);
    return impl_->Handle(s);
}

}  // namespace engine
