/*
 * Reports facts about the machine the game runs on, such as its language, system and network, and
 * opens links in the player's browser. Answers that go to a callback are queued in
 * PendingCallbacks and run later from PumpCallbacks, so a caller is not called back from inside
 * its own request. On the desktop OpenUrl starts xdg-open as a child process and keeps its pid in
 * children_ until PumpCallbacks or the destructor collects it. The device id lives in the
 * preference store, with a copy in memory for the running session. Emscripten builds ask the
 * browser about the network and let it open links.
 */
#include "engine/device.hpp"

#include <fmt/format.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "engine/log.hpp"
#include "engine/preferences.hpp"

// Handed to posix_spawnp so that the child sees the game's own environment, DISPLAY and PATH among
// it.
extern char** environ;

namespace engine {

namespace {

constexpr std::string_view kDeviceIdKey = "hvDesktopDeviceId";

#ifdef __EMSCRIPTEN__
// Lets OpenUrl skip its check for a display server, which means nothing inside a browser.
constexpr bool kBrowser = true;
#else
constexpr bool kBrowser = false;
#endif

// ASCII only, whatever the C locale says; bytes of UTF-8 text pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative and count as
// below 0x20.
bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

bool EnvIs(const char* name, std::string_view value) {
    const char* v = std::getenv(name);
    return v != nullptr && value == v;
}

// A variable that is exported but empty counts as not set.
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// Log lines are one line each: a URL must not be able to forge another.
std::string Printable(std::string_view text) {
    std::string out(text);
    std::replace_if(out.begin(), out.end(), IsControl, '?');
    return out;
}

bool IsDeviceId(std::string_view id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Each of the four 32-bit draws is padded to eight digits, so 0x2a becomes "0000002a". Without the
// padding the id could be shorter than the 32 digits IsDeviceId demands, and SecureDeviceId would
// replace it later.
std::string NewDeviceId() {
    std::random_device rd;
    std::string id;
    for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", static_cast<unsigned>(rd()));
    return id;
}

}  // namespace

DeviceServices::~DeviceServices() = default;

void PendingCallbacks::Post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
}

void PendingCallbacks::Deliver() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex_);
        // The swap empties queue_ in one step, so a callback runs once and posting threads wait
        // only briefly.
        ready.swap(queue_);
    }
    // Outside the lock: a callback may ask again, which lands in the next Deliver().
    for (auto& fn : ready) fn();
}

bool IsOpenableUrl(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon + 1 == url.size()) return false;
    if (std::any_of(url.begin(), url.end(), IsControl)) return false;
    std::string scheme;
    for (char c : url.substr(0, colon)) scheme += Lower(c);
    return scheme == "http" || scheme == "https" || scheme == "market" || scheme == "itms-apps";
}

// "pt_BR.UTF-8" is cut to "pt_BR", lowered to "pt_br" and split into "pt" and "br", which gives
// "Portuguese". Only Chinese looks at the region.
std::string LanguageNameForLocale(std::string_view locale) {
    // "ll", "ll_RR", "ll-RR", each optionally followed by ".codeset" and "@modifier".
    const size_t end = std::min(locale.find_first_of(".@"), locale.size());
    std::string tag;
    for (char c : locale.substr(0, end)) tag += (c == '-') ? '_' : Lower(c);
    const std::string lang = tag.substr(0, tag.find('_'));
    const std::string region = tag.find('_') == std::string::npos ? "" : tag.substr(tag.find('_') + 1);

    if (lang == "zh") {
        // The region is all that follows the first underscore, so "zh-Hant-HK" leaves "hant_hk"
        // and needs the prefix test. A bare "zh" is taken as simplified.
        const bool traditional = region == "tw" || region == "hk" || region == "mo" || region.starts_with("hant");
        return traditional ? "ChineseTraditional" : "ChineseSimplified";
    }
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"af", "Afrikaans"},  {"ar", "Arabic"},   {"be", "Belarusian"}, {"bg", "Bulgarian"},  {"ca", "Catalan"},
        {"cs", "Czech"},      {"da", "Danish"},   {"de", "German"},     {"el", "Greek"},      {"en", "English"},
        {"es", "Spanish"},    {"et", "Estonian"}, {"eu", "Basque"},     {"fi", "Finnish"},    {"fr", "French"},
        {"he", "Hebrew"},     {"hi", "Hindi"},    {"hu", "Hungarian"},  {"id", "Indonesian"}, {"is", "Icelandic"},
        {"it", "Italian"},    {"ja", "Japanese"}, {"ko", "Korean"},     {"lt", "Lithuanian"}, {"lv", "Latvian"},
        {"nb", "Norwegian"},  {"nl", "Dutch"},    {"nn", "Norwegian"},  {"no", "Norwegian"},  {"pl", "Polish"},
        {"pt", "Portuguese"}, {"ro", "Romanian"}, {"ru", "Russian"},    {"sk", "Slovak"},     {"sl", "Slovenian"},
        {"sv", "Swedish"},    {"th", "Thai"},     {"tr", "Turkish"},    {"uk", "Ukrainian"},  {"vi", "Vietnamese"},
    };
    for (const auto& [code, name] : kNames) {
        if (lang == code) return std::string(name);
    }
    // Reached by languages without an entry and by the locales "C" and "POSIX".
    return "English";
}

