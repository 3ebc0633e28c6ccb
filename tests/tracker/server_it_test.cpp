/*
 * Runs a live tracker on loopback and checks over TLS how it answers, refuses, holds and drops
 * requests. The tests build their own LiveTracker, those that need a fault or a smaller body limit
 * from a TestConfig() changed beforehand, so no state passes from one test to the next. Whole
 * requests go through an httplib client and their JSON answer is read back; unfinished requests
 * are written by hand through RawClient, which also tells whether the server closed the
 * connection. The certificate test needs no server and calls EnsureCertificates on folders of its
 * own.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "tracker/play_route.hpp"
#include "tracker/protocol.hpp"
#include "tracker/server.hpp"
#include "tracker_fixture.hpp"

namespace {

using namespace tracker_testing;

// When stat fails, st keeps its zeros and the result is 0, which matches neither 0700 nor 0600, so
// a file that is not there fails the check too.
int Mode(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask drops the file type bits: a folder with st_mode 040700 gives 0700.
    return static_cast<int>(st.st_mode & 0777);
}

// A TLS connection the test writes by hand, a few bytes at a time.
class RawClient {
public:
    // Connects and shakes hands in one go, blocking. The outcome is only in `connected`, so a test
    // checks that before it sends. OpenSSL clients do not verify the peer by default, so no CA is
    // needed here.
    explicit RawClient(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        _ssl = SSL_new(_context);
        SSL_set_fd(_ssl, _fd);
        // The && keeps the handshake from starting on a socket that did not connect.
        connected =
            ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && SSL_connect(_ssl) == 1;
    }
    ~RawClient() {
        // SSL_set_fd leaves the socket in the caller's hands, so SSL_free does not close it and
        // the close below is needed.
        SSL_free(_ssl);
        ::close(_fd);
        SSL_CTX_free(_context);
    }
    // With OpenSSL's default mode and a blocking socket, a result above 0 means that all the bytes
    // were written, not just some of them.
    bool Send(std::string_view bytes) { return SSL_write(_ssl, bytes.data(), static_cast<int>(bytes.size())) > 0; }
    // What arrives until the server closes the connection; `closed` is false when `within` ran out first.
    std::string ReadUntilClosed(std::chrono::milliseconds within, bool* closed) {
        // One deadline for the whole read: bytes that keep trickling in do not extend it.
        const auto deadline = std::chrono::steady_clock::now() + within;
        std::string got;
        *closed = false;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{_fd, POLLIN, 0};
            // OpenSSL may already hold decrypted bytes that poll cannot see on the socket. They
            // are asked for first; otherwise the wait could run out with data at hand.
            if (SSL_pending(_ssl) == 0 && (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0))
                return got;
            char buffer[4096];
            const int n = SSL_read(_ssl, buffer, sizeof buffer);
            // An orderly TLS close, a reset and a read error all end here and all count as closed.
            if (n <= 0) {
                *closed = true;
                return got;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }

    bool connected = false;

private:
    // Set by its initializer before the constructor's body runs, which SSL_new there relies on.
    SSL_CTX* _context = SSL_CTX_new(TLS_client_method());
    int _fd = -1;
    SSL* _ssl = nullptr;
};

TEST(ServerTest, AnswersOverVerifiedTlsForTheLoopbackNames) {
    LiveTracker live;
    for (const char* host : {"127.0.0.1", "localhost"}) {
        auto res = live.Client(host)->Post("/tracker/initialize", Body(Initialize("device-1")), kForm);
        ASSERT_TRUE(res) << host << ": " << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(Json(res->body)["ServerReturnCode"], 0);
    }
    // Without the tracker's CA the certificate is not trusted.
    httplib::SSLClient stranger("127.0.0.1", live.server->Port());
    // Verification stays on with the wrong trust file, so the failure below comes from the missing
    // CA and not from a client that never checked.
    stranger.set_ca_cert_path(live.certificates.server.c_str());  // not a CA
    stranger.enable_server_certificate_verification(true);
    EXPECT_FALSE(stranger.Post("/tracker/initialize", Body(Initialize("device-1")), kForm));
}

// Three calls on the same folder: the first creates the set, the second keeps it, and the third
// replaces it because the server certificate was swapped in between.
TEST(ServerTest, CertificatesAreOwnerOnlyAndKeptUntilTheyStopChecking) {
    TempDir dir;
    std::string error;
    auto first = tracker::EnsureCertificates(dir.path / "tls", &error);
    ASSERT_TRUE(first) << error;
    EXPECT_TRUE(first->created);
    EXPECT_EQ(Mode(dir.path / "tls"), 0700);
    for (const auto& file : {first->ca, first->caKey, first->server, first->serverKey})
        EXPECT_EQ(Mode(file), 0600) << file;

    auto again = tracker::EnsureCertificates(dir.path / "tls", &error);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->created);

    // A server certificate from some other CA no longer checks: everything is made anew.
    TempDir other;
    auto foreign = tracker::EnsureCertificates(other.path, &error);
    ASSERT_TRUE(foreign);
    // Only the certificate is overwritten. The CA and the server key beside it are still the first
    // set's, so the three no longer belong together.
    std::filesystem::copy_file(foreign->server, first->server, std::filesystem::copy_options::overwrite_existing);
    auto renewed = tracker::EnsureCertificates(dir.path / "tls", &error);
    ASSERT_TRUE(renewed);
    EXPECT_TRUE(renewed->created);
}

// Every endpoint against a table of hostile bodies: each gets a JSON refusal, and the server keeps serving.
TEST(ServerTest, HostileRequestsToEveryEndpointGetAClearRefusal) {
    auto config = TestConfig();
    // 64 KiB is 65536 bytes: the padded case, with 70 * 1024 = 71680 bytes of filler, is over it
    // and must get 413.
    config.bodyLimit = 64 * 1024;
    LiveTracker live(config);
    const std::string deep(200000, '[');
    struct Case {
        const char* what;
        std::string body;
        const char* type;
        int status;  // 0: any refusal of 400 and above
    };
    const std::string common = Body(Common());
    // The binary noise starts with a NUL, so it needs an explicit length or the string would be
    // empty; 11 covers the ten bytes written and the closing NUL. The player beyond 64 bits is ten
    // times 2^64, too large for a signed or an unsigned 64-bit integer.
    const Case cases[] = {
        {"empty body", "", kForm, 0},
        {"only the common fields", common, kForm, 0},
        {"binary noise", std::string("\x00\xff\x01=\x02&&==%", 11), kForm, 400},
        {"broken escape", common + "&playerId=%G1", kForm, 400},
        {"repeated secret", common + "&secretKey=" + kSecret, kForm, 400},
        {"not UTF-8", common + "&deviceId=%C3%28", kForm, 400},
        {"JSON instead of a form", R"({"clientApiVersion":"1.2"})", "application/json", 415},
        {"multipart", "--x\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--x--\r\n",
         "multipart/form-data; boundary=x", 415},
        {"huge name", common + "&" + std::string(60000, 'n') + "=1", kForm, 0},
        {"deep JSON everywhere",
         common + "&playerId=1&sessionData=" + Encode(deep.substr(0, 20000)) +
             "&progress=" + Encode(deep.substr(0, 20000)) + "&conversionData=" + Encode(deep.substr(0, 20000)),
         kForm, 0},
        {"over the limit", common + "&pad=" + std::string(70 * 1024, 'x'), kForm, 413},
        {"wrong secret", Body({{"clientApiVersion", "1.2"}, {"secretKey", "x"}, {"gameId", kGameId}}), kForm, 403},
        {"negative player", common + "&playerId=-7", kForm, 0},
        {"player beyond 64 bits", common + "&playerId=184467440737095516160", kForm, 0},
    };
    auto client = live.Client();
    for (const auto& endpoint : tracker::Endpoints()) {
        for (const auto& c : cases) {
            auto res = client->Post(("/tracker/" + endpoint).c_str(), c.body, c.type);
            if (!res) {
                // A refused oversize body may close the connection under the client; retry on a fresh one.
                client = live.Client();
                // The fresh client also serves the cases that follow. If this second try gets no
                // answer either, the assertion below ends the test.
                res = client->Post(("/tracker/" + endpoint).c_str(), c.body, c.type);
            }
            ASSERT_TRUE(res) << endpoint << ", " << c.what << ": " << httplib::to_string(res.error());
            if (c.status != 0) {
                EXPECT_EQ(res->status, c.status) << endpoint << ", " << c.what << ": " << res->body;
            } else {
                EXPECT_GE(res->status, 400) << endpoint << ", " << c.what << ": " << res->body;
            }
            auto doc = Json(res->body);
            ASSERT_TRUE(doc.is_object()) << endpoint << ", " << c.what << ": " << res->body;
            // The default of 0 stands for success, so a refusal that lacks the code fails here as
            // well.
            EXPECT_NE(doc.value("ServerReturnCode", 0), 0) << endpoint << ", " << c.what;
        }
    }
    auto res = live.Post("initialize", Body(Initialize("device-after")));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST(ServerTest, WrongMethodsAndPathsAreRefusedWithJson) {
    LiveTracker live;
    auto client = live.Client();
    struct Case {
        const char* method;
        const char* path;
        int status;
        int code;
    };
    // A known endpoint called with another method gives 405 and code 6; a path that is no endpoint
    // gives 404 and code 5, whatever the method.
    const Case cases[] = {
        {"GET", "/tracker/initialize", 405, 6},    {"DELETE", "/tracker/payment", 405, 6},
        {"POST", "/tracker/unknown", 404, 5},      {"POST", "/tracker/initialize/extra", 404, 5},
        {"POST", "/tracker/../dashboard", 404, 5}, {"GET", "/etc/passwd", 404, 5},
    };
    for (const auto& c : cases) {
        // The POST cases carry a valid registration, so their refusal can only come from the path,
        // not from the form.
        auto res = std::string(c.method) == "GET"      ? client->Get(c.path)
                   : std::string(c.method) == "DELETE" ? client->Delete(c.path)
                                                       : client->Post(c.path, Body(Initialize("d")), kForm);
        ASSERT_TRUE(res) << c.method << " " << c.path;
        EXPECT_EQ(res->status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(Json(res->body).value("ServerReturnCode", 0), c.code)
            << c.method << " " << c.path << ": " << res->body;
    }
}

TEST(ServerTest, HeldRequestsNeverAnswerAndEndWithTheServer) {
    // The first fault swallows the request; the second delays the answer by 600000 ms, ten
    // minutes, far beyond the client's one-second read timeout.
    for (const char* fault : {R"({"blackHole":["initialize"]})", R"({"delayMs":600000})"}) {
        auto config = TestConfig();
        ASSERT_TRUE(config.Apply({{"faults", nlohmann::json::parse(fault)}}, nullptr));
        auto live = std::make_unique<LiveTracker>(config);
        auto client = live->Client();
        client->set_read_timeout(1, 0);
        auto res = client->Post("/tracker/initialize", Body(Initialize("device-1")), kForm);
        EXPECT_FALSE(res) << fault;
        if (!res) {
            // Error::Read means the connection stood and the request went out, and only the answer
            // was missing. A failure to connect would give another error.
            EXPECT_EQ(res.error(), httplib::Error::Read) << fault;
        }
        // Stopping releases the held worker instead of waiting for the fault to run out.
        live.reset();
    }
}

TEST(ServerTest, AHeldWorkerComesBackWhenTheBlackHoleLetsGo) {
    auto config = TestConfig();
    ASSERT_TRUE(config.Apply({{"faults", {{"blackHole", {"initialize"}}, {"blackHoleSeconds", 1}}}}, nullptr));
    LiveTracker live(config, /*threads=*/1);
    auto held = live.Client();
    // 300000 microseconds are 0.3 s, so this client gives up while the one-second hold still runs
    // and the next request meets a busy worker.
    held->set_read_timeout(0, 300000);
    EXPECT_FALSE(held->Post("/tracker/initialize", Body(Initialize("device-1")), kForm));
    // The only worker is held; this one is answered once the hold ends.
    auto res = live.Post("performance", Body(With(Common(), {{"deviceModel", "PC"},
                                                             {"deviceOs", "Linux"},
                                                             {"qualitySetting", "5"},
                                                             {"initialFps", "30"},
                                                             {"finalFps", "60"}})));
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
}

