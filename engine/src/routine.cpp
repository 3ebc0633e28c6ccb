#include "engine/routine.hpp"
// Sections:
//   waits          the wait instructions' kinds and their indexes
//   keys           a routine function's default key
//   Routine        done, nested waits, the coroutine frames' free list
//   RoutineRunner  chunks of slots and their due times, finding, owners, start, stop, guarded ends, the pass

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/application.hpp"
#include "engine/log.hpp"

namespace engine {
namespace {

// Float seconds and summed frame times are off by far less than this; without it a 0.1 s wait at
// 0.02 s frames would end a frame late.
constexpr double kSlack = 1e-5;
// How many slots ahead the routine pass fetches routine frames.
constexpr std::uint32_t kAhead = 4;
// How many slots the pass checks at once for anything due.
constexpr std::uint32_t kBlock = 16;

std::string_view Basename(std::string_view path) {
    auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

#if HUSHVALE_ROUTINE_QUALIFIED_NAME
// "static engine::Routine ns::A::Run(int) const [with T = int]" -> "ns::A::Run".
std::string_view QualifiedName(std::string_view pretty) {
    if (auto with = pretty.find(" [with "); with != std::string_view::npos) pretty = pretty.substr(0, with);
    auto close = pretty.rfind(')');
    if (close == std::string_view::npos) return pretty;
    int depth = 0;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = close + 1; i-- > 0;) {
        if (pretty[i] == ')') {
            ++depth;
        } else if (pretty[i] == '(' && --depth == 0) {
            open = i;
            break;
        }
    }
    if (open == std::string_view::npos) return pretty;
    std::string_view head = pretty.substr(0, open);
    int angle = 0;
    for (std::size_t i = head.size(); i-- > 0;) {
        const char ch = head[i];
        if (ch == '>') {
            ++angle;
        } else if (ch == '<') {
            --angle;
        } else if (ch == ' ' && angle == 0) {
            return head.substr(i + 1);
        }
    }
    return head;
}
#endif

// The position of an instruction type in WaitInstruction.
template <class T, class V>
struct IndexIn;
template <class T, class... A>
struct IndexIn<T, std::variant<A...>> {
    static constexpr std::size_t value = [] {
        constexpr bool same[] = {std::is_same_v<T, A>...};
        std::size_t i = 0;
        while (i < sizeof...(A) && !same[i]) ++i;
        return i;
    }();
};
template <class T>
constexpr std::size_t kIndexOf = IndexIn<T, WaitInstruction>::value;

std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

// ---- keys ----

std::string detail::RoutineKey(const RoutineOrigin& origin) {
#if HUSHVALE_ROUTINE_QUALIFIED_NAME
    std::string_view pretty = origin.where.function_name();
    // Lambdas all share one function name, operator(); their place in the source tells them apart.
    if (pretty.find("<lambda") == std::string_view::npos) return std::string(QualifiedName(pretty));
    std::string key = "operator()";
    std::string_view file = origin.where.file_name();
    const unsigned line = origin.where.line();
#else
    std::string key = origin.function != nullptr ? origin.function : "";
    std::string_view file = origin.file != nullptr ? origin.file : "";
    const unsigned line = origin.line;
#endif
    key += '@';
    key += Basename(file);
    key += ':';
    key += std::to_string(line);
    return key;
}

// ---- Routine ----

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        Handle old = std::exchange(h_, std::exchange(other.h_, nullptr));
        if (old) old.destroy();
    }
    return *this;
}

bool Routine::Done() const { return !h_ || h_.done() || h_.promise().failed; }

bool Routine::MoveNextNested() {
    promise_type& p = h_.promise();
    for (;;) {
        if (auto* child = std::get_if<Routine>(&p.current)) {
            if (child->MoveNext()) return true;
            const bool childFailed = child->h_ && child->h_.promise().failed;
            p.current.emplace<std::monostate>();
            if (childFailed) {
                p.failed = true;
                return false;
            }
        }
        if (h_.done()) return false;
        h_.resume();
        if (h_.done()) return false;
        if (!std::holds_alternative<Routine>(p.current)) return true;
        // A nested routine was yielded: its first step runs now.
    }
}

