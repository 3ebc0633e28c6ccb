#pragma once
// Frame-stepped routines: C++20 coroutines that wait on frames, time, conditions and each other.
//
//   engine::Routine FadeIn(Panel& p) {
//       p.Show();
//       co_yield engine::WaitForSeconds{0.5f};
//       while (p.Alpha() < 1) { p.Step(); co_yield engine::NextFrame{}; }
//       co_yield Pulse(p);            // runs Pulse to its end, then continues here
//   }
//   auto& runner = engine::Application::Current().Service<engine::RoutineRunner>();
//   auto handle = runner.Start(FadeIn(panel), &owner);
//
// When a yield resumes (frame F is the frame the yield happened in; nothing but an end-of-frame wait resumes in F):
//   NextFrame / an empty instruction   the routine pass of frame F+1
//   WaitForSeconds{s}                  the first routine pass after F where scaled time >= yield time + s
//                                      (at time scale 0 it never resumes)
//   WaitForSecondsRealtime{s}          the same with unscaled real time, whatever the time scale
//   WaitUntil{pred} / custom           pred() is tested, or KeepWaiting() polled, once per routine pass
//                                      from F+1 on; resumes in the first pass where pred() is true or
//                                      KeepWaiting() is false
//   WaitForFixedUpdate                 after the first fixed step of a frame after F (after that step's
//                                      FixedUpdate); a routine chaining fixed waits runs once per frame
//   WaitForEndOfFrame                  the EndOfFrame slot of frame F itself (the one exception to the
//                                      rule above); yielded inside that slot, the next frame's
//   a Routine                          runs that routine's first step at once and passes its
//                                      instructions through until it ends, then continues in the same step
// Waits count as over within 10 microseconds of their end, so float seconds and summed frame times
// never slip a frame. In one pass, routines resume in a stable order that is not otherwise promised.
//
// Start runs the first step synchronously, up to the first yield. A routine with an owner component stops
// when the owner is destroyed or its object stops being active in the hierarchy (even if it is active
// again before the next pass): it is never resumed
// again and its frame is destroyed at the next pass that visits it. Stop from inside the routine's own
// step lets the step run to its next yield; the frame is destroyed right after it suspends.
// An exception escaping a routine's body is logged as an error and ends that routine and every routine
// waiting on it through a nested yield.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/object.hpp"
#include "engine/time.hpp"

#if __has_include(<source_location>)
#include <source_location>
#endif
// clang 14 has no std::source_location; there the key is built from the builtins alone.
#if defined(__cpp_lib_source_location) && !defined(__clang__)
#define HUSHVALE_ROUTINE_QUALIFIED_NAME 1
#else
#define HUSHVALE_ROUTINE_QUALIFIED_NAME 0
#endif

namespace engine {

class Application;

// ---- wait instructions ----

struct NextFrame {};
struct WaitForSeconds {
    float seconds = 0.0f;
};
struct WaitForSecondsRealtime {
    float seconds = 0.0f;
};
struct WaitUntil {
    // A constructor, not an aggregate: g++ 12 destroys an aggregate-initialised temporary in a co_yield
    // operand twice, and this one owns a callable. The same compiler fault hits a lambda written inside
    // the co_yield operand: bind such a lambda to a named local first (see WaitOnShared in the tests).
    WaitUntil() = default;
    WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;  // empty: true
};
struct WaitForFixedUpdate {};
struct WaitForEndOfFrame {};

// A wait of the game's own making, polled once per routine pass.
class CustomYieldInstruction {
public:
    virtual ~CustomYieldInstruction() = default;
    virtual bool KeepWaiting() = 0;
};

class Routine;

using WaitInstruction =
    std::variant<std::monostate, NextFrame, WaitForSeconds, WaitForSecondsRealtime, WaitUntil, WaitForFixedUpdate,
                 WaitForEndOfFrame, std::shared_ptr<CustomYieldInstruction>, Routine>;

namespace detail {
// Keeps the promise's origin parameters out of reach of a routine's own arguments.
struct OriginTag {
    explicit OriginTag() = default;
};
// Where the routine function is; one pointer on g++, so routine frames stay small.
struct RoutineOrigin {
#if HUSHVALE_ROUTINE_QUALIFIED_NAME
    std::source_location where;
#else
    const char* function = nullptr;
    const char* file = nullptr;
    unsigned line = 0;
#endif
};
// The default key of a routine made at that origin.
std::string RoutineKey(const RoutineOrigin& origin);
// Routine frames come from per-thread pools of a few size classes, so the frames of routines started
// together sit together in memory whatever else was allocated between them (plain new and delete under
// AddressSanitizer, which then still sees every frame on its own).
void* AllocateRoutineFrame(std::size_t size);
void FreeRoutineFrame(void* frame, std::size_t size) noexcept;
struct RoutineAccess;  // for wrappers that take over a routine's key
}  // namespace detail

// A move-only routine object; default-constructed it is absent.
class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() noexcept = default;
    Routine(Routine&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }

