/*
 * Ends and steers tweens, and implements the public engine and handle calls on top of the slot
 * store. A handle carries an engine serial, a slot and a generation; Resolve turns these into an
 * Impl pointer, or null once the tween has ended, in which case the handle call does nothing or
 * returns zero or false. Finalize gives the slot up and raises its generation. User callbacks can
 * end the very tween being worked on, so methods that run them save the generation first and
 * recheck it with Valid before touching the slot again.
 */
#include "tween_impl.hpp"

namespace engine {

namespace {

TweenEngine* g_live = nullptr;
std::uint32_t g_liveSerial = 0;
// Raised before each engine is built, so the first serial is 1 and 0 can stand for no engine.
std::uint32_t g_nextSerial = 0;

}  // namespace

// ---- ending ----

void TweenEngine::Impl::Finalize(std::uint32_t s) {
    // Releases the slot completely before any user code runs. A Kill callback that calls back in
    // finds the handle already dead, and a repeated Finalize on the unused slot returns at once.
    Slot& c = slots[s];
    if (!c.inUse) return;
    // These are read first because the reset below clears the mask, the callback index and the
    // lane.
    const std::uint32_t cb = c.callbacks;
    const bool fireKill = (c.cbMask & Bit(Index(TweenEvent::Kill))) != 0;
    General* g = GeneralOf(s);
    Visit(s, [](auto& r) {
        // The record is only marked dead and keeps its place, since a running pass may still be
        // walking the lane. Compact removes it later, prompted by the holes flag.
        r.core.hold = kDead;
        r.core.route = kDead;
        r.live = {};
    });
    WithLane(c.lane, [](auto& lane) { lane.holes = true; });
    // Makes every handle and saved generation for this tween stale, even after the slot is reused.
    c.gen++;
    c.inUse = false;
    c.token = {};
    c.id = nullptr;
    c.callbacks = kNone;
    c.cbMask = 0;
    c.nested = false;
    c.parent = kNone;
    c.lane = LaneId::None;
    c.next = freeSlot;
    freeSlot = s;
    --activeCount;
    // Queued instead of freed here, because the Kill callback below is still called from this
    // record.
    if (cb != kNone) pendingCallbacks.push_back(cb);
    if (g != nullptr && g->kind == Kind::Sequence) {
        for (std::size_t j = 0; j < g->items.size(); ++j) {
            const Item& it = g->items[j];
            // The generation check passes over a child that ended earlier and whose slot may now
            // hold an unrelated tween.
            if (it.child != kNone && Valid(it.child, it.childGen)) Finalize(it.child);
        }
    }
    if (fireKill) callbacks[cb].fn[Index(TweenEvent::Kill)]();
}

// A tween inside a sequence is positioned by that sequence, so direct control is refused with a
// warning and the caller drops the request.
bool TweenEngine::Impl::Controllable(std::uint32_t s, const char* what) {
    if (!slots[s].nested) return true;
    Log::Warning(std::string("Tween: ") + what + " on a tween inside a sequence is ignored; control the sequence.");
    return false;
}

// Jumps to the end as if time had run out: the delay is skipped, capture and Start happen if they
// have not yet, and Land then fires the remaining events.
void TweenEngine::Impl::Complete(std::uint32_t s) {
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
        Fire(s, Index(TweenEvent::Start));
        // The Start callback may have killed this tween or completed it by itself; either way the
        // work is done.
        if (!Valid(s, gen) || c.completed) return;
    }
    // An endless tween has no last loop, so it finishes the current one. With 3 loops and loop 0
    // playing, last is 2 and two loops are crossed, so StepComplete fires three times, counting
    // the finish.
    const int last = c.loops < 0 ? c.loop : c.loops - 1;
    // Set before Land so that a callback calling Complete again returns early. A callback that
    // restarts the tween clears it, and the check after Land then leaves the tween alive.
    c.completed = true;
    Land(s, last, CoreOf(s).duration, std::max(0, last - c.loop), true, true);
    if (Valid(s, gen) && c.completed && c.autoKill) Finalize(s);
}

