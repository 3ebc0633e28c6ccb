/*
 * Checks the desktop device services, covering links, language, device id, advertising id,
 * reachability and screen size, along with the fake that stands in for them elsewhere. The desktop
 * class reads environment variables and starts real child processes, so the tests change
 * process-wide state. ScopedEnv and TempDir undo such changes when they leave scope, and
 * DeviceTest removes its log sink in TearDown. Advertising id answers are queued by the request
 * and delivered by PumpCallbacks, so those tests request first, then pump, then look.
 */
#include "engine/device.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/log.hpp"
#include "engine/preferences.hpp"

namespace {

namespace fs = std::filesystem;
using engine::DesktopDeviceServices;
using engine::Reachability;

// Sets (or, for nullptr, unsets) environment variables and puts the old values back.
class ScopedEnv {
public:
    explicit ScopedEnv(const std::vector<std::pair<const char*, const char*>>& vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name);
            // The old value is copied before Set runs, because setenv may invalidate the pointer
            // from getenv. The optional keeps an unset variable apart from one set to an empty
            // string.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            Set(name, value);
        }
    }
    ~ScopedEnv() {
        // Restoring backwards matters when a name is listed twice: the second entry saved the
        // first one's new value, so the original has to be written last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            Set(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
    // A copy would put the saved values back a second time, possibly over later changes.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    static void Set(const char* name, const char* value) {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class TempDir {
public:
    // The process id keeps parallel test runs apart, and the counter keeps directories within one
    // run apart.
    TempDir()
        : path_(fs::temp_directory_path() /
                ("hv-device-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_))) {
        fs::create_directories(path_);
    }
    ~TempDir() {
        // Passing an error code keeps remove_all from reporting failure by an exception, which
        // would end the program if it left a destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

class DeviceTest : public ::testing::Test {
protected:
    // The sink is registered with the global log, so without this it would go on capturing lines
    // from later tests.
    void TearDown() override { engine::Log::RemoveSink(log); }

    std::unique_ptr<engine::PreferenceStore> prefs = engine::MakeMemoryPreferenceStore();
    std::shared_ptr<engine::CaptureLogSink> log = engine::Log::Capture();
};

// With WNOHANG, waitpid gives 0 for a child still running and its id for one that has ended; -1
// with ECHILD means there is no child at all. A test that does start a child must therefore
// collect it, or this returns false later on.
bool NoChildWasStarted() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST(OpenableUrlTest, OnlyWebAndStoreSchemes) {
    // The scheme matches in any letter case but must stand at the very start, so a leading space
    // is refused, as is a bare "https:". Control characters such as a newline or 0x7f are refused
    // even after a valid scheme.
    const std::pair<const char*, bool> cases[] = {
        {"http://hushvale.example/", true},
        {"https://hushvale.example/videos?id=3", true},
        {"HTTPS://x", true},
        {"hTtP://x", true},
        {"market://details?id=com.hushvale.game", true},
        {"itms-apps://itunes.apple.com/app/id123", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"; rm -rf /", false},
        {"", false},
        {"https", false},
        {"https:", false},
        {" https://x", false},
        {"httpsx://x", false},
        {"ftp://x", false},
        {"data:text/html,<b>hi</b>", false},
        {"intent://x#Intent;end", false},
        {"https://x\n--new-window", false},
        {"https://x\x7f", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(engine::IsOpenableUrl(url), allowed) << '"' << url << '"';
}

TEST_F(DeviceTest, OpenUrlRefusesOtherSchemesAndOnlyLogsWhenLaunchingIsOff) {
    // Launching is off in two ways: by the variable although a display exists, or because neither
    // display variable is set.
    const std::vector<std::pair<const char*, const char*>> setups[] = {
        {{"HUSHVALE_NO_OPEN_URL", "1"}, {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", nullptr}},
        {{"HUSHVALE_NO_OPEN_URL", nullptr}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}},
    };
    for (const auto& setup : setups) {
        ScopedEnv env(setup);
        // Both setups share one sink, and lines left from the first would satisfy the checks of
        // the second.
        log->Clear();
        DesktopDeviceServices device(*prefs);

        EXPECT_FALSE(device.OpenUrl("javascript:alert(1)"));
        EXPECT_TRUE(log->Contains(engine::LogChannel::Warning,
                                  "OpenUrl refused \"javascript:alert(1)\": only http, https, market and itms-apps "
                                  "links are opened"));

        // A permitted link reports success even though it is merely logged, so callers see the
        // same result as with a real launch.
        EXPECT_TRUE(device.OpenUrl("HTTPS://hushvale.example/tip"));
        EXPECT_TRUE(log->Contains(engine::LogChannel::Info, "OpenUrl: HTTPS://hushvale.example/tip"));
        EXPECT_TRUE(NoChildWasStarted());
    }
}

TEST_F(DeviceTest, OpenUrlHandsTheUrlToXdgOpenAsOneArgumentWithoutAShell) {
    TempDir dir;
    const fs::path out = dir.path() / "args";
    {
        // Stands in for xdg-open and writes down its argument count and first argument. The inner
        // block closes the file before it is run, since the system can refuse to execute a file
        // still open for writing.
        std::ofstream script(dir.path() / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out.string() << "'\n";
    }
    fs::permissions(dir.path() / "xdg-open", fs::perms::owner_all);
    // PATH holds nothing but the temporary directory, so this script is the one found and no real
    // browser opens.
    ScopedEnv env({{"PATH", dir.path().c_str()}, {"DISPLAY", ":0"}, {"HUSHVALE_NO_OPEN_URL", nullptr}});
    DesktopDeviceServices device(*prefs);

    // A shell would split this at the space and the semicolon and expand the $(id) and the
    // backticks. Getting it back unchanged, with a count of 1, shows that none was involved.
    const std::string url = "https://hushvale.example/a b;touch pwned&x=$(id)'\"`id`";
    ASSERT_TRUE(device.OpenUrl(url));
    int status = 0;
    // Blocks until the script has ended, so its output is complete before it is read, and collects
    // the child so that none is left over.
    ASSERT_GT(::waitpid(-1, &status, 0), 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    device.PumpCallbacks();

    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "1\n" + url + "\n");
}

TEST_F(DeviceTest, OpenUrlFailsWhenXdgOpenIsMissing) {
    TempDir empty;
    // An empty directory as the entire PATH guarantees that xdg-open is not found, even where it
    // is installed.
    ScopedEnv env({{"PATH", empty.path().c_str()}, {"DISPLAY", ":0"}, {"HUSHVALE_NO_OPEN_URL", nullptr}});
    DesktopDeviceServices device(*prefs);
    EXPECT_FALSE(device.OpenUrl("https://hushvale.example/"));
    ASSERT_FALSE(log->Lines().empty());
    EXPECT_EQ(log->Lines().back().channel, engine::LogChannel::Warning);
    // rfind with position 0 can match at the start alone, which makes this a prefix test; the rest
    // of the message is left open.
    EXPECT_EQ(log->Lines().back().text.rfind("OpenUrl could not start xdg-open", 0), 0u) << log->Lines().back().text;
}

TEST(LanguageNameTest, FromLocaleNames) {
    // The language part decides in either letter case, whether "_" or "-" follows. The region
    // makes a difference for Chinese, where CN and TW give different names. "C", "POSIX", an empty
    // name and unknown languages fall back to English.
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "German"},
        {"de_AT@euro", "German"},
        {"DE-ch", "German"},
        {"en_US.UTF-8", "English"},
        {"fr_CA", "French"},
        {"es", "Spanish"},
        {"pt-BR", "Portuguese"},
        {"nb_NO.UTF-8", "Norwegian"},
        {"ja_JP.eucJP", "Japanese"},
        {"zh_CN.UTF-8", "ChineseSimplified"},
        {"zh_TW.Big5", "ChineseTraditional"},
        {"C", "English"},
        {"C.UTF-8", "English"},
        {"POSIX", "English"},
        {"", "English"},
        {"xx_YY", "English"},
    };
    for (const auto& [locale, name] : cases) EXPECT_EQ(engine::LanguageNameForLocale(locale), name) << locale;
}

TEST_F(DeviceTest, SystemLanguageTakesTheFirstVariableThatIsSet) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    // The order is LANGUAGE, LC_ALL, LC_MESSAGES, LANG. In the first case LANGUAGE is a list whose
    // empty first entry is skipped, giving French. In the second, empty values count as unset, so
    // LC_MESSAGES decides. "C" does count as set, so it yields English despite a German LANG.
    const Case cases[] = {
        {":fr_FR:de", "de_DE.UTF-8", nullptr, "it_IT", "French"}, {"", "", "it_IT.UTF-8", "de_DE", "Italian"},
        {nullptr, nullptr, nullptr, "sv_SE.UTF-8", "Swedish"},    {nullptr, "C", nullptr, "de_DE", "English"},
        {nullptr, nullptr, nullptr, nullptr, "English"},
    };
    for (const auto& c : cases) {
        // All four are set or unset in every round, so the machine's own locale cannot leak in.
        ScopedEnv env({{"LANGUAGE", c.language}, {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}});
        EXPECT_EQ(DesktopDeviceServices(*prefs).SystemLanguage(), c.expected) << c.expected;
    }
}

TEST_F(DeviceTest, SecureDeviceIdIsMadeOnceAndKeptInThePreferences) {
    const std::string id = DesktopDeviceServices(*prefs).SecureDeviceId();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(prefs->GetString("hvDesktopDeviceId"), id);
    // A new object on the same store gives the same id, so it is read back from the preferences; a
    // different store gets a different one.
    EXPECT_EQ(DesktopDeviceServices(*prefs).SecureDeviceId(), id);

    auto otherPrefs = engine::MakeMemoryPreferenceStore();
    EXPECT_NE(DesktopDeviceServices(*otherPrefs).SecureDeviceId(), id);
}

TEST_F(DeviceTest, SecureDeviceIdSurvivesLostOrDamagedPreferences) {
    DesktopDeviceServices device(*prefs);
    const std::string id = device.SecureDeviceId();
    prefs->DeleteAll();
    // The object remembers its id after the store is emptied and writes it back, so the id stays
    // stable while the program runs.
    EXPECT_EQ(device.SecureDeviceId(), id);
    EXPECT_EQ(prefs->GetString("hvDesktopDeviceId"), id);

    auto damaged = engine::MakeMemoryPreferenceStore();
    // A stored value that is not a well-formed id is replaced, and the replacement is saved over
    // it.
    damaged->SetString("hvDesktopDeviceId", "not-an-id");
    const std::string fresh = DesktopDeviceServices(*damaged).SecureDeviceId();
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_EQ(damaged->GetString("hvDesktopDeviceId"), fresh);
}

TEST_F(DeviceTest, DesktopAdvertisingIdArrivesOnlyOnTheNextPump) {
    DesktopDeviceServices device(*prefs);
    int calls = 0;
    // The starting values differ from the expected answer, so the checks below pass only if the
    // callback wrote them.
    std::string gotId = "unset";
    bool gotTracking = true;
    std::string gotError;
    device.RequestAdvertisingId([&](std::string id, bool tracking, std::string error) {
        ++calls;
        gotId = std::move(id);
        gotTracking = tracking;
        gotError = std::move(error);
    });
    EXPECT_EQ(calls, 0);
    device.PumpCallbacks();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(gotId, "");
    EXPECT_FALSE(gotTracking);
    EXPECT_EQ(gotError, "not supported");
    // A second pump must find nothing: a request is answered once.
    device.PumpCallbacks();
    EXPECT_EQ(calls, 1);
}

TEST_F(DeviceTest, AdvertisingIdAskedForInsideAnAnswerWaitsForTheFollowingPump) {
    engine::FakeDeviceServices fake;
    DesktopDeviceServices desktop(*prefs);
    // Both implementations go through the base class, which holds the fake to the same timing as
    // the desktop one.
    for (engine::DeviceServices* device :
         {static_cast<engine::DeviceServices*>(&fake), static_cast<engine::DeviceServices*>(&desktop)}) {
        int calls = 0;
        // Asks again from inside its own answer. A pump that ran until its queue was empty would
        // reach 3 calls at once; handling just what was queued when it began gives 1, then 2. The
        // last request stays pending and refers to these locals, so the device must not be pumped
        // after this block.
        std::function<void(std::string, bool, std::string)> again = [&](std::string, bool, std::string) {
            if (++calls < 3) device->RequestAdvertisingId(again);
        };
        device->RequestAdvertisingId(again);
        device->PumpCallbacks();
        EXPECT_EQ(calls, 1);
        device->PumpCallbacks();
        EXPECT_EQ(calls, 2);
    }
}

TEST(FakeDeviceTest, AnswersWithItsFieldsOnPump) {
    engine::FakeDeviceServices fake;
    std::string gotId;
    bool gotTracking = false;
    fake.RequestAdvertisingId([&](std::string id, bool tracking, std::string) {
        gotId = std::move(id);
        gotTracking = tracking;
    });
    // The fields are set after the request and still show up in the answer, so the fake reads them
    // when pumped.
    fake.advertisingId = "ad-42";
    fake.trackingEnabled = true;
    EXPECT_EQ(gotId, "");
    fake.PumpCallbacks();
    EXPECT_EQ(gotId, "ad-42");
    EXPECT_TRUE(gotTracking);
    EXPECT_EQ(fake.advertisingIdRequests, 1);

    fake.openUrlResult = false;
    // The fake does not filter schemes: it records the URL and returns openUrlResult, whatever the
    // link.
    EXPECT_FALSE(fake.OpenUrl("javascript:x"));
    EXPECT_EQ(fake.openedUrls, std::vector<std::string>{"javascript:x"});
}

// A hand-built interface list: the kernel's answer varies by machine.
struct Interface {
    unsigned flags;
    int family;  // AF_INET, AF_INET6, AF_PACKET, or 0 for an entry without an address
    const char* address;
};

// Builds the linked list that getifaddrs would return and passes it to the code under test, so
// that results do not depend on the machine.
Reachability ReachabilityOf(const std::vector<Interface>& interfaces) {
    // Both vectors get their full size up front, because the nodes point into them and growing
    // either would leave those pointers dangling.
    std::vector<ifaddrs> nodes(interfaces.size());
    std::vector<sockaddr_storage> addresses(interfaces.size());
    for (size_t i = 0; i < interfaces.size(); ++i) {
        const Interface& in = interfaces[i];
        nodes[i] = ifaddrs{};
        nodes[i].ifa_next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
        nodes[i].ifa_flags = in.flags;
        addresses[i] = sockaddr_storage{};
        addresses[i].ss_family = static_cast<sa_family_t>(in.family);
        if (in.family == AF_INET)
            inet_pton(AF_INET, in.address, &reinterpret_cast<sockaddr_in*>(&addresses[i])->sin_addr);
        if (in.family == AF_INET6)
            inet_pton(AF_INET6, in.address, &reinterpret_cast<sockaddr_in6*>(&addresses[i])->sin6_addr);
        // Real lists can contain entries without an address, so the null pointer has to be
        // tolerated.
        nodes[i].ifa_addr = in.family == 0 ? nullptr : reinterpret_cast<sockaddr*>(&addresses[i]);
    }
    // An empty list is a null head, the same as a system with no interfaces.
    return engine::ReachabilityFromInterfaces(nodes.empty() ? nullptr : nodes.data());
}

TEST(ReachabilityTest, NeedsANonLoopbackInterfaceThatIsUpWithARoutableAddress) {
    // Up means enabled and running means there is a carrier; the "cable out" case has the first
    // without the second.
    constexpr unsigned kUp = IFF_UP | IFF_RUNNING;
    struct Case {
        std::vector<Interface> interfaces;
        Reachability expected;
    };
    // Loopback alone does not count, but it does not spoil a usable interface beside it either. A
    // link-local IPv6 address is not routable, and packet or address-less entries carry no IP
    // address, so these leave the device unreachable.
    const Case cases[] = {
        {{}, Reachability::NotReachable},
        {{{kUp | IFF_LOOPBACK, AF_INET, "127.0.0.1"}, {kUp | IFF_LOOPBACK, AF_INET6, "::1"}},
         Reachability::NotReachable},
        {{{kUp | IFF_LOOPBACK, AF_INET, "127.0.0.1"}, {kUp, AF_INET, "192.0.2.7"}}, Reachability::ViaLocalAreaNetwork},
        {{{kUp, AF_INET6, "2001:db8::5"}}, Reachability::ViaLocalAreaNetwork},
        {{{0, AF_INET, "192.0.2.7"}}, Reachability::NotReachable},
        {{{IFF_UP, AF_INET, "192.0.2.7"}}, Reachability::NotReachable},  // cable out
        {{{kUp, AF_PACKET, nullptr}, {kUp, 0, nullptr}}, Reachability::NotReachable},
        {{{kUp, AF_INET6, "fe80::1"}}, Reachability::NotReachable},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ReachabilityOf(cases[i].interfaces), cases[i].expected) << "case " << i;
}

TEST_F(DeviceTest, DesktopScreenDefaultsAndResolution) {
    DesktopDeviceServices device(*prefs);
    EXPECT_EQ(device.ScreenWidth(), 1280);
    EXPECT_EQ(device.ScreenHeight(), 720);
    EXPECT_EQ(device.Dpi(), 96.0f);
    EXPECT_EQ(device.PlatformName(), "desktop");
    device.SetResolution(1920, 1080);
    // A zero width rejects the whole call: the valid height of 600 is not applied, and 1920 by
    // 1080 stays.
    device.SetResolution(0, 600);
    EXPECT_EQ(device.ScreenWidth(), 1920);
    EXPECT_EQ(device.ScreenHeight(), 1080);
}

}  // namespace
