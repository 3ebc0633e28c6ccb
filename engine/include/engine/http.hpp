#pragma once
// HTTP POST of URL-encoded forms, off the frame thread.
//
//   engine::Form form;
//   form.Add("gameId", 42);
//   auto op = engine::Http().Post({url, form.Encode(), 5.0});
//   co_yield op;                         // resumes on a later frame, never in the frame of the send
//   if (op->Response().status == 200) ...
//
// The transport does the network work on its own thread; completions are handed to the frame thread in
// the Input slot of a later frame, so the frame thread never waits on the network. Every answer arrives
// exactly once: a time-out, a refused address or a body over the size limit arrive as a transport error.
//
// Peers of https addresses are always verified (chain and host name; the revocation status is not
// checked). Plain http is refused for anything but loopback addresses. A CA file may be added for a run.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/event.hpp"
#include "engine/routine.hpp"

namespace engine {

class Application;

// Form fields in the order added; names and values are percent-encoded as UTF-8 (everything but the
// unreserved characters A-Z a-z 0-9 - . _ ~), joined with "&" and "=".
class Form {
public:
    Form& Add(std::string name, std::string value);
    Form& Add(std::string name, const char* value) { return Add(std::move(name), std::string(value)); }
    Form& Add(std::string name, std::int64_t value);
    Form& Add(std::string name, int value) { return Add(std::move(name), static_cast<std::int64_t>(value)); }
    // Booleans go as 1 and 0.
    Form& Add(std::string name, bool value) { return Add(std::move(name), std::string(value ? "1" : "0")); }

    const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }
    // The value of the first field with that name, or null.
    const std::string* Find(std::string_view name) const;
    std::string Encode() const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// Appends the percent-encoded form of text to out.
void PercentEncode(std::string_view text, std::string& out);
std::string PercentEncode(std::string_view text);
// Decodes "%XX" and "+"; false on a broken escape.
bool PercentDecode(std::string_view text, std::string& out);
// Splits an encoded form back into its fields (for tests and servers); false on a broken escape.
bool DecodeForm(std::string_view body, std::vector<std::pair<std::string, std::string>>& fields);

struct HttpRequest {
    std::string url;
    std::string body;             // already encoded
    double timeoutSeconds = 0.0;  // 0: no time-out
    std::string contentType = "application/x-www-form-urlencoded";
};

struct HttpResponse {
    long status = 0;    // 0 when no answer came
    std::string error;  // the transport's error text, empty on a complete exchange
    std::string body;
};

// Bodies above this are cut off and reported as an error.
inline constexpr std::size_t kMaxResponseBytes = 1u << 20;

// Whether the address may be sent to: https anywhere, http only to loopback (localhost, 127.0.0.0/8,
// [::1]). On false, why is set.
bool IsAllowedRequestUrl(std::string_view url, std::string* why = nullptr);

// The network side. Send may be called on the frame thread only; done may be called on any thread,
// at most once per request, never inside Send.
class HttpTransport {
public:
    using Done = std::function<void(HttpResponse)>;
    virtual ~HttpTransport() = default;
    virtual void Send(HttpRequest request, Done done) = 0;
    // Called by the client at the start of every frame, on the frame thread.
    virtual void Advance(double /*realtimeSinceStartup*/) {}
};

struct HttpSettings {
    std::string caFile;  // an extra CA (PEM), trusted besides the system's
};

// libcurl on one worker thread with its multi interface (the desktop build only; the browser build
// sends through its fetch).
std::unique_ptr<HttpTransport> MakeCurlTransport(HttpSettings settings);

// Answers in engine time, for tests: the responder decides each answer when the request is sent; the
// answer arrives once its delay of real time has passed (the earliest on the next frame). A delay longer
// than the request's time-out gives a time-out error at the time-out instead.
class ScriptedTransport final : public HttpTransport {
public:
    struct Answer {
        long status = 200;
        std::string body;
        double delaySeconds = 0.0;
        std::string error;   // set: a transport failure (status is then ignored and 0)
        bool never = false;  // no answer at all (a black hole): only the time-out ends it

        static Answer Reply(long status, std::string body, double delaySeconds = 0.0) {
            Answer a;
            a.status = status;
            a.body = std::move(body);
            a.delaySeconds = delaySeconds;
            return a;
        }
    };
    struct Sent {
        HttpRequest request;
        double sentAt = 0.0;  // real time since start
    };
    using Responder = std::function<Answer(const HttpRequest&)>;

    explicit ScriptedTransport(Responder responder = {}) : responder_(std::move(responder)) {}
    void SetResponder(Responder responder) { responder_ = std::move(responder); }
    const std::vector<Sent>& Requests() const { return sent_; }

    void Send(HttpRequest request, Done done) override;
    void Advance(double realtimeSinceStartup) override;

private:
    struct Pending {
        double due;
        HttpResponse response;
        Done done;
    };
    Responder responder_;
    std::vector<Sent> sent_;
    std::vector<Pending> pending_;
    double now_ = 0.0;
};

// One request in flight: a wait instruction for routines and a callback holder.
class HttpOperation final : public CustomYieldInstruction {
public:
    bool KeepWaiting() override { return !done_; }
    bool IsDone() const { return done_; }
    const HttpResponse& Response() const { return response_; }
    // Called once when the answer is handed to the frame thread; at once if it already was.
    void OnCompleted(std::function<void(const HttpOperation&)> fn);

private:
    friend class HttpClient;
    void Complete(HttpResponse response);
    bool done_ = false;
    HttpResponse response_;
    std::function<void(const HttpOperation&)> onCompleted_;
};

// The application's HTTP service: Application::Current().Service<HttpClient>().
class HttpClient {
public:
    explicit HttpClient(Application& app);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Replaces the transport; requests in flight on the old one are answered with an error.
    void SetTransport(std::unique_ptr<HttpTransport> transport);
    // The settings of the default transport, made on the first send; takes effect for a transport made
    // after the call.
    void Configure(HttpSettings settings);
    HttpTransport& Transport();

    std::shared_ptr<HttpOperation> Post(HttpRequest request);
    std::size_t InFlight() const { return inFlight_; }

    // One finished exchange, for watchers such as the trace: the address, the answer, the engine's real
    // time it took and the wall-clock time (they differ in unpaced headless runs and under scripted
    // transports), raised on the frame thread just before the operation completes.
    struct Exchange {
        const std::string& url;
        const HttpResponse& response;
        double seconds;
        double wallSeconds;
    };
    Event<const Exchange&> Completed;

private:
    struct Mailbox;
    void Deliver();

    Application& app_;
    HttpSettings settings_;
    std::unique_ptr<HttpTransport> transport_;
    std::shared_ptr<Mailbox> mailbox_;
    std::uint64_t hook_ = 0;
    std::size_t inFlight_ = 0;
    struct Outgoing {
        std::string url;
        double at;  // engine real time
        std::chrono::steady_clock::time_point wall;
    };
    std::map<std::uint64_t, Outgoing> sent_;
};

// Shorthand for the current application's client.
HttpClient& Http();

}  // namespace engine