WaitInstruction Routine::TakeCurrent() {
    if (!h_) return {};
    promise_type& p = h_.promise();
    if (auto* child = std::get_if<Routine>(&p.current); child != nullptr && child->Present())
        return child->TakeCurrent();
    return std::exchange(p.current, WaitInstruction{});
}

const WaitInstruction& Routine::CurrentNested() const {
    static const WaitInstruction none;
    if (!h_) return none;
    const WaitInstruction& current = h_.promise().current;
    const auto* child = std::get_if<Routine>(&current);
    return child != nullptr && child->Present() ? child->Current() : current;
}

namespace detail {
namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooledFrames = false;
#else
constexpr bool kPooledFrames = true;
#endif
constexpr std::size_t kFrameClass = 64;    // bytes per size class step
constexpr std::size_t kFrameClasses = 16;  // pooled up to 1 KiB; larger frames use the heap
constexpr std::size_t kFramesPerChunk = 256;

struct FreeFrame {
    FreeFrame* next;
};
thread_local FreeFrame* t_freeFrames[kFrameClasses] = {};

// Chunks are never given back: a frame freed on another thread joins that thread's list.
std::mutex g_chunkMutex;
std::vector<std::unique_ptr<unsigned char[]>>& Chunks() {
    static auto* chunks = new std::vector<std::unique_ptr<unsigned char[]>>;
    return *chunks;
}
}  // namespace

void* AllocateRoutineFrame(std::size_t size) {
    const std::size_t c = (size + kFrameClass - 1) / kFrameClass - 1;
    if (!kPooledFrames || size == 0 || c >= kFrameClasses) return ::operator new(size);
    if (t_freeFrames[c] == nullptr) {
        const std::size_t block = (c + 1) * kFrameClass;
        unsigned char* chunk;
        {
            std::lock_guard<std::mutex> lock(g_chunkMutex);
            Chunks().push_back(std::make_unique<unsigned char[]>(block * kFramesPerChunk));
            chunk = Chunks().back().get();
        }
        for (std::size_t i = kFramesPerChunk; i-- > 0;) {
            auto* f = reinterpret_cast<FreeFrame*>(chunk + i * block);
            f->next = t_freeFrames[c];
            t_freeFrames[c] = f;
        }
    }
    FreeFrame* f = t_freeFrames[c];
    t_freeFrames[c] = f->next;
    return f;
}

void FreeRoutineFrame(void* frame, std::size_t size) noexcept {
    const std::size_t c = (size + kFrameClass - 1) / kFrameClass - 1;
    if (!kPooledFrames || size == 0 || c >= kFrameClasses) {
        ::operator delete(frame);
        return;
    }
    auto* f = static_cast<FreeFrame*>(frame);
    f->next = t_freeFrames[c];
    t_freeFrames[c] = f;
}
}  // namespace detail

std::string Routine::Key() const { return h_ ? detail::RoutineKey(h_.promise().origin) : std::string(); }

void Routine::promise_type::unhandled_exception() noexcept {
    failed = true;
    Log::Error("Routine " + detail::RoutineKey(origin) + " ended by an exception: " + CurrentExceptionText());
}

// ---- RoutineRunner ----

RoutineRunner::Chunk::Chunk() {
    std::fill(std::begin(scaledDue), std::end(scaledDue), std::numeric_limits<double>::infinity());
    std::fill(std::begin(realDue), std::end(realDue), std::numeric_limits<double>::infinity());
}

