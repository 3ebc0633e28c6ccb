/*
 * Moves tweens forward in time and writes their values. Update counts the records in each lane,
 * runs the hot lanes, then the general lane, and compacts them at the end. RunHot steps plain
 * mid-loop records in place and hands the rest to Advance, which deals with delay, capture, Start
 * and loop ends and passes the new position to Land. Land stores it, writes it through ApplyAt and
 * fires the events. Callbacks may end or create tweens at any of these points, so generations are
 * rechecked and records keep their places until the pass is over.
 */
#include "tween_impl.hpp"

namespace engine {

// ---- writing a position, advancing ----

auto TweenEngine::Impl::PathPoint(const General& g, float f) -> Vector3 {
    const std::size_t n = g.points.size();
    const float total = g.lengths.back();
    // A single point or a path without length has no segment to divide by, so the last point is
    // used.
    if (n < 2 || total <= 0.0f) return g.points.back();
    const float dist = f * total;
    // lengths holds the running distance at each point. With 0, 2, 6 and f 0.5, dist is 3, the
    // search stops at 6, j is 1 and u is (3 - 2) / 4 = 0.25.
    const auto it = std::upper_bound(g.lengths.begin(), g.lengths.end(), dist);
    std::size_t j = it == g.lengths.begin() ? 0 : static_cast<std::size_t>(it - g.lengths.begin()) - 1;
    // Keeps a following point available. An f above 1 or below 0 lands on the last or first
    // segment with u outside 0 to 1, so an overshooting ease runs on in a straight line.
    j = std::min(j, n - 2);
    const float seg = g.lengths[j + 1] - g.lengths[j];
    const float u = seg > 0.0f ? (dist - g.lengths[j]) / seg : 0.0f;
    return Vector3::LerpUnclamped(g.points[j], g.points[j + 1], u);
}

void TweenEngine::Impl::ApplyPath(General& g, const Slot& c, float w, float shift, bool backward) {
    Vector3 pos = PathPoint(g, w);
    // Each Incremental loop starts where the previous one ended, moved on by the distance from
    // first to last point.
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
    // With la 0.1 and a at 0.95, looking ahead would need 1.05, so the stretch from 0.9 to 1.0 is
    // used. A Yoyo return leg mirrors this at the start of the path.
    if (!backward) {
        dir = a + la <= 1.0f ? PathPoint(g, a + la) - PathPoint(g, a) : PathPoint(g, 1.0f) - PathPoint(g, 1.0f - la);
    } else {
        dir = a - la >= 0.0f ? PathPoint(g, a - la) - PathPoint(g, a) : PathPoint(g, 0.0f) - PathPoint(g, la);
    }
    // Points that coincide give no direction, so the rotation is left as it was.
    if (dir.sqrMagnitude() < 1e-12f) return;
    const Quaternion q = Quaternion::LookRotation(dir);
    if (local) {
        tr->SetLocalRotation(q);
    } else {
        tr->SetRotation(q);
    }
}

// Writes the value for a given loop and time without changing the stored loop or elapsed time, so
// Land can replay past loops with it.
void TweenEngine::Impl::ApplyAt(std::uint32_t s, int loop, float elapsed, bool events) {
    Slot& c = slots[s];
    const Core& k = CoreOf(s);
    // A zero-length tween counts as being at its end.
    float t = k.duration > 0.0f ? Clamp01(elapsed / k.duration) : 1.0f;
    const bool backward = c.loopType == LoopType::Yoyo && (loop & 1) != 0;
    // Odd Yoyo loops flip time before easing, so they retrace the same curve: 0.25 into the return
    // gives the value at 0.75.
    if (backward) t = 1.0f - t;
    const float w = EaseValue(k.ease, t, c.ease);
    // In loop 2 with w 0.5, an Incremental tween stands 2.5 times its change away from its start.
    const float shift = c.loopType == LoopType::Incremental ? static_cast<float>(loop) : 0.0f;
    if (c.lane != LaneId::General) {
        // Colours are never snapped (SnapValue leaves them as they are).
        Visit(s, [&](auto& r) {
            if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(r)>, General>)
                WriteHot(r, w + shift, c.snapping);
        });
        return;
    }
    General& g = gl.recs[c.index];
    switch (g.kind) {
        case Kind::Delay: return;
        case Kind::Sequence: ApplySequence(s, loop, w, events); return;
        case Kind::Path:
        case Kind::LocalPath:
            if (detail::Lives(g.live)) ApplyPath(g, c, w, shift, backward);
            return;
        default: break;
    }
    if (!detail::Lives(g.live)) return;
    // Rotations take no Incremental shift.
    const float along = g.type == ValueType::Quaternion ? w : w + shift;
    Value v = Lerp(g.type, g.from, g.to, along);
    if (c.snapping && g.type != ValueType::Color && g.type != ValueType::Quaternion)
        for (float& x : v.f) x = std::round(x);
    Write(g, v);
}

