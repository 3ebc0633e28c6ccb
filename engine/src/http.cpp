/*
 * Sends HTTP POST requests in the background and hands the answers back on the frame thread.
 * HttpClient::Post() checks the address, gives the request an id and passes it to a transport; the
 * transport's callback drops the answer into a mailbox, and the per-frame Deliver() matches ids to
 * waiting operations and completes them. The libcurl transport does its network work on one worker
 * thread, while the scripted one computes answers in Send() and releases them as its clock
 * advances. The mailbox mutex guards the answers alone, so Post() and SetTransport() belong on the
 * frame thread.
 */
#include "engine/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <map>
#include <set>
#include <thread>

#include "engine/application.hpp"
#include "engine/log.hpp"

namespace engine {

// ---- forms ----

namespace {

bool IsUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

void PercentEncode(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : text) {
        // Through unsigned char, so a byte such as 0xE9 indexes the table with 14 and 9 and gives
        // "%E9"; a negative char would index before it.
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

std::string PercentEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    PercentEncode(text, out);
    return out;
}

// Form decoding: plus is a space, so "a%2Bb+c" gives "a+b c". On a malformed escape it returns
// false and out keeps what was decoded so far.
bool PercentDecode(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size()) return false;
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return true;
}

bool DecodeForm(std::string_view body, std::vector<std::pair<std::string, std::string>>& fields) {
    fields.clear();
    if (body.empty()) return true;
    std::size_t start = 0;
    // The bound is inclusive so that a trailing '&' still yields its empty last field: "a=1&"
    // gives a=1 and an empty name with an empty value. After the last part start becomes size + 1,
    // which ends the loop.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view part = body.substr(start, end - start);
        const std::size_t eq = part.find('=');
        std::string name, value;
        if (!PercentDecode(part.substr(0, eq), name)) return false;
        if (eq != std::string_view::npos && !PercentDecode(part.substr(eq + 1), value)) return false;
        fields.emplace_back(std::move(name), std::move(value));
        start = end + 1;
    }
    return true;
}

Form& Form::Add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
    return *this;
}

Form& Form::Add(std::string name, std::int64_t value) { return Add(std::move(name), std::to_string(value)); }

const std::string* Form::Find(std::string_view name) const {
    for (const auto& [n, v] : fields_) {
        if (n == name) return &v;
    }
    return nullptr;
}

std::string Form::Encode() const {
    std::string out;
    for (const auto& [name, value] : fields_) {
        if (!out.empty()) out += '&';
        PercentEncode(name, out);
        out += '=';
        PercentEncode(value, out);
    }
    return out;
}

// ---- addresses ----