[[gnu::always_inline]] inline void RoutineRunner::SetWait(Slot& s, Wait wait, double deadline) {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    if (wait == s.wait && wait == Wait::Frame) [[likely]]
        return;  // a routine yielding every frame: nothing moves
    Chunk& c = ChunkOf(s);
    const std::uint32_t k = s.index & (kChunkSize - 1);
    if (wait == s.wait && wait == Wait::Scaled) {
        c.scaledDue[k] = deadline;  // one time wait after another: only the deadline moves
        return;
    }
    c.timedWaits = c.timedWaits - (s.wait == Wait::Scaled || s.wait == Wait::Realtime) +
                   (wait == Wait::Scaled || wait == Wait::Realtime);
    if (s.wait == Wait::Realtime) [[unlikely]] {
        --c.realtimeWaits;
        c.realDue[k] = kNever;
    }
    switch (wait) {
        case Wait::Scaled: c.scaledDue[k] = deadline; break;
        case Wait::Realtime:
            c.scaledDue[k] = kNever;
            c.realDue[k] = deadline;
            ++c.realtimeWaits;
            break;
        case Wait::Frame:
        case Wait::Predicate:
        case Wait::Custom: c.scaledDue[k] = -kNever; break;
        case Wait::Fixed:
        case Wait::EndOfFrame: c.scaledDue[k] = kNever; break;
    }
    s.wait = wait;
}

RoutineRunner::RoutineRunner(Application& app) : app_(app), clock_(app.Clock()) {
    hooks_[0] = app.AddFrameHook(FrameSlot::Routines, [this] {
        // Stopped routines waiting on fixed steps are dropped here too, for when no fixed step runs.
        if (staleFixed_ > 256 && staleFixed_ * 2 > fixed_.size()) {
            std::erase_if(fixed_, [](Entry e) { return e.slot->generation != e.generation; });
            staleFixed_ = 0;
        }
        RunRoutinePass();
    });
    hooks_[1] = app.AddFrameHook(FrameSlot::FixedStep, [this] {
        RunListPass(fixed_);
        staleFixed_ = 0;
    });
    hooks_[2] = app.AddFrameHook(FrameSlot::EndOfFrame, [this] { RunListPass(endOfFrame_, true); });
}

RoutineRunner::~RoutineRunner() {
    closing_ = true;
    for (auto id : hooks_) app_.RemoveFrameHook(id);
    for (std::uint32_t i = 0; i < slotCount_; ++i) Release(At(i));
}

const RoutineRunner::Slot* RoutineRunner::Find(RoutineHandle handle) const {
    if (handle.Empty() || handle.index >= slotCount_) return nullptr;
    const Slot& s = At(handle.index);
    return s.inUse && s.generation == handle.generation ? &s : nullptr;
}

RoutineRunner::Slot* RoutineRunner::Find(RoutineHandle handle) {
    return const_cast<Slot*>(static_cast<const RoutineRunner*>(this)->Find(handle));
}

bool RoutineRunner::OwnerOk(const Slot& slot) const {
    if (!slot.hasOwner) return true;
    const Component* owner = OwnerOf(slot).Get();
    return owner != nullptr && owner->Owner().ActiveInHierarchy() &&
           owner->Deactivations() == OwnerDeactivationsOf(slot);
}

// Inlined into the passes, with the full check out of line.
[[gnu::always_inline]] inline bool RoutineRunner::OwnerStillOk(const Slot& slot) {
    const Component* owner = OwnerOf(slot).Get();
    if (owner != nullptr && owner == okOwner_ && app_.GetScene().DeactivationCount() == okVersion_ &&
        OwnerDeactivationsOf(slot) == okDeactivations_) [[likely]]
        return true;
    return OwnerFound(slot);
}

bool RoutineRunner::OwnerFound(const Slot& slot) {
    const std::uint64_t version = app_.GetScene().DeactivationCount();
    const Component* owner = OwnerOf(slot).Get();
    if (!OwnerOk(slot)) return false;
    okOwner_ = owner;
    okVersion_ = version;
    okDeactivations_ = OwnerDeactivationsOf(slot);
    return true;
}

RoutineRunner::Slot& RoutineRunner::Allocate() {
    if (!free_.empty()) {
        Slot* s = free_.back();
        free_.pop_back();
        return *s;
    }
    if ((slotCount_ >> kChunkBits) >= chunks_.size()) chunks_.push_back(std::make_unique<Chunk>());
    Slot& s = At(slotCount_);
    s.index = slotCount_++;
    return s;
}

