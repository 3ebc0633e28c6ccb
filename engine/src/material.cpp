/*
 * Keeps material properties as small lists keyed by interned integer ids, and builds sky materials
 * on top of them. Shader turns names into ids through one mutex-guarded table, while a material's
 * own lists have no lock. Changes to a material raise version_, so a reader can tell that
 * something was changed by comparing numbers. The sky functions use ordinary colour properties, so
 * any material can be read as a sky.
 */
#include "engine/material.hpp"

#include <algorithm>
#include <map>
#include <mutex>

namespace engine {
namespace {

// Interned for the whole process: ids are a pure function of the names seen so far and never point
// at scene state, so they survive application restarts (a class may have cached one).
struct PropertyTable {
    // Guards both containers, which must grow together: the name with id n sits at names[n - 1].
    std::mutex mutex;
    std::map<std::string, PropertyId, std::less<>> ids;
    std::vector<std::string> names;
};

PropertyTable& Table() {
    static PropertyTable table;
    return table;
}

// A linear search. The pointer leads into the vector, so adding an entry may invalidate it.
template <class V>
V* FindIn(std::vector<std::pair<PropertyId, V>>& list, PropertyId id) {
    for (auto& [k, v] : list)
        if (k == id) return &v;
    return nullptr;
}
template <class V>
const V* FindIn(const std::vector<std::pair<PropertyId, V>>& list, PropertyId id) {
    for (const auto& [k, v] : list)
        if (k == id) return &v;
    return nullptr;
}
// Replaces the value of an existing id, so an id appears at most once in a list.
template <class V>
void SetIn(std::vector<std::pair<PropertyId, V>>& list, PropertyId id, const V& value) {
    if (V* v = FindIn(list, id)) {
        *v = value;
    } else {
        list.emplace_back(id, value);
    }
}

// Looked up on first use, not at static initialisation, so materials built by other static objects work.
#define HUSHVALE_PROPERTY(fn, text)                              \
    PropertyId fn() {                                            \
        static const PropertyId id = Shader::PropertyToID(text); \
        return id;                                               \
    }
HUSHVALE_PROPERTY(ColorId, "_Color")
HUSHVALE_PROPERTY(EmissionId, "_EmissionColor")
HUSHVALE_PROPERTY(TopId, "_TopColor")
HUSHVALE_PROPERTY(HorizonId, "_HorizonColor")
HUSHVALE_PROPERTY(BottomId, "_BottomColor")
#undef HUSHVALE_PROPERTY

}  // namespace

PropertyId Shader::PropertyToID(std::string_view name) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    if (auto it = t.ids.find(name); it != t.ids.end()) return it->second;
    // Ids start at 1: the first name gets 0 + 1, and 0 is left as an id no name has.
    const auto id = static_cast<PropertyId>(t.names.size()) + 1;
    t.names.emplace_back(name);
    t.ids.emplace(std::string(name), id);
    return id;
}

// Zero, negative and not yet issued ids give the empty string.
const std::string& Shader::PropertyName(PropertyId id) {
    static const std::string empty;
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    if (id < 1 || static_cast<std::size_t>(id) > t.names.size()) return empty;
    return t.names[static_cast<std::size_t>(id) - 1];
}

Material::Material(std::string name, engine::Color color) : name_(std::move(name)) { SetColor(ColorId(), color); }

engine::Color Material::Color() const { return GetColor(ColorId()); }
void Material::SetColor(const engine::Color& c) { SetColor(ColorId(), c); }

// The version rises even when the new value equals the old one.
void Material::SetColor(PropertyId id, const engine::Color& c) {
    SetIn(colors_, id, c);
    ++version_;
}
// A missing colour reads as black, just like one set to black; HasColor tells them apart.
engine::Color Material::GetColor(PropertyId id) const {
    const auto* c = FindIn(colors_, id);
    return c != nullptr ? *c : engine::Color::black();
}
bool Material::HasColor(PropertyId id) const { return FindIn(colors_, id) != nullptr; }

void Material::SetFloat(PropertyId id, float v) {
    SetIn(floats_, id, v);
    ++version_;
}
float Material::GetFloat(PropertyId id) const {
    const auto* f = FindIn(floats_, id);
    return f != nullptr ? *f : 0.0f;
}

void Material::SetTexture(PropertyId id, TextureId texture) {
    SetIn(textures_, id, texture);
    ++version_;
}
TextureId Material::GetTexture(PropertyId id) const {
    const auto* t = FindIn(textures_, id);
    return t != nullptr ? *t : kNoTexture;
}

// Unlike the property setters, enabling a keyword twice or disabling an absent one leaves the
// version as it was.
void Material::EnableKeyword(std::string_view keyword) {
    if (IsKeywordEnabled(keyword)) return;
    keywords_.emplace_back(keyword);
    ++version_;
}
void Material::DisableKeyword(std::string_view keyword) {
    auto it = std::find(keywords_.begin(), keywords_.end(), keyword);
    if (it == keywords_.end()) return;
    keywords_.erase(it);
    ++version_;
}
bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return std::find(keywords_.begin(), keywords_.end(), keyword) != keywords_.end();
}

// The emission colour counts only while the keyword is on, so setting the colour alone has no
// effect here.
engine::Color Material::EffectiveEmission() const {
    return IsKeywordEnabled("_EMISSION") ? GetColor(EmissionId()) : engine::Color::black();
}

// The top colour is also the main colour, so code that reads only Color() gets the top. No horizon
// is set, which ColorsOf reports through hasHorizon.
std::shared_ptr<Material> SkyMaterial::Make(const Color& top, const Color& bottom) {
    auto m = std::make_shared<Material>("Sky", top);
    m->SetColor(TopId(), top);
    m->SetColor(BottomId(), bottom);
    return m;
}

std::shared_ptr<Material> SkyMaterial::Make(const Color& top, const Color& horizon, const Color& bottom) {
    auto m = Make(top, bottom);
    m->SetColor(HorizonId(), horizon);
    return m;
}

// A missing top or bottom falls back to the main colour, so a plain material gives a sky of one
// colour. A missing horizon is the midpoint: with a red of 0.2 at the top and 0.6 at the bottom it
// gets 0.4.
SkyColors SkyMaterial::ColorsOf(const Material& sky) {
    SkyColors c;
    c.top = sky.HasColor(TopId()) ? sky.GetColor(TopId()) : sky.Color();
    c.bottom = sky.HasColor(BottomId()) ? sky.GetColor(BottomId()) : sky.Color();
    c.hasHorizon = sky.HasColor(HorizonId());
    c.horizon = c.hasHorizon ? sky.GetColor(HorizonId()) : Color::Lerp(c.top, c.bottom, 0.5f);
    return c;
}

}  // namespace engine
