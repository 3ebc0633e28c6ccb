/*
 * Plays a timeline of child tweens and timed callbacks by moving one playhead, and holds the calls
 * that build that timeline. ApplySequence turns a loop number and a 0 to 1 progress into a
 * playhead time, BeginSequenceLoop prepares each new loop, and SeekSequence walks the items
 * between the old and new times, driving children through SeekChild. The playhead, its direction
 * and the loop number live in the sequence's General record. Building calls are refused once the
 * sequence has started. User code can run in the middle of a seek, so slots are checked again by
 * generation afterwards.
 */
#include "tween_impl.hpp"

namespace engine {

// ---- sequences ----

void TweenEngine::Impl::BeginSequenceLoop(std::uint32_t s, int loop) {
    // A seqLoop of -1 means no loop has begun, so there is nothing to rewind. With Yoyo, going
    // from loop 0 to loop 1 skips the rewind and sets the playhead to the full duration, ready to
    // run down to 0.
    const Slot& c = slots[s];
    General& g = gl.recs[c.index];
    const bool backward = c.loopType == LoopType::Yoyo && (loop & 1) != 0;
    // A yoyo turning round carries on from where it is; anything else starts the timeline over.
    const bool turning = c.loopType == LoopType::Yoyo && loop == g.seqLoop + 1;
    if (g.seqLoop >= 0 && !turning) Rewind(s, false);
    g.seqLoop = loop;
    g.mirror = backward;
    g.tau = backward ? g.core.duration : 0.0f;
    // A fresh playhead has not yet passed its own starting point, so a callback lying exactly
    // there still counts as crossed by the next seek.
    g.fresh = true;
}

void TweenEngine::Impl::Rewind(std::uint32_t s, bool replayStarts) {
    General& g = gl.recs[slots[s].index];
    const std::uint32_t gen = slots[s].gen;
    // Items go last to first, so when several children share a target the earliest one writes last
    // and its start value is what remains.
    for (std::size_t step = 0; step < g.items.size(); ++step) {
        const Item& it = g.items[g.items.size() - 1 - step];
        if (it.child == kNone || !Valid(it.child, it.childGen)) continue;
        Slot& cs = slots[it.child];
        if (cs.lastP > 0.0f) SeekChild(it.child, 0.0f, false);
        // The silent seek can finalize a child or end the sequence itself, so both generations are
        // checked before the references are used again.
        if (!Valid(s, gen)) return;
        if (!Valid(it.child, it.childGen)) continue;
        if (IsSequence(it.child)) {
            Rewind(it.child, replayStarts);
            // The nested children are already rewound here, so -1 lets the next loop begin without
            // rewinding them a second time.
            gl.recs[cs.index].seqLoop = -1;
        }
        // A position of -1 differs from every valid one, so even a seek to 0 is applied. The
        // captured flag is left alone, so later loops do not capture again.
        cs.lastP = -1.0f;
        cs.completed = false;
        cs.loop = 0;
        if (replayStarts) cs.startFired = false;
    }
}

void TweenEngine::Impl::ApplySequence(std::uint32_t s, int loop, float w, bool events) {
    General& g = gl.recs[slots[s].index];
    // The loop has to begin before the seek, because it resets the playhead that the seek measures
    // its movement from.
    if (loop != g.seqLoop) BeginSequenceLoop(s, loop);
    SeekSequence(s, Clamp01(w) * g.core.duration, events);
}

void TweenEngine::Impl::SeekSequence(std::uint32_t s, float tau, bool events) {
    General& g = gl.recs[slots[s].index];
    const std::uint32_t gen = slots[s].gen;
    const float t0 = g.tau;
    const bool fresh = g.fresh;
    // When the playhead does not move, the loop's direction decides, so a fresh loop at time 0
    // still runs forward and reaches callbacks at 0.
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
            // Past its end a child is held at its last position. With start 2, delay 0.5, duration
            // 1 and 2 loops, span is 2.5, so tau 3.7 gives local 1.2 within 0 to 2.
            SeekChild(it.child, std::clamp(local, 0.0f, it.span - cs.delay), events);
        } else if (events && it.call) {
            // The time left behind is excluded and the time reached is included: moving from 1 to
            // 2 fires a callback at 2 but not one at 1, so adjoining seeks do not fire it twice.
            const float at = it.start;
            const bool hit =
                forward ? ((fresh ? at >= t0 : at > t0) && at <= tau) : ((fresh ? at <= t0 : at < t0) && at >= tau);
            if (hit) it.call();
        }
        if (!Valid(s, gen)) return;
    }
}