void RoutineRunner::Release(Slot& s) {
    if (!s.inUse) return;
    Routine dead = std::move(s.routine);
    std::shared_ptr<void> deadContext;
    if (s.guarded) {
        auto& chunk = *chunks_[s.index >> kChunkBits];
        deadContext = std::move(chunk.finishContext[s.index & (kChunkSize - 1)]);
        chunk.finish[s.index & (kChunkSize - 1)] = nullptr;
        s.guarded = false;
        s.halted = false;
    }
    if (s.wait == Wait::Fixed) ++staleFixed_;
    if (s.hasOwner) OwnerOf(s).Reset();
    s.inUse = false;
    s.hasOwner = false;
    s.run = Run::Idle;
    SetWait(s, Wait::EndOfFrame);  // a free slot: no routine pass looks at it
    if (++s.generation == 0) s.generation = 1;
    --live_;
    free_.push_back(&s);
    // `dead` (and `deadContext`) go last: whatever their destructors do sees a consistent runner.
}

RoutineHandle RoutineRunner::Start(Routine routine, Component* owner) {
    if (closing_) return {};
    if (!routine.Present()) {
        Log::Error("Cannot start an absent routine.");
        return {};
    }
    if (owner != nullptr && !owner->Owner().ActiveInHierarchy()) {
        Log::Error("Cannot start routine " + routine.Key() + " on \"" + owner->Owner().Name() +
                   "\": the object is inactive.");
        return {};
    }
    Slot& s = Allocate();
    s.routine = std::move(routine);
    if (owner != nullptr) {
        OwnerOf(s) = owner;
        OwnerDeactivationsOf(s) = owner->Deactivations();
    }
    s.hasOwner = owner != nullptr;
    s.inUse = true;
    ++live_;
    const Entry entry{&s, s.generation};
    Step(entry, false);
    return {s.index, entry.generation};
}

RoutineHandle RoutineRunner::StartGuarded(Routine routine, Component* owner, std::shared_ptr<void> context,
                                          FinishFunction finish) {
    if (closing_) return {};
    // An absent routine is allowed: its first step ends it, and finish() runs then.
    if (owner != nullptr && !owner->Owner().ActiveInHierarchy()) {
        Log::Error("Cannot start routine " + routine.Key() + " on \"" + owner->Owner().Name() +
                   "\": the object is inactive.");
        return {};
    }
    Slot& s = Allocate();
    s.routine = std::move(routine);
    if (owner != nullptr) {
        OwnerOf(s) = owner;
        OwnerDeactivationsOf(s) = owner->Deactivations();
    }
    auto& chunk = *chunks_[s.index >> kChunkBits];
    chunk.finishContext[s.index & (kChunkSize - 1)] = std::move(context);
    chunk.finish[s.index & (kChunkSize - 1)] = finish;
    s.hasOwner = owner != nullptr;
    s.guarded = true;
    s.inUse = true;
    ++live_;
    const Entry entry{&s, s.generation};
    Enqueue(entry);  // not started: its instruction is the empty one, a wait for the next frame
    return {s.index, entry.generation};
}

void RoutineRunner::Halt(RoutineHandle handle) {
    if (Slot* s = Find(handle); s != nullptr && s->guarded) s->halted = true;
}

void RoutineRunner::Stop(RoutineHandle handle) {
    Slot* s = Find(handle);
    if (s == nullptr) return;
    if (s->run != Run::Idle) {
        s->run = Run::StopAfterStep;  // its frame is running: destroyed once it suspends
        return;
    }
    Release(*s);
}

void RoutineRunner::StopAll(Component* owner) {
    if (owner == nullptr) return;
    const std::uint32_t count = slotCount_;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Slot& s = At(i);
        if (s.inUse && s.hasOwner && OwnerOf(s).Get() == owner) Stop({i, s.generation});
    }
}

bool RoutineRunner::IsRunning(RoutineHandle handle) const {
    const Slot* s = Find(handle);
    return s != nullptr && s->run != Run::StopAfterStep && OwnerOk(*s);
}

