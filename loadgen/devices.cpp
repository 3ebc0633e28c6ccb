#include <httplib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include "engine/http.hpp"
#include "gm/tracker_requests.hpp"
#include "loadgen.hpp"

namespace loadgen {
namespace {

using Clock = std::chrono::steady_clock;
using VantorGM::TrackerRequests;

constexpr std::int64_t kDay = 86400;
constexpr int kLevels = 30;

void Append(std::vector<std::string>& to, std::vector<std::string>& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// One simulated phone: registers once, then plays sessions, each reported with its outbox entry and then
// confirmed, with the levels it played, now and then a payment, and one performance report.
struct Device {
    std::string id;
    std::string tracker;
    std::unique_ptr<httplib::SSLClient> client;
    std::int64_t playerId = 0;
    int stage = 0, session = 0, level = 1, payments = 0, progressSent = 0;
    bool quit = false;               // stopped playing levels: the funnel's drop
    std::int64_t firstDay = 0;       // Unix seconds of the day its sessions start on
    std::vector<std::int64_t> days;  // the days after it the player comes back on (0: the first)
    int abTestGroup = 0;
    std::string pendingKey;
    std::mt19937 random;
};

class Worker {
public:
    Worker(const Options& options, std::vector<Device*> devices) : _options(options), _devices(std::move(devices)) {}

    void Run(Clock::time_point end) {
        while (Clock::now() < end) {
            for (Device* d : _devices) {
                if (Clock::now() >= end) break;
                Step(*d);
            }
        }
    }

    Figures figures;
    Acknowledged acknowledged;

private:
    // The common fields as the client sends them, then the request's own, from the client's request builders.
    std::string Body(const Device& d, const engine::HttpRequest& built) const {
        std::vector<std::pair<std::string, std::string>> fields;
        engine::DecodeForm(built.body, fields);
        engine::Form form;
        form.Add("clientApiVersion", "1.3");
        form.Add("secretKey", _options.secretKey);
        form.Add("gameId", _options.gameId);
        for (auto& [name, value] : fields) {
            if (name == "clientApiVersion" || name == "secretKey" || name == "gameId") continue;
            form.Add(name, name == "playerId" ? std::to_string(d.playerId) : value);
        }
        return form.Encode();
    }

    static std::string Endpoint(const engine::HttpRequest& built) { return built.url.substr(built.url.rfind('/') + 1); }

    // Sends one request; gives the answer's JSON when the tracker acknowledged it (200, ServerReturnCode 0).
    std::optional<nlohmann::json> Send(Device& d, const std::string& endpoint, const std::string& body) {
        if (!d.client) {
            d.client = std::make_unique<httplib::SSLClient>(Host(d.tracker), Port(d.tracker));
            d.client->set_ca_cert_path(_options.caFile.c_str());
            d.client->enable_server_certificate_verification(true);
            d.client->set_keep_alive(true);
            d.client->set_tcp_nodelay(true);
            d.client->set_connection_timeout(10);
            d.client->set_read_timeout(15);
        }
        const auto start = Clock::now();
        auto res = d.client->Post(("/tracker/" + endpoint).c_str(), body, "application/x-www-form-urlencoded");
        figures.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ++figures.requests;
        if (!res || res->status != 200) {
            ++figures.errors;
            if (!res) d.client.reset();  // a broken connection: the next request opens a new one
            return std::nullopt;
        }
        auto doc = nlohmann::json::parse(res->body, nullptr, false);
        if (!doc.is_object() || doc.value("ServerReturnCode", -1) != 0) {
            ++figures.errors;
            return std::nullopt;
        }
        return doc;
    }

    void Step(Device& d) {
        switch (d.stage) {
            case 0: Register(d); break;
            case 1: ReportSession(d); break;
            case 2: ConfirmSession(d); break;
            case 3: ReportProgress(d); break;
            default: ReportExtras(d); break;
        }
    }

    void Register(Device& d) {
        engine::Form form;
        form.Add("platform", static_cast<int>(d.random() % 2) + 1);
        form.Add("environment", 3);
        form.Add("deviceId", d.id);
        form.Add("userAge", 0);
        form.Add("lang", "English");
        form.Add("deviceModel", d.random() % 3 == 0 ? "Pixel 8" : "iPhone 15");
        form.Add("deviceOs", "Mobile 17");
        form.Add("clientVersion", "1.3");
        engine::HttpRequest built;
        built.url = "/initialize";
        built.body = form.Encode();
        if (auto answer = Send(d, "initialize", Body(d, built))) {
            d.playerId = answer->value("playerId", std::int64_t{0});
            d.abTestGroup = answer->value("abTestGroup", 0);
            // The remote settings come with the answer: a device reads them as the game does.
            const auto settings = nlohmann::json::parse(answer->value("settings", std::string("{}")), nullptr, false);
            if (settings.is_discarded()) ++figures.errors;
            if (d.playerId != 0) d.stage = 1;
        }
    }

    // A session goes out with its key and is sent again until acknowledged: the outbox keeps it.
    void ReportSession(Device& d) {
        if (d.pendingKey.empty()) {
            const std::int64_t day = d.days[d.random() % d.days.size()];
            const std::int64_t at = d.firstDay + day * kDay + 3600 + d.session * 61;
            d.pendingKey = std::to_string(d.playerId) + "_" + std::to_string(at);
        }
        VantorGM::SessionDataContainer data;
        // The second A/B group plays longer sessions and wins more levels: something for the chart to show.
        const int seconds = 60 + static_cast<int>(d.random() % 600) + (d.abTestGroup == 1 ? 120 : 0);
        data.impressionDataList.push_back({d.pendingKey, seconds, "{}"});
        auto built = TrackerRequests::UpdateSessionData(data);
        if (Send(d, Endpoint(built), Body(d, built))) {
            acknowledged.sessionKeys.push_back(d.pendingKey);
            d.stage = 2;
        }
    }

    void ConfirmSession(Device& d) {
        auto built = TrackerRequests::UpdateSessionDataSuccess({d.pendingKey});
        if (Send(d, Endpoint(built), Body(d, built))) {
            acknowledged.confirmedKeys.push_back(d.pendingKey);
            d.pendingKey.clear();
            ++d.session;
            d.stage = 3;
        }
    }

    // Levels are played in order; a failed one may end the player's progress. Sent once: a progress record
    // has no key, so sending it again after a lost answer could store it twice.
    void ReportProgress(Device& d) {
        if (d.quit || d.level > kLevels) {
            d.stage = 4;
            return;
        }
        const bool success = d.random() % 100 < static_cast<unsigned>(88 - d.level + (d.abTestGroup == 1 ? 6 : 0));
        const std::string name = d.level == 1 && d.session == 1 ? "GameStart" : Level(d.level);
        // The seconds played count up per record, so the check can tell each record of the same level apart.
        VantorGM::ProgressRecord record{name, 1, 10 + d.progressSent++, success ? 1 : 0};
        auto built = TrackerRequests::UpdatePlayerProgress({record});
        if (Send(d, Endpoint(built), Body(d, built)))
            acknowledged.progress.push_back({d.playerId, name, record.stepDuration});
        if (name != "GameStart") {
            if (success) ++d.level;
            else if (d.random() % 3 == 0) d.quit = true;
        }
        d.stage = 4;
    }

    void ReportExtras(Device& d) {
        if (d.session == 1) {
            auto built = TrackerRequests::Performance("iPhone 15", "Mobile 17", 1 + static_cast<int>(d.random() % 10),
                                                      30 + static_cast<int>(d.random() % 30), 60);
            Send(d, Endpoint(built), Body(d, built));
        } else if (d.session % 4 == 0) {
            const std::string receipt = "receipt-" + d.id + "-" + std::to_string(d.payments++);
            auto built = TrackerRequests::Payment(false, receipt, 4.99, std::string("EUR"), true);
            if (Send(d, Endpoint(built), Body(d, built))) acknowledged.receipts.push_back(receipt);
        }
        d.stage = 1;
    }

    static std::string Level(int n) {
        std::string digits = std::to_string(n);
        return "L" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
    }
    static std::string Host(const std::string& url) {
        auto start = url.find("://") + 3;
        auto colon = url.rfind(':');
        return url.substr(start, colon - start);
    }
    static int Port(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

    const Options& _options;
    std::vector<Device*> _devices;
};

}  // namespace

void Acknowledged::Append(Acknowledged&& other) {
    loadgen::Append(sessionKeys, other.sessionKeys);
    loadgen::Append(confirmedKeys, other.confirmedKeys);
    loadgen::Append(receipts, other.receipts);
    progress.insert(progress.end(), other.progress.begin(), other.progress.end());
}

Figures RunDevices(const Options& options, Acknowledged& acknowledged) {
    std::random_device seed;
    const std::int64_t today =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() /
        kDay * kDay;
    const std::string run = std::to_string(seed());
    std::vector<Device> devices(static_cast<std::size_t>(options.devices));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        Device& d = devices[i];
        d.id = "loadgen-" + run + "-" + std::to_string(i);
        d.tracker = options.trackers[i % options.trackers.size()];
        d.random.seed(seed());
        // New players joined on each of the last two weeks' days.
        const std::int64_t age = static_cast<std::int64_t>(d.random() % 14);
        d.firstDay = today - age * kDay;
        // Fewer come back each day after the first, and none after today.
        d.days.push_back(0);
        double stay = 0.55;
        for (std::int64_t day = 1; day <= age; ++day, stay *= 0.9)
            if (std::uniform_real_distribution<double>(0, 1)(d.random) < stay) d.days.push_back(day);
    }
    const int workers = std::max(1, std::min(options.workers, options.devices));
    std::vector<std::unique_ptr<Worker>> pool;
    for (int w = 0; w < workers; ++w) {
        std::vector<Device*> mine;
        for (std::size_t i = static_cast<std::size_t>(w); i < devices.size(); i += static_cast<std::size_t>(workers))
            mine.push_back(&devices[i]);
        pool.push_back(std::make_unique<Worker>(options, std::move(mine)));
    }
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(options.seconds);
    std::vector<std::thread> threads;
    for (auto& w : pool) threads.emplace_back([&w, end] { w->Run(end); });
    for (auto& t : threads) t.join();
    Figures total;
    total.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& w : pool) {
        total.requests += w->figures.requests;
        total.errors += w->figures.errors;
        total.latenciesMs.insert(total.latenciesMs.end(), w->figures.latenciesMs.begin(), w->figures.latenciesMs.end());
        acknowledged.Append(std::move(w->acknowledged));
    }
    return total;
}

}  // namespace loadgen
