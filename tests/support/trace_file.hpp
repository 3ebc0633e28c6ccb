#pragma once
// The game's --trace file read back: one JSON object a line; a line that does not parse (a run killed in the
// middle of writing it) is left out.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace test_support {

inline std::vector<nlohmann::json> ReadTrace(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(ReadAll(file));
    for (std::string line; std::getline(in, line);) {
        auto event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_object()) lines.push_back(std::move(event));
    }
    return lines;
}

}  // namespace test_support