// crossed counts the loop ends passed before the given loop, and finish adds the end of that loop
// itself. The order is position, Update, one action and StepComplete per loop end, then Complete.
void TweenEngine::Impl::Land(std::uint32_t s, int loop, float elapsed, int crossed, bool finish, bool events) {
    Slot& c = slots[s];
    const std::uint32_t gen = c.gen;
    if (crossed > 0 && IsSequence(s)) {
        // A sequence plays out each loop it passes, so its timeline callbacks all fire.
        const float d = CoreOf(s).duration;
        // Landing in loop 3 with 2 crossed plays loops 1 and 2 to their ends first. Other kinds of
        // tween go straight to the final position.
        for (int l = loop - crossed; l < loop; ++l) {
            c.loop = l;
            ApplyAt(s, l, d, events);
            if (!Valid(s, gen)) return;
        }
    }
    // Stored before anything is fired, so a callback that reads the tween sees the new position.
    c.loop = loop;
    CoreOf(s).elapsed = elapsed;
    ApplyAt(s, loop, elapsed, events);
    if (!Valid(s, gen)) return;
    Refresh(s);
    if (!events) return;
    Fire(s, Index(TweenEvent::Update));
    if (!Valid(s, gen)) return;
    if ((c.cbMask & (Bit(kAction) | Bit(Index(TweenEvent::StepComplete)))) != 0) {
        const int ends = crossed + (finish ? 1 : 0);
        for (int i = 0; i < ends; ++i) {
            Fire(s, kAction);
            if (!Valid(s, gen)) return;
            Fire(s, Index(TweenEvent::StepComplete));
            if (!Valid(s, gen)) return;
        }
    }
    if (finish) Fire(s, Index(TweenEvent::Complete));
}

void TweenEngine::Impl::Advance(std::uint32_t s, float dt) {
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
        // Only the time beyond the delay counts: with a delay of 0.5, 0.4 already waited and a
        // step of 0.2, the tween starts 0.1 in.
        dt = c.delayElapsed - c.delay;
        c.delayDone = true;
    }
    if (!c.captured) {
        Capture(s);
        if (!Valid(s, gen)) return;
    }
    if (!c.startFired) {
        c.startFired = true;
        Fire(s, Index(TweenEvent::Start));
        if (!Valid(s, gen)) return;
        // The Start callback may have paused or completed the tween, and this step must then not
        // move it.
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
        // Loop ends that may be passed before the last loop. With duration 1, 3 loops and loop 0,
        // an e of 2.5 crosses 2 and leaves 0.5 in loop 2; an e of 3.5 would cross 3, so it
        // finishes loop 2 at 1.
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
            // kEndSlack can round n up and leave a slightly negative rest, hence the lower limit.
            // The upper limit keeps e below d, so a new loop never begins at its own end.
            e = d > 0.0f ? std::clamp(static_cast<float>(static_cast<double>(e) - n * d), 0.0f, std::nextafter(d, 0.0f))
                         : 0.0f;
        }
        crossed = ClampInt(n);
        loop += crossed;
    }
    // Set before Land, so a callback that restarts the tween clears it and the autoKill below does
    // not end the restarted run.
    if (finish) c.completed = true;
    Land(s, loop, e, crossed, finish, true);
    if (finish && Valid(s, gen) && c.completed && c.autoKill) Finalize(s);
}

