// The dashboard page in headless Chromium against a live tracker: what a person would see.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "tracker_fixture.hpp"

namespace {

using namespace tracker_testing;

// Gives the first browser found, or an empty string, on which the test skips.
std::string Chromium() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (std::filesystem::exists(path)) return path;
    return {};
}

// Runs the browser on the page; gives what it printed (the DOM with --dump-dom).
std::string RunChromium(const std::string& browser, const std::filesystem::path& profile, const std::string& what,
                        const std::string& url) {
    // The tracker's certificate comes from its own CA, which this throwaway profile does not know.
    std::string command = browser + " --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run" +
                          " --ignore-certificate-errors --user-data-dir=" + profile.string() +
                          " --virtual-time-budget=4000 --window-size=1280,900 " + what + " '" + url + "' 2>/dev/null";
    // The virtual time budget lets the page's scripts and timers run before the browser dumps the
    // DOM or takes its picture. Its error output is discarded, so only standard output is
    // collected. If the pipe cannot be opened the result stays empty, and the caller's search for
    // the page title fails.
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
        ::pclose(pipe);
    }
    return out;
}

// Registers three players and gives each one two sessions, a progress report and a performance
// report, so that every part of the page has rows. The first player's id comes back through
// firstId, since gtest's ASSERT macros need a function returning void.
void Populate(const LiveTracker& live, std::string& firstId) {
    // The third id is markup, to show how the page treats text sent by a client.
    const char* devices[] = {"desktop-7f3a", "laptop-19c2", "<img src=x onerror=alert(1)>"};
    for (const char* device : devices) {
        auto res = live.Post("initialize", Body(Initialize(device)));
        ASSERT_TRUE(res && res->status == 200);
        const std::string id = std::to_string(Json(res->body)["playerId"].get<std::int64_t>());
        if (firstId.empty()) firstId = id;
        // Each key is the player id, an underscore and a time. Read as Unix seconds, the two times
        // fall on the consecutive days that the test looks for on the page. The list is sent as a
        // JSON text inside a string field.
        const std::string sessions = R"({"impressionDataList":[{"k":")" + id +
                                     R"(_1798000000","d":95,"i":"{}"},{"k":")" + id +
                                     R"(_1798090000","d":40,"i":"{}"}]})";
        ASSERT_EQ(
            live.Post("updateSessionData", Body(With(Common(), {{"playerId", id}, {"sessionData", sessions}})))->status,
            200);
        // Only the desktop, whose id starts with 'd', gets the L002 step; for the other two the
        // list closes after L001. That gives the funnel a step which fewer players reached.
        const std::string progress =
            std::string(R"([{"stepName":"GameStart","stepCount":1,"stepDuration":3,"status":1},)") +
            R"({"stepName":"L001","stepCount":1,"stepDuration":42,"status":1})" +
            (device[0] == 'd' ? R"(,{"stepName":"L002","stepCount":2,"stepDuration":80,"status":0}])" : "]");
        ASSERT_EQ(
            live.Post("updatePlayerProgress", Body(With(Common(), {{"playerId", id}, {"progress", progress}})))->status,
            200);
        // The laptop reports quality 7 and the other two 10, so the reports cover two settings.
        ASSERT_EQ(live.Post("performance", Body(With(Common(), {{"deviceModel", "PC"},
                                                                {"deviceOs", "Linux"},
                                                                {"qualitySetting", device[0] == 'l' ? "7" : "10"},
                                                                {"initialFps", "48"},
                                                                {"finalFps", "60"}})))
                      ->status,
                  200);
    }
    // The common fields alone are not enough for a payment, which puts the "missing field" text on
    // the page.
    live.Post("payment", Body(Common()));  // a refused request for the request list
}

TEST(DashboardTest, PageShowsPlayersSessionsFunnelQualityAndRequestsAsText) {
    const std::string browser = Chromium();
    // Skips before a tracker is started.
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    LiveTracker live;
    std::string firstId;
    Populate(live, firstId);
    TempDir profile;
    const std::string url = "https://127.0.0.1:" + std::to_string(live.server->Port()) + "/dashboard";

    // First pass: the DOM after scripts have run, so text they filled in can be searched.
    const std::string dom = RunChromium(browser, profile.path, "--dump-dom", url);
    ASSERT_NE(dom.find("Hushvale tracker"), std::string::npos) << dom.substr(0, 500);
    // A double holds whole numbers exactly only up to 2^53, so a script that parsed a larger id as
    // a number could show other digits.
    EXPECT_NE(dom.find(firstId), std::string::npos) << "player ids are shown whole, not rounded to doubles";
    for (const char* shown : {"desktop-7f3a", "2026-12-23", "2026-12-24", "GameStart", "L002", "updatePlayerProgress",
                              "missing field", "performance reports"})
        EXPECT_NE(dom.find(shown), std::string::npos) << shown;
    // A hostile device id is shown as text, never made into an element.
    EXPECT_NE(dom.find("&lt;img src=x onerror="), std::string::npos);
    // A dumped DOM writes attributes in double quotes, so a real element would appear as <img
    // src="x", unlike the unquoted text that was sent.
    EXPECT_EQ(dom.find("<img src=\"x\""), std::string::npos);

    const std::filesystem::path shot = profile.path / "dashboard.png";
    // Second pass with the same profile, this time for the picture; what it prints is not needed.
    RunChromium(browser, profile.path, "--screenshot=" + shot.string(), url);
    ASSERT_TRUE(std::filesystem::exists(shot));
    std::ifstream png(shot, std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    // A PNG file starts with a non-text byte followed by the letters PNG, so the comparison begins
    // at the second byte.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_GT(std::filesystem::file_size(shot), 20000u) << "a page with content, not a blank one";
    // With the variable set, the picture is also copied there, replacing one from an earlier run.
    if (const char* keep = std::getenv("HUSHVALE_SCREENSHOT_DIR"))
        std::filesystem::copy_file(shot, std::filesystem::path(keep) / "tracker_dashboard.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