TEST(ServerTest, ConcurrentRegistrationsAllLandWithDistinctIds) {
    LiveTracker live;
    constexpr int kThreads = 8, kEach = 15;
    // One set per thread, sized before the threads start: each thread writes only to its own slot,
    // so no lock is needed.
    std::vector<std::set<std::int64_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto client = live.Client();
            for (int n = 0; n < kEach; ++n) {
                auto res =
                    client->Post("/tracker/initialize",
                                 Body(Initialize("device-" + std::to_string(t) + "-" + std::to_string(n))), kForm);
                // A failed request is not reported here; it shows up as a missing id in the total
                // below.
                if (res && res->status == 200) ids[t].insert(Json(res->body)["playerId"].get<std::int64_t>());
            }
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::int64_t> all;
    for (const auto& s : ids) all.insert(s.begin(), s.end());
    // 8 threads with 15 devices each make 120. An id given out twice, within a thread or across
    // two, would collapse in the set and leave fewer.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    auto dashboard = live.Client()->Get("/dashboard/api");
    ASSERT_TRUE(dashboard);
    EXPECT_EQ(Json(dashboard->body)["totals"]["players"], kThreads * kEach);
}

TEST(ServerTest, ANewClientIsAnsweredWhileMoreKeepAliveClientsIdleThanThreadsAreKept) {
    LiveTracker live(TestConfig(), /*threads=*/4);
    // The vector keeps all 24 clients alive, and with them their connections, six times the four
    // threads the server is given.
    std::vector<std::unique_ptr<httplib::SSLClient>> idle;
    for (int i = 0; i < 24; ++i) {
        idle.push_back(live.Client());
        idle.back()->set_keep_alive(true);
        auto res = idle.back()->Post("/tracker/initialize", Body(Initialize("idle-" + std::to_string(i))), kForm);
        ASSERT_TRUE(res && res->status == 200) << i;
    }
    // Each of them still holds its connection open; a new client must not wait for one to let go.
    auto client = live.Client();
    // The short timeout turns waiting behind an idle connection into a failure.
    client->set_read_timeout(2, 0);
    auto res = client->Post("/tracker/initialize", Body(Initialize("new")), kForm);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
}

