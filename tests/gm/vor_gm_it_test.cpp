// Registration through libcurl against a tracker stub on loopback HTTPS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/http.hpp"
#include "gm/vor_gm.hpp"
#include "runtime/internet_connection_controller.hpp"
#include "support/loopback_server.hpp"
#include "support/runtime_fixture.hpp"
#include "support/test_pki.hpp"

namespace {

using S = VantorGM::InitializationStatus;
using VantorGM::VorGm;

// Uses real sockets and TLS instead of a fake transport. The engine's HTTP client is given the
// test's own certificate authority, so the tracker stub's certificate can be verified.
class VorGmLoopbackTest : public testing_support::RuntimeTest {
protected:
    void Started() override {
        RuntimeTest::Started();
        // The process id keeps test processes running side by side from overwriting or deleting
        // each other's file.
        caFile = std::filesystem::temp_directory_path() / ("hv-gm-ca-" + std::to_string(::getpid()) + ".pem");
        pki.WriteCa(caFile.string());
        engine::Http().Configure({caFile.string()});
        VorGm::StatusChanged.Subscribe([this](S s) { statuses.push_back(s); });
        VantorUtilities::InternetConnectionController::Initialize();
    }
    // The file goes last, after the runtime that was configured with its path has been torn down.
    void TearDown() override {
        RuntimeTest::TearDown();
        std::filesystem::remove(caFile);
    }
    // The tracker address is set first, because Initialize starts the registration that uses it.
    void StartClient(const std::string& trackerUrl) {
        VorGm::SetVorGmTrackerUrl(trackerUrl);
        const VorGm client{VantorGM::VorGmGameSettings{}};
        (void)client;
        VorGm::Initialize(std::make_shared<VantorGM::VorGmConfig>(7, "key"));
    }

    testing_support::TestPki pki;
    std::filesystem::path caFile;
    std::vector<S> statuses;
};

TEST_F(VorGmLoopbackTest, RegistersWithATrackerOnLoopback) {
    auto identity = pki.Server();
    testing_support::LoopbackHttps tracker(identity);
    std::string form;
    // The handler runs on a server thread. The plain string is read only once the client is
    // initialized, which needs the answer this handler sends after writing it.
    tracker.server.Post("/tracker/initialize", [&](const httplib::Request& req, httplib::Response& res) {
        form = req.body;
        res.set_content(R"({"ServerReturnCode":0,"playerId":77,"gameSettings":"{}","settings":"{}"})",
                        "application/json");
    });
    StartClient(tracker.Url("/tracker"));
    // Real network traffic takes an unknown number of frames, so the application is ticked until
    // the state is reached instead of a fixed count.
    ASSERT_TRUE(testing_support::TickUntil(*app, [] { return VorGm::IsInitialized(); }));
    EXPECT_EQ(VorGm::PlayerId(), 77);
    // A search from the end limited to position 0 is a starts-with test, so the order of the first
    // fields matters and later ones are free.
    EXPECT_EQ(form.rfind("clientApiVersion=1.2&secretKey=key&gameId=7&platform=0&environment=3&", 0), 0u) << form;
}

TEST_F(VorGmLoopbackTest, AnExpiredTrackerCertificateFailsAndTheRegistrationRetries) {
    // Both ends of the validity period lie in the past, while the address and the issuer are still
    // right, so expiry is the only reason to refuse the certificate.
    auto identity = pki.Server("IP:127.0.0.1", -7200, -3600);
    testing_support::LoopbackHttps tracker(identity);
    // Atomic because the server thread would raise it while the test thread reads it.
    std::atomic<int> reached{0};
    tracker.server.Post("/tracker/initialize", [&](const httplib::Request&, httplib::Response& res) {
        ++reached;
        res.set_content("{}", "application/json");
    });
    StartClient(tracker.Url("/tracker"));
    ASSERT_TRUE(testing_support::TickUntil(*app, [&] { return statuses.size() >= 2; }));
    EXPECT_EQ(statuses[1], S::Failed);
    // The retry comes after 10 s of the engine's real time; the handshake fails again.
    for (int i = 0; i < 11; ++i) app->Tick(1.0);
    // The second attempt adds three states, Initializing, RetryingToSolveConnectionProblems and
    // Failed, to the first two, which makes five.
    ASSERT_TRUE(testing_support::TickUntil(*app, [&] { return statuses.size() >= 5; }));
    EXPECT_EQ(
        std::vector<S>(statuses.begin(), statuses.begin() + 5),
        (std::vector<S>{S::Initializing, S::Failed, S::Initializing, S::RetryingToSolveConnectionProblems, S::Failed}));
    // The handshake fails before an HTTP request is sent, so neither the handler nor the secret in
    // the form is ever reached.
    EXPECT_EQ(reached.load(), 0);
    EXPECT_FALSE(VorGm::IsInitialized());
}

}  // namespace