// Looks for one interface that is up, running, not loopback and has a usable address. That shows a
// network is attached, not that a server answers. The caller keeps ownership of the list.
Reachability ReachabilityFromInterfaces(const ifaddrs* list) {
    for (const ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
        // getifaddrs lists interfaces without an address too, with a null pointer here.
        if (ifa->ifa_addr == nullptr) continue;
        const unsigned flags = ifa->ifa_flags;
        if ((flags & IFF_LOOPBACK) != 0 || (flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0) continue;
        if (ifa->ifa_addr->sa_family == AF_INET) return Reachability::ViaLocalAreaNetwork;
        if (ifa->ifa_addr->sa_family == AF_INET6) {
            // fe80::/10 reaches only the local link, never the internet.
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(ifa->ifa_addr);
            if (!IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr)) return Reachability::ViaLocalAreaNetwork;
        }
    }
    return Reachability::NotReachable;
}

DesktopDeviceServices::DesktopDeviceServices(PreferenceStore& prefs) : prefs_(prefs) {}

// Collects only children that have ended; a browser still open is neither waited for nor stopped.
DesktopDeviceServices::~DesktopDeviceServices() { ReapChildren(); }

std::string DesktopDeviceServices::ApplicationIdentifier() const { return HUSHVALE_APP_ID; }

std::string DesktopDeviceServices::ApplicationVersion() const { return HUSHVALE_APP_VERSION; }