// Inlined into the passes: this is the per-resume path.
[[gnu::always_inline]] inline void RoutineRunner::Step(Entry entry, bool queued) {
    Slot& s = *entry.slot;
    // Every caller has found the owner fine just now; if the step deactivates or destroys nothing, it
    // still is.
    const std::uint64_t before = app_.GetScene().DeactivationCount();
    s.run = Run::Stepping;
    bool more;
    if (s.guarded) [[unlikely]] {
        more = !s.halted && s.routine.Present() && (queued ? s.routine.ResumeQueued() : s.routine.MoveNext());
        if (!more) FinishGuarded(s);
    } else {
        more = queued ? s.routine.ResumeQueued() : s.routine.MoveNext();
    }
    const bool stop = s.run == Run::StopAfterStep;
    s.run = Run::Idle;
    if (more && !stop && (!s.hasOwner || app_.GetScene().DeactivationCount() == before || OwnerStillOk(s))) [[likely]] {
        Enqueue(entry);
        return;
    }
    Release(s);
}

[[gnu::always_inline]] inline void RoutineRunner::Enqueue(Entry entry) {
    Slot& s = *entry.slot;
    s.yieldFrame = static_cast<std::uint32_t>(clock_.frameCount);
    const WaitInstruction& w = s.routine.Current();
    switch (w.index()) {
        case kIndexOf<WaitForSeconds>:
            SetWait(s, Wait::Scaled, clock_.time + std::max(0.0f, std::get_if<WaitForSeconds>(&w)->seconds));
            break;
        case kIndexOf<WaitForSecondsRealtime>:
            SetWait(s, Wait::Realtime,
                    clock_.realtimeSinceStartup + std::max(0.0f, std::get_if<WaitForSecondsRealtime>(&w)->seconds));
            break;
        case kIndexOf<WaitUntil>: SetWait(s, Wait::Predicate); break;
        case kIndexOf<std::shared_ptr<CustomYieldInstruction>>: SetWait(s, Wait::Custom); break;
        case kIndexOf<WaitForFixedUpdate>:
            SetWait(s, Wait::Fixed);
            fixed_.push_back(entry);
            break;
        case kIndexOf<WaitForEndOfFrame>:
            SetWait(s, Wait::EndOfFrame);
            endOfFrame_.push_back(entry);
            break;
        default:  // next frame, an empty instruction, or a nested routine that ended
            SetWait(s, Wait::Frame);
            break;
    }
}

// The end of a guarded routine; finish runs within its last step, as the routine's own last words would.
void RoutineRunner::FinishGuarded(Slot& s) {
    auto& chunk = *chunks_[s.index >> kChunkBits];
    const std::uint32_t k = s.index & (kChunkSize - 1);
    const std::shared_ptr<void> context = std::move(chunk.finishContext[k]);
    const FinishFunction finish = std::exchange(chunk.finish[k], nullptr);
    if (finish != nullptr) finish(context.get());
}

bool RoutineRunner::Polled(Slot& s) {
    const WaitInstruction& current = s.routine.Current();
    if (const auto* until = std::get_if<WaitUntil>(&current)) return !until->predicate || until->predicate();
    const auto* custom = std::get_if<std::shared_ptr<CustomYieldInstruction>>(&current);
    return custom == nullptr || *custom == nullptr || !(*custom)->KeepWaiting();
}

bool RoutineRunner::PollOrRelease(Slot& s, bool& due) {
    // A predicate may stop its own routine: marked as stepping, its frame outlives the call.
    s.run = Run::Stepping;
    try {
        due = Polled(s);
    } catch (...) {
        Log::Error("Routine " + s.routine.Key() + " ended: its wait threw " + CurrentExceptionText());
        s.run = Run::StopAfterStep;
    }
    const bool stop = s.run == Run::StopAfterStep;
    s.run = Run::Idle;
    if (stop || !OwnerOk(s)) {
        Release(s);
        return false;
    }
    return true;
}

