#pragma once
// What the device tells and does for the game and the management client: identity, language, screen,
// network, the advertising id, opening links and a stable device id.
//
// Answers that a phone gives asynchronously are delivered by PumpCallbacks(), which the frame loop
// calls once per frame; every platform waits for it, so no caller ever sees an answer early.
#include <sys/types.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ifaddrs;

namespace engine {

class PreferenceStore;

enum class Reachability { NotReachable = 0, ViaCarrierData = 1, ViaLocalAreaNetwork = 2 };
enum class PlatformKind { Desktop, Android, IPhone };

using AdvertisingIdCallback = std::function<void(std::string id, bool trackingEnabled, std::string error)>;

class DeviceServices {
public:
    virtual ~DeviceServices();

    virtual std::string ApplicationIdentifier() const = 0;
    virtual std::string ApplicationVersion() const = 0;
    // English name of the user's language, as one word: "English", "German", "ChineseSimplified".
    virtual std::string SystemLanguage() const = 0;
    virtual PlatformKind Platform() const = 0;
    virtual std::string PlatformName() const = 0;  // "desktop", "android", "iphone"
    virtual std::string OperatingSystem() const = 0;
    virtual std::string DeviceModel() const = 0;

    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    virtual float Dpi() const = 0;
    virtual void SetResolution(int width, int height) = 0;
    // The size the 3D scene is drawn at, set by the graphics quality: the screen, and the UI on it, keep
    // their size and the scene is scaled up to fill it. 0 × 0, the start: the screen's own size.
    virtual int RenderWidth() const = 0;
    virtual int RenderHeight() const = 0;
    virtual void SetRenderResolution(int width, int height) = 0;
    // -1: the platform's default rate.
    virtual int TargetFrameRate() const = 0;
    virtual void SetTargetFrameRate(int fps) = 0;
    virtual int VSyncCount() const = 0;
    virtual void SetVSyncCount(int count) = 0;

    virtual Reachability InternetReachability() const = 0;

    // Answered on a later PumpCallbacks(), never inside this call.
    virtual void RequestAdvertisingId(AdvertisingIdCallback done) = 0;

    // Opens an http, https, market or itms-apps link outside the game; anything else is refused.
    // Returns whether the link was handed on.
    virtual bool OpenUrl(const std::string& url) = 0;

    // An id for this device that stays the same across runs.
    virtual std::string SecureDeviceId() = 0;

    // Delivers pending asynchronous answers; call on the frame thread.
    virtual void PumpCallbacks() = 0;
};

// Work queued now to run later from Deliver(), in order. Post() may come from any thread; what is posted
// while Deliver() runs waits for the next Deliver().
class PendingCallbacks {
public:
    void Post(std::function<void()> fn);
    void Deliver();

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
};

// Whether OpenUrl may hand this on: an http, https, market or itms-apps scheme (any case), something
// after the colon, and no control characters.
bool IsOpenableUrl(std::string_view url);

// "de_DE.UTF-8" -> "German". Unknown languages, "C" and "POSIX" -> "English".
std::string LanguageNameForLocale(std::string_view locale);

// ViaLocalAreaNetwork when a non-loopback interface is up and running with an IPv4 or a non-link-local
// IPv6 address; otherwise NotReachable.
Reachability ReachabilityFromInterfaces(const ifaddrs* list);

class DesktopDeviceServices final : public DeviceServices {
public:
    explicit DesktopDeviceServices(PreferenceStore& prefs);
    ~DesktopDeviceServices() override;
    DesktopDeviceServices(const DesktopDeviceServices&) = delete;
    DesktopDeviceServices& operator=(const DesktopDeviceServices&) = delete;

    std::string ApplicationIdentifier() const override;
    std::string ApplicationVersion() const override;
    // From LANGUAGE (its first entry), LC_ALL, LC_MESSAGES, LANG: the first one set.
    std::string SystemLanguage() const override;
    PlatformKind Platform() const override { return PlatformKind::Desktop; }
    std::string PlatformName() const override { return "desktop"; }
    std::string OperatingSystem() const override;  // "Linux 6.1.0-18-amd64 x86_64"
    std::string DeviceModel() const override { return "Desktop"; }