void TweenEngine::Impl::SeekChild(std::uint32_t s, float p, bool events) {
    Slot& c = slots[s];
    const std::uint32_t gen = c.gen;
    if (!TargetAlive(s)) {
        Finalize(s);
        return;
    }
    // Capturing waits for the first seek, by which time earlier items have already been applied to
    // a shared target.
    if (!c.captured) {
        Capture(s);
        if (!Valid(s, gen)) return;
    }
    if (events && !c.startFired) {
        c.startFired = true;
        Fire(s, Index(TweenEvent::Start));
        if (!Valid(s, gen)) return;
    }
    if (p == c.lastP) return;
    const float d = CoreOf(s).duration;
    // An endless child counts as one loop here, matching the span that Place reserves for it.
    const int loops = c.loops < 0 ? 1 : std::max(1, c.loops);
    const float total = d * static_cast<float>(loops);
    int loop = loops - 1;
    float e = 0.0f;
    if (d > 0.0f) {
        // With duration 1 and 2 loops, p 1.2 gives loop 1 and e 0.2. At p 2 the floor is 2, but
        // the cap keeps loop 1 with e 1, the end of the last loop.
        loop = std::min(ClampInt(std::floor(static_cast<double>(p) / d)), loops - 1);
        e = std::clamp(p - static_cast<float>(loop) * d, 0.0f, d);
    }
    const bool forward = p > c.lastP;
    const int crossed = forward ? std::max(0, loop - c.loop) : 0;
    const bool finish = forward && p >= total && !c.completed;
    // Moving back below the total clears the flag, so the child can finish again on a later
    // forward pass.
    c.completed = p >= total && (c.completed || finish);
    c.lastP = p;
    Land(s, loop, e, crossed, finish, events);
}

bool TweenEngine::Impl::Building(std::uint32_t q) {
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

void TweenEngine::Impl::InsertItem(General& g, Item item) {
    // Items with equal starts keep the order they were added in, so going forward the later
    // addition is applied last.
    auto at = std::upper_bound(g.items.begin(), g.items.end(), item.start,
                               [](float t, const Item& it) { return t < it.start; });
    g.items.insert(at, std::move(item));
}

void TweenEngine::Impl::Place(std::uint32_t q, int mode, float seconds, const Tween& child, std::uint32_t childSlot) {
    if (!Building(q)) return;
    if (!TweenEngine::Resolve(child)) {
        Log::Warning("Tween: cannot add an inactive tween to a sequence.");
        return;
    }
    const std::uint32_t s = childSlot;
    Slot& cs = slots[s];
    bool ancestor = s == q;
    // Walking up the parents stops a sequence from being placed inside itself or its own
    // descendants, which would make seeking recurse without end.
    for (std::uint32_t p = slots[q].parent; p != kNone && !ancestor; p = slots[p].parent) ancestor = p == s;
    if (cs.nested || ancestor || cs.captured || cs.startFired || cs.delayElapsed > 0.0f) {
        Log::Warning("Tween: only a fresh tween that is in no sequence can be added to one.");
        return;
    }
    General& g = gl.recs[slots[q].index];
    const Core& ck = CoreOf(s);
    // Appending 2 s and then 1 s gives starts 0 and 2 and duration 3. Joining 4 s then starts at 2
    // and stretches the duration to 6.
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
        // Shifting all starts equally keeps the items sorted, and moving lastStart with them keeps
        // a following Join aligned.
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
        // A negative time means the current end. lastStart is untouched, so a Join after this
        // still lines up with the last placed tween.
        const float at = seconds < 0.0f ? g.core.duration : seconds;
        m->InsertItem(g, Item{at, 0.0f, kNone, 0, std::move(callback)});
        g.core.duration = std::max(g.core.duration, at);
        m->Refresh(slot_);
    }
    return *this;
}

}  // namespace engine