// Whether any of due[i, end) is at or before `now`: a wait polled in every pass, or one whose time is up.
// Without branches, which the compiler turns into a few wide compares.
[[gnu::always_inline]] static inline bool AnyDue(const double* due, std::uint32_t i, std::uint32_t end, double now) {
    bool any = false;
    for (; i < end; ++i) any |= due[i] <= now;
    return any;
}

void RoutineRunner::RunRoutinePass() {
    const auto frame = static_cast<std::uint32_t>(clock_.frameCount);
    // What each wait with a deadline compares it with; a frame wait has none and is always over.
    const double now[] = {std::numeric_limits<double>::infinity(), clock_.time + kSlack,
                          clock_.realtimeSinceStartup + kSlack};
    static_assert(std::size(now) == static_cast<std::size_t>(Wait::Predicate));
    // Owners are checked at every slot in a pass that follows a deactivation or a destruction; while there
    // has been none since every owner was last found fine, only the slots that are due are visited.
    const Scene& scene = app_.GetScene();
    const std::uint64_t version = scene.DeactivationCount();
    bool skipping = version == ownersVersion_;
    // Slots taken during the pass hold routines started in this frame, which are not due anyway.
    const std::uint32_t count = slotCount_;
    for (std::uint32_t base = 0; base < count; base += kChunkSize) {
        Chunk& chunk = *chunks_[base >> kChunkBits];
        Slot* slots = chunk.slots;
        const std::uint32_t n = std::min(kChunkSize, count - base);
        for (std::uint32_t i = 0, end = 0; i < n; ++i) {
            if (i == end) {
                // Blocks where nothing is due are passed over whole; the rest is walked slot by slot. A
                // chunk without time waits has no block to pass over.
                end = std::min(n, i + kBlock);
                while (skipping && chunk.timedWaits != 0 && !AnyDue(chunk.scaledDue, i, end, now[1]) &&
                       (chunk.realtimeWaits == 0 || !AnyDue(chunk.realDue, i, end, now[2]))) {
                    i = end;
                    end = std::min(n, i + kBlock);
                    if (i == n) break;
                }
                if (i == n) break;
            }
            if (i + kAhead < n) {
                // Frames are scattered: fetch the frame's start and its instruction a few slots ahead. In
                // integers, as a free slot has no frame; a prefetch of any address is harmless.
                const auto ahead = reinterpret_cast<std::uintptr_t>(slots[i + kAhead].routine.h_.address());
                __builtin_prefetch(reinterpret_cast<const void*>(ahead));
                __builtin_prefetch(reinterpret_cast<const void*>(ahead + 63));
            }
            Slot& s = slots[i];
            if (!s.inUse || s.wait > Wait::Custom || s.yieldFrame == frame) continue;  // never in the yield's frame
            // While skipping, every owner is known to be fine.
            if (s.hasOwner && !skipping && !OwnerStillOk(s)) {
                Release(s);
                continue;
            }
            bool due;
            if (s.wait < Wait::Predicate) {
                due = s.wait == Wait::Frame || now[static_cast<std::size_t>(s.wait)] >=
                                                   (s.wait == Wait::Scaled ? chunk.scaledDue[i] : chunk.realDue[i]);
            } else if (!PollOrRelease(s, due)) {
                skipping = skipping && scene.DeactivationCount() == version;
                continue;
            }
            if (due) Step({&s, s.generation}, true);
            skipping = skipping && scene.DeactivationCount() == version;
        }
    }
    if (scene.DeactivationCount() == version) ownersVersion_ = version;
}

void RoutineRunner::RunListPass(std::vector<Entry>& list, bool resumesInYieldFrame) {
    // Entries re-queued during the pass go to `list` and wait for its next pass.
    pass_.swap(list);
    const auto frame = static_cast<std::uint32_t>(clock_.frameCount);
    for (const Entry e : pass_) {
        Slot& s = *e.slot;
        if (s.generation != e.generation) continue;  // stopped since it was queued
        if (s.hasOwner && !OwnerOk(s)) {
            Release(s);
        } else if (!resumesInYieldFrame && s.yieldFrame == frame) {
            list.push_back(e);
        } else {
            Step(e, true);
        }
    }
    pass_.clear();
}

}  // namespace engine
