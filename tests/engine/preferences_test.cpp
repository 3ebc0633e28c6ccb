/*
 * Runs one set of typed tests over two preference stores, one in memory and one in a file, so that
 * both must behave alike. The fixture owns a backend and hands out its store; a test writes, calls
 * Reopen() and reads again, which for the file means closing it and opening it anew. SetAs,
 * ReadsStored and ReadsDefault agree on one value and one default per kind, so tests can loop over
 * the kinds and ask which of the two a key gives. A plain test at the end covers directory
 * creation, which concerns the file alone.
 */
#include "engine/preferences.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

namespace {

namespace fs = std::filesystem;
using engine::PreferenceStore;
using engine::PrefKind;

// A directory of this process's own, removed with everything in it.
struct TempDir {
    // The process id keeps parallel runs apart and the counter keeps directories within a run
    // apart: process 812 gets hv-prefs-812-1, then hv-prefs-812-2. Only the name is made here; the
    // directory itself is left for the store to create.
    fs::path path =
        fs::temp_directory_path() / ("hv-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    ~TempDir() {
        // The error_code overload reports failure instead of throwing; an exception leaving a
        // destructor would end the process. A directory that was never created is no error either.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Shared by all instances, and a plain int, so they must not be constructed on two threads at
    // once.
    static inline int counter = 0;
};

// Reopen() is where the file store has to prove the value reached the file; the memory store keeps its object.
struct MemoryBackend {
    std::unique_ptr<PreferenceStore> store = engine::MakeMemoryPreferenceStore();
    void Reopen() {}
};

// The member order matters for construction too: path is built from dir, and store opens path.
struct FileBackend {
    TempDir dir;  // declared first so the store is closed before its directory goes
    std::string path = (dir.path / "prefs.db").string();
    std::unique_ptr<PreferenceStore> store = engine::OpenPreferenceFile(path);
    void Reopen() {
        // Closes the old store first. With the assignment alone, the right side would run before
        // the old store is destroyed, so two stores would have the file open and the read would
        // not follow a close.
        store.reset();
        store = engine::OpenPreferenceFile(path);
    }
};

template <typename Backend>
class PreferencesTest : public ::testing::Test {
protected:
    // With the file backend Reopen() replaces the object, so a reference kept across it would
    // dangle; tests call store() each time.
    PreferenceStore& store() { return *backend_.store; }
    void Reopen() { backend_.Reopen(); }

private:
    Backend backend_;
};

using Backends = ::testing::Types<MemoryBackend, FileBackend>;
// GoogleTest puts this name into the suite name, so a failure shows PreferencesTest/File instead
// of an index.
class BackendNames {
public:
    template <typename T>
    static std::string GetName(int) {
        // Every type but MemoryBackend is called File, so a third backend needs its own case here.
        return std::is_same_v<T, MemoryBackend> ? "Memory" : "File";
    }
};
TYPED_TEST_SUITE(PreferencesTest, Backends, BackendNames);

// Built with append: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
std::string Key(std::string_view prefix, size_t i) { return std::string(prefix).append(std::to_string(i)); }

// The loops over kinds run through this array; a kind left out of it goes untested without any
// failure.
constexpr PrefKind kKinds[] = {PrefKind::Int, PrefKind::Float, PrefKind::String, PrefKind::Bool, PrefKind::Long};

// One distinctive value per kind, and a default that differs from both it and the type's zero.
void SetAs(PreferenceStore& s, PrefKind kind, std::string_view key) {
    switch (kind) {
        case PrefKind::Int: s.SetInt(key, 42); break;
        case PrefKind::Float: s.SetFloat(key, 2.5f); break;
        case PrefKind::String: s.SetString(key, "stored"); break;
        case PrefKind::Bool: s.SetBool(key, true); break;
        // 2^40 does not fit in 32 bits and its low 32 bits are all zero, so a store that cut it to
        // an int would read back 0.
        case PrefKind::Long: s.SetLong(key, int64_t{1} << 40); break;
    }
}

// The default passed always differs from the stored value, so a key that is missing or of another
// kind cannot pass. 2.5 is exact in binary, which makes == fit for the float.
bool ReadsStored(const PreferenceStore& s, PrefKind kind, std::string_view key) {
    switch (kind) {
        case PrefKind::Int: return s.GetInt(key, -7) == 42;
        case PrefKind::Float: return s.GetFloat(key, -7.f) == 2.5f;
        case PrefKind::String: return s.GetString(key, "dflt") == "stored";
        case PrefKind::Bool: return s.GetBool(key, false) == true;
        case PrefKind::Long: return s.GetLong(key, -7) == int64_t{1} << 40;
    }
    // Reached only if kind is none of the enumerators; false then fails the caller's check.
    return false;
}

// True for an absent key and also for one holding another kind; HasKey is what tells these apart.
bool ReadsDefault(const PreferenceStore& s, PrefKind kind, std::string_view key) {
    switch (kind) {
        case PrefKind::Int: return s.GetInt(key, -7) == -7;
        case PrefKind::Float: return s.GetFloat(key, -7.f) == -7.f;
        case PrefKind::String: return s.GetString(key, "dflt") == "dflt";
        // Both defaults, so a stored false or true cannot pass for one.
        case PrefKind::Bool: return s.GetBool(key, true) == true && s.GetBool(key, false) == false;
        case PrefKind::Long: return s.GetLong(key, -7) == -7;
    }
    return false;
}

std::string Name(PrefKind k) {
    static const char* const names[] = {"Int", "Float", "String", "Bool", "Long"};
    // Indexes by the enumerator's number, so the names must stay in the enum's order, and a new
    // kind needs an entry here.
    return names[static_cast<int>(k)];
}

// The fixture is a dependent base class in a typed test, so its members are found only through
// this->.
TYPED_TEST(PreferencesTest, MissingKeyReturnsDefault) {
    for (PrefKind k : kKinds) EXPECT_TRUE(ReadsDefault(this->store(), k, "missing")) << Name(k);
    EXPECT_FALSE(this->store().HasKey("missing"));
    EXPECT_EQ(this->store().GetString("missing"), "");
    EXPECT_EQ(this->store().GetInt("missing"), 0);
}

TYPED_TEST(PreferencesTest, EachKindReadsBackOnlyAsItself) {
    for (PrefKind k : kKinds) SetAs(this->store(), k, "key-" + Name(k));
    // Pass 0 reads from the store that did the writing, pass 1 from the reopened one. Each pass
    // makes 25 reads: 5 of the stored kind and 20 of another.
    for (int pass = 0; pass < 2; ++pass) {
        for (PrefKind stored : kKinds) {
            std::string key = "key-" + Name(stored);
            EXPECT_TRUE(this->store().HasKey(key)) << key;
            for (PrefKind read : kKinds) {
                if (read == stored) {
                    EXPECT_TRUE(ReadsStored(this->store(), read, key)) << key << " pass " << pass;
                } else {
                    EXPECT_TRUE(ReadsDefault(this->store(), read, key)) << key << " read as " << Name(read);
                }
            }
        }
        this->Reopen();
    }
}

TYPED_TEST(PreferencesTest, SettingAnotherKindReplacesTheKind) {
    for (PrefKind first : kKinds) {
        for (PrefKind second : kKinds) {
            // Leaves 20 ordered pairs, each with its own key such as "Int-then-Float". A kind
            // paired with itself could not meet both checks below.
            if (first == second) continue;
            std::string key = Name(first) + "-then-" + Name(second);
            SetAs(this->store(), first, key);
            SetAs(this->store(), second, key);
        }
    }
    this->Reopen();
    for (PrefKind first : kKinds) {
        for (PrefKind second : kKinds) {
            if (first == second) continue;
            std::string key = Name(first) + "-then-" + Name(second);
            EXPECT_TRUE(ReadsStored(this->store(), second, key)) << key;
            // Fails if the store keeps one value per kind under the same key, since the first
            // value would then still be found.
            EXPECT_TRUE(ReadsDefault(this->store(), first, key)) << key;
        }
    }
}

TYPED_TEST(PreferencesTest, OverwriteKeepsTheLastValue) {
    this->store().SetInt("n", 1);
    this->store().SetInt("n", 2);
    this->store().SetBool("b", true);
    this->store().SetBool("b", false);
    this->Reopen();
    EXPECT_EQ(this->store().GetInt("n", 0), 2);
    // The default is true, so false can only have come from the stored value.
    EXPECT_FALSE(this->store().GetBool("b", true));
}

TYPED_TEST(PreferencesTest, FloatsReadBackBitForBit) {
    // 1e-38f and denorm_min are subnormal and would turn into 0 if such values were flushed.
    // 16777217 is 2^24 + 1, which a float cannot hold, so the literal itself already means
    // 16777216.
    const float values[] = {0.1f,
                            1e-38f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(),
                            3.0e38f,
                            -0.0f,
                            0.0f,
                            16777217.0f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (size_t i = 0; i < std::size(values); ++i) this->store().SetFloat(Key("f", i), values[i]);
    this->store().SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < std::size(values); ++i) {
            float got = this->store().GetFloat(Key("f", i), 123.0f);
            // Compares bits because -0.0f == 0.0f is true, and a lost sign would go unnoticed.
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(values[i]))
                << "value " << values[i] << " read " << got << " pass " << pass;
        }
        // NaN stays out of the array: it only has to remain a NaN, not keep its exact bits.
        EXPECT_TRUE(std::isnan(this->store().GetFloat("nan", 1.0f))) << "pass " << pass;
        this->Reopen();
    }
}

