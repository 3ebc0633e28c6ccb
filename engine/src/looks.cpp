/*
 * Decides which visual effects are on. Current starts from the set that the quality level gives,
 * or the defaults while no level is set, and lays the overrides for single looks on top. Changes
 * go through SetQualityLevel and Override, which store the new value before raising
 * PropertyChanged, so a listener can read Current at once. AddConsoleOptions puts the same state
 * into the debug options.
 */
#include "engine/looks.hpp"

#include "engine/debug_option_registry.hpp"

namespace engine {

bool LookSet::On(Look look) const {
    switch (look) {
        case Look::Shadows: return shadows;
        case Look::PointLights: return pointLights;
        case Look::SmoothNormals: return smoothNormals;
        case Look::AntiAliasing: return antiAliasing;
        case Look::Gamma: return gamma;
    }
    return false;
}

void LookSet::Set(Look look, bool on) {
    switch (look) {
        case Look::Shadows: shadows = on; break;
        case Look::PointLights: pointLights = on; break;
        case Look::SmoothNormals: smoothNormals = on; break;
        case Look::AntiAliasing: antiAliasing = on; break;
        case Look::Gamma: gamma = on; break;
    }
}

std::string_view LookName(Look look) {
    switch (look) {
        case Look::Shadows: return "Shadows";
        case Look::PointLights: return "Lamp light";
        case Look::SmoothNormals: return "Smooth normals";
        case Look::AntiAliasing: return "Anti-aliasing";
        case Look::Gamma: return "Gamma-correct colour";
    }
    return "";
}

// Each look has a threshold: level 5 gives smooth normals, gamma and lamp light, but neither
// shadows nor anti-aliasing.
LookSet Looks::ForQualityLevel(int level) {
    // Smooth normals cost nothing a frame and gamma a few instructions a pixel; the lamp, the
    // shadow map and the multisampled scene cost more, in that order.
    LookSet set;
    set.smoothNormals = level >= 1;
    set.gamma = level >= 2;
    set.pointLights = level >= 4;
    set.shadows = level >= 6;
    set.antiAliasing = level >= 8;
    return set;
}

void Looks::SetQualityLevel(int level) {
    if (level == qualityLevel_) return;
    qualityLevel_ = level;
    PropertyChanged.Raise("Quality level");
    // Raised for each look, whether or not its value changed or an override hides the level.
    for (Look look : kLooks) PropertyChanged.Raise(std::string(LookName(look)));
}

void Looks::Override(Look look, std::optional<bool> on) {
    // An empty value drops the override, and the look follows the quality level again.
    overrides_[static_cast<std::size_t>(look)] = on;
    PropertyChanged.Raise(std::string(LookName(look)));
}

void Looks::AddConsoleOptions() {
    // A second call would list the options twice.
    if (optionsAdded_) return;
    optionsAdded_ = true;
    OptionContainer options;
    options.propertyChanged = &PropertyChanged;
    for (Look look : kLooks) {
        OptionEntry e;
        e.category = "Looks";
        e.name = std::string(LookName(look));
        e.kind = OptionKind::Integer;
        // Reads the value in effect, from override or level, while writing sets an override. The
        // lambdas keep this, so the object must outlive the options.
        e.readInt = [this, look] { return Current().On(look) ? 1 : 0; };
        e.writeInt = [this, look](int value) { Override(look, value != 0); };
        options.entries.push_back(std::move(e));
    }
    OptionEntry level;
    level.category = "Looks";
    level.name = "Quality level";
    // Only a reader is set here; the level is not written through this entry.
    level.readText = [this] { return qualityLevel_ > 0 ? std::to_string(qualityLevel_) : std::string("not set"); };
    options.entries.push_back(std::move(level));
    DebugOptionRegistry::AddOptions(std::move(options));
}

LookSet Looks::Current() const {
    // Zero or below means no level was set, which differs from ForQualityLevel(0), where these
    // looks are all off.
    LookSet set = qualityLevel_ > 0 ? ForQualityLevel(qualityLevel_) : LookSet{};
    for (Look look : kLooks)
        if (const auto& o = overrides_[static_cast<std::size_t>(look)]) set.Set(look, *o);
    return set;
}

}  // namespace engine
