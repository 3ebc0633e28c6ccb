/*
 * Turns a JSON configuration into tracker settings, checking the type and range of what it reads.
 * Load reads and parses a file and hands the object to Apply, which fills a copy of the current
 * settings and puts it in place after the last key has passed, so a refused document changes
 * nothing. The nested faults object goes through ApplyFaults, which works on that same copy. Keys
 * the document leaves out keep their present values, while an unknown key is an error, so a
 * misspelt name does not go unnoticed.
 */
#include "tracker/config.hpp"

#include <fstream>
#include <limits>
#include <sstream>

#include "tracker/protocol.hpp"

namespace tracker {
namespace {

using nlohmann::json;

// Lets a check store its message and return false in one statement. A null error drops the message
// and still reports the failure.
bool Fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// Gathers the names in a local set and moves it to out after the last one passes, so a bad name
// leaves out untouched. Repeated names collapse into one, and an empty list clears what was there.
bool ReadEndpointSet(const json& value, const std::string& key, std::set<std::string>& out, std::string* error) {
    if (!value.is_array()) return Fail(error, "\"faults." + key + "\" must be a list of endpoint names");
    std::set<std::string> result;
    for (const auto& item : value) {
        if (!item.is_string()) return Fail(error, "\"faults." + key + "\" must be a list of endpoint names");
        const auto name = item.get<std::string>();
        // The name "*" is let through first because it has no handler, so IsEndpoint would refuse
        // it.
        if (name != "*" && !IsEndpoint(name)) return Fail(error, "unknown endpoint \"" + name + "\" in faults." + key);
        result.insert(name);
    }
    out = std::move(result);
    return true;
}

// Writes each setting into faults as soon as it passes, so a bad key can leave earlier ones
// changed. That suits Apply, which passes its working copy and drops it on failure.
bool ApplyFaults(const json& doc, FaultSettings& faults, std::string* error) {
    if (!doc.is_object()) return Fail(error, "\"faults\" must be an object");
    for (const auto& [key, value] : doc.items()) {
        if (key == "failureRate") {
            // The type is tested first because get throws on a text or an object. Both ends are
            // allowed: 0 and 1 pass, 1.5 does not.
            if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 1)
                return Fail(error, "\"faults.failureRate\" must be a number from 0 to 1");
            faults.failureRate = value.get<double>();
        } else if (key == "status") {
            if (!value.is_object()) return Fail(error, "\"faults.status\" must map endpoint names to HTTP statuses");
            // Built apart so that it replaces the old map instead of merging: after {"payment":
            // 503}, an earlier entry for "initialize" is gone.
            std::map<std::string, int> status;
            for (const auto& [endpoint, code] : value.items()) {
                if (endpoint != "*" && !IsEndpoint(endpoint))
                    return Fail(error, "unknown endpoint \"" + endpoint + "\" in faults.status");
                if (!code.is_number_integer() || code.get<int>() < 100 || code.get<int>() > 599)
                    return Fail(error, "\"faults.status\" values must be HTTP statuses (100 to 599)");
                status[endpoint] = code.get<int>();
            }
            faults.status = std::move(status);
        } else if (key == "delayMs") {
            // Range-checked as 64 bits, because 4294967296 read straight into a 32-bit int would
            // wrap to 0 and pass. After the check the narrower read below loses nothing.
            if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 600000)
                return Fail(error, "\"faults.delayMs\" must be an integer from 0 to 600000");
            faults.delayMs = value.get<int>();
        } else if (key == "blackHole") {
            if (!ReadEndpointSet(value, key, faults.blackHole, error)) return false;
        } else if (key == "blackHoleSeconds") {
            if (!value.is_number_integer() || value.get<std::int64_t>() < 1 || value.get<std::int64_t>() > 3600)
                return Fail(error, "\"faults.blackHoleSeconds\" must be an integer from 1 to 3600");
            faults.blackHoleSeconds = value.get<int>();
        } else if (key == "malformed") {
            if (!ReadEndpointSet(value, key, faults.malformed, error)) return false;
        } else if (key == "rejectProgress") {
            if (!value.is_boolean()) return Fail(error, "\"faults.rejectProgress\" must be true or false");
            faults.rejectProgress = value.get<bool>();
        } else {
            return Fail(error, "unknown key \"faults." + key + "\"");
        }
    }
    return true;
}

}  // namespace

// The ordered type dumps the keys in the order written here, and the literal 0.0 keeps the version
// a floating number rather than an integer.
nlohmann::ordered_json TrackerConfig::DefaultGameSettings() {
    // Absent booleans switch a feature off on the client, so the ones a development run wants are spelled out.
    return nlohmann::ordered_json{{"minClientVersion", 0.0},        {"trackProgress", true},
                                  {"pushEnabled", false},           {"liveTuneEnabled", true},
                                  {"subscriptionEnabled", false},   {"leaderboardEnabled", false},
                                  {"legacyMarketingEnabled", false}};
}

