/*
 * Checks form encoding, the rule for which addresses may be contacted, and the life of a request
 * from Post to its answer. The client tests replace the network with a scripted transport whose
 * responder picks an answer, and time passes only through Frames, at 0.02 s a frame. Delays and
 * timeouts can therefore be checked to the exact frame. A request is never done when Post returns;
 * its result is read after at least one more frame.
 */
#include "engine/http.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/routine.hpp"
#include "support/app_fixture.hpp"

namespace {

using engine::HttpRequest;
using engine::ScriptedTransport;

TEST(FormTest, EncodesFieldsInOrderWithEveryReservedByteEscaped) {
    engine::Form form;
    form.Add("clientApiVersion", "1.2")
        .Add("secretKey", "a b&c=d+e/é")
        .Add("gameId", 42)
        .Add("neg", -1)
        .Add("on", true);
    // A space becomes %20 rather than a plus sign, é is escaped as its two UTF-8 bytes, and true
    // is written as 1.
    EXPECT_EQ(form.Encode(), "clientApiVersion=1.2&secretKey=a%20b%26c%3Dd%2Be%2F%C3%A9&gameId=42&neg=-1&on=1");

    std::vector<std::pair<std::string, std::string>> back;
    ASSERT_TRUE(engine::DecodeForm(form.Encode(), back));
    // Fields come back as text in the order they were added, so the number 42 is compared as "42".
    EXPECT_EQ(back, form.Fields());
}

TEST(FormTest, BrokenEscapesAreRefused) {
    std::vector<std::pair<std::string, std::string>> fields;
    // A percent sign with no digits, with one digit and with digits that are not hexadecimal, and
    // then a bad escape in a field name instead of a value.
    for (const char* body : {"a=%", "a=%4", "a=%zz", "%G0=1"}) EXPECT_FALSE(engine::DecodeForm(body, fields)) << body;
}

TEST(HttpAddressTest, HttpsAnywhereHttpOnlyToLoopback) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // Plain http is allowed for the whole 127.x.x.x range, for localhost and for ::1. The host
    // 127.0.0.1.example.com is an ordinary domain name that merely begins like a loopback address,
    // so comparing prefixes would be wrong. Line breaks are refused even with https, as they could
    // add a header line to the request.
    const Case cases[] = {
        {"https://tracker.example.com/tracker/initialize", true},
        {"HTTPS://example.com/", true},
        {"http://127.0.0.1:8080/tracker", true},
        {"http://127.1.2.3/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:99/x", true},
        {"http://example.com/x", false},
        {"http://127.0.0.1.example.com/x", false},
        {"http://10.0.0.1/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
        {"https://example.com/\r\nX: y", false},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::IsAllowedRequestUrl(c.url), c.allowed) << c.url;
}

class HttpClientTest : public testing_support::AppTest {
protected:
    void Started() override {
        auto transport = std::make_unique<ScriptedTransport>();
        // Ownership passes to the client on the next line. The raw pointer is kept for scripting
        // answers and is good only while the client holds this transport.
        scripted = transport.get();
        engine::Http().SetTransport(std::move(transport));
    }
    ScriptedTransport* scripted = nullptr;
};

// Takes the operation by value so that the suspended coroutine keeps it alive; a reference could
// dangle across the yield. The target of resumedAt has to outlive the routine.
engine::Routine AwaitPost(std::shared_ptr<engine::HttpOperation> op, std::int64_t* resumedAt) {
    co_yield op;
    *resumedAt = engine::Time::FrameCount();
}

TEST_F(HttpClientTest, ScriptedAnswerResumesTheAwaitingRoutineOnALaterFrame) {
    scripted->SetResponder([](const HttpRequest&) { return ScriptedTransport::Answer::Reply(200, "{\"ok\":1}"); });
    Frames(1);
    const std::int64_t sentIn = engine::Time::FrameCount();
    auto op = engine::Http().Post({"https://example.com/tracker/initialize", "a=1", 5.0});
    std::int64_t resumedAt = -1;
    app->Service<engine::RoutineRunner>().Start(AwaitPost(op, &resumedAt));
    // Even an answer without delay is not delivered in the frame that sent the request.
    EXPECT_FALSE(op->IsDone());
    Frames(1);
    ASSERT_TRUE(op->IsDone());
    // The routine resumes in the same frame that completes the operation, one after the sending.
    EXPECT_EQ(resumedAt, sentIn + 1);
    EXPECT_EQ(op->Response().status, 200);
    EXPECT_EQ(op->Response().body, "{\"ok\":1}");
    ASSERT_EQ(scripted->Requests().size(), 1u);
    EXPECT_EQ(scripted->Requests()[0].request.body, "a=1");
}

TEST_F(HttpClientTest, DelaysTimeOutsAndRefusalsPlayOutInEngineTime) {
    scripted->SetResponder([](const HttpRequest& r) {
        auto a = ScriptedTransport::Answer::Reply(200, "late");
        // The slow answer would come after 8 s, beyond the limit of 5 s given to its request, so
        // that one must end by timing out.
        a.delaySeconds = r.url.find("slow") != std::string::npos ? 8.0 : 1.0;
        return a;
    });
    auto quick = engine::Http().Post({"https://example.com/quick", "", 5.0});
    auto slow = engine::Http().Post({"https://example.com/slow", "", 5.0});
    // A refused address raises no exception; it yields an operation that completes with an error
    // like any other failure.
    auto refused = engine::Http().Post({"http://example.com/plain", "", 5.0});
    Frames(1);
    EXPECT_TRUE(refused->IsDone());
    EXPECT_NE(refused->Response().error.find("loopback"), std::string::npos);
    Frames(48);  // 0.98 s
    EXPECT_FALSE(quick->IsDone());
    // The 50th frame brings the time to 1.00 s, when the quick answer is due.
    Frames(1);
    EXPECT_TRUE(quick->IsDone());
    EXPECT_EQ(quick->Response().body, "late");
    Frames(199);  // 4.98 s
    EXPECT_FALSE(slow->IsDone());
    // 1 + 48 + 1 + 199 frames made 4.98 s; this one reaches the limit of 5 s.
    Frames(1);
    ASSERT_TRUE(slow->IsDone());
    EXPECT_EQ(slow->Response().status, 0);
    EXPECT_NE(slow->Response().error.find("timed out"), std::string::npos);
    EXPECT_EQ(engine::Http().InFlight(), 0u);
}

TEST_F(HttpClientTest, EveryFinishedExchangeIsAnnouncedOnceWithItsAddressAnswerAndDuration) {
    scripted->SetResponder([](const HttpRequest& r) {
        if (r.url.find("fail") != std::string::npos) {
            ScriptedTransport::Answer a;
            a.error = "Could not resolve host";
            return a;
        }
        return ScriptedTransport::Answer::Reply(201, "ok", 0.5);
    });
    struct Seen {
        std::string url;
        long status;
        std::string error;
        double seconds;
        double wallSeconds;
    };
    std::vector<Seen> seen;
    // Declared after seen, so it unsubscribes before the vector its handler writes to is
    // destroyed.
    engine::Subscription watch = engine::Http().Completed.Subscribe([&](const engine::HttpClient::Exchange& e) {
        seen.push_back({e.url, e.response.status, e.response.error, e.seconds, e.wallSeconds});
    });
    auto ok = engine::Http().Post({"https://example.com/tracker/session", "", 5.0});
    auto failed = engine::Http().Post({"https://example.com/tracker/fail", "", 5.0});
    auto refused = engine::Http().Post({"http://example.com/plain", "", 5.0});
    // 40 frames are 0.8 s, enough for the answer that takes 0.5 s.
    Frames(40);
    ASSERT_TRUE(ok->IsDone());
    ASSERT_EQ(seen.size(), 3u);
    // Answers that came together may be delivered in any order; the slow one comes last.
    if (seen[0].url > seen[1].url) std::swap(seen[0], seen[1]);
    EXPECT_EQ(seen[0].url, "http://example.com/plain");
    EXPECT_NE(seen[0].error.find("refused"), std::string::npos);
    EXPECT_EQ(seen[1].url, "https://example.com/tracker/fail");
    EXPECT_EQ(seen[1].error, "Could not resolve host");
    EXPECT_EQ(seen[2].url, "https://example.com/tracker/session");
    EXPECT_EQ(seen[2].status, 201);
    EXPECT_NEAR(seen[2].seconds, 0.5, 0.05);
    EXPECT_LT(seen[2].wallSeconds, seen[2].seconds);  // scripted answers come in engine time, not on the wire
}

TEST_F(HttpClientTest, TransportErrorsAndAReplacedTransportAnswerEveryRequest) {
    scripted->SetResponder([](const HttpRequest&) {
        ScriptedTransport::Answer a;
        a.error = "Could not resolve host";
        return a;
    });
    auto failed = engine::Http().Post({"https://example.com/a", "", 5.0});
    // Swapped before any frame has run, yet the first request still gets the earlier error: its
    // answer was already chosen when it was posted.
    scripted->SetResponder([](const HttpRequest&) { return ScriptedTransport::Answer::Reply(200, "late", 3.0); });
    auto pending = engine::Http().Post({"https://example.com/b", "", 5.0});
    Frames(1);
    EXPECT_EQ(failed->Response().error, "Could not resolve host");
    EXPECT_EQ(failed->Response().status, 0);
    // The second request still has most of its 3 s to wait. It must be completed with an error, or
    // whoever awaits it would wait for ever. From here on scripted no longer points to the
    // client's transport.
    engine::Http().SetTransport(std::make_unique<ScriptedTransport>());
    Frames(1);
    ASSERT_TRUE(pending->IsDone());
    EXPECT_EQ(pending->Response().error, "transport replaced");
    EXPECT_EQ(engine::Http().InFlight(), 0u);
}

TEST_F(HttpClientTest, OversizedBodyIsAnError) {
    scripted->SetResponder([](const HttpRequest&) {
        // A single byte over the limit is enough, and the body is then dropped as a whole.
        return ScriptedTransport::Answer::Reply(200, std::string(engine::kMaxResponseBytes + 1, 'x'));
    });
    // A timeout of 0 does not end the request at once: the error that arrives is about the size,
    // not the time.
    auto op = engine::Http().Post({"https://example.com/big", "", 0});
    Frames(1);
    ASSERT_TRUE(op->IsDone());
    EXPECT_TRUE(op->Response().body.empty());
    EXPECT_NE(op->Response().error.find("larger than"), std::string::npos);
}

}  // namespace
