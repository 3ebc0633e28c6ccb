#pragma once
// Which of the renderer's costlier looks are on: shadows from the key light, point lights (the desk lamp),
// smooth normals on round shapes, anti-aliasing and gamma-correct colour. The graphics quality level (1..10,
// set by live tuning) chooses them; a tester may switch each one on or off whatever the level says.
// Before any level is set every look is on. Application service: app.Service<Looks>().
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/event.hpp"

namespace engine {

class Application;

enum class Look { Shadows, PointLights, SmoothNormals, AntiAliasing, Gamma };
inline constexpr std::array<Look, 5> kLooks{Look::Shadows, Look::PointLights, Look::SmoothNormals, Look::AntiAliasing,
                                            Look::Gamma};

struct LookSet {
    bool shadows = true;
    bool pointLights = true;
    bool smoothNormals = true;
    bool antiAliasing = true;
    bool gamma = true;

    bool On(Look look) const;
    void Set(Look look, bool on);
    bool operator==(const LookSet&) const = default;
};

// What the console shows for it: "Shadows", "Lamp light", ...
std::string_view LookName(Look look);

class Looks {
public:
    explicit Looks(Application&) {}

    // The looks a quality level turns on: the cheapest first as the level rises; 10 has them all.
    static LookSet ForQualityLevel(int level);

    // 0 while none is set.
    int QualityLevel() const { return qualityLevel_; }
    void SetQualityLevel(int level);
    // On or off whatever the level says; none gives it back to the level.
    void Override(Look look, std::optional<bool> on);
    std::optional<bool> OverrideOf(Look look) const { return overrides_[static_cast<std::size_t>(look)]; }

    // What the renderer draws with.
    LookSet Current() const;

    // The debug console's "Looks" entries: each look on (1) or off (0), and the quality level. Once.
    void AddConsoleOptions();
    // Names the entry whose value changed, for the console.
    Event<const std::string&> PropertyChanged;

private:
    bool optionsAdded_ = false;
    int qualityLevel_ = 0;
    std::array<std::optional<bool>, kLooks.size()> overrides_{};
};

}  // namespace engine
