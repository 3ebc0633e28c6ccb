// The whole game, headless: game-logic time per frame over whole levels played by the bot against the
// development tracker (frames that start requests or write preferences included), the time from process
// start to the first level the player can touch (offline, remote settings cached), and the peak memory
// of a five-level run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.hpp"
#include "engine/application.hpp"
#include "engine/http.hpp"
#include "engine/preferences.hpp"
#include "game/flow/in_game_controller.hpp"
#include "game/flow/level_behaviour.hpp"
#include "game_run.hpp"

// Runs the whole game headless in two ways: inside this process, ticking it frame by frame, and as
// child processes measured from outside. Spawn starts the children with this process's
// environment, so keys set with setenv beforehand reach them. Tracker wraps one such child, a
// local server that the frame benchmark uses, and the memory benchmark when its argument is 1.
// Each benchmark works in a temp directory of its own, cleared before use and deleted after a
// complete run.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Both sides get the same value: the tracker through one environment variable, the game through
// another.
constexpr const char* kSecret = "bench-secret";

// The file store, counting its writes so the benchmark knows which frames wrote preferences.
// Counts what the game writes and how many commits that makes; batches, flushes and health go through,
// so the game's own grouping of writes is what gets measured.
class CountingStore final : public engine::PreferenceStore {
public:
    explicit CountingStore(std::unique_ptr<engine::PreferenceStore> inner) : inner_(std::move(inner)) {}
    long writes = 0;
    long commits = 0;

    bool HasKey(std::string_view key) const override { return inner_->HasKey(key); }
    int32_t GetInt(std::string_view key, int32_t def) const override { return inner_->GetInt(key, def); }
    float GetFloat(std::string_view key, float def) const override { return inner_->GetFloat(key, def); }
    std::string GetString(std::string_view key, std::string_view def) const override {
        return inner_->GetString(key, def);
    }
    bool GetBool(std::string_view key, bool def) const override { return inner_->GetBool(key, def); }
    int64_t GetLong(std::string_view key, int64_t def) const override { return inner_->GetLong(key, def); }
    void SetInt(std::string_view key, int32_t value) override { Wrote(), inner_->SetInt(key, value); }
    void SetFloat(std::string_view key, float value) override { Wrote(), inner_->SetFloat(key, value); }
    void SetString(std::string_view key, std::string_view value) override { Wrote(), inner_->SetString(key, value); }
    void SetBool(std::string_view key, bool value) override { Wrote(), inner_->SetBool(key, value); }
    void SetLong(std::string_view key, int64_t value) override { Wrote(), inner_->SetLong(key, value); }
    void DeleteKey(std::string_view key) override { Wrote(), inner_->DeleteKey(key); }
    void DeleteAll() override { Wrote(), inner_->DeleteAll(); }
    engine::SaveHealth Health() const override { return inner_->Health(); }
    bool Flush() override { return inner_->Flush(); }
    void BeginBatch() override {
        if (depth_++ == 0) batchWrites_ = 0;
        inner_->BeginBatch();
    }
    void EndBatch() override {
        inner_->EndBatch();
        if (depth_ > 0 && --depth_ == 0 && batchWrites_ > 0) ++commits;
    }

private:
    void Wrote() {
        ++writes;
        if (depth_ == 0) ++commits;
        else ++batchWrites_;
    }
    std::unique_ptr<engine::PreferenceStore> inner_;
    int depth_ = 0;
    long batchWrites_ = 0;
};

// Starts a program with its output in `out`; `fd3`, when given, becomes the child's descriptor 3.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& out, int fd3 = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these actions out in the order they are added. Descriptor 1 must be open
    // on the file before 2 is copied from it; the two then share one file offset and do not
    // overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    std::vector<char*> argv;
    // The pointers borrow from `args`, which outlives the call; the cast only meets the C
    // signature.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number and does not search PATH, so the first argument must be
    // a path. The pid is unspecified after a failure, hence the reset to -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A file that does not exist yet reads as an empty string, which the tracker's start-up polling