// Can be called repeatedly, with later documents laid over earlier ones. A null error is allowed.
bool TrackerConfig::Apply(const json& doc, std::string* error) {
    if (!doc.is_object()) return Fail(error, "the configuration must be a JSON object");
    TrackerConfig next = *this;
    // The json type keeps its keys sorted, so with several bad keys the alphabetically first one
    // is reported, whatever the order in the file.
    for (const auto& [key, value] : doc.items()) {
        if (key == "gameId") {
            if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
                value.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
                return Fail(error, "\"gameId\" must be a non-negative 32-bit integer");
            next.gameId = value.get<std::int64_t>();
        } else if (key == "secretKey") {
            if (!value.is_string() || value.get<std::string>().empty())
                return Fail(error, "\"secretKey\" must be a non-empty text");
            next.secretKey = value.get<std::string>();
        } else if (key == "gameSettings") {
            if (!value.is_object()) return Fail(error, "\"gameSettings\" must be an object");
            // Over the defaults: the client reads an absent boolean as off, so a file naming one key
            // must not switch the others off by leaving them out.
            const auto record = nlohmann::ordered_json::parse(value.dump());
            // Merges one level deep: a named key takes the new value whole, even when that value
            // is itself an object.
            for (const auto& [name, setting] : record.items()) next.gameSettings[name] = setting;
        } else if (key == "settings") {
            if (!value.is_object()) return Fail(error, "\"settings\" must be an object");
            // Replaced as a whole, unlike gameSettings. Going through text converts the value from
            // the sorted JSON type to the ordered one.
            next.settings = nlohmann::ordered_json::parse(value.dump());
        } else if (key == "abTest") {
            if (!value.is_object()) return Fail(error, "\"abTest\" must be an object with \"id\" and \"weights\"");
            // The two keys are independent: a document that gives just the weights keeps the
            // present id, and the other way round.
            for (const auto& [abKey, abValue] : value.items()) {
                if (abKey == "id") {
                    if (!abValue.is_number_integer() || abValue.get<std::int64_t>() < 0 ||
                        abValue.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
                        return Fail(error, "\"abTest.id\" must be a non-negative 32-bit integer");
                    next.abTest.id = abValue.get<int>();
                } else if (abKey == "weights") {
                    std::vector<int> weights;
                    // A value that is not a list leaves the weights empty, so the sum check below
                    // refuses it together with [] and [0, 0].
                    if (abValue.is_array()) {
                        for (const auto& w : abValue) {
                            if (!w.is_number_integer() || w.get<std::int64_t>() < 0 || w.get<std::int64_t>() > 1000000)
                                return Fail(error, "\"abTest.weights\" must be non-negative integers");
                            weights.push_back(w.get<int>());
                        }
                    }
                    // AssignAbTest takes a hash modulo this sum, so it must be above zero. Single
                    // zeros are fine: [0, 3] sums to 3 and sends every device to group 1.
                    int sum = 0;
                    for (int w : weights) sum += w;
                    if (sum <= 0) return Fail(error, "\"abTest.weights\" must be a list with a positive sum");
                    next.abTest.weights = std::move(weights);
                } else {
                    return Fail(error, "unknown key \"abTest." + abKey + "\"");
                }
            }
        } else if (key == "qualitySetting") {
            // Null clears the setting, and HandleInitialize then leaves the key out of its answer.
            if (value.is_null()) {
                next.qualitySetting.reset();
            } else if (!value.is_number_integer() || value.get<std::int64_t>() < 1 || value.get<std::int64_t>() > 10) {
                return Fail(error, "\"qualitySetting\" must be an integer from 1 to 10 (or null)");
            } else {
                next.qualitySetting = value.get<int>();
            }
        } else if (key == "serverTimeOffsetMs") {
            // Negative values are accepted: -60000 makes the reported server time one minute
            // early.
            if (!value.is_number_integer()) return Fail(error, "\"serverTimeOffsetMs\" must be an integer");
            next.serverTimeOffsetMs = value.get<std::int64_t>();
        } else if (key == "bodyLimit") {
            if (!value.is_number_integer() || value.get<std::int64_t>() < 1024 ||
                value.get<std::int64_t>() > (std::int64_t{64} << 20))
                return Fail(error, "\"bodyLimit\" must be an integer from 1024 to 67108864");
            next.bodyLimit = value.get<std::size_t>();
        } else if (key == "database") {
            if (!value.is_string()) return Fail(error, "\"database\" must be a text: postgresql://... or a file");
            next.database = value.get<std::string>();
        } else if (key == "faults") {
            // On failure the half-changed faults are in next, which is dropped with this return.
            if (!ApplyFaults(value, next.faults, error)) return false;
        } else {
            return Fail(error, "unknown key \"" + key + "\"");
        }
    }
    *this = std::move(next);
    return true;
}

bool TrackerConfig::Load(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail(error, "cannot read the configuration file " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns exceptions off, so bad text comes back as a discarded value that the
    // next line tests.
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded()) return Fail(error, "the configuration file " + file.string() + " is not valid JSON");
    // Apply reports into a local text so that the file name can be put in front of it.
    std::string why;
    if (!Apply(doc, &why)) return Fail(error, file.string() + ": " + why);
    return true;
}

}  // namespace tracker
