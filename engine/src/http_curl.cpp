// The desktop's HTTP transport: libcurl's multi interface on one worker thread.
#include <curl/curl.h>
#include <fmt/format.h>

#include <cmath>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "http_transports.hpp"

namespace engine {

// With flags 0 libcurl guesses no scheme, so "example/a" fails. An IPv6 host keeps its brackets,
// as IsLoopbackHost expects. On failure parts is left unchanged.
bool detail::SplitUrl(std::string_view url, UrlParts& parts) {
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
    // A part that was not reached is still null, which curl_free accepts.
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(handle);
    return ok;
}

// ---- libcurl transport ----

namespace {

// Called by each transport, but the library is set up once for the whole process.
void GlobalCurlInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Send only queues a job and wakes the worker. The worker alone starts, drives and ends transfers,
// and calls done on its own thread, so done must be able to run there.
class CurlTransport final : public HttpTransport {
public:
    explicit CurlTransport(HttpSettings settings) : settings_(std::move(settings)) {
        GlobalCurlInit();
        multi_ = curl_multi_init();
        // Started last, because Run uses multi_ at once.
        worker_ = std::thread([this] { Run(); });
    }

    ~CurlTransport() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        // Cuts short the poll in Run, which could otherwise hold up the join for as much as a
        // second. The multi handle is freed only after the worker has ended.
        curl_multi_wakeup(multi_);
        worker_.join();
        curl_multi_cleanup(multi_);
    }

    void Send(HttpRequest request, Done done) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({std::move(request), std::move(done)});
        }
        curl_multi_wakeup(multi_);
    }

private:
    struct Job {
        HttpRequest request;
        Done done;
    };
    // Everything libcurl points into during a transfer. It stays at one heap address until End,
    // because the easy handle keeps raw pointers to its members.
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
        // A body of exactly kMaxResponseBytes passes, one byte more does not. This also covers
        // answers that announce no length; overflow tells Finish why the write failed.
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
        // Moved before its address is given to libcurl, which does not copy POSTFIELDS. The URL is
        // copied, so the job may go away after Begin.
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
        // The explicit size lets a body contain zero bytes; otherwise libcurl would stop at the
        // first one.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->request.size()));
        // A Content-Length body: no chunked transfer, and no waiting for a 100-continue.
        t->headers = curl_slist_append(t->headers, ("Content-Type: " + job.request.contentType).c_str());
        // A name with nothing after the colon tells libcurl to leave that header out.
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
        // 2.5 seconds become 2500 ms. At zero or below no limit is set for the whole transfer.
        if (job.request.timeoutSeconds > 0.0) {
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::lround(job.request.timeoutSeconds * 1000)));
        }
        // Refuses early when the server announces a larger body; OnBody counts what really
        // arrives.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponseBytes));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransport::OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_multi_add_handle(multi_, e);
        // From here the worker owns the transfer through live_, until Finish or the closing loop
        // in Run calls End.
        return t.release();
    }

    static void End(Transfer* t) {
        // The handle goes first, as it still refers to the header list and to the members of t.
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
        // Read before End frees the handle. An HTTP error such as 404 is no transfer error: it
        // arrives with its status and body. An oversized body keeps the status but has an error
        // and no body, and any other failure sets the status to 0.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = status;
        if (t->overflow || code == CURLE_FILESIZE_EXCEEDED) {
            response.error = fmt::format("Response body is larger than {} bytes", kMaxResponseBytes);
        } else if (code != CURLE_OK) {
            response.error = t->errorBuffer[0] != '\0' ? t->errorBuffer : curl_easy_strerror(code);
            response.status = 0;
        } else {
            response.body = std::move(t->body);
        }
        // Taken out because End deletes t. The callback runs last, when nothing of the transfer is
        // left.
        Done done = std::move(t->done);
        End(t);
        done(std::move(response));
    }

    void Run() {
        for (;;) {
            std::vector<Job> jobs;
            {
                std::lock_guard lock(mutex_);
                // Jobs still in queue_ are dropped unanswered as well.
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
                // The result is passed by value, since Finish removes the handle and msg may not
                // be read after that.
                if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
            }
            // Sleeps until a socket is ready, a libcurl timer is due, Send or the destructor wakes
            // it, or a second passes. A wakeup sent before the poll begins is not lost: the poll
            // then returns at once.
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

// HttpClient calls this for its first accepted request if no transport was set.
std::unique_ptr<HttpTransport> MakePlatformTransport(HttpSettings settings) {
    return MakeCurlTransport(std::move(settings));
}

}  // namespace engine