namespace {

bool IsLoopbackHost(std::string_view host) {
    const std::string h = Lowered(host);
    if (h == "localhost" || h == "[::1]" || h == "::1") return true;
    // 127.0.0.0/8 in dotted decimal, nothing else.
    if (h.rfind("127.", 0) != 0) return false;
    int parts = 0;
    std::size_t i = 0;
    while (i <= h.size()) {
        std::size_t dot = h.find('.', i);
        if (dot == std::string::npos) dot = h.size();
        const std::string_view part = std::string_view(h).substr(i, dot - i);
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        ++parts;
        i = dot + 1;
    }
    return parts == 4;
}

struct UrlParts {
    std::string scheme;
    std::string host;
};

// Lets libcurl take the address apart, so the check reads the host with the same library that the
// curl transport uses to connect. Both strings come from libcurl and go back through curl_free(),
// which accepts null after a failed step.
bool SplitUrl(std::string_view url, UrlParts& parts) {
    CURLU* handle = curl_url();
    if (handle == nullptr) return false;
    const std::string text(url);
    bool ok = curl_url_set(handle, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    ok = ok && curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
    ok = ok && curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    if (ok) {
        parts.scheme = Lowered(scheme);
        parts.host = host;
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(handle);
    return ok;
}

}  // namespace

bool IsAllowedRequestUrl(std::string_view url, std::string* why) {
    auto refuse = [&](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    // Checked first because SplitUrl() passes a C string: an embedded zero byte would cut the
    // address there and only the front would be judged.
    for (char c : url) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return refuse("the address holds control characters");
    }
    UrlParts parts;
    if (!SplitUrl(url, parts)) return refuse("the address cannot be read");
    if (parts.scheme == "https") return true;
    if (parts.scheme == "http") {
        if (IsLoopbackHost(parts.host)) return true;
        return refuse("plain http is only allowed to loopback addresses");
    }
    return refuse("only http and https addresses are allowed");
}

// ---- scripted transport ----

void ScriptedTransport::Send(HttpRequest request, Done done) {
    // Settles the outcome at once but never calls done here; Advance() does that when the answer
    // is due. Times count from now_, the moment of the last Advance().
    sent_.push_back({request, now_});
    Answer answer;
    if (responder_) {
        answer = responder_(request);
    } else {
        answer.status = 0;
        answer.error = "no scripted answer";
    }
    Pending p;
    p.done = std::move(done);
    const double timeout = request.timeoutSeconds;
    // A timeout beats a slower answer: sent at 10 with a delay of 5 and a timeout of 3, the
    // request fails at 13 after 3000 milliseconds. A delay equal to the timeout still gets its
    // answer.
    if (timeout > 0.0 && (answer.never || answer.delaySeconds > timeout)) {
        p.due = now_ + timeout;
        p.response.error =
            fmt::format("Operation timed out after {} milliseconds with 0 bytes received", std::lround(timeout * 1000));
    } else if (answer.never) {
        return;  // held forever: the request never completes
    } else {
        p.due = now_ + std::max(0.0, answer.delaySeconds);
        if (!answer.error.empty()) {
            p.response.error = answer.error;
        } else if (answer.body.size() > kMaxResponseBytes) {
            p.response.status = answer.status;
            p.response.error = fmt::format("Response body is larger than {} bytes", kMaxResponseBytes);
        } else {
            p.response.status = answer.status;
            p.response.body = std::move(answer.body);
        }
    }
    pending_.push_back(std::move(p));
}

void ScriptedTransport::Advance(double realtimeSinceStartup) {
    // Answers of this instant, in the order of their due times (sends of equal time in send order).
    const double now = realtimeSinceStartup;
    std::vector<Pending> due;
    std::vector<Pending> later;
    for (auto& p : pending_) (p.due <= now + 1e-9 ? due : later).push_back(std::move(p));
    // Queue and clock are updated before any callback, so a callback may call Send(): its request
    // counts from now and waits for a later Advance(), even with no delay.
    pending_ = std::move(later);
    now_ = now;
    std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
    for (auto& p : due) p.done(std::move(p.response));
}

// ---- libcurl transport ----

namespace {

void GlobalCurlInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlTransport final : public HttpTransport {
public:
    explicit CurlTransport(HttpSettings settings) : settings_(std::move(settings)) {
        GlobalCurlInit();
        multi_ = curl_multi_init();
        // Started last: Run() uses multi_ and the members declared after worker_, all of which
        // exist by the time the constructor body runs.
        worker_ = std::thread([this] { Run(); });
    }

    ~CurlTransport() override {
        {
            // The order matters: stop_ is set, the wakeup ends the poll, and the join lets Run()
            // release its transfers before the multi handle goes away.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        curl_multi_wakeup(multi_);
        worker_.join();
        curl_multi_cleanup(multi_);
    }

    void Send(HttpRequest request, Done done) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({std::move(request), std::move(done)});
        }
        // curl_multi_wakeup may be called from any thread. It ends a poll in progress or makes the
        // next one return at once, so the job does not sit out the poll's timeout.
        curl_multi_wakeup(multi_);
    }

private:
    struct Job {
        HttpRequest request;
        Done done;
    };
    // State of one running request. libcurl keeps raw pointers to the body, headers and error
    // buffer, so it lives on the heap at a fixed address until End().
    struct Transfer {
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::string body;
        std::string request;  // kept alive for the transfer
        bool overflow = false;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        Done done;
    };

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t n = size * count;
        // Counts bytes as they arrive, since a response may not announce its length; exactly
        // kMaxResponseBytes is still accepted. The flag lets Finish() tell this from other write
        // errors.
        if (t->body.size() + n > kMaxResponseBytes) {
            t->overflow = true;
            return 0;  // stops the transfer with a write error
        }
        t->body.append(data, n);
        return n;
    }

    Transfer* Begin(Job& job) {
        auto t = std::make_unique<Transfer>();
        t->done = std::move(job.done);
        t->request = std::move(job.request.body);
        t->easy = curl_easy_init();
        if (t->easy == nullptr) {
            t->done(HttpResponse{0, "cannot create a transfer", {}});
            return nullptr;
        }
        CURL* e = t->easy;
        curl_easy_setopt(e, CURLOPT_URL, job.request.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->request.c_str());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->request.size()));
        // A Content-Length body: no chunked transfer, and no waiting for a 100-continue.
        t->headers = curl_slist_append(t->headers, ("Content-Type: " + job.request.contentType).c_str());
        // A header name with nothing after the colon removes the one libcurl would add itself.
        t->headers = curl_slist_append(t->headers, "Expect:");
        t->headers = curl_slist_append(t->headers, "Transfer-Encoding:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings_.caFile.empty()) {
            // The extra CA is trusted besides the system's store.
            curl_easy_setopt(e, CURLOPT_CAINFO, settings_.caFile.c_str());
            curl_easy_setopt(e, CURLOPT_CAPATH, "/etc/ssl/certs");
        }
        if (job.request.timeoutSeconds > 0.0) {
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::lround(job.request.timeoutSeconds * 1000)));
        }
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponseBytes));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransport::OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_multi_add_handle(multi_, e);
        // From here the raw pointer in live_ owns the transfer, until Finish() or the shutdown in
        // Run() passes it to End().
        return t.release();
    }

    static void End(Transfer* t) {
        curl_easy_cleanup(t->easy);
        curl_slist_free_all(t->headers);
        delete t;
    }

    void Finish(CURL* easy, CURLcode code) {
        Transfer* t = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        curl_multi_remove_handle(multi_, easy);
        live_.erase(t);
        HttpResponse response;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = status;
        // An oversized response keeps its status, while other failures report 0. An HTTP error
        // such as 404 is no failure to libcurl here and arrives with status and body.
        if (t->overflow || code == CURLE_FILESIZE_EXCEEDED) {
            response.error = fmt::format("Response body is larger than {} bytes", kMaxResponseBytes);
        } else if (code != CURLE_OK) {
            response.error = t->errorBuffer[0] != '\0' ? t->errorBuffer : curl_easy_strerror(code);
            response.status = 0;
        } else {
            response.body = std::move(t->body);
        }
        // Taken out first, because End() deletes the transfer; the response already holds all it
        // needs.
        Done done = std::move(t->done);
        End(t);
        done(std::move(response));
    }

    void Run() {
        for (;;) {
            std::vector<Job> jobs;
            {
                std::lock_guard lock(mutex_);
                if (stop_) break;
                jobs.swap(queue_);
            }
            for (auto& job : jobs) {
                if (Transfer* t = Begin(job)) live_.insert(t);
            }
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                // Finish() removes the handle, after which msg is no longer valid; it therefore
                // gets handle and result by value.
                if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
            }
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        // Closing: transfers still running are dropped unanswered.
        for (Transfer* t : live_) {
            curl_multi_remove_handle(multi_, t->easy);
            End(t);
        }
        live_.clear();
    }

    HttpSettings settings_;
    CURLM* multi_ = nullptr;
    std::thread worker_;
    std::mutex mutex_;
    std::vector<Job> queue_;
    bool stop_ = false;
    std::set<Transfer*> live_;  // worker thread only
};

}  // namespace