    bool Present() const { return static_cast<bool>(h_); }
    explicit operator bool() const { return Present(); }
    // Ended, failed, or absent.
    bool Done() const;

    // Enumerator view: resumes up to the next yield (passing through nested routines); false at the end.
    bool MoveNext();
    // The instruction of the last yield, moved out; nested routines are looked through.
    WaitInstruction TakeCurrent();
    const WaitInstruction& Current() const;

    // Shared by every routine made by the same routine function; empty for an absent routine. On g++ the
    // function's qualified name ("PopupManager::PopupLineRoutine"); for lambdas, and on clang, the
    // function's own name, "@", the file's name and the line ("operator()@popups.cpp:42").
    std::string Key() const;

private:
    friend class RoutineRunner;
    friend struct detail::RoutineAccess;
    explicit Routine(Handle h) noexcept : h_(h) {}
    bool MoveNextNested();
    // The runner's step for a routine it has queued: present, suspended at a yield, not failed.
    bool ResumeQueued();
    const WaitInstruction& CurrentNested() const;
    Handle h_{};
};

struct Routine::promise_type {
#if HUSHVALE_ROUTINE_QUALIFIED_NAME
    explicit promise_type(detail::OriginTag = detail::OriginTag{},
                          std::source_location where = std::source_location::current()) noexcept
        : origin{where} {}
#else
    explicit promise_type(detail::OriginTag = detail::OriginTag{}, const char* function = __builtin_FUNCTION(),
                          const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept
        : origin{function, file, line} {}
#endif

    static void* operator new(std::size_t size) { return detail::AllocateRoutineFrame(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { detail::FreeRoutineFrame(frame, size); }

    Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;

    template <class I>
    std::suspend_always yield_value(I&& instruction) requires std::is_assignable_v<WaitInstruction&, I&&> {
        current = std::forward<I>(instruction);
        return {};
    }

    bool failed = false;  // next to the frame's start and the instruction: one cache line per resume
    WaitInstruction current;
    detail::RoutineOrigin origin;
};

// The usual cases inline; nested routines take the out-of-line paths.
inline bool Routine::MoveNext() {
    if (!h_) return false;
    promise_type& p = h_.promise();
    if (std::holds_alternative<Routine>(p.current)) return MoveNextNested();
    if (p.failed || h_.done()) return false;
    h_.resume();
    return !h_.done() && (!std::holds_alternative<Routine>(p.current) || MoveNextNested());
}

inline bool Routine::ResumeQueued() {
    promise_type& p = h_.promise();
    if (std::holds_alternative<Routine>(p.current)) return MoveNextNested();
    h_.resume();
    return !h_.done() && (!std::holds_alternative<Routine>(p.current) || MoveNextNested());
}

inline const WaitInstruction& Routine::Current() const {
    if (h_) {
        const WaitInstruction& current = h_.promise().current;
        if (!std::holds_alternative<Routine>(current)) return current;
    }
    return CurrentNested();
}

// ---- the runner ----

struct RoutineHandle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0: empty
    bool Empty() const { return generation == 0; }
    explicit operator bool() const { return !Empty(); }
    bool operator==(const RoutineHandle&) const = default;
};

// Advances routines in the frame: an application service, Application::Current().Service<RoutineRunner>().
class RoutineRunner {
public:
    explicit RoutineRunner(Application& app);
    ~RoutineRunner();
    RoutineRunner(const RoutineRunner&) = delete;
    RoutineRunner& operator=(const RoutineRunner&) = delete;

    // Runs the first step now. An absent routine, or an owner that is destroyed or inactive, logs an error
    // and gives an empty handle. A routine that ends in its first step gives a handle that is not running.
    RoutineHandle Start(Routine routine, Component* owner = nullptr);
    // For schedulers built on the runner: the routine (absent is fine) takes its first step in the next
    // frame's routine pass, not now. Once Halt has been called, its next resumption (when the wait it is in
    // is over) calls finish(context) instead of stepping it; so does the step in which it ends. finish runs
    // once and the routine is over. Stopped through Stop, StopAll or its owner, it ends without finish. The
    // runner holds `context` until the routine is over (a pointer and a shared one: no allocation).
    using FinishFunction = void (*)(void* context);
    RoutineHandle StartGuarded(Routine routine, Component* owner, std::shared_ptr<void> context, FinishFunction finish);
    void Halt(RoutineHandle handle);
    void Stop(RoutineHandle handle);
    void StopAll(Component* owner);
    bool IsRunning(RoutineHandle handle) const;
    std::size_t RunningCount() const { return live_; }

private:
    // The routine pass's waits first, the ones with a deadline before the polled ones.
    enum class Wait : std::uint8_t { Frame, Scaled, Realtime, Predicate, Custom, Fixed, EndOfFrame };
    enum class Run : std::uint8_t { Idle, Stepping, StopAfterStep };
    // What every resume touches, in half a cache line; the owner lives in a side table.
    struct alignas(32) Slot {
        Routine routine;
        double deadline = 0.0;
        std::uint32_t yieldFrame = 0;  // low bits of the frame count: only ever compared with the current one
        std::uint32_t generation = 1;
        std::uint32_t index = 0;
        Wait wait = Wait::Frame;
        Run run = Run::Idle;
        bool inUse = false;
        bool hasOwner : 1 = false;
        bool guarded : 1 = false;  // started by StartGuarded: its finish is in the side table
        bool halted : 1 = false;   // guarded, and Halt was called
    };
    // Slots live in chunks that never move, so an entry can point at its slot. The routine pass walks the
    // slots themselves; only the fixed-step and end-of-frame waits are queued as entries.
    struct Entry {
        Slot* slot;
        std::uint32_t generation;
    };
    static constexpr std::uint32_t kChunkBits = 10;
    static constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
    struct Chunk {
        Slot slots[kChunkSize];
        Ref<Component> owners[kChunkSize];
        std::uint32_t ownerDeactivations[kChunkSize]{};  // the owner's count when the routine started
        std::shared_ptr<void> finishContext[kChunkSize];
        FinishFunction finish[kChunkSize]{};
    };

    Slot& At(std::uint32_t index) { return chunks_[index >> kChunkBits]->slots[index & (kChunkSize - 1)]; }
    const Slot& At(std::uint32_t index) const { return chunks_[index >> kChunkBits]->slots[index & (kChunkSize - 1)]; }
    Ref<Component>& OwnerOf(const Slot& s) const {
        return chunks_[s.index >> kChunkBits]->owners[s.index & (kChunkSize - 1)];
    }
    std::uint32_t& OwnerDeactivationsOf(const Slot& s) const {
        return chunks_[s.index >> kChunkBits]->ownerDeactivations[s.index & (kChunkSize - 1)];
    }
    Slot* Find(RoutineHandle handle);
    const Slot* Find(RoutineHandle handle) const;
    bool OwnerOk(const Slot& slot) const;
    // OwnerOk, remembering the last owner found fine until the scene deactivates or destroys anything.
    bool OwnerStillOk(const Slot& slot);
    bool OwnerFound(const Slot& slot);
    Slot& Allocate();
    void Release(Slot& slot);
    void Step(Entry entry, bool queued);
    void FinishGuarded(Slot& slot);
    void Enqueue(Entry entry);
    bool Polled(Slot& slot);
    bool PollOrRelease(Slot& slot, bool& due);
    void RunRoutinePass();
    void RunListPass(std::vector<Entry>& list, bool resumesInYieldFrame = false);

    Application& app_;
    const FrameClock& clock_;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::uint32_t slotCount_ = 0;
    std::vector<Slot*> free_;
    std::vector<Entry> fixed_, endOfFrame_;  // queued for the fixed-step and end-of-frame passes
    std::vector<Entry> pass_;                // the list a pass is walking
    std::size_t live_ = 0;
    std::size_t staleFixed_ = 0;
    std::uint64_t hooks_[3] = {0, 0, 0};
    bool closing_ = false;
    const Component* okOwner_ = nullptr;
    std::uint32_t okDeactivations_ = 0;
    std::uint64_t okVersion_ = ~0ull;
};

}  // namespace engine
