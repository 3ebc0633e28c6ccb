// The hushvale-tracker executable as a child process: start-up output, kill -9 and restart.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "support/child_process.hpp"
#include "tracker_fixture.hpp"

namespace {

using namespace tracker_testing;

using test_support::ReadAll;

// Runs the tracker binary as a child. Each object has its own output and port file, so a second
// process on the same data directory cannot be mistaken for the first by a port file left behind.
class TrackerProcess {
public:
    // Members are initialised in declaration order: _out raises _runs, _portFile reads the raised
    // number, and _child starts last with both paths ready. The first process gets out-1.txt and
    // port-1. Both lie beside the data directory, not in it.
    TrackerProcess(const std::filesystem::path& dataDir, std::vector<std::string> extra = {},
                   std::vector<std::string> env = {})
        : _out(dataDir.parent_path() / ("out-" + std::to_string(++_runs) + ".txt")),
          _portFile(dataDir.parent_path() / ("port-" + std::to_string(_runs))),
          _child(Args(dataDir, _portFile, std::move(extra)), std::move(env), _out) {}

    // The port once the tracker listens; 0 when it exited or did not come up in time.
    int WaitForPort() {
        // At most 1000 polls with 10 ms pauses, so the wait is bounded at a little over ten
        // seconds.
        for (int i = 0; i < 1000; ++i) {
            std::string text = ReadAll(_portFile);
            // The trailing newline marks the number as complete. Without it, a partly written "43"
            // of "43125\n" could be taken for the port.
            if (!text.empty() && text.back() == '\n') return std::stoi(text);
            if (_child.Exited()) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    bool Exited() { return _child.Exited(); }
    int Wait() { return _child.Wait(); }
    void Kill(int signal) { _child.Kill(signal); }
    // Reads the file again on each call, so a failure message shows what the process has written
    // up to that moment.
    std::string Output() const { return ReadAll(_out); }

private:
    static std::vector<std::string> Args(const std::filesystem::path& dataDir, const std::filesystem::path& portFile,
                                         std::vector<std::string> extra) {
        // Port 0 asks the system for a free port, and the port file tells which one it was.
        std::vector<std::string> args{HUSHVALE_TRACKER_BINARY, "--data-dir",     dataDir.string(), "--port", "0",
                                      "--port-file",           portFile.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    static inline int _runs = 0;
    // Declared before _child, whose constructor needs both paths.
    std::filesystem::path _out, _portFile;
    test_support::Child _child;
};

// Verification is on with ca as the trust root, so a request succeeds only if the tracker's
// certificate chains to that file and covers 127.0.0.1.
std::unique_ptr<httplib::SSLClient> ClientFor(int port, const std::filesystem::path& ca) {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    client->set_ca_cert_path(ca.c_str());
    client->enable_server_certificate_verification(true);
    client->set_read_timeout(10);
    return client;
}

// Changes its own copy in place, so the order and the other fields stay. A list without secretKey
// comes back unchanged.
Fields WithSecret(Fields fields, const std::string& secret) {
    for (auto& [name, value] : fields)
        if (name == "secretKey") value = secret;
    return fields;
}

// Two processes use one data directory in turn. The first is killed after its answers arrived, and
// the second has to find the same player and both session entries.
TEST(TrackerMainTest, AcknowledgedReportsSurviveKillNineAndThePlayerStaysTheSame) {
    TempDir tmp;
    const auto data = tmp.path / "data";
    const auto ca = data / "tls" / "ca.pem";
    std::int64_t playerId = 0;
    {
        TrackerProcess tracker(data);
        int port = tracker.WaitForPort();
        ASSERT_GT(port, 0) << tracker.Output();
        EXPECT_NE(tracker.Output().find("CA certificate for the game's --ca-file: " + ca.string() + " (new)"),
                  std::string::npos)
            << tracker.Output();
        // Only the first 48 characters are searched for and sent; anything after them in the file
        // stays out of the form field.
        const std::string secret = ReadAll(data / "secret-key").substr(0, 48);
        EXPECT_EQ(tracker.Output().find(secret), std::string::npos) << "the secret is never printed";

        auto client = ClientFor(port, ca);
        auto res = client->Post("/tracker/initialize", Body(WithSecret(Initialize("device-K"), secret)), kForm);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        playerId = Json(res->body)["playerId"].get<std::int64_t>();
        const std::string id = std::to_string(playerId);
        // Two entries with different keys, so that the count after the restart can tell both from
        // one.
        const std::string sessions = R"({"impressionDataList":[{"k":")" + id +
                                     R"(_1798000000","d":30,"i":"{}"},{"k":")" + id +
                                     R"(_1798000030","d":12,"i":"{}"}]})";
        res = client->Post("/tracker/updateSessionData",
                           Body(WithSecret(With(Common(), {{"playerId", id}, {"sessionData", sessions}}), secret)),
                           kForm);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        // SIGKILL cannot be caught, so nothing can be flushed on the way out. What the second
        // process finds must have left the first one before this line.
        tracker.Kill(SIGKILL);
    }
    TrackerProcess again(data);
    int port = again.WaitForPort();
    ASSERT_GT(port, 0) << again.Output();
    EXPECT_EQ(again.Output().find("(new)"), std::string::npos) << "certificates and key are kept: " << again.Output();
    const std::string secret = ReadAll(data / "secret-key").substr(0, 48);
    auto client = ClientFor(port, ca);
    auto res = client->Post("/tracker/initialize", Body(WithSecret(Initialize("device-K"), secret)), kForm);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(Json(res->body)["playerId"].get<std::int64_t>(), playerId);
    auto dashboard = client->Get("/dashboard/api");
    ASSERT_TRUE(dashboard);
    // Both entries come from the killed process. The player count stays 1 because the second
    // initialize found the stored device instead of adding a player.
    EXPECT_EQ(Json(dashboard->body)["totals"]["sessionEntries"], 2);
    EXPECT_EQ(Json(dashboard->body)["totals"]["players"], 1);