TEST(ServerTest, SlowHeaderSendersAreClosedAtTheDeadlineAndLockNobodyOut) {
    LiveTracker live(TestConfig(), /*threads=*/4, std::chrono::milliseconds(1000));
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawClient>(live.server->Port()));
        ASSERT_TRUE(slow.back()->connected) << i;
        // No blank line follows, so the headers never end and the request stays unfinished.
        ASSERT_TRUE(slow.back()->Send("POST /tracker/initialize HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    // Headers that keep coming, a byte at a time, never buy more time.
    for (int round = 0; round < 4; ++round) {
        // Each X only lengthens an unfinished header line. Four rounds with a sleep of 100 ms take
        // at least 400 ms.
        for (auto& s : slow) s->Send("X");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    auto client = live.Client();
    client->set_read_timeout(1, 0);
    auto res = client->Post("/tracker/initialize", Body(Initialize("new")), kForm);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    for (auto& s : slow) {
        bool closed = false;
        // Empty text together with `closed` means the server hung up without answering.
        // Connections it dropped before this loop reached them count as well.
        EXPECT_EQ(s->ReadUntilClosed(std::chrono::seconds(5), &closed), "");
        EXPECT_TRUE(closed);
    }
}

TEST(ServerTest, ABodyAnnouncedOverTheLimitIsRefusedBeforeItIsSent) {
    auto config = TestConfig();
    config.bodyLimit = 64 * 1024;
    LiveTracker live(config);
    // The second length is 65537, one above the limit of 65536, and so tests its edge.
    const struct {
        const char* what;
        std::string headers;
    } cases[] = {
        {"a gigabyte", "Content-Length: 1073741824\r\n"},
        {"one byte over, waiting to be told to go on",
         "Content-Length: " + std::to_string(64 * 1024 + 1) + "\r\nExpect: 100-continue\r\n"},
    };
    for (const auto& c : cases) {
        RawClient raw(live.server->Port());
        ASSERT_TRUE(raw.connected) << c.what;
        ASSERT_TRUE(raw.Send("POST /tracker/initialize HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " +
                             std::string(kForm) + "\r\n" + c.headers + "\r\n"));
        // Not a byte of the body is sent: the answer comes from the headers alone, and then the server closes.
        bool closed = false;
        const std::string got = raw.ReadUntilClosed(std::chrono::seconds(5), &closed);
        // rfind with position 0 is a starts-with test. It also rules out an interim "100 Continue"
        // ahead of the refusal.
        EXPECT_EQ(got.rfind("HTTP/1.1 413 ", 0), 0u) << c.what << ": " << got;
        EXPECT_NE(got.find("\"ServerReturnCode\""), std::string::npos) << c.what;
        EXPECT_TRUE(closed) << c.what;
    }
    auto res = live.Post("initialize", Body(Initialize("device-after")));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST(ServerTest, AddedPagesAnswerGetAndHeadUnderTheirPath) {
    LiveTracker live;
    // The handler echoes the path, which shows that it receives the full path and not just the
    // part after the prefix. The closing slash belongs to the prefix: plain /play gets 404 below.
    live.server->Get("/play/", [](const tracker::http::Request& req) {
        tracker::http::Response res;
        res.contentType = "text/html; charset=utf-8";
        res.headers.emplace_back("Cache-Control", "no-cache");
        res.body = "page " + req.path;
        return res;
    });
    auto client = live.Client();
    auto res = client->Get("/play/index.html");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "page /play/index.html");
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache");
    auto head = client->Head("/play/index.html");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
    // HEAD announces the length GET would send, here 21 bytes, though the body is empty.
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(std::string("page /play/index.html").size()));
    // The tracker's own routes and what is outside the added path are untouched.
    EXPECT_EQ(client->Get("/play")->status, 404);
    EXPECT_EQ(client->Get("/dashboard")->status, 200);
}

TEST(ServerTest, ThePlayRouteServesTheBuildsFilesAndNothingElse) {
    LiveTracker live;
    const auto web = live.dir.path / "web";
    std::filesystem::create_directories(web);
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // request reads it.
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(web / name, std::ios::binary) << text;
    };
    write("index.html", "<html></html>");
    write("hushvale.wasm", "wasm");
    // Plain text instead of real gzip data, so the body tells which of the two files was sent.
    write("hushvale.wasm.gz", "gzipped");
    write("notes.txt", "private");
    // No settings.json was written to the folder: the route makes that answer itself from the key
    // given here.
    tracker::AddPlayRoute(*live.server, web, "the-key");
    auto client = live.Client();

    // A null type marks a row where only the status is checked. The path with %2F decodes to
    // ../web/index.html, which leads back to a file that exists, so its 404 is a refusal of the
    // path and not a missing file.
    const struct {
        const char* path;
        int status;
        const char* type;
        const char* body;
    } cases[] = {
        {"/play/", 200, "text/html; charset=utf-8", "<html></html>"},
        {"/play/hushvale.wasm", 200, "application/wasm", "wasm"},
        {"/play/settings.json", 200, "application/json", R"({"secretKey":"the-key"})"},
        {"/play/notes.txt", 404, nullptr, nullptr},              // not a type the page uses
        {"/play/missing.js", 404, nullptr, nullptr},             // not there
        {"/play/..%2Fweb%2Findex.html", 404, nullptr, nullptr},  // out of the folder
        {"/play/sub/index.html", 404, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto res = client->Get(c.path);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path;
        if (c.type == nullptr) continue;
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
        EXPECT_EQ(res->body, c.body) << c.path;
    }
    // httplib does not follow redirects unless told to, so the header of the redirect itself can
    // be read.
    EXPECT_EQ(client->Get("/play")->get_header_value("Location"), "/play/");

    // A file the browser holds is not sent again; a large one goes out as its gzip copy to a browser that takes it.
    auto first = client->Get("/play/index.html");
    ASSERT_TRUE(first);
    const std::string tag = first->get_header_value("ETag");
    EXPECT_FALSE(tag.empty());
    // no-cache lets a browser keep the file but makes it ask again before each use, as the
    // If-None-Match request below does.
    EXPECT_EQ(first->get_header_value("Cache-Control"), "no-cache");
    auto again = client->Get("/play/index.html", {{"If-None-Match", tag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    client->set_decompress(false);
    auto zipped = client->Get("/play/hushvale.wasm", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(zipped);
    EXPECT_EQ(zipped->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(zipped->body, "gzipped");
}

}  // namespace
