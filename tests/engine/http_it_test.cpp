// The libcurl transport against real HTTPS servers on loopback, with a certificate authority made here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/http.hpp"
#include "support/app_fixture.hpp"
#include "support/loopback_server.hpp"
#include "support/test_pki.hpp"

namespace {

using testing_support::LoopbackHttps;
using testing_support::TestPki;

// Gives each test its own certificate authority and makes the client trust it through a file.
// Requests then pass through real sockets and a real TLS handshake, so they finish in wall-clock
// time and the tests have to keep ticking the application until they do.
class HttpsLoopbackTest : public testing_support::AppTest {
protected:
    void Started() override {
        // The process id keeps test processes that run at the same time from overwriting each
        // other's file.
        caFile = std::filesystem::temp_directory_path() / ("hv-ca-" + std::to_string(::getpid()) + ".pem");
        pki.WriteCa(caFile.string());
        engine::Http().Configure({caFile.string()});
    }
    // The application goes first, so its client is finished before the file it was configured with
    // disappears.
    void TearDown() override {
        AppTest::TearDown();
        std::filesystem::remove(caFile);
    }
    // Ticks frames until the operation is done. A wait that fails is reported, but the operation
    // is still returned: ASSERT macros need a void function, so callers may see an unfinished one
    // after a failure.
    std::shared_ptr<engine::HttpOperation> PostAndWait(const std::string& url, const std::string& body,
                                                       double timeout = 5.0) {
        auto op = engine::Http().Post({url, body, timeout});
        EXPECT_TRUE(testing_support::TickUntil(*app, [&] { return op->IsDone(); }));
        return op;
    }

    TestPki pki;
    std::filesystem::path caFile;
};

TEST_F(HttpsLoopbackTest, PostsAFormWithAContentLengthAndReadsTheAnswer) {
    auto identity = pki.Server();
    LoopbackHttps server(identity);
    std::string seenBody, seenType, seenLength;
    // Both start as true, so the checks for false pass only if the handler really ran and found no
    // such header.
    bool sawExpect = true, sawChunked = true;
    server.server.Post("/tracker/initialize", [&](const httplib::Request& req, httplib::Response& res) {
        seenBody = req.body;
        seenType = req.get_header_value("Content-Type");
        seenLength = req.get_header_value("Content-Length");
        sawExpect = req.has_header("Expect");
        sawChunked = req.has_header("Transfer-Encoding");
        res.set_content(R"({"ServerReturnCode":0})", "application/json");
    });
    engine::Form form;
    // The ñ takes two bytes in UTF-8 and the ampersand must be escaped, so a length counted in
    // characters or before encoding would not match the header.
    form.Add("clientApiVersion", "1.2").Add("lang", "Español & more");
    auto op = PostAndWait(server.Url("/tracker/initialize"), form.Encode());
    EXPECT_EQ(op->Response().error, "");
    EXPECT_EQ(op->Response().status, 200);
    EXPECT_EQ(op->Response().body, R"({"ServerReturnCode":0})");
    EXPECT_EQ(seenBody, form.Encode());
    EXPECT_EQ(seenType, "application/x-www-form-urlencoded");
    EXPECT_EQ(seenLength, std::to_string(form.Encode().size()));
    EXPECT_FALSE(sawExpect);
    EXPECT_FALSE(sawChunked);
}

TEST_F(HttpsLoopbackTest, RefusesPeersThatAreNotTrustedForThisAddress) {
    // Has an authority of its own, which the client was never told about.
    TestPki stranger;
    struct Case {
        const char* what;
        testing_support::ServerIdentity identity;
        const char* because;
    };
    // Each certificate fails for one reason, recognised by a fragment of the error text. The
    // offsets -7200 and -3600 put the whole validity period in the past, and the last certificate
    // names only a host other than the one being contacted.
    Case cases[] = {
        {"unknown CA", stranger.Server(), "unable to get local issuer certificate"},
        {"expired", pki.Server("IP:127.0.0.1,DNS:localhost", -7200, -3600), "certificate has expired"},
        {"another host", pki.Server("DNS:tracker.example.com"), "subject name matches"},
    };
    for (Case& c : cases) {
        // Declared before the server, so it is destroyed after it and the handler cannot write to
        // a dead variable. It must stay false: the connection has to fail before the request gets
        // to the handler.
        bool reached = false;
        LoopbackHttps server(c.identity);
        server.server.Post("/x", [&](const httplib::Request&, httplib::Response& res) {
            reached = true;
            res.set_content("{}", "application/json");
        });
        auto op = PostAndWait(server.Url("/x"), "a=1");
        EXPECT_EQ(op->Response().status, 0) << c.what;
        EXPECT_NE(op->Response().error.find(c.because), std::string::npos) << c.what << ": " << op->Response().error;
        EXPECT_FALSE(reached) << c.what;
    }
}

TEST_F(HttpsLoopbackTest, ABodyOverTheLimitIsCutOffAsAnError) {
    auto identity = pki.Server();
    LoopbackHttps server(identity);
    server.server.Post("/big", [](const httplib::Request&, httplib::Response& res) {
        // Ten bytes over the limit. The client has to report an error with an empty body, not hand
        // over the part that fitted.
        res.set_content(std::string(engine::kMaxResponseBytes + 10, 'x'), "text/plain");
    });
    auto op = PostAndWait(server.Url("/big"), "");
    EXPECT_TRUE(op->Response().body.empty());
    EXPECT_NE(op->Response().error.find("larger than"), std::string::npos) << op->Response().error;
}

TEST_F(HttpsLoopbackTest, ABlackHoleEndsWithTheTimeOut) {
    testing_support::BlackHole hole;
    // The peer never answers, so only the request's own limit of 0.3 s can end it.
    auto op = PostAndWait(hole.Url("/tracker/initialize"), "a=1", 0.3);
    EXPECT_EQ(op->Response().status, 0);
    EXPECT_NE(op->Response().error.find("timed out"), std::string::npos) << op->Response().error;
}

TEST_F(HttpsLoopbackTest, ShuttingDownWithRequestsInFlightNeitherWaitsForThemNorAnswers) {
    testing_support::BlackHole hole;
    bool called = false;
    // The limit of 30 s is far above the 5 s allowed for shutting down, so a shutdown that waited
    // for the request would fail the test.
    auto op = engine::Http().Post({hole.Url("/x"), "a=1", 30.0});
    op->OnCompleted([&](const engine::HttpOperation&) { called = true; });
    // Lets the client work on the request for two frames before the application goes.
    Frames(2);
    const auto begin = std::chrono::steady_clock::now();
    // op is still held here, so the operation and its callback outlive the application. The
    // callback stays silent because shutting down does not complete the request.
    app.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_FALSE(called);
}

}  // namespace