// LANGUAGE goes before the locale variables. Its first non-empty entry decides, so ":de:en" gives
// "German"; a list of nothing but colons falls through to LC_ALL and the rest.
std::string DesktopDeviceServices::SystemLanguage() const {
    if (const char* language = std::getenv("LANGUAGE")) {
        // A colon-separated list in order of preference.
        std::string_view list(language);
        while (!list.empty()) {
            const size_t colon = std::min(list.find(':'), list.size());
            if (colon > 0) return LanguageNameForLocale(list.substr(0, colon));
            list.remove_prefix(std::min(colon + 1, list.size()));
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return LanguageNameForLocale(value);
    }
    return "English";
}

std::string DesktopDeviceServices::OperatingSystem() const {
    utsname u{};
    if (::uname(&u) != 0) return "Unknown";
    return fmt::format("{} {} {}", u.sysname, u.release, u.machine);
}

// Stores the size only. A refused call leaves the previous one in place.
void DesktopDeviceServices::SetResolution(int width, int height) {
    if (width <= 0 || height <= 0) {
        Log::Warning(fmt::format("SetResolution ignored {}x{}: both sides must be positive", width, height));
        return;
    }
    width_ = width;
    height_ = height;
}

// 0x0 stands for rendering at the screen's size. One side that is not positive resets both, so
// 1280x0 is stored as 0x0 and no half-set pair remains.
void DesktopDeviceServices::SetRenderResolution(int width, int height) {
    const bool screen = width <= 0 || height <= 0;
    renderWidth_ = screen ? 0 : width;
    renderHeight_ = screen ? 0 : height;
}

Reachability DesktopDeviceServices::InternetReachability() const {
    if (reachabilityOverride_) return *reachabilityOverride_;
#ifdef __EMSCRIPTEN__
    // The page's network is the browser's to know; it cannot tell a phone's carrier from a LAN.
    return EM_ASM_INT({ return navigator.onLine ? 1 : 0; }) != 0 ? Reachability::ViaLocalAreaNetwork
                                                                 : Reachability::NotReachable;
#endif
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return Reachability::NotReachable;
    const Reachability r = ReachabilityFromInterfaces(list);
    ::freeifaddrs(list);
    return r;
}

// The refusal is queued like a real answer would be, so the caller hears of it at the next
// PumpCallbacks.
void DesktopDeviceServices::RequestAdvertisingId(AdvertisingIdCallback done) {
    if (!done) return;
    pending_.Post([done = std::move(done)] { done("", false, "not supported"); });
}

// True means the request was handed on, or only logged where links are switched off or no display
// exists. It does not tell whether a page opened.
bool DesktopDeviceServices::OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning(fmt::format("OpenUrl refused \"{}\": only http, https, market and itms-apps links are opened",
                                 Printable(url)));
        return false;
    }
    if (EnvIs("HUSHVALE_NO_OPEN_URL", "1") || (!kBrowser && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY"))) {
        Log::Info("OpenUrl: " + url);
        return true;
    }
#ifdef __EMSCRIPTEN__
    // A new tab of the browser the game runs in.
    EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener'); }, url.c_str());
    return true;
#endif

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with no blocked signals and default SIGPIPE, whatever the game set for itself.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without these flags posix_spawn ignores the signal mask and the default set prepared above.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The browser has no business with our log file, database or sockets.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

    char program[] = "xdg-open";
    // argv wants writable strings, hence the copies. No shell is involved: the whole address is
    // one argument, so '&' or ';' in it has no special meaning.
    std::string argument = url;
    std::array<char*, 3> argv{program, argument.data(), nullptr};
    pid_t pid = 0;
    // The error comes back as the return value, not in errno, so strerror gets rc.
    const int rc = ::posix_spawnp(&pid, program, &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        Log::Warning(fmt::format("OpenUrl could not start xdg-open: {}", std::strerror(rc)));
        return false;
    }
    // Kept for ReapChildren; a child that is never waited for would stay as a zombie after it
    // ends.
    children_.push_back(pid);
    return true;
}

// A well-formed id in the store wins over the one in memory. If the store has none, the id already
// used in this session is written again rather than a new one drawn, so the answer stays the same
// while the game runs.
std::string DesktopDeviceServices::SecureDeviceId() {
    const std::string stored = prefs_.GetString(kDeviceIdKey);
    if (IsDeviceId(stored)) {
        deviceId_ = stored;
        return stored;
    }
    if (deviceId_.empty()) deviceId_ = NewDeviceId();
    prefs_.SetString(kDeviceIdKey, deviceId_);
    return deviceId_;
}

void DesktopDeviceServices::PumpCallbacks() {
    pending_.Deliver();
    ReapChildren();
}

void DesktopDeviceServices::ReapChildren() {
    // xdg-open may run as long as the browser does, so never wait; a child gone already (-1) is dropped too.
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        // waitpid gives 0 while the child still runs, which keeps the pid in the list; the pid
        // itself means it has ended and is now collected.
        return ::waitpid(pid, &status, WNOHANG) != 0;
    });
}

// Counts the request even without a callback. The answer fields are read at delivery, not here, so
// a test may set them after asking; the object must still exist by then.
void FakeDeviceServices::RequestAdvertisingId(AdvertisingIdCallback done) {
    ++advertisingIdRequests;
    if (!done) return;
    pending_.Post([this, done = std::move(done)] { done(advertisingId, trackingEnabled, advertisingIdError); });
}

}  // namespace engine
