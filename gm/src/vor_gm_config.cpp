#include "gm/vor_gm_config.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdlib>

#include "engine/application.hpp"
#include "engine/device.hpp"
#include "engine/preferences.hpp"
#include "engine/time.hpp"
#include "gm/vor_gm.hpp"
#include "runtime/device_utility.hpp"
#include "text_form.hpp"

namespace VantorGM {

namespace {

// Position is the month number minus one. Writing and parsing share this table, so changing a
// spelling would make dates already stored under the old one unreadable.
constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};

// A missing key reads as an empty string, so callers can't tell "never stored" from "stored
// empty".
std::string Stored(std::string_view key) { return engine::Prefs().GetString(key, ""); }
void Store(std::string_view key, std::string_view value) { engine::Prefs().SetString(key, value); }
// Only a stored 1 counts as true; a missing key or another number is false.
bool StoredFlag(std::string_view key) { return engine::Prefs().GetInt(key, 0) == 1; }
void StoreFlag(std::string_view key, bool value) { engine::Prefs().SetInt(key, value ? 1 : 0); }

}  // namespace

engine::StaticEvent<> VorGmConfig::AdvertisingIdReceived;

VorGmConfig::VorGmConfig(int gameId, std::string secretKey) : _gameId(gameId), _secretKey(std::move(secretKey)) {
    _deviceId = SavedDeviceId();
    if (_deviceId.empty()) {
        _deviceId = VantorUtilities::DeviceUtility::GetDeviceUniqueId();
        SetSavedDeviceId(_deviceId);
    }
    _language = engine::Device().SystemLanguage();
    _deviceModel = VantorUtilities::DeviceUtility::GetDeviceModel();
    _deviceOs = VantorUtilities::DeviceUtility::GetDeviceOs();
    if (engine::Prefs().HasKey("gmIsFirstTime")) {
        _isFirstSession = false;
    } else {
        _isFirstSession = true;
        engine::Prefs().SetInt("gmIsFirstTime", 0);
        SetInitialLaunchTime(engine::Time::UtcNow());
    }
    engine::Device().RequestAdvertisingId(
        _life.Guard([this](const std::string& id, bool trackingEnabled, const std::string& error) {
            OnAdvertisingId(id, trackingEnabled, error);
        }));
}

VorGmConfig::~VorGmConfig() = default;

void VorGmConfig::OnAdvertisingId(const std::string& id, bool trackingEnabled, const std::string&) {
    _log.Debug(fmt::format("Advertising Id Received. Id: {0}, TrackingEnabled: {1}", LoggableText(id),
                           trackingEnabled ? "True" : "False"));
    _isAdvertisingIdReceived = true;
    if (id == kRefusedAdvertisingId) {
        engine::Prefs().DeleteKey("gmAdvertisingId");
        return;
    }
    SetAdvertisingId(id);
    AdvertisingIdReceived.Raise();
}

// Platforms other than the two phones report the simulated number, which the controller copies
// from its build settings in OnAwake.
int VorGmConfig::PlatformId() const {
    switch (engine::Device().Platform()) {
        case engine::PlatformKind::IPhone: return 1;
        case engine::PlatformKind::Android: return 2;
        default: return VorGm::SimulatePlatform;
    }
}

std::string VorGmConfig::ClientVersionText() const { return engine::Device().ApplicationVersion(); }

float VorGmConfig::ClientVersion() const {
    // The leading decimal number: "1.4" is 1.4; a three-part "1.4.2" reads as its major.minor.
    const std::string text = ClientVersionText();
    // A text with no leading number leaves this at 0, since from_chars doesn't touch the value
    // when it fails.
    float value = 0.0f;
    std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return value;
}

// The stored date means midnight UTC. A first launch at 23:00 on the 1st read at 01:00 on the 2nd
// is 25 hours after that midnight, so the age is 1. A clock set back would give a negative count,
// which becomes 0.
int VorGmConfig::UserAge() const {
    const auto days = std::chrono::floor<std::chrono::days>(engine::Time::UtcNow() - InitialLaunchTime());
    return static_cast<int>(std::max<std::int64_t>(0, days.count()));
}

std::string VorGmConfig::FormatStoredDate(TimePoint utc) {
    // Rounding down to whole days is what drops the time of day. The day number is written without
    // padding, as in "5 March 2026".
    const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(utc)};
    return fmt::format("{} {} {}", static_cast<unsigned>(ymd.day()), kMonths[static_cast<unsigned>(ymd.month()) - 1],
                       static_cast<int>(ymd.year()));
}

