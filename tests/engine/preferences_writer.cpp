// A second process for the preference tests: opens the store at argv[1] and writes argv[3] keys named
// argv[2] + index, plus the shared key "last" each time. Prints every log line it got to stderr and
// exits with how many there were (0 is a clean run).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/log.hpp"
#include "engine/preferences.hpp"

int main(int argc, char** argv) {
    if (argc != 4) return 100;
    auto log = engine::Log::Capture();
    const std::string name = argv[2];
    const int count = std::atoi(argv[3]);
    {
        auto store = engine::OpenPreferenceFile(argv[1]);
        for (int i = 0; i < count; ++i) {
            store->SetInt(name + std::to_string(i), i);
            store->SetString("last", name);
        }
    }
    for (const auto& line : log->Lines()) std::fprintf(stderr, "%s: %s\n", name.c_str(), line.text.c_str());
    return static_cast<int>(log->Lines().size());
}
