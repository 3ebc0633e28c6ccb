#pragma once
// The item catalogue: every item a level can show, with its trigger values, price and required level.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/flow/selectable_data.hpp"

namespace HushvaleContent {

class ItemCatalogue {
public:
    // Null, with an error naming the file and the field, when the file is missing or malformed.
    static std::shared_ptr<ItemCatalogue> Load(const std::string& path, std::string* error);
    static std::shared_ptr<ItemCatalogue> Parse(const std::string& text, const std::string& file, std::string* error);

    // By display name; null when there is none.
    std::shared_ptr<const Hushvale::SelectableData> Find(const std::string& name) const;
    const std::vector<std::shared_ptr<const Hushvale::SelectableData>>& Items() const { return _items; }

private:
    std::vector<std::shared_ptr<const Hushvale::SelectableData>> _items;
};

}  // namespace HushvaleContent