TYPED_TEST(PreferencesTest, IntegersKeepTheirExtremes) {
    // The last value is 2^53 + 1 (the shift binds tighter than the |), the first positive integer
    // a double cannot hold; a store going through double would return one less.
    const int64_t longs[] = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), -1, 0,
                             int64_t{1} << 53 | 1};
    const int32_t ints[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), -1, 0};
    for (size_t i = 0; i < std::size(longs); ++i) this->store().SetLong(Key("l", i), longs[i]);
    for (size_t i = 0; i < std::size(ints); ++i) this->store().SetInt(Key("i", i), ints[i]);
    this->Reopen();
    for (size_t i = 0; i < std::size(longs); ++i) {
        EXPECT_EQ(this->store().GetLong(Key("l", i), 7), longs[i]);
    }
    for (size_t i = 0; i < std::size(ints); ++i) {
        EXPECT_EQ(this->store().GetInt(Key("i", i), 7), ints[i]);
    }
}

TYPED_TEST(PreferencesTest, StringsKeepEveryByte) {
    // The entry with a nul gives its length, 10, because the constructor without one would stop
    // after "nul".
    const std::string values[] = {
        "",
        "it's",
        "say \"hi\"",
        "'); DROP TABLE prefs; --",
        "line one\nline two\r\n\ttabbed",
        "h\xC3\xA9llo \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xA7",
        std::string("nul\0inside", 10),
        "\xFF\xFE not utf-8",
        std::string(100000, 'x'),
    };
    // The empty one goes in as a default-constructed view, whose data pointer is null: still "", not NULL.
    auto view = [](const std::string& s) { return s.empty() ? std::string_view{} : std::string_view(s); };
    for (size_t i = 0; i < std::size(values); ++i) {
        this->store().SetString(Key("s", i), view(values[i]));
        // The same bytes work as keys too.
        this->store().SetInt(view(values[i]), static_cast<int32_t>(i));
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < std::size(values); ++i) {
            std::string got = this->store().GetString(Key("s", i), "dflt");
            EXPECT_EQ(got, values[i]) << "value " << i << " pass " << pass;
            EXPECT_TRUE(this->store().HasKey(Key("s", i)));
            // Here the empty key comes from a std::string, whose data pointer is not null, while
            // it was written through a null view; both must name the same key.
            EXPECT_EQ(this->store().GetInt(values[i], -1), static_cast<int32_t>(i)) << "key " << i;
        }
        this->Reopen();
    }
}

