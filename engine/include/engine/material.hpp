#pragma once
// Materials: named colour, number and texture properties plus keyword switches, read by the renderer.
//
// Property names are interned once into ids (Shader::PropertyToID) that stay the same for the whole
// process, so a class may look one up once and keep it. The names the renderer understands:
//   "_Color"          base colour (Material::Color())
//   "_EmissionColor"  glow added on top of the lit colour, drawn only while the "_EMISSION" keyword is on
//   "_MainTex"        optional texture multiplied with the base colour
//   "_TopColor", "_HorizonColor", "_BottomColor"   the sky gradient (see SkyMaterial)
// A material is shared by every renderer that holds it; copy it (Material copies are deep) to change
// one object alone.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math.hpp"
#include "engine/ui_texture.hpp"

namespace engine {

using PropertyId = int;

class Shader {
public:
    // The same name always gives the same id; ids are never reused.
    static PropertyId PropertyToID(std::string_view name);
    static const std::string& PropertyName(PropertyId id);  // "" for an unknown id
};

class Material {
public:
    explicit Material(std::string name = "Material", Color color = Color::white());

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // The base colour ("_Color").
    engine::Color Color() const;
    void SetColor(const engine::Color& c);

    // A colour never set reads as opaque black; HasColor tells the two apart.
    void SetColor(PropertyId id, const engine::Color& c);
    void SetColor(std::string_view name, const engine::Color& c) { SetColor(Shader::PropertyToID(name), c); }
    engine::Color GetColor(PropertyId id) const;
    engine::Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
    bool HasColor(PropertyId id) const;
    bool HasColor(std::string_view name) const { return HasColor(Shader::PropertyToID(name)); }

    void SetFloat(PropertyId id, float v);
    void SetFloat(std::string_view name, float v) { SetFloat(Shader::PropertyToID(name), v); }
    float GetFloat(PropertyId id) const;  // 0 when never set
    float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }

    void SetTexture(PropertyId id, TextureId texture);
    void SetTexture(std::string_view name, TextureId t) { SetTexture(Shader::PropertyToID(name), t); }
    TextureId GetTexture(PropertyId id) const;  // kNoTexture when never set
    TextureId GetTexture(std::string_view name) const { return GetTexture(Shader::PropertyToID(name)); }

    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    const std::vector<std::string>& Keywords() const { return keywords_; }

    // What the renderer adds as glow: "_EmissionColor" while "_EMISSION" is on, else black.
    engine::Color EffectiveEmission() const;

    // Bumped by every change, so a front end knows when to upload uniforms again.
    std::uint64_t Version() const { return version_; }

private:
    std::string name_;
    std::vector<std::pair<PropertyId, engine::Color>> colors_;
    std::vector<std::pair<PropertyId, float>> floats_;
    std::vector<std::pair<PropertyId, TextureId>> textures_;
    std::vector<std::string> keywords_;
    std::uint64_t version_ = 1;
};

// The sky: a vertical gradient of two colours (top, bottom) or three (top, horizon, bottom).
struct SkyColors {
    Color top;
    Color horizon;  // with two colours, halfway between top and bottom
    Color bottom;
    bool hasHorizon = false;
};

class SkyMaterial {
public:
    static std::shared_ptr<Material> Make(const Color& top, const Color& bottom);
    static std::shared_ptr<Material> Make(const Color& top, const Color& horizon, const Color& bottom);
    // Top and bottom default to the material's base colour when the gradient colours are missing.
    static SkyColors ColorsOf(const Material& sky);
};

}  // namespace engine