std::unique_ptr<HttpTransport> MakeCurlTransport(HttpSettings settings) {
    return std::make_unique<CurlTransport>(std::move(settings));
}

// ---- operations and the client ----

void HttpOperation::OnCompleted(std::function<void(const HttpOperation&)> fn) {
    // A late caller is answered at once. There is room for one handler: a second call before
    // completion replaces the first.
    if (done_) {
        if (fn) fn(*this);
        return;
    }
    onCompleted_ = std::move(fn);
}

// Counts only the first time. done_ and the response are set before the handler runs, so the
// handler can read them or attach another, which then runs immediately.
void HttpOperation::Complete(HttpResponse response) {
    if (done_) return;
    response_ = std::move(response);
    done_ = true;
    if (auto fn = std::move(onCompleted_)) fn(*this);
}

// Answers cross from the transport's thread here; the frame thread takes them out.
struct HttpClient::Mailbox {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, HttpResponse>> answers;
    std::map<std::uint64_t, std::shared_ptr<HttpOperation>> waiting;  // frame thread only
    std::uint64_t nextId = 1;
};

HttpClient::HttpClient(Application& app) : app_(app), mailbox_(std::make_shared<Mailbox>()) {
    hook_ = app_.AddFrameHook(FrameSlot::Input, [this] { Deliver(); });
}

