// Arbitrary bytes as the preference file: opening must never crash, every log line must be one line
// of printable text, and unless the open reported an error a value written after it must be there
// on the next open. Odd first bytes patch a real store instead, so damage lands in pages that parse.
// The store's files live on the memory medium: the same code and SQLite store without disk I/O.
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.hpp"
#include "engine/preferences.hpp"

namespace {

// SQLite's own memory, from free lists by power-of-two size. The library is not instrumented, so the
// sanitizer's allocator (quarantine, hooks, stack traces on every parse) checks nothing there and only
// made each input several times slower. Nothing is given back: a fuzzing process is short.
struct Pool {
    static constexpr int kHeader = 16;
    // Every size up to a gigabyte, the most a damaged length makes SQLite ask for: a big block given back
    // was mapped afresh, page by page, by the next input that needed it.
    static constexpr int kClasses = 31;
    struct Block {
        Block* next;
    };
    Block* free[kClasses] = {};
    std::vector<void*> all;  // every block made, so the leak check sees each one held

    // Never destroyed: the leak check at exit runs after static destructors.
    static Pool& Get() {
        static Pool* pool = new Pool;
        return *pool;
    }
    static int ClassOf(int bytes) {
        return std::max(4, static_cast<int>(std::bit_width(static_cast<unsigned>(bytes + kHeader - 1))));
    }
    static void* Malloc(int bytes) {
        const int c = ClassOf(bytes);
        Pool& pool = Get();
        char* block = nullptr;
        if (c < kClasses && pool.free[c] != nullptr) {
            block = reinterpret_cast<char*>(pool.free[c]);
            pool.free[c] = pool.free[c]->next;
        } else {
            block = static_cast<char*>(std::malloc(size_t{1} << c));
            if (block == nullptr) return nullptr;
            if (c < kClasses) pool.all.push_back(block);
        }
        std::memcpy(block + kHeader - sizeof c, &c, sizeof c);
        return block + kHeader;
    }
    static int ClassOfBlock(void* p) {
        int c = 0;
        std::memcpy(&c, static_cast<char*>(p) - sizeof c, sizeof c);
        return c;
    }
    static void Free(void* p) {
        if (p == nullptr) return;
        const int c = ClassOfBlock(p);
        char* block = static_cast<char*>(p) - kHeader;
        if (c >= kClasses) {
            std::free(block);
            return;
        }
        Pool& pool = Get();
        auto* freed = reinterpret_cast<Block*>(block);
        freed->next = pool.free[c];
        pool.free[c] = freed;
    }
    static int Size(void* p) { return p == nullptr ? 0 : (1 << ClassOfBlock(p)) - kHeader; }
    static void* Realloc(void* p, int bytes) {
        if (p != nullptr && Size(p) >= bytes) return p;
        void* grown = Malloc(bytes);
        if (grown != nullptr && p != nullptr) std::memcpy(grown, p, static_cast<size_t>(Size(p)));
        Free(p);
        return grown;
    }
    static int Roundup(int bytes) { return (1 << ClassOf(bytes)) - kHeader; }
    static int Init(void*) { return SQLITE_OK; }
    static void Shutdown(void*) {}
};

const std::string kPath = "/fuzz/prefs.db";

std::unique_ptr<engine::PreferenceStore> Open() {
    return engine::OpenPreferenceFile(kPath, engine::StoreMedium::Memory);
}

// A store with a few of every kind, some large enough to spill onto overflow pages.
const std::string& RealStore() {
    static const std::string bytes = [] {
        engine::memory_files::Clear();
        {
            auto store = Open();
            // A few pages: a large store made every input pay for pages the damage never reaches.
            for (int i = 0; i < 8; ++i) {
                const std::string n = std::to_string(i);
                store->SetInt("int" + n, i);
                store->SetFloat("float" + n, static_cast<float>(i) / 3.0f);
                store->SetString("text" + n,
                                 std::string(static_cast<size_t>(i) * 900, static_cast<char>('a' + i % 26)));
                store->SetBool("bool" + n, i % 2 == 0);
                store->SetLong("long" + n, int64_t{1} << (i % 63));
            }
        }
        return engine::memory_files::Read(kPath).value_or("");
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const sqlite3_mem_methods methods{Pool::Malloc,  Pool::Free, Pool::Realloc,  Pool::Size,
                                             Pool::Roundup, Pool::Init, Pool::Shutdown, nullptr};
    sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string file(reinterpret_cast<const char*>(data), size);
    if (size >= 3 && (data[0] & 1) != 0) {
        file = RealStore();
        const size_t at = ((size_t{data[1]} << 8) | data[2]) * 16 % file.size();
        file.replace(at, std::min(size - 3, file.size() - at), reinterpret_cast<const char*>(data) + 3,
                     std::min(size - 3, file.size() - at));
    }
    engine::memory_files::Clear();
    engine::memory_files::Write(kPath, std::move(file));

    auto log = engine::Log::Capture();
    {
        auto store = Open();
        (void)store->GetString("text1");
        (void)store->GetInt("int1");
        store->SetInt("written", 7);
    }
    const bool failed = log->CountOn(engine::LogChannel::Error) > 0;
    const bool kept = Open()->GetInt("written") == 7;
    for (const auto& line : log->Lines()) {
        for (char c : line.text)
            if (c < 0x20 || c >= 0x7f) std::abort();
    }
    engine::Log::RemoveSink(log);
    if (!failed && !kept) std::abort();
    // Nothing of this input outlives it, so the fuzzer's leak check is not run again on every input that
    // made more files than the last one.
    engine::memory_files::Clear();
    return 0;
}
