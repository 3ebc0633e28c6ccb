// Arbitrary bytes as the preference file: opening must never crash, every log line must be one line
// of printable text, and unless the open reported an error a value written after it must be there
// on the next open. Odd first bytes patch a real store instead, so damage lands in pages that parse.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/log.hpp"
#include "engine/preferences.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& Dir() {
    static const fs::path dir = fs::temp_directory_path() / ("hv-prefs-fuzz-" + std::to_string(::getpid()));
    return dir;
}

std::string Path() { return (Dir() / "prefs.db").string(); }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A store with a few of every kind, some large enough to spill onto overflow pages.
const std::string& RealStore() {
    static const std::string bytes = [] {
        fs::remove_all(Dir());
        {
            auto store = engine::OpenPreferenceFile(Path());
            for (int i = 0; i < 40; ++i) {
                const std::string n = std::to_string(i);
                store->SetInt("int" + n, i);
                store->SetFloat("float" + n, static_cast<float>(i) / 3.0f);
                store->SetString("text" + n,
                                 std::string(static_cast<size_t>(i) * 150, static_cast<char>('a' + i % 26)));
                store->SetBool("bool" + n, i % 2 == 0);
                store->SetLong("long" + n, int64_t{1} << (i % 63));
            }
        }
        return ReadAll(Path());
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string file(reinterpret_cast<const char*>(data), size);
    if (size >= 3 && (data[0] & 1) != 0) {
        file = RealStore();
        const size_t at = ((size_t{data[1]} << 8) | data[2]) * 16 % file.size();
        file.replace(at, std::min(size - 3, file.size() - at), reinterpret_cast<const char*>(data) + 3,
                     std::min(size - 3, file.size() - at));
    }
    fs::remove_all(Dir());
    fs::create_directories(Dir());
    {
        std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
        out << file;
    }

    auto log = engine::Log::Capture();
    {
        auto store = engine::OpenPreferenceFile(Path());
        (void)store->GetString("text1");
        (void)store->GetInt("int1");
        store->SetInt("written", 7);
    }
    const bool failed = log->CountOn(engine::LogChannel::Error) > 0;
    const bool kept = engine::OpenPreferenceFile(Path())->GetInt("written") == 7;
    for (const auto& line : log->Lines()) {
        for (char c : line.text)
            if (c < 0x20 || c >= 0x7f) std::abort();
    }
    engine::Log::RemoveSink(log);
    if (!failed && !kept) std::abort();
    return 0;
}