    int ScreenWidth() const override { return width_; }
    int ScreenHeight() const override { return height_; }
    float Dpi() const override { return 96.0f; }
    void SetResolution(int width, int height) override;
    int RenderWidth() const override { return renderWidth_; }
    int RenderHeight() const override { return renderHeight_; }
    // A side below 1 goes back to the screen's size.
    void SetRenderResolution(int width, int height) override;
    int TargetFrameRate() const override { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) override { targetFrameRate_ = fps; }
    int VSyncCount() const override { return vSyncCount_; }
    void SetVSyncCount(int count) override { vSyncCount_ = count; }

    Reachability InternetReachability() const override;
    // nullopt goes back to asking the network interfaces.
    void OverrideReachability(std::optional<Reachability> reachability) { reachabilityOverride_ = reachability; }

    // A desktop has no advertising id: answers "", tracking off, error "not supported".
    void RequestAdvertisingId(AdvertisingIdCallback done) override;

    // Starts `xdg-open <url>` directly, without a shell. With HUSHVALE_NO_OPEN_URL=1, or without a
    // display, only logs the link and returns true.
    bool OpenUrl(const std::string& url) override;

    // 32 hex digits from std::random_device, made on first use and kept in the preferences under
    // "hvDesktopDeviceId"; written back if the preferences lose it.
    std::string SecureDeviceId() override;

    // Also reaps finished xdg-open children.
    void PumpCallbacks() override;

private:
    void ReapChildren();

    PreferenceStore& prefs_;
    int width_ = 1280;
    int height_ = 720;
    int renderWidth_ = 0;
    int renderHeight_ = 0;
    int targetFrameRate_ = -1;
    int vSyncCount_ = 1;
    std::optional<Reachability> reachabilityOverride_;
    std::string deviceId_;
    PendingCallbacks pending_;
    std::vector<pid_t> children_;
};

// Every answer is a public field for the test to set; calls are recorded.
class FakeDeviceServices final : public DeviceServices {
public:
    std::string applicationIdentifier = "com.hushvale.test";
    std::string applicationVersion = "0.0.0";
    std::string systemLanguage = "English";
    PlatformKind platform = PlatformKind::Desktop;
    std::string platformName = "desktop";
    std::string operatingSystem = "Fake OS 1.0";
    std::string deviceModel = "Fake Device";
    int screenWidth = 1280;
    int screenHeight = 720;
    int renderWidth = 0;
    int renderHeight = 0;
    float dpi = 96.0f;
    int targetFrameRate = -1;
    int vSyncCount = 1;
    Reachability reachability = Reachability::ViaLocalAreaNetwork;
    // Read when the answer is delivered, so a test may change them between request and pump.
    std::string advertisingId;
    bool trackingEnabled = false;
    std::string advertisingIdError;
    bool openUrlResult = true;
    std::string secureDeviceId = "0123456789abcdef0123456789abcdef";

    std::vector<std::string> openedUrls;  // every URL asked for, refused or not
    int advertisingIdRequests = 0;
    int pumps = 0;

    std::string ApplicationIdentifier() const override { return applicationIdentifier; }
    std::string ApplicationVersion() const override { return applicationVersion; }
    std::string SystemLanguage() const override { return systemLanguage; }
    PlatformKind Platform() const override { return platform; }
    std::string PlatformName() const override { return platformName; }
    std::string OperatingSystem() const override { return operatingSystem; }
    std::string DeviceModel() const override { return deviceModel; }
    int ScreenWidth() const override { return screenWidth; }
    int ScreenHeight() const override { return screenHeight; }
    float Dpi() const override { return dpi; }
    void SetResolution(int width, int height) override {
        screenWidth = width;
        screenHeight = height;
    }
    int RenderWidth() const override { return renderWidth; }
    int RenderHeight() const override { return renderHeight; }
    void SetRenderResolution(int width, int height) override {
        renderWidth = width;
        renderHeight = height;
    }
    int TargetFrameRate() const override { return targetFrameRate; }
    void SetTargetFrameRate(int fps) override { targetFrameRate = fps; }
    int VSyncCount() const override { return vSyncCount; }
    void SetVSyncCount(int count) override { vSyncCount = count; }
    Reachability InternetReachability() const override { return reachability; }
    void RequestAdvertisingId(AdvertisingIdCallback done) override;
    bool OpenUrl(const std::string& url) override {
        openedUrls.push_back(url);
        return openUrlResult;
    }
    std::string SecureDeviceId() override { return secureDeviceId; }
    void PumpCallbacks() override {
        ++pumps;
        pending_.Deliver();
    }

private:
    PendingCallbacks pending_;
};

}  // namespace engine