std::optional<VorGmConfig::TimePoint> VorGmConfig::ParseStoredDate(std::string_view text) {
    // "17 December 2026": day, month name (any case), year.
    auto word = [&text]() {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        // For the last word find returns npos, and min turns that into the end of the text. An
        // exhausted text yields an empty word, which the checks further down reject.
        const std::size_t end = std::min(text.find(' '), text.size());
        std::string_view w = text.substr(0, end);
        text.remove_prefix(end);
        return w;
    };
    // The three calls consume the text from left to right, so their order must match the order
    // written by FormatStoredDate. Anything but spaces after the year makes the text invalid.
    const std::string_view dayText = word(), monthText = word(), yearText = word();
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty()) return std::nullopt;
    const auto day = ParseInt(dayText);
    const auto year = ParseInt(yearText);
    if (!day || !year || *year < 1 || *year > 9999) return std::nullopt;
    // Stays 0 when no name matches, and 0 is rejected before the date is returned.
    unsigned month = 0;
    for (unsigned i = 0; i < kMonths.size(); ++i) {
        const std::string_view name = kMonths[i];
        // Equal lengths are required first, which keeps the index into monthText within bounds in
        // the loop below.
        if (name.size() != monthText.size()) continue;
        bool same = true;
        for (std::size_t c = 0; c < name.size(); ++c)
            same = same && std::tolower(name[c]) == std::tolower(monthText[c]);
        if (same) month = i + 1;
    }
    // A negative day becomes 0 instead of wrapping to a large unsigned number, and ok() then
    // refuses it. It also refuses days the month doesn't have, such as 31 April.
    const std::chrono::year_month_day ymd{std::chrono::year{*year}, std::chrono::month{month},
                                          std::chrono::day{static_cast<unsigned>(std::max(0, *day))}};
    if (month == 0 || !ymd.ok()) return std::nullopt;
    return std::chrono::sys_days{ymd};
}

// A missing or unreadable date reads as the present moment. That fallback isn't saved, so the next
// read gives a later time again.
VorGmConfig::TimePoint VorGmConfig::ReadDate(std::string_view key) const {
    if (auto date = ParseStoredDate(Stored(key))) return *date;
    return engine::Time::UtcNow();
}

VorGmConfig::TimePoint VorGmConfig::InitialLaunchTime() const { return ReadDate("gmInitialLaunchTime"); }
void VorGmConfig::SetInitialLaunchTime(TimePoint value) { Store("gmInitialLaunchTime", FormatStoredDate(value)); }
VorGmConfig::TimePoint VorGmConfig::LastActiveAt() const { return ReadDate("gmLastActiveAt"); }
void VorGmConfig::SetLastActiveAt(TimePoint value) { Store("gmLastActiveAt", FormatStoredDate(value)); }

std::string VorGmConfig::AdvertisingId() const { return Stored("gmAdvertisingId"); }
void VorGmConfig::SetAdvertisingId(std::string_view value) { Store("gmAdvertisingId", value); }
std::string VorGmConfig::ConversionData() const { return Stored("gmConversionData"); }
void VorGmConfig::SetConversionData(std::string_view value) { Store("gmConversionData", value); }
std::string VorGmConfig::RefSource() const { return Stored("gmRefSource"); }
void VorGmConfig::SetRefSource(std::string_view value) { Store("gmRefSource", value); }
std::string VorGmConfig::RefCampaign() const { return Stored("gmRefCampaign"); }
void VorGmConfig::SetRefCampaign(std::string_view value) { Store("gmRefCampaign", value); }
std::string VorGmConfig::RefAdGroup() const { return Stored("gmRefAdGroup"); }
void VorGmConfig::SetRefAdGroup(std::string_view value) { Store("gmRefAdGroup", value); }
std::string VorGmConfig::RefCreative() const { return Stored("gmRefCreative"); }
void VorGmConfig::SetRefCreative(std::string_view value) { Store("gmRefCreative", value); }
std::string VorGmConfig::PushToken() const { return Stored("gmPushToken"); }
void VorGmConfig::SetPushToken(std::string_view value) { Store("gmPushToken", value); }
bool VorGmConfig::IsAttributionUpdated() const { return StoredFlag("gmIsAttributionUpdated"); }
void VorGmConfig::SetIsAttributionUpdated(bool value) { StoreFlag("gmIsAttributionUpdated", value); }
bool VorGmConfig::IsPushTokenSent() const { return StoredFlag("gmIsPushTokenSent"); }
void VorGmConfig::SetIsPushTokenSent(bool value) { StoreFlag("gmIsPushTokenSent", value); }
std::string VorGmConfig::SavedDeviceId() const { return Stored("gmDeviceId"); }
void VorGmConfig::SetSavedDeviceId(std::string_view value) { Store("gmDeviceId", value); }
bool VorGmConfig::IsAdvertisingIdUpdated() const { return StoredFlag("gmAdvertisingIdUpdated"); }
void VorGmConfig::SetIsAdvertisingIdUpdated(bool value) { StoreFlag("gmAdvertisingIdUpdated", value); }

// The fallback is made on reading and isn't stored, so RefSource still returns an empty text when
// no source is known.
std::string VorGmConfig::GetNonEmptyRefSource() const {
    std::string source = RefSource();
    return source.empty() ? "Organic" : source;
}

}  // namespace VantorGM
