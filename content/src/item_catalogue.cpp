/*
 * Turns a JSON list of items into shared, read-only entries that are looked up by name. Loading
 * reads the whole file and hands its text to the parser, which checks each entry field by field.
 * The helpers throw on the first bad field, and the parser turns that into an error text and a
 * null result, so a caller gets a full catalogue or none.
 */
#include "content/item_catalogue.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "game/actions/trigger_kinds.hpp"

namespace HushvaleContent {

namespace {
// Thrown by the checks and caught in Parse, which puts the file name in front, as in "items.json:
// items[2].cost is out of range".
struct Failure {
    std::string field;
    std::string message;
};

// An empty `at` means the top level, where the key alone names the field. The reference points
// into the document and is good only as long as that lives.
const nlohmann::json& Need(const nlohmann::json& object, const char* key, const std::string& at) {
    if (!object.is_object() || !object.contains(key)) throw Failure{at.empty() ? key : at + "." + key, "is missing"};
    return object.at(key);
}

// Both limits are allowed values.
float Number(const nlohmann::json& object, const char* key, const std::string& at, float min, float max) {
    const auto& v = Need(object, key, at);
    if (!v.is_number()) throw Failure{at + "." + key, "must be a number"};
    const float f = v.get<float>();
    if (f < min || f > max) throw Failure{at + "." + key, "is out of range"};
    return f;
}
}  // namespace

std::shared_ptr<ItemCatalogue> ItemCatalogue::Load(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = path + ": cannot be read";
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str(), path, error);
}

std::shared_ptr<ItemCatalogue> ItemCatalogue::Parse(const std::string& text, const std::string& file,
                                                    std::string* error) {
    // The last argument turns exceptions off, so bad text, an empty file included, comes back as a
    // discarded value.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        if (error) *error = file + ": not valid JSON";
        return nullptr;
    }
    auto catalogue = std::make_shared<ItemCatalogue>();
    try {
        const auto& items = Need(doc, "items", "");
        // An empty list passes and gives an empty catalogue.
        if (!items.is_array()) throw Failure{"items", "must be a list"};
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string at = "items[" + std::to_string(i) + "]";
            const auto& entry = items[i];
            auto data = std::make_shared<Hushvale::SelectableData>();
            const auto& guid = Need(entry, "guid", at);
            Hushvale::Guid parsed;
            if (!guid.is_string() || !Hushvale::Guid::TryParse(guid.get<std::string>(), parsed))
                throw Failure{at + ".guid", "must be a GUID"};
            // Stores the parsed form and not the text as written, so two spellings of one GUID
            // still meet in the repeat check below.
            data->_guid = parsed.ToString();
            const auto& name = Need(entry, "name", at);
            if (!name.is_string() || name.get<std::string>().empty()) throw Failure{at + ".name", "must be a text"};
            data->_name = name.get<std::string>();
            const auto& type = Need(entry, "type", at);
            // A type that is not a string equals neither name and ends in the same error.
            if (type == "Microphone") {
                data->_selectableType = Hushvale::SelectableTypes::Microphone;
            } else if (type == "Item") {
                data->_selectableType = Hushvale::SelectableTypes::Item;
            } else {
                throw Failure{at + ".type", "must be \"Item\" or \"Microphone\""};
            }
            // Each kind with a field makes its key required in every item, so adding such a kind
            // means extending the whole file. Kinds without one are skipped.
            for (const auto& kind : Hushvale::kTriggerKinds)
                if (kind.value != nullptr) (*data).*kind.value = Number(entry, kind.key, at, 0, 100);
            // The casts drop fractions, so 2.7 becomes 2, and the upper limits keep both values
            // within int.
            data->_requiredLevel = static_cast<int>(Number(entry, "requiredLevel", at, 1, 1000));
            data->_cost = static_cast<int>(Number(entry, "cost", at, 0, 1e9f));
            // Compares with all earlier items, and either match alone is enough to refuse the
            // file.
            for (const auto& other : catalogue->_items)
                if (other->_guid == data->_guid || other->_name == data->_name)
                    throw Failure{at, "repeats the identifier or name of another item"};
            catalogue->_items.push_back(std::move(data));
        }
    } catch (const Failure& f) {
        if (error) *error = file + ": " + f.field + " " + f.message;
        return nullptr;
    }
    return catalogue;
}

// The match is exact, including case. The shared pointer keeps the item alive even after the
// catalogue is gone.
std::shared_ptr<const Hushvale::SelectableData> ItemCatalogue::Find(const std::string& name) const {
    for (const auto& item : _items)
        if (item->Name() == name) return item;
    return nullptr;
}

}  // namespace HushvaleContent