    // Unlike the kill above, SIGTERM has to lead to an orderly end with exit code 0.
    again.Kill(SIGTERM);
    EXPECT_EQ(again.Wait(), 0);
}

TEST(TrackerMainTest, SecretFromTheEnvironmentAndFaultsFromTheCommandLine) {
    TempDir tmp;
    const auto data = tmp.path / "data";
    TrackerProcess tracker(data, {"--game-id", "42", "--fail-status", "performance=503", "--reject-progress"},
                           {"HUSHVALE_TRACKER_SECRET_KEY=" + std::string(kSecret)});
    int port = tracker.WaitForPort();
    ASSERT_GT(port, 0) << tracker.Output();
    // The key came from the environment, so no key file may appear in the data directory.
    EXPECT_FALSE(std::filesystem::exists(data / "secret-key"));
    auto client = ClientFor(port, data / "tls" / "ca.pem");
    auto res = client->Post("/tracker/initialize", Body(Initialize("device-E")), kForm);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const std::string id = std::to_string(Json(res->body)["playerId"].get<std::int64_t>());
    res = client->Post("/tracker/performance",
                       Body(With(Common(), {{"deviceModel", "PC"},
                                            {"deviceOs", "Linux"},
                                            {"qualitySetting", "5"},
                                            {"initialFps", "30"},
                                            {"finalFps", "60"}})),
                       kForm);
    ASSERT_TRUE(res);
    // The fault is tied to one endpoint: initialize answered 200 from this same process.
    EXPECT_EQ(res->status, 503);
    res = client->Post(
        "/tracker/updatePlayerProgress",
        Body(With(Common(), {{"playerId", id},
                             {"progress", R"([{"stepName":"L001","stepCount":1,"stepDuration":4,"status":1}])"}})),
        kForm);
    ASSERT_TRUE(res);
    // This refusal travels in the return code of the JSON body, unlike the HTTP status used by the
    // fault above.
    EXPECT_EQ(Json(res->body)["ServerReturnCode"], -1);
}

TEST(TrackerMainTest, TheExampleConfigurationStartsTheTracker) {
    TempDir tmp;
    TrackerProcess tracker(tmp.path / "data", {"--config", HUSHVALE_TRACKER_EXAMPLE_CONFIG});
    ASSERT_GT(tracker.WaitForPort(), 0) << tracker.Output();
}

TEST(TrackerMainTest, HelpAndRefusedStarts) {
    TempDir tmp;
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* says;
    };
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // a tracker reads it. The endpoint is spelled with "s" where the real name has "z", so it
    // counts as unknown.
    std::ofstream(tmp.path / "bad.json") << R"({"faults":{"status":{"initialise":500}}})";
    const Case cases[] = {
        {{"--help"}, 0, "--black-hole"},
        {{"--config", (tmp.path / "bad.json").string()}, 2, "unknown endpoint \"initialise\""},
        {{"--fail-status", "initialize"}, 2, "ENDPOINT=STATUS"},
        {{"--fail-rate", "3"}, 2, "--fail-rate"},
    };
    // These starts end by themselves, so Wait needs no signal first. It also comes before Output,
    // which makes the text complete when it is searched.
    for (const auto& c : cases) {
        TrackerProcess tracker(tmp.path / "data", c.args);
        EXPECT_EQ(tracker.Wait(), c.exit) << c.args[0];
        EXPECT_NE(tracker.Output().find(c.says), std::string::npos) << tracker.Output();
    }
}

}  // namespace