HttpClient::~HttpClient() {
    app_.RemoveFrameHook(hook_);
    transport_.reset();  // joins the worker; its unanswered requests are dropped
}

// Takes effect when the curl transport is next created; one already running keeps its settings.
void HttpClient::Configure(HttpSettings settings) { settings_ = std::move(settings); }

void HttpClient::SetTransport(std::unique_ptr<HttpTransport> transport) {
    // Destroys the old transport before the lock is taken: its destructor may join a worker that
    // is waiting for this mutex to post an answer, and holding it here would deadlock.
    transport_ = std::move(transport);
    std::lock_guard lock(mailbox_->mutex);
    // Real answers already in the mailbox come earlier in the list, so they win and Deliver()
    // skips the replacement error.
    for (const auto& [id, op] : mailbox_->waiting) mailbox_->answers.push_back({id, {0, "transport replaced", {}}});
}

HttpTransport& HttpClient::Transport() {
    if (!transport_) transport_ = MakeCurlTransport(settings_);
    return *transport_;
}

std::shared_ptr<HttpOperation> HttpClient::Post(HttpRequest request) {
    auto op = std::make_shared<HttpOperation>();
    const std::uint64_t id = mailbox_->nextId++;
    mailbox_->waiting.emplace(id, op);
    ++inFlight_;
    sent_.emplace(id, Outgoing{request.url, app_.Clock().realtimeSinceStartup, std::chrono::steady_clock::now()});
    // Weak, so an answer arriving after the client is gone is simply discarded.
    std::weak_ptr<Mailbox> box = mailbox_;
    auto done = [box, id](HttpResponse response) {
        if (auto b = box.lock()) {
            std::lock_guard lock(b->mutex);
            b->answers.emplace_back(id, std::move(response));
        }
    };
    std::string why;
    if (!IsAllowedRequestUrl(request.url, &why)) {
        // A refusal also travels through the mailbox, so the caller can attach OnCompleted() first
        // and completion still comes from Deliver().
        done(HttpResponse{0, "Request refused: " + why, {}});
        return op;
    }
    Transport().Send(std::move(request), std::move(done));
    return op;
}

void HttpClient::Deliver() {
    // Runs before the swap, so scripted answers due now are completed in this same frame.
    if (transport_) transport_->Advance(app_.Clock().realtimeSinceStartup);
    std::vector<std::pair<std::uint64_t, HttpResponse>> answers;
    {
        std::lock_guard lock(mailbox_->mutex);
        // Handlers run without the lock; one that calls Post() with a refused address locks this
        // mutex again.
        answers.swap(mailbox_->answers);
    }
    for (auto& [id, response] : answers) {
        auto it = mailbox_->waiting.find(id);
        if (it == mailbox_->waiting.end()) continue;  // answered already (a replaced transport)
        auto op = std::move(it->second);
        mailbox_->waiting.erase(it);
        --inFlight_;
        if (auto sent = sent_.find(id); sent != sent_.end()) {
            const Outgoing out = std::move(sent->second);
            sent_.erase(sent);
            // Raised while response still holds its text, as Complete() below takes it. The two
            // durations are measured by the application clock and by the steady clock, which can
            // differ.
            if (Completed.HasSubscribers()) {
                const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - out.wall;
                Completed.Raise(Exchange{out.url, response, app_.Clock().realtimeSinceStartup - out.at, wall.count()});
            }
        }
        op->Complete(std::move(response));
    }
}

HttpClient& Http() { return Application::Current().Service<HttpClient>(); }

}  // namespace engine