// Steps the first n records of a hot lane. Those that reach a loop end, or whose route or owner
// rules out the two short paths, fall through to Advance.
template <class T, class A>
void TweenEngine::Impl::RunHot(HotLane<T, A>& lane, std::uint32_t n, float scaled, float unscaled) {
    Hot<T, A>* r = lane.recs.data();
    for (std::uint32_t i = 0; i < n; ++i, ++r) {
        Core& k = r->core;
        const bool alive = detail::Lives(r->live);  // unowned records read cell 0, always alive
        const float e = k.elapsed + scaled;
        const float t = e * k.inv;
        // One branch for the common case: default ease on the scaled clock, playing mid-loop, owner alive.
        if ((k.route == 0) & alive & (t < kEndFraction)) [[likely]] {
            // Written only once a short path is taken. The paths below start again from the old
            // value, so no step is added twice.
            k.elapsed = e;
            A::Put(r->target, r->from + r->change * (t * (2.0f - t)));  // OutQuad, as EaseValue has it
            continue;
        }
        // Still playing mid-loop, but with another ease or on the unscaled clock.
        if (((k.route & ~(kUnscaledRoute | kOtherEaseRoute)) == 0) & alive) {
            const float e2 = k.elapsed + (k.clock != 0 ? unscaled : scaled);
            if (e2 * k.inv < kEndFraction) {
                k.elapsed = e2;
                A::Put(r->target, r->from + r->change * EaseValue(k.ease, e2 * k.inv, kStandardEase));
                continue;
            }
        }
        // Dead records await Compact, and nested ones are driven by their sequence.
        if ((k.hold & (kDead | kNested)) == 0) Advance(lane.slots[i], k.clock != 0 ? unscaled : scaled);
        r = lane.recs.data() + i;  // a callback may have grown the lane
    }
}

void TweenEngine::Impl::RunGeneral(std::uint32_t n, float scaled, float unscaled) {
    for (std::uint32_t i = 0; i < n; ++i) {
        // Looked up anew on each turn, because a callback inside Advance may have grown the lane
        // and moved its records.
        const Core& k = gl.recs[i].core;
        if ((k.hold & (kDead | kNested)) != 0) continue;
        Advance(gl.slots[i], k.clock != 0 ? unscaled : scaled);
    }
}

void TweenEngine::Impl::Update(float dt, float unscaled) {
    // An Update called from within a callback is dropped; it would step tweens twice and compact
    // lanes that are still being walked.
    if (inPass || depth > 0) return;
    Guard guard(*this);
    inPass = true;
    // Tweens created during this pass (by callbacks) land past these counts and wait a frame.
    std::uint32_t counts[kHotLanes];
    int lane = 0;
    ForEachHotLane([&](auto& l) { counts[lane++] = l.live; });
    const std::uint32_t ng = gl.live;
    // A negative step is treated as zero, so time never runs backwards here.
    dt = std::max(0.0f, dt);
    unscaled = std::max(0.0f, unscaled);
    // Both walks visit the lanes in the same order, which is what pairs each count with its lane.
    lane = 0;
    ForEachHotLane([&](auto& l) { RunHot(l, counts[lane++], dt, unscaled); });
    RunGeneral(ng, dt, unscaled);
    ForEachHotLane([&](auto& l) { Compact(l); });
    Compact(gl);
    inPass = false;
}

// Closes the gaps left by dead records while keeping the living in order. For A, dead, B, the
// third record moves to place 1, its slot's index becomes 1 and live drops to 2.
template <class Rec, class Store>
void TweenEngine::Impl::Compact(Lane<Rec, Store>& lane) {
    if (!lane.holes) return;
    lane.holes = false;
    std::uint32_t w = 0;
    for (std::uint32_t r = 0; r < lane.live; ++r) {
        if ((lane.recs[r].core.hold & kDead) != 0) continue;
        if (w != r) {
            // Swapping gathers the dead general records at the tail, where Release is then called
            // on them.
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
}  // namespace engine
