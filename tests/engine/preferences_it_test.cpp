// The preference file against the things that happen to real files: killed processes, damaged bytes,
// paths that cannot be opened, and writes the disk refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "engine/log.hpp"
#include "engine/preferences.hpp"
#include "support/small_disk.hpp"

namespace {

namespace fs = std::filesystem;
using engine::LogChannel;

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool HasLine(const engine::CaptureLogSink& sink, LogChannel channel, std::initializer_list<std::string> parts) {
    for (const auto& line : sink.Lines()) {
        if (line.channel != channel) continue;
        bool all = true;
        for (const auto& part : parts) all = all && line.text.find(part) != std::string::npos;
        if (all) return true;
    }
    return false;
}

// Runs `body` in a forked child and returns its wait status. The child never returns into the test runner.
int RunChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

class PreferenceFileIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = fs::temp_directory_path() / ("hv-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(dir_);
        path_ = (dir_ / "prefs.db").string();
        log_ = engine::Log::Capture();
    }
    void TearDown() override {
        engine::Log::RemoveSink(log_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    std::string path_;
    std::shared_ptr<engine::CaptureLogSink> log_;
};

TEST_F(PreferenceFileIntegrationTest, ValueSetRightBeforeSigkillSurvives) {
    {
        auto store = engine::OpenPreferenceFile(path_);
        store->SetInt("kept", 1);
        store->SetString("deleted", "x");
        store->SetInt("changed", 1);
    }
    int status = RunChild([&] {
        auto store = engine::OpenPreferenceFile(path_);
        store->SetLong("changed", 2);
        store->DeleteKey("deleted");
        store->SetString("last", "written right before the kill");
        ::raise(SIGKILL);
        return 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    auto store = engine::OpenPreferenceFile(path_);
    EXPECT_EQ(store->GetInt("kept"), 1);
    EXPECT_FALSE(store->HasKey("deleted"));
    EXPECT_EQ(store->GetLong("changed"), 2);
    EXPECT_EQ(store->GetInt("changed", -1), -1);
    EXPECT_EQ(store->GetString("last"), "written right before the kill");
    EXPECT_TRUE(log_->Lines().empty()) << log_->Lines().front().text;
}

// What opening a damaged file must come to.
enum class Outcome {
    kMovedAside,  // a warning, the file kept aside byte for byte, a fresh store holding what still read
    kFresh,       // not damage at all: opened quietly, nothing moved
    kUnusable,    // cannot be opened: an error, a memory store, nothing moved or created
};

struct Damage {
    const char* name;
    std::function<void(const std::string& path)> apply;
    Outcome outcome;
    int minKept;  // of MakeRealStore's keys, at least this many must come back with their values
    std::initializer_list<const char*> alsoKept = {};
};

constexpr int kRealKeys = 200;
std::string RealKey(int i) { return "key" + std::to_string(i); }
std::string RealValue(int i) { return std::string(64, static_cast<char>('a' + i % 26)); }

void MakeRealStore(const std::string& path) {
    auto store = engine::OpenPreferenceFile(path);
    for (int i = 0; i < kRealKeys; ++i) store->SetString(RealKey(i), RealValue(i));
}

// Salvage may lose rows, but never hands back a wrong value.
int CountKept(const engine::PreferenceStore& store) {
    int kept = 0;
    for (int i = 0; i < kRealKeys; ++i) {
        if (!store.HasKey(RealKey(i))) continue;
        EXPECT_EQ(store.GetString(RealKey(i)), RealValue(i)) << RealKey(i);
        ++kept;
    }
    return kept;
}

const Damage kDamages[] = {
    {"garbage", [](const std::string& path) { WriteBytes(path, "this is not a database, just a few bytes\n"); },
     Outcome::kMovedAside, 0},
    {"truncated store",
     [](const std::string& path) {
         MakeRealStore(path);
         std::string bytes = ReadBytes(path);
         WriteBytes(path, bytes.substr(0, bytes.size() / 2));
     },
     Outcome::kMovedAside, 0},
    {"last page cut off",
     [](const std::string& path) {
         // Shorter than its header says, on a page boundary: the pages before the cut still read.
         MakeRealStore(path);
         std::string bytes = ReadBytes(path);
         WriteBytes(path, bytes.substr(0, bytes.size() - 4096));
     },
     Outcome::kMovedAside, kRealKeys * 2 / 3},
    {"header only",
     [](const std::string& path) {
         MakeRealStore(path);
         WriteBytes(path, ReadBytes(path).substr(0, 100));
     },
     Outcome::kMovedAside, 0},
    {"truncated beside a live WAL",
     [](const std::string& path) {
         // A killed process leaves its last commit only in the WAL; it belongs to the damaged file, and
         // the pages it holds still read.
         MakeRealStore(path);
         int status = RunChild([&] {
             auto store = engine::OpenPreferenceFile(path);
             store->SetString("late", "only in the WAL");
             ::raise(SIGKILL);
             return 1;
         });
         ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
         ASSERT_GT(fs::file_size(path + "-wal"), 0u);
         std::string bytes = ReadBytes(path);
         WriteBytes(path, bytes.substr(0, bytes.size() / 2));
     },
     Outcome::kMovedAside,
     0,
     {"late"}},
    {"index page cut short",
     [](const std::string& path) {
         // The table itself still reads fine; only the integrity check sees the damaged key index.
         {
             auto store = engine::OpenPreferenceFile(path);
             store->SetInt("first", 1);
             store->SetString("second", "two");
         }
         std::string bytes = ReadBytes(path);
         WriteBytes(path, bytes.substr(0, bytes.size() - 2000));
     },
     Outcome::kMovedAside,
     0,
     {"first", "second"}},
    {"a page overwritten",
     [](const std::string& path) {
         // The table page holding key100 is overwritten with noise; the pages around it still read.
         MakeRealStore(path);
         std::string bytes = ReadBytes(path);
         const size_t page = 4096;
         const size_t at = bytes.find(RealKey(100) + '\x02' + RealValue(100));
         ASSERT_NE(at, std::string::npos);
         std::mt19937 noise(9);
         for (size_t i = at / page * page; i < (at / page + 1) * page; ++i) bytes[i] = static_cast<char>(noise());
         WriteBytes(path, bytes);
     },
     Outcome::kMovedAside, kRealKeys * 2 / 3},
    {"table of the wrong shape",
     [](const std::string& path) {
         MakeRealStore(path);
         std::string bytes = ReadBytes(path);
         // Renames a column in the stored schema text; the file stays a sound database, just not ours.
         auto at = bytes.find("kind INTEGER");
         ASSERT_NE(at, std::string::npos);
         bytes[at + 3] = 'e';
         WriteBytes(path, bytes);
     },
     Outcome::kMovedAside, 0},
    // All that is left of a store, or a file that was never one: SQLite would take it for a new store.
    {"zero length", [](const std::string& path) { WriteBytes(path, ""); }, Outcome::kMovedAside, 0},
    {"no file at all", [](const std::string&) {}, Outcome::kFresh, 0},
    {"a directory in its place", [](const std::string& path) { fs::create_directories(path); }, Outcome::kUnusable, 0},
};

TEST_F(PreferenceFileIntegrationTest, DamagedFileIsSalvagedMovedAsideAndReplaced) {
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        log_->Clear();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        damage.apply(path_);
        const bool was_file = fs::is_regular_file(path_);
        const std::string original = was_file ? ReadBytes(path_) : "";
        const bool had_wal = fs::exists(path_ + "-wal");
        const std::string original_wal = had_wal ? ReadBytes(path_ + "-wal") : "";
        const std::string aside = path_ + ".corrupt-1";

        {
            auto store = engine::OpenPreferenceFile(path_);
            EXPECT_GE(CountKept(*store), damage.minKept);
            for (const char* key : damage.alsoKept) EXPECT_TRUE(store->HasKey(key)) << key;
            store->SetInt("fresh", 5);
        }
        for (const auto& line : log_->Lines()) {
            EXPECT_EQ(line.text.find('\n'), std::string::npos) << "one line: " << line.text;
            for (char c : line.text) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "raw byte in: " << line.text;
        }
        switch (damage.outcome) {
            case Outcome::kMovedAside:
                EXPECT_TRUE(HasLine(*log_, LogChannel::Warning, {path_ + " ", aside}));
                EXPECT_FALSE(HasLine(*log_, LogChannel::Error, {}));
                EXPECT_TRUE(ReadBytes(aside) == original);
                EXPECT_EQ(fs::exists(aside + "-wal"), had_wal);
                if (had_wal) {
                    EXPECT_TRUE(ReadBytes(aside + "-wal") == original_wal);
                }
                break;
            case Outcome::kFresh:
                EXPECT_TRUE(log_->Lines().empty()) << log_->Lines().front().text;
                EXPECT_FALSE(fs::exists(aside));
                break;
            case Outcome::kUnusable:
                EXPECT_TRUE(HasLine(*log_, LogChannel::Error, {path_}));
                EXPECT_FALSE(fs::exists(aside));
                EXPECT_TRUE(fs::is_directory(path_));
                continue;  // nothing was saved
        }
        // What was salvaged went into the new file, as did the write after it.
        auto reopened = engine::OpenPreferenceFile(path_);
        EXPECT_EQ(reopened->GetInt("fresh"), 5);
        EXPECT_GE(CountKept(*reopened), damage.minKept);
        for (const char* key : damage.alsoKept) EXPECT_TRUE(reopened->HasKey(key)) << key;
    }
}

TEST_F(PreferenceFileIntegrationTest, MovingAsideNeverOverwritesAnEarlierCopy) {
    WriteBytes(path_ + ".corrupt-1", "an earlier copy");
    WriteBytes(path_, "first garbage");
    engine::OpenPreferenceFile(path_).reset();
    WriteBytes(path_, "second garbage");
    engine::OpenPreferenceFile(path_).reset();

    EXPECT_EQ(ReadBytes(path_ + ".corrupt-1"), "an earlier copy");
    EXPECT_EQ(ReadBytes(path_ + ".corrupt-2"), "first garbage");
    EXPECT_EQ(ReadBytes(path_ + ".corrupt-3"), "second garbage");
    EXPECT_TRUE(HasLine(*log_, LogChannel::Warning, {path_ + " ", path_ + ".corrupt-3"}));
}

TEST_F(PreferenceFileIntegrationTest, UnopenablePathFallsBackToMemory) {
    // A directory where the file should be: nothing may be moved or created, yet the game keeps working.
    fs::create_directories(path_);
    auto store = engine::OpenPreferenceFile(path_);
    EXPECT_TRUE(HasLine(*log_, LogChannel::Error, {path_}));
    store->SetString("volume", "loud");
    EXPECT_EQ(store->GetString("volume"), "loud");
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_FALSE(fs::exists(path_ + ".corrupt-1"));
}

TEST_F(PreferenceFileIntegrationTest, StoreLockedByAnotherProcessIsNotTreatedAsDamaged) {
    { engine::OpenPreferenceFile(path_)->SetInt("kept", 7); }
    const std::string before = ReadBytes(path_);
    // Holding SQLite's pending/reserved/shared lock bytes, as a second game instance mid-commit would,
    // makes every read of the file answer "busy".
    int fd = ::open(path_.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000;
    lock.l_len = 512;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    enum Result { kOk, kNoError, kWarned, kNotUsable };
    int status = RunChild([&] {
        auto store = engine::OpenPreferenceFile(path_);
        if (!HasLine(*log_, LogChannel::Error, {path_})) return kNoError;
        if (HasLine(*log_, LogChannel::Warning, {})) return kWarned;
        store->SetInt("kept", 8);
        return store->GetInt("kept") == 8 ? kOk : kNotUsable;
    });
    ::close(fd);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), kOk);
    EXPECT_FALSE(fs::exists(path_ + ".corrupt-1"));
    EXPECT_TRUE(ReadBytes(path_) == before);
    EXPECT_EQ(engine::OpenPreferenceFile(path_)->GetInt("kept"), 7);
}

TEST_F(PreferenceFileIntegrationTest, ReadOnlyFileOrFolderStillGivesItsValues) {
    using fs::perms;
    struct Case {
        const char* name;
        perms folder;
        perms file;
        bool killedGame;        // the last game was killed, leaving its last write in the WAL
        bool indexCut = false;  // and the key index at the end of the file is cut short
    };
    const perms ro = perms::owner_read | perms::group_read | perms::others_read;
    const perms rx = ro | perms::owner_exec | perms::group_exec | perms::others_exec;
    const perms rw = ro | perms::owner_write | perms::group_write | perms::others_write;
    const Case cases[] = {
        {"read-only folder", rx, ro | perms::owner_write, false},
        {"read-only file", perms::all, ro, false},
        {"writable file in a read-only folder", rx, rw, false},
        {"read-only folder after a killed game", rx, ro | perms::owner_write, true},
        {"damaged file in a read-only folder", rx, ro | perms::owner_write, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_->Clear();
        fs::permissions(dir_, perms::all);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        {
            auto store = engine::OpenPreferenceFile(path_);
            store->SetInt("coins", 42);
            store->SetString("name", "Ada");
        }
        if (c.killedGame) {
            RunChild([&] {
                engine::OpenPreferenceFile(path_)->SetInt("coins", 43);
                ::raise(SIGKILL);
                return 1;
            });
        }
        if (c.indexCut) {
            const std::string bytes = ReadBytes(path_);
            WriteBytes(path_, bytes.substr(0, bytes.size() - 2000));
        }
        const int32_t coins = c.killedGame ? 43 : 42;
        for (const auto& entry : fs::directory_iterator(dir_)) fs::permissions(entry.path(), ro | perms::owner_write);
        fs::permissions(path_, c.file);
        fs::permissions(dir_, c.folder);
        const std::string before = ReadBytes(path_);

        enum Result { kOk, kNoUser, kNoError, kWarned, kValuesLost, kNotUsable };
        int status = RunChild([&] {
            // Root may write anywhere, so the check runs as an ordinary user.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return kNoUser;
            auto store = engine::OpenPreferenceFile(path_);
            if (!HasLine(*log_, LogChannel::Error, {path_, "read-only"})) return kNoError;
            if (c.indexCut && !HasLine(*log_, LogChannel::Error, {path_, "damaged"})) return kNoError;
            if (HasLine(*log_, LogChannel::Warning, {})) return kWarned;
            if (store->GetInt("coins") != coins || store->GetString("name") != "Ada") return kValuesLost;
            store->SetInt("coins", 1);
            return store->GetInt("coins") == 1 ? kOk : kNotUsable;
        });
        fs::permissions(dir_, perms::all);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        if (WEXITSTATUS(status) == kNoUser) GTEST_SKIP() << "cannot drop root here";
        EXPECT_EQ(WEXITSTATUS(status), kOk);
        EXPECT_TRUE(ReadBytes(path_) == before);
        EXPECT_FALSE(fs::exists(path_ + ".corrupt-1"));
    }
}

// One game owns a data folder (the application locks it), but another program may still write the store
// while the game does: the last write of a key wins, and a commit of the other only makes a write wait,
// never fail. The store is made first: two programs creating one at the same instant would each see the
// other's still empty file, and an empty file is what is left of a damaged store.
TEST_F(PreferenceFileIntegrationTest, TwoProcessesWritingOneStoreOnlyWaitForEachOther) {
    constexpr int kKeys = 300;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(dir_);
        engine::OpenPreferenceFile(path_).reset();
        const std::string count = std::to_string(kKeys);
        pid_t pids[2] = {};
        const char* names[2] = {"a", "b"};
        for (int i = 0; i < 2; ++i) {
            char* args[] = {const_cast<char*>(PREFERENCES_WRITER), const_cast<char*>(path_.c_str()),
                            const_cast<char*>(names[i]), const_cast<char*>(count.c_str()), nullptr};
            ASSERT_EQ(::posix_spawn(&pids[i], PREFERENCES_WRITER, nullptr, nullptr, args, environ), 0);
        }
        for (pid_t pid : pids) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "log lines: " << WEXITSTATUS(status);
        }
        auto store = engine::OpenPreferenceFile(path_);
        int missing = 0;
        for (int i = 0; i < kKeys; ++i)
            for (const char* name : names) missing += store->GetInt(name + std::to_string(i), -1) != i;
        EXPECT_EQ(missing, 0);
        const std::string last = store->GetString("last");
        EXPECT_TRUE(last == "a" || last == "b") << last;
        EXPECT_TRUE(log_->Lines().empty()) << log_->Lines().front().text;
    }
}

TEST_F(PreferenceFileIntegrationTest, RefusedWriteIsLoggedAndKeptForTheSession) {
    { engine::OpenPreferenceFile(path_)->SetInt("before", 1); }
    const std::string big(1 << 20, 'z');
    // A file size limit makes the kernel refuse the write the way a full disk would.
    enum Result { kOk, kNoError, kValueLost, kOldValueLost };
    int status = RunChild([&] {
        auto store = engine::OpenPreferenceFile(path_);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 256 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        store->SetString("big", big);
        if (!HasLine(*log_, LogChannel::Error, {path_, "big"})) return kNoError;
        if (store->GetString("big") != big) return kValueLost;
        if (store->GetInt("before") != 1) return kOldValueLost;
        return kOk;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), kOk);

    // The refused write left the file sound: the old value is there, the new one is not, and writes work.
    auto store = engine::OpenPreferenceFile(path_);
    EXPECT_EQ(store->GetInt("before"), 1);
    EXPECT_FALSE(store->HasKey("big"));
    store->SetInt("after", 2);
    EXPECT_EQ(engine::OpenPreferenceFile(path_)->GetInt("after"), 2);
    EXPECT_FALSE(HasLine(*log_, LogChannel::Warning, {}));
}

// A disk that fills up while the game runs, and one that is full when it starts: the cause is named, the
// values stay readable, and once there is room everything set meanwhile reaches the file; what a full
// disk left beside the store (an empty WAL, a cut index) never keeps it from opening afterwards.
TEST_F(PreferenceFileIntegrationTest, FullDiskIsNamedAndWhatWasSetIsStoredOnceThereIsRoom) {
    test_support::SmallDisk disk(dir_ / "disk", "1m");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small disk here: " << disk.Why();
    const std::string path = (disk.Folder() / "prefs.sqlite").string();
    auto fullDiskError = [&] { return HasLine(*log_, LogChannel::Error, {path, "the disk is full"}); };
    {
        auto store = engine::OpenPreferenceFile(path);
        store->SetInt("coins", 10);
        disk.Fill();
        for (int i = 0; i < 20; ++i) store->SetString("text" + std::to_string(i), std::string(4000, 'x'));
        store->SetInt("coins", 20);
        EXPECT_EQ(store->Health().problem, engine::SaveProblem::DiskFull);
        EXPECT_GT(store->Health().unsaved, 0u);
        EXPECT_TRUE(fullDiskError());
        EXPECT_EQ(store->GetInt("coins"), 20);
        EXPECT_FALSE(store->Flush());
        disk.Free();
        EXPECT_TRUE(store->Flush());
        EXPECT_TRUE(store->Health().Ok());
    }
    {
        auto reopened = engine::OpenPreferenceFile(path);
        EXPECT_EQ(reopened->GetInt("coins"), 20);
        EXPECT_TRUE(reopened->GetString("text19") == std::string(4000, 'x'));
    }

    // A game killed while the disk is full leaves its WAL and index behind.
    const int status = RunChild([&] {
        auto store = engine::OpenPreferenceFile(path);
        disk.Fill();
        store->SetInt("coins", 40);
        ::raise(SIGKILL);
        return 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_TRUE(fs::exists(path + "-wal") && fs::exists(path + "-shm"));
    log_->Clear();
    {
        // Opening may not need room of its own now; the first write that does is refused and named.
        auto store = engine::OpenPreferenceFile(path);
        EXPECT_EQ(store->GetInt("coins"), 20);
        store->SetInt("coins", 30);
        EXPECT_TRUE(fullDiskError());
        EXPECT_FALSE(HasLine(*log_, LogChannel::Warning, {}));
        EXPECT_EQ(store->Health().problem, engine::SaveProblem::DiskFull);
    }
    disk.Free();
    log_->Clear();
    {
        auto store = engine::OpenPreferenceFile(path);
        EXPECT_TRUE(log_->Lines().empty()) << log_->Lines().front().text;
        EXPECT_TRUE(store->Health().Ok());
        EXPECT_EQ(store->GetInt("coins"), 20);
        EXPECT_TRUE(store->GetString("text19") == std::string(4000, 'x'));
    }

    // Full before the game starts: no room even for the journal. Read, never called read-only.
    disk.Fill();
    log_->Clear();
    {
        auto store = engine::OpenPreferenceFile(path);
        EXPECT_TRUE(fullDiskError());
        EXPECT_FALSE(HasLine(*log_, LogChannel::Error, {"read-only"}));
        EXPECT_EQ(store->Health().problem, engine::SaveProblem::DiskFull);
        EXPECT_EQ(store->GetInt("coins"), 20);
    }
    disk.Free();
    log_->Clear();
    auto store = engine::OpenPreferenceFile(path);
    EXPECT_TRUE(log_->Lines().empty()) << log_->Lines().front().text;
    EXPECT_EQ(store->GetInt("coins"), 20);
}

// A batch reaches the file whole or not at all, whenever the process dies.
TEST_F(PreferenceFileIntegrationTest, ABatchIsStoredWholeOrNotAtAllWhateverInstantTheProcessDies) {
    struct Case {
        const char* name;
        int killAfter;  // sets inside the batch before the kill; -1: after the batch ended
        bool stored;
    };
    const Case cases[] = {{"before the first set", 0, false},
                          {"halfway", 2, false},
                          {"after the last set", 4, false},
                          {"after the batch", -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        { engine::OpenPreferenceFile(path_)->SetInt("coins", 100); }
        const int status = RunChild([&] {
            auto store = engine::OpenPreferenceFile(path_);
            {
                engine::PreferenceBatch batch(*store);
                const char* keys[] = {"coins", "level", "followers", "inventory"};
                for (int i = 0; i < 4; ++i) {
                    if (i == c.killAfter) ::raise(SIGKILL);
                    if (i == 0) store->SetInt("coins", 250);
                    else store->SetString(keys[i], "won");
                }
                if (c.killAfter == 4) ::raise(SIGKILL);
            }
            ::raise(SIGKILL);
            return 1;
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        auto store = engine::OpenPreferenceFile(path_);
        EXPECT_EQ(store->GetInt("coins"), c.stored ? 250 : 100);
        for (const char* key : {"level", "followers", "inventory"}) EXPECT_EQ(store->HasKey(key), c.stored) << key;
    }
}

// The memory medium runs the same store without touching the disk: what one open wrote the next reads,
// and damage is moved aside there as it is on disk.
TEST_F(PreferenceFileIntegrationTest, TheMemoryMediumKeepsAStoreLikeTheDiskWithoutTouchingIt) {
    engine::memory_files::Clear();
    const std::string path = (dir_ / "memory" / "prefs.sqlite").string();
    {
        auto store = engine::OpenPreferenceFile(path, engine::StoreMedium::Memory);
        store->SetInt("coins", 7);
        engine::PreferenceBatch batch(*store);
        store->SetString("name", "Ada");
    }
    EXPECT_EQ(engine::OpenPreferenceFile(path, engine::StoreMedium::Memory)->GetInt("coins"), 7);
    EXPECT_EQ(engine::OpenPreferenceFile(path, engine::StoreMedium::Memory)->GetString("name"), "Ada");
    EXPECT_FALSE(fs::exists(dir_ / "memory"));
    EXPECT_TRUE(log_->Lines().empty()) << log_->Lines().front().text;

    engine::memory_files::Write(path, "");
    {
        auto store = engine::OpenPreferenceFile(path, engine::StoreMedium::Memory);
        EXPECT_TRUE(HasLine(*log_, LogChannel::Warning, {path + " ", path + ".corrupt-1"}));
        EXPECT_EQ(engine::memory_files::Read(path + ".corrupt-1"), std::string());
        store->SetInt("fresh", 1);
    }
    EXPECT_EQ(engine::OpenPreferenceFile(path, engine::StoreMedium::Memory)->GetInt("fresh"), 1);
    engine::memory_files::Clear();
}

}  // namespace
