// The browser's HTTP transport: emscripten's fetch. The browser does the network work between frames
// and calls back on the page's thread, never inside Send; the client's mailbox hands each answer to a
// later frame, as on the desktop.
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>
#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "http_transports.hpp"

namespace engine {

// Reads the scheme and host out of an address, and posts requests through emscripten's fetch. Send
// puts what the browser still needs into a heap Transfer and lists it in live_; OnFinished, the
// handler for success and failure alike, turns the fetch into a response, unlists and frees the
// Transfer, then answers. Destroying the transport only cuts the links back to it, so a late
// OnFinished still cleans up. SplitUrl writes parts only once the whole address has passed.
bool detail::SplitUrl(std::string_view url, UrlParts& parts) {
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    for (char c : url.substr(0, colon)) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    std::string_view rest = url.substr(colon + 3);
    // Cut at the path, query or fragment first, so an '@' or ':' further on cannot be taken for
    // part of the host.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return false;
        // A bracketed host holds colons of its own, so the port is cut after the bracket:
        // "[a:b]:80" gives "[a:b]".
        rest = rest.substr(0, close + 1);
    } else {
        rest = rest.substr(0, rest.find(':'));
    }
    if (rest.empty()) return false;
    parts.scheme = Lowered(url.substr(0, colon));
    parts.host = std::string(rest);
    return true;
}

namespace {

class FetchTransport final : public HttpTransport {
public:
    ~FetchTransport() override {
        // Closing: fetches still running are dropped unanswered; each frees itself when the browser ends it.
        for (Transfer* t : live_) {
            // OnFinished tests both fields: without an owner it leaves the destroyed live_ alone,
            // and an empty done is not called.
            t->owner = nullptr;
            t->done = nullptr;
        }
    }

    void Send(HttpRequest request, Done done) override {
        auto* t = new Transfer;
        t->owner = this;
        t->done = std::move(done);
        t->body = std::move(request.body);
        t->contentType = request.contentType;
        t->timeout = request.timeoutSeconds;
        t->started = emscripten_get_now() / 1000.0;
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, "POST");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.requestData = t->body.data();
        attr.requestDataSize = t->body.size();
        // Name and value in turn, ended by a null. The pointers lead into the Transfer, which
        // outlives this call.
        t->headers = {"Content-Type", t->contentType.c_str(), nullptr};
        attr.requestHeaders = t->headers.data();
        if (request.timeoutSeconds > 0.0)
            attr.timeoutMSecs = static_cast<unsigned long>(std::lround(request.timeoutSeconds * 1000));
        attr.userData = t;
        attr.onsuccess = &FetchTransport::OnFinished;
        // An HTTP error status such as 404 also arrives here, and is passed on as a status with no
        // error text.
        attr.onerror = &FetchTransport::OnFinished;
        live_.insert(t);
        t->fetch = emscripten_fetch(&attr, request.url.c_str());
    }

private:
    struct Transfer {
        FetchTransport* owner = nullptr;
        emscripten_fetch_t* fetch = nullptr;
        std::string body;  // kept alive for the fetch
        std::string contentType;
        std::vector<const char*> headers;
        double timeout = 0.0;
        double started = 0.0;
        Done done;
    };

    static void OnFinished(emscripten_fetch_t* fetch) {
        auto* t = static_cast<Transfer*>(fetch->userData);
        HttpResponse response;
        response.status = fetch->status;
        const double seconds = emscripten_get_now() / 1000.0 - t->started;
        // The clock tells a time-out from other failures, with 0.05 s of slack: for a limit of 5
        // s, a failure after 4.96 s counts as timed out and one after 4.9 s does not.
        if (fetch->status == 0) {
            // No answer: a time-out reads as the desktop's does, anything else as the browser says.
            response.error = t->timeout > 0.0 && seconds + 0.05 >= t->timeout
                                 ? fmt::format("Operation timed out after {} milliseconds with 0 bytes received",
                                               std::lround(t->timeout * 1000))
                                 : fmt::format("Could not reach the server ({})", fetch->statusText);
        } else if (fetch->numBytes > kMaxResponseBytes) {
            response.error = fmt::format("Response body is larger than {} bytes", kMaxResponseBytes);
        } else if (fetch->data != nullptr) {
            response.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        }
        // done is taken out before its Transfer is deleted and called last, so it may send again
        // or destroy the transport without pulling anything from under this function.
        Done done = std::move(t->done);
        if (t->owner != nullptr) t->owner->live_.erase(t);
        emscripten_fetch_close(fetch);
        delete t;
        if (done) done(std::move(response));
    }

    std::set<Transfer*> live_;
};

}  // namespace

// The settings are not used here; the time-out comes with each request.
std::unique_ptr<HttpTransport> MakePlatformTransport(HttpSettings) { return std::make_unique<FetchTransport>(); }

}  // namespace engine
