// Stored inventory text is outside input: any text must build a list stat without crashing, and
// whatever list comes out must survive a write and a read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/flow/stats.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ZelStats::ListStat<std::string> stat(text);
    // Current is the list's own text: reading it back gives the same items.
    ZelStats::ListStat<std::string> again(stat.Current);
    if (again.List().Items() != stat.List().Items()) std::abort();

    stat.Reconstruct(text);
    stat.List().Add("x");
    ZelStats::ListStat<std::string> reloaded(stat.Current);
    if (reloaded.List().Count() != stat.List().Count()) std::abort();
    return 0;
}
