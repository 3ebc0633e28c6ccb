/*
 * Sends HTTP requests and hands their answers back on the frame thread, with helpers for form
 * encoding and for deciding which addresses may be asked. HttpClient::Post gives a request an id,
 * files its operation in the Mailbox and passes it to the transport. The transport's done
 * callback, on whatever thread it runs, only adds the answer to the Mailbox. Deliver, hooked into
 * the frame's input slot, matches answers to operations by id and completes them.
 * ScriptedTransport replaces the network with prepared answers on a clock moved by Advance.
 */
#include "engine/http.hpp"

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
#include "http_transports.hpp"

namespace engine {

// ---- forms ----

namespace {

// Takes an unsigned char because isalnum is undefined for negative values, which plain char can
// hold.
bool IsUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string detail::Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Appends to out without clearing it, which Form::Encode relies on. A space becomes "%20" and a
// plus "%2B", so PercentDecode, which reads '+' as a space, restores both correctly.
void PercentEncode(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : text) {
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
    // Three characters per byte is the worst case, so the string never has to grow.
    out.reserve(text.size() * 3);
    PercentEncode(text, out);
    return out;
}

// On failure out keeps what was decoded so far. It must not own the bytes text points to, as it is
// cleared first.
bool PercentDecode(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must be present: "%41" gives 'A', while "%4" at the end fails.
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

// "a=1&b" gives {a, 1} and {b, empty}. Only the first '=' splits, so "a=b=c" has the value "b=c".
// On false, fields holds the pairs read before the bad one.
bool DecodeForm(std::string_view body, std::vector<std::pair<std::string, std::string>>& fields) {
    fields.clear();
    if (body.empty()) return true;
    std::size_t start = 0;
    // With <= the piece after a trailing '&' is read too, as a pair of empty strings.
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

// Returns the first field of that name, since Add keeps duplicates. The pointer is good only until
// the next Add, which may move the fields.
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
    const std::string h = detail::Lowered(host);
    if (h == "localhost" || h == "[::1]" || h == "::1") return true;
    // 127.0.0.0/8 in dotted decimal, nothing else.
    if (h.rfind("127.", 0) != 0) return false;
    int parts = 0;
    std::size_t i = 0;
    while (i <= h.size()) {
        std::size_t dot = h.find('.', i);
        if (dot == std::string::npos) dot = h.size();
        const std::string_view part = std::string_view(h).substr(i, dot - i);
        // Three digits at most also keep value within 999, far from overflow. An empty part
        // catches "127..0.1" and a trailing dot.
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

}  // namespace

// https goes to any host, http only to this machine. The reason is written to why only on refusal,
// and why may be null.
bool IsAllowedRequestUrl(std::string_view url, std::string* why) {
    auto refuse = [&](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    for (char c : url) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return refuse("the address holds control characters");
    }
    detail::UrlParts parts;
    if (!detail::SplitUrl(url, parts)) return refuse("the address cannot be read");
    if (parts.scheme == "https") return true;
    if (parts.scheme == "http") {
        if (IsLoopbackHost(parts.host)) return true;
        return refuse("plain http is only allowed to loopback addresses");
    }
    return refuse("only http and https addresses are allowed");
}

// ---- scripted transport ----

void ScriptedTransport::Send(HttpRequest request, Done done) {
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
    // Sent at 5 with a timeout of 10, an answer delayed by 12 becomes a timeout error due at 15. A
    // delay of exactly 10 still arrives, and a timeout of 0 means no limit.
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
    // The small margin absorbs rounding in sums of times, so an answer due exactly now is not held
    // back.
    for (auto& p : pending_) (p.due <= now + 1e-9 ? due : later).push_back(std::move(p));
    pending_ = std::move(later);
    now_ = now;
    std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
    // pending_ and now_ are already updated, so a callback may send again; its request counts from
    // the new time and waits for a later Advance.
    for (auto& p : due) p.done(std::move(p.response));
}

// ---- operations and the client ----

void HttpOperation::OnCompleted(std::function<void(const HttpOperation&)> fn) {
    if (done_) {
        if (fn) fn(*this);
        return;
    }
    onCompleted_ = std::move(fn);
}

void HttpOperation::Complete(HttpResponse response) {
    if (done_) return;
    response_ = std::move(response);
    done_ = true;
    if (auto fn = std::move(onCompleted_)) fn(*this);
}

// Answers cross from the transport's thread here; the frame thread takes them out.
struct HttpClient::Mailbox {
    // Guards answers. Post and Deliver use waiting and nextId without it, so both must stay on the
    // frame thread.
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

// The settings are read when Transport() builds the platform transport; one that already exists
// keeps its own.
void HttpClient::Configure(HttpSettings settings) { settings_ = std::move(settings); }

void HttpClient::SetTransport(std::unique_ptr<HttpTransport> transport) {
    // Done before taking the lock: destroying the old transport may join a worker whose callback
    // needs this mutex. An answer it still delivers stands ahead of the error below, and Deliver
    // uses the first one per id.
    transport_ = std::move(transport);
    std::lock_guard lock(mailbox_->mutex);
    for (const auto& [id, op] : mailbox_->waiting) mailbox_->answers.push_back({id, {0, "transport replaced", {}}});
}

HttpTransport& HttpClient::Transport() {
    if (!transport_) transport_ = MakePlatformTransport(settings_);
    return *transport_;
}

std::shared_ptr<HttpOperation> HttpClient::Post(HttpRequest request) {
    auto op = std::make_shared<HttpOperation>();
    const std::uint64_t id = mailbox_->nextId++;
    mailbox_->waiting.emplace(id, op);
    ++inFlight_;
    sent_.emplace(id, Outgoing{request.url, app_.Clock().realtimeSinceStartup, std::chrono::steady_clock::now()});
    // A weak reference, so an answer that comes after the client is gone is dropped.
    std::weak_ptr<Mailbox> box = mailbox_;
    auto done = [box, id](HttpResponse response) {
        if (auto b = box.lock()) {
            std::lock_guard lock(b->mutex);
            b->answers.emplace_back(id, std::move(response));
        }
    };
    std::string why;
    if (!IsAllowedRequestUrl(request.url, &why)) {
        // Goes through the mailbox like any answer, so the operation completes in Deliver and the
        // caller has time to set OnCompleted.
        done(HttpResponse{0, "Request refused: " + why, {}});
        return op;
    }
    Transport().Send(std::move(request), std::move(done));
    return op;
}

void HttpClient::Deliver() {
    // Runs before the lock is taken, since a transport may call done from here and done locks the
    // same mutex.
    if (transport_) transport_->Advance(app_.Clock().realtimeSinceStartup);
    std::vector<std::pair<std::uint64_t, HttpResponse>> answers;
    {
        std::lock_guard lock(mailbox_->mutex);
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
            if (Completed.HasSubscribers()) {
                const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - out.wall;
                // Raised before Complete, which moves the response away.
                Completed.Raise(Exchange{out.url, response, app_.Clock().realtimeSinceStartup - out.at, wall.count()});
            }
        }
        // The entry is erased and the lock released by now, so the callback may call Post.
        op->Complete(std::move(response));
    }
}

HttpClient& Http() { return Application::Current().Service<HttpClient>(); }

}  // namespace engine