TYPED_TEST(PreferencesTest, DeleteKeyAndDeleteAll) {
    for (PrefKind k : kKinds) SetAs(this->store(), k, Name(k));
    this->store().DeleteKey("Float");
    // Deleting a key that does not exist must leave the others as they were, which the loop below
    // checks.
    this->store().DeleteKey("never-set");
    this->Reopen();
    EXPECT_FALSE(this->store().HasKey("Float"));
    EXPECT_TRUE(ReadsDefault(this->store(), PrefKind::Float, "Float"));
    for (PrefKind k : kKinds) {
        if (k != PrefKind::Float) {
            EXPECT_TRUE(ReadsStored(this->store(), k, Name(k))) << Name(k);
        }
    }

    this->store().DeleteAll();
    this->Reopen();
    for (PrefKind k : kKinds) EXPECT_FALSE(this->store().HasKey(Name(k))) << Name(k);

    // The store still takes writes after being emptied.
    this->store().SetString("after", "yes");
    this->Reopen();
    EXPECT_EQ(this->store().GetString("after"), "yes");
}

TEST(PreferenceFileTest, CreatesMissingDirectories) {
    TempDir dir;
    std::string path = (dir.path / "nested" / "deeper" / "prefs.db").string();
    // The store is a temporary, destroyed at the end of this statement, so the file is closed
    // before it is looked for and opened again.
    engine::OpenPreferenceFile(path)->SetLong("played", 3);
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(engine::OpenPreferenceFile(path)->GetLong("played"), 3);
}

}  // namespace