// relies on.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The development tracker on a free loopback port, for as long as the object lives.
struct Tracker {
    explicit Tracker(const fs::path& dir) : dir(dir) {
        // Must come before Spawn, which opens out.txt in this directory but does not create the
        // directory.
        fs::create_directories(dir);
        ::setenv("HUSHVALE_TRACKER_SECRET_KEY", kSecret, 1);
        pid = Spawn({HUSHVALE_TRACKER_BINARY, "--data-dir", dir.string(), "--port", "0", "--port-file",
                     (dir / "port").string()},
                    dir / "out.txt");
        // Polls up to 1000 times, 10 ms apart, so for about ten seconds. If the time runs out,
        // `port` stays empty, and that is the sign of a failed start.
        for (int i = 0; i < 1000 && port.empty(); ++i) {
            const std::string text = ReadAll(dir / "port");
            // The closing newline shows that the number is complete: "543" is still ignored, while
            // "54321" with a newline gives "54321".
            if (!text.empty() && text.back() == '\n') port = text.substr(0, text.size() - 1);
            if (port.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Tracker() {
        // The guard matters because kill with -1 would signal every process this user may signal.
        // Waiting reaps the child, so it has stopped before the caller deletes its directory.
        if (pid > 0) ::kill(pid, SIGTERM), ::waitpid(pid, nullptr, 0);
    }
    std::string Url() const { return "https://127.0.0.1:" + port + "/tracker"; }
    std::string Ca() const { return (dir / "tls" / "ca.pem").string(); }

    fs::path dir;
    pid_t pid = -1;
    std::string port;
};

// This thread's CPU time: what a frame cost without the time the machine gave to others.
double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // For example, 2 s and 500,000,000 ns give 2500 ms. Only the difference between two calls on
    // the same thread is meaningful, and work done on other threads is not in it.
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Max(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

// Takes a copy because nth_element reorders its input. For an even count it returns the upper
// middle value: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The process id keeps simultaneous runs apart.
fs::path BenchDir(const std::string& name) {
    return fs::temp_directory_path() / ("hv-bench-" + name + "-" + std::to_string(::getpid()));
}

// Three levels per iteration, played in-process by the bot against the tracker: each frame's Tick from a
// level's start to its game-over screen being done. The first level of a process is built cold (nothing
// of it has been touched yet), so its worst frame is reported apart from the later levels'.
void BM_LevelFrameTime(benchmark::State& state) {
    const fs::path dir = BenchDir("frames");
    fs::remove_all(dir);
    Tracker tracker(dir / "tracker");
    if (tracker.port.empty()) {
        state.SkipWithError("the tracker did not start");
        return;
    }
    ::setenv("HUSHVALE_GM_SECRET_KEY", kSecret, 1);
    std::vector<double> frames, cpuFrames, requestFrames, prefsFrames, firstLevelCpu, laterLevelsCpu;
    // The frame thread's allocations in the steady frames of a level: neither its first frame nor its last,
    // nor a frame that starts a request or writes preferences.
    std::uint64_t steadyAllocations = 0, steadyFrames = 0, allocatingFrames = 0;
    long maxCommits = 0;  // preference commits in one frame of a level
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir / "game");
        fs::create_directories(dir / "game");
        auto store =
            std::make_unique<CountingStore>(engine::OpenPreferenceFile((dir / "game" / "prefs.sqlite").string()));
        CountingStore* counting = store.get();
        engine::AppConfig config;
        config.dataDir = (dir / "game").string();
        config.preferences = std::move(store);
        config.seed = 5;
        {
            engine::Application application(std::move(config));
            app::Options options;
            options.headless = true;
            options.autoplay = true;
            options.unpaced = true;
            options.levels = 3;
            options.dataDir = (dir / "game").string();
            options.tracker = tracker.Url();
            options.caFile = tracker.Ca();
            app::GameRun run(options, application);
            bool inLevel = false;
            int level = 0;
            engine::Subscription started = Hushvale::LevelBehaviour::Started.Subscribe([&] {
                inLevel = true;
                ++level;
            });
            engine::Subscription ended =
                Hushvale::InGameController::GameEnded.Subscribe([&](bool) { inLevel = false; });
            auto& http = application.Service<engine::HttpClient>();
            state.ResumeTiming();
            for (int frame = 0; frame < 200000 && !application.QuitRequested(); ++frame) {
                const bool measured = inLevel;
                const long writes = counting->writes;
                const long commits = counting->commits;
                const std::size_t inFlight = http.InFlight();
                const auto start = Clock::now();
                const double cpuStart = ThreadCpuMs();
                const std::uint64_t allocationsBefore = bench::allocations;
                application.Tick(1.0 / 60);
                const std::uint64_t allocations = bench::allocations - allocationsBefore;
                const double cpu = ThreadCpuMs() - cpuStart;
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (!(measured || inLevel)) continue;
                frames.push_back(ms);
                cpuFrames.push_back(cpu);
                (level <= 1 ? firstLevelCpu : laterLevelsCpu).push_back(cpu);
                const bool request = http.InFlight() > inFlight, prefs = counting->writes > writes;
                if (request) requestFrames.push_back(ms);
                if (prefs) prefsFrames.push_back(ms);
                maxCommits = std::max(maxCommits, counting->commits - commits);
                if (measured && inLevel && !request && !prefs) {
                    ++steadyFrames;
                    steadyAllocations += allocations;
                    allocatingFrames += allocations > 0;
                }
            }
            state.PauseTiming();
            application.Shutdown();
        }
        state.ResumeTiming();
    }
    state.counters["frames_per_level"] =
        static_cast<double>(frames.size()) / static_cast<double>(3 * state.iterations());
    state.counters["median_ms"] = Median(frames);
    state.counters["max_ms"] = Max(frames);
    state.counters["cpu_median_ms"] = Median(cpuFrames);
    state.counters["cpu_max_ms"] = Max(cpuFrames);
    state.counters["cpu_max_first_level_ms"] = Max(firstLevelCpu);
    state.counters["cpu_max_later_levels_ms"] = Max(laterLevelsCpu);
    state.counters["request_frames"] = static_cast<double>(requestFrames.size());
    state.counters["request_max_ms"] = Max(requestFrames);
    state.counters["prefs_frames"] = static_cast<double>(prefsFrames.size());
    state.counters["prefs_max_ms"] = Max(prefsFrames);
    state.counters["prefs_max_commits"] = static_cast<double>(maxCommits);
    const auto steady = static_cast<double>(std::max<std::uint64_t>(steadyFrames, 1));
    state.counters["allocs_per_steady_frame"] = static_cast<double>(steadyAllocations) / steady;
    state.counters["allocating_steady_frames"] = static_cast<double>(allocatingFrames) / steady;
    fs::remove_all(dir);
}
BENCHMARK(BM_LevelFrameTime)->Iterations(5)->Unit(benchmark::kMillisecond);

// Process start to the trace's "level_playable" (the first level shown, its type buttons live), offline
// with the remote settings cached by an earlier run.
void BM_StartToFirstPlayableLevel(benchmark::State& state) {
    const fs::path dir = BenchDir("start");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string game = (dir / "game").string();
    // An earlier run made the device's files; the cache holds what a registration stored.
    const pid_t first =
        Spawn({HUSHVALE_BINARY, "--headless", "--offline", "--unpaced", "--seconds", "2", "--data-dir", game},
              dir / "first.txt");
    ::waitpid(first, nullptr, 0);
    // Written only after the first run has exited. The temporary store is destroyed at the end of
    // the statement, before a measured process opens the same file.
    engine::OpenPreferenceFile(game + "/prefs.sqlite")->SetString("settings", R"({"idfaAuthorizationEnabled":false})");
    for (auto _ : state) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        // Started before the spawn, so creating the process is part of the result.
        const auto start = Clock::now();
        // The trace goes to descriptor 3, which Spawn makes a copy of the pipe's write end, so
        // events arrive here without polling a file.
        const pid_t pid = Spawn({HUSHVALE_BINARY, "--headless", "--offline", "--unpaced", "--seconds", "60",
                                 "--data-dir", game, "--trace", "/dev/fd/3"},
                                dir / "run.txt", pipeFds[1]);
        ::close(pipeFds[1]);
        std::string text;
        char buffer[4096];
        bool playable = false;
        // Searches all the text so far, because one read may end in the middle of the event name.
        // The parent has closed its own write end, so a child that exits early ends the loop with
        // a read of 0 instead of blocking it.
        for (ssize_t n; !playable && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
            playable = text.find("\"level_playable\"") != std::string::npos;
        }
        // Taken before the child is killed and reaped, which keeps that cost out.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(pipeFds[0]);
        if (!playable) {
            state.SkipWithError("the level never became playable");
            return;
        }
        state.SetIterationTime(seconds);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_StartToFirstPlayableLevel)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Peak resident memory of a five-level bot run: arg 0 offline, arg 1 against the tracker (TLS and all).
void BM_PeakMemory(benchmark::State& state) {
    const fs::path dir = BenchDir("memory");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::unique_ptr<Tracker> tracker;
    // Stays null for argument 0, which later selects the offline arguments.
    if (state.range(0) == 1) tracker = std::make_unique<Tracker>(dir / "tracker");
    ::setenv("HUSHVALE_GM_SECRET_KEY", kSecret, 1);
    long peakKb = 0;
    for (auto _ : state) {
        fs::remove_all(dir / "game");
        std::vector<std::string> args{HUSHVALE_BINARY, "--headless", "--autoplay", "--unpaced",
                                      "--levels",      "5",          "--data-dir", (dir / "game").string()};
        if (tracker) args.insert(args.end(), {"--tracker", tracker->Url(), "--ca-file", tracker->Ca()});
        else args.emplace_back("--offline");
        const pid_t pid = Spawn(args, dir / "run.txt");
        int status = 0;
        // wait4 reports the usage of this one child, so the tracker's memory is not mixed in.
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        // The exit code is only meaningful after a normal exit, so that is tested first; a run
        // killed by a signal also fails here.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the run failed");
            return;
        }
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    // Linux gives ru_maxrss in kilobytes, so 204,800 is shown as 200. The figure is the largest of
    // the iterations, not their mean.
    state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
    // The tracker's data lies inside `dir`, so it has to stop before the directory is removed.
    tracker.reset();
    fs::remove_all(dir);
}
BENCHMARK(BM_PeakMemory)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
