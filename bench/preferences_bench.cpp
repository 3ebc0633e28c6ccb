// Cost of a durable preference write (committed to the WAL before returning) against a cached read, and of
// opening a store (what every start and every fuzzing input pays) on disk and on the memory medium.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/preferences.hpp"

namespace {

namespace fs = std::filesystem;

// A store file in a temp dir of its own, removed when the benchmark run ends.
class TempStore {
public:
    TempStore()
        : dir_(fs::temp_directory_path() /
               ("hv-prefs-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_))),
          store_(engine::OpenPreferenceFile((dir_ / "prefs.db").string())) {}
    ~TempStore() {
        store_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    engine::PreferenceStore& store() { return *store_; }

private:
    static inline int counter_ = 0;
    fs::path dir_;
    std::unique_ptr<engine::PreferenceStore> store_;
};

void BM_FileSetInt(benchmark::State& state) {
    TempStore temp;
    int32_t value = 0;
    // A changing value, so no layer can skip the write as a no-op.
    for (auto _ : state) temp.store().SetInt("music_volume", ++value);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileSetInt);

void BM_FileGetInt(benchmark::State& state) {
    TempStore temp;
    temp.store().SetInt("music_volume", 7);
    for (auto _ : state) benchmark::DoNotOptimize(temp.store().GetInt("music_volume"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileGetInt);

// Opens a store of a few keys and closes it again: the checks, the journal set-up, reading every row.
void BM_OpenStore(benchmark::State& state) {
    const auto medium = static_cast<engine::StoreMedium>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / ("hv-prefs-open-bench-" + std::to_string(::getpid()));
    const std::string path = (dir / "prefs.db").string();
    {
        auto store = engine::OpenPreferenceFile(path, medium);
        for (int i = 0; i < 20; ++i) store->SetString("key" + std::to_string(i), std::string(40, 'v'));
    }
    for (auto _ : state) benchmark::DoNotOptimize(engine::OpenPreferenceFile(path, medium)->HasKey("key3"));
    state.SetLabel(medium == engine::StoreMedium::Memory ? "memory" : "disk");
    engine::memory_files::Clear();
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_OpenStore)
    ->Arg(static_cast<int>(engine::StoreMedium::Disk))
    ->Arg(static_cast<int>(engine::StoreMedium::Memory));

}  // namespace