void TweenEngine::Impl::Kill(std::uint32_t s, bool complete) {
    if (!Controllable(s, "Kill")) return;
    const std::uint32_t gen = slots[s].gen;
    if (complete) {
        Complete(s);
        // With autoKill on, Complete has already finalized the tween, and a second Finalize could
        // hit a new tween in the same slot.
        if (!Valid(s, gen)) return;
    }
    Finalize(s);
}

// Puts the target back to the start of loop 0 and clears progress, so the delay runs and Start
// fires again. Captured values are kept, not read anew.
void TweenEngine::Impl::Restart(std::uint32_t s) {
    Slot& c = slots[s];
    const std::uint32_t gen = c.gen;
    if (!Controllable(s, "Restart")) return;
    if (!TargetAlive(s)) {
        Finalize(s);
        return;
    }
    // Before capture nothing has been written to the target, so there is nothing to put back.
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

void TweenEngine::Impl::Goto(std::uint32_t s, float to, bool andPlay) {
    Slot& c = slots[s];
    const std::uint32_t gen = c.gen;
    if (!Controllable(s, "Goto")) return;
    if (!TargetAlive(s)) {
        Finalize(s);
        return;
    }
    // Seeking skips the delay. Start is not fired here; the next Advance that gets that far fires
    // it if it is still due.
    c.delayDone = true;
    if (!c.captured) {
        Capture(s);
        if (!Valid(s, gen)) return;
    }
    const float d = CoreOf(s).duration;
    to = std::max(0.0f, to);
    if (c.loops >= 0) to = std::min(to, d * static_cast<float>(c.loops));
    // For a zero-length tween this stands as it is: the last loop, or the current one if endless.
    int loop = c.loops < 0 ? c.loop : c.loops - 1;
    float e = 0.0f;
    if (d > 0.0f) {
        // With a duration of 2 and 3 loops, 5 gives loop 2 at 1. The very end, 6, would give loop
        // 3, so the limit below brings it back to loop 2 at 2.
        loop = ClampInt(std::floor(static_cast<double>(to) / d));
        if (c.loops >= 0) loop = std::min(loop, c.loops - 1);
        e = std::clamp(to - static_cast<float>(loop) * d, 0.0f, d);
    }
    c.completed = false;
    // Events are off, so seeking fires no Update, StepComplete or Complete.
    Land(s, loop, e, 0, false, false);
    if (!Valid(s, gen)) return;
    c.paused = !andPlay;
    Refresh(s);
}

void TweenEngine::Impl::SetPaused(std::uint32_t s, bool paused) {
    if (!Controllable(s, paused ? "Pause" : "Play")) return;
    slots[s].paused = paused;
    // The short paths in RunHot look only at the record, not at the slot's flags, so a changed
    // flag must be followed by Refresh.
    Refresh(s);
}

int TweenEngine::Impl::KillOf(const void* id, bool any, bool complete) {
    Guard guard(*this);
    return ForEachOf(id, any, [&](std::uint32_t s) {
        // Kill would refuse a nested tween, so one matched by id is finalized directly, without
        // being completed even when complete is set.
        if (slots[s].nested) {
            if (any) return false;  // goes with its sequence
            Finalize(s);
            return true;
        }
        Kill(s, complete);
        return true;
    });
}

int TweenEngine::Impl::PauseOf(const void* id, bool paused) {
    return ForEachOf(id, false, [&](std::uint32_t s) {
        // Nested tweens are passed over without the warning that SetPaused would log.
        if (slots[s].nested) return false;
        slots[s].paused = paused;
        Refresh(s);
        return true;
    });
}
// ---- TweenEngine ----

TweenEngine::TweenEngine(Application& app) : impl_(std::make_unique<Impl>(++g_nextSerial)), app_(&app) {
    // The newest engine becomes the live one. Handles from an earlier engine stop resolving, as
    // Live knows a single serial.
    g_live = this;
    g_liveSerial = impl_->serial;
    hook_ = app.AddFrameHook(FrameSlot::Tweens, [this] {
        const FrameClock& c = app_->Clock();
        Update(c.deltaTime, c.unscaledDeltaTime);
    });
}

TweenEngine::~TweenEngine() {
    // The hook's lambda captures this, so it must be gone before the engine is.
    app_->RemoveFrameHook(hook_);
    // A newer engine may have taken over; its registration must survive the end of this one.
    if (g_live == this) {
        g_live = nullptr;
        g_liveSerial = 0;
    }
}

TweenEngine* TweenEngine::Live(std::uint32_t serial) {
    // Comparing serials instead of addresses keeps a new engine at a reused address from being
    // taken for the old one.
    return serial != 0 && serial == g_liveSerial ? g_live : nullptr;
}

TweenEngine::Impl* TweenEngine::Resolve(const Tween& t) {
    // The engine is looked up before the slot, so a handle that outlives its engine never reaches
    // freed memory.
    TweenEngine* e = Live(t.engine_);
    if (e == nullptr || !e->impl_->Valid(t.slot_, t.generation_)) return nullptr;
    return e->impl_.get();
}

void TweenEngine::Update(float deltaTime, float unscaledDeltaTime) { impl_->Update(deltaTime, unscaledDeltaTime); }

int TweenEngine::KillTweensOf(const Object* owner, bool complete) {
    // Null matches nothing in the calls that take an owner or field; KillAll alone passes a null
    // id, together with any.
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
    // Covers just the two parallel arrays of the f1 lane; the other lanes are left as they are.
    impl_->f1.recs.reserve(floatTweens);
    impl_->f1.slots.reserve(floatTweens);
}

TweenEngine& Tweens() { return Application::Current().Service<TweenEngine>(); }

// ---- Tween ----

bool Tween::IsActive() const { return TweenEngine::Resolve(*this) != nullptr; }

bool Tween::IsPlaying() const {
    TweenEngine::Impl* m = TweenEngine::Resolve(*this);
    if (m == nullptr) return false;
    // A nested tween plays when its outermost sequence does, so the flags are read there. A tween
    // still in its delay counts as playing.
    std::uint32_t s = slot_;
    while (m->slots[s].nested && m->slots[s].parent != kNone) s = m->slots[s].parent;
    return !m->slots[s].paused && !m->slots[s].completed;
}

float Tween::Elapsed(bool includeLoops) const {
    TweenEngine::Impl* m = TweenEngine::Resolve(*this);
    if (m == nullptr) return 0.0f;
    const Core& k = m->CoreOf(slot_);
    const Slot& c = m->slots[slot_];
    // Delay is not included. In loop 2 of a 3-second tween, 1 second in, this gives 1, or 7 with
    // loops.
    return k.elapsed + (includeLoops ? static_cast<float>(c.loop) * k.duration : 0.0f);
}

float Tween::Duration(bool includeLoops) const {
    TweenEngine::Impl* m = TweenEngine::Resolve(*this);
    if (m == nullptr) return 0.0f;
    const float d = m->CoreOf(slot_).duration;
    const Slot& c = m->slots[slot_];
    if (!includeLoops) return d;
    // An endless tween of zero length reports 0, not infinity.
    if (c.loops < 0) return d > 0.0f ? std::numeric_limits<float>::infinity() : 0.0f;
    return d * static_cast<float>(c.loops);
}

int Tween::CompletedLoops() const {
    TweenEngine::Impl* m = TweenEngine::Resolve(*this);
    if (m == nullptr) return 0;
    const Slot& c = m->slots[slot_];
    // While playing, the loop index equals the number of finished loops. After the last of 3 loops
    // it stays at 2, hence the extra one.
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
        // RunHot's short path eases with kStandardEase while ApplyAt uses the slot's own
        // parameters; this records whether the two differ.
        m->slots[slot_].customEase = !(params == EaseParams{});
        m->Refresh(slot_);
    }
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) {
        Slot& c = m->slots[slot_];
        // delayDone is tested too because Goto and Complete skip the delay without moving
        // delayElapsed.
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
            // Any negative count means endless and is stored as -1; zero becomes one loop.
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
            // A fraction of the path length. The lower bound keeps the two points sampled for the
            // direction apart.
            g->lookAhead = std::clamp(lookAhead, 1e-4f, 1.0f);
        }
    }
    return *this;
}

Tween& Tween::SetCallback(TweenEvent event, TweenCallback callback) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) m->SetCallback(slot_, Index(event), std::move(callback));
    return *this;
}

void Tween::Kill(bool complete) {
    if (TweenEngine::Impl* m = TweenEngine::Resolve(*this)) {
        // Completing and killing can both run user callbacks, so the guard is held across the
        // whole call.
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

}  // namespace engine
