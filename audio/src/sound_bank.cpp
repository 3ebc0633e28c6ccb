/*
 * Fills a bank of sounds once and then answers lookups by material, item or word. Load parses two
 * JSON files, synthesises impacts, loops and cues, decodes the recorded words, and hands each
 * buffer to the mixer, keeping only the ids it returns. The lookups are const and read the maps
 * that Load filled, so Load has to run first.
 */
#include "audio/sound_bank.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/files.hpp"

namespace audio {

namespace {
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

// Turns a spoken word into the stem of its recording: letters are lowered, runs of spaces become
// one underscore, other characters vanish. "Ice  Cream!" gives "ice_cream".
std::string SoundBank::WordFile(std::string_view word) {
    std::string name;
    for (char c : word) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ' && !name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

bool SoundBank::Load(Mixer& mixer, const std::string& contentDir, std::string* error) {
    std::string why;
    auto materials = ParseMaterials(ReadText(contentDir + "/materials.json"), &why);
    bool ok = true;
    // A failed parse does not stop the load: _materials keeps what it held, and the ambience, cues
    // and words are still loaded.
    if (!materials) {
        if (error) *error = "materials.json: " + why;
        ok = false;
    } else {
        _materials = std::move(*materials);
    }
    _itemMaterials = ParseItemMaterials(ReadText(contentDir + "/items.json"));
    // One counter seeds every synthesised sound, so adding a material or changing the order of
    // these loops changes the sounds made after it.
    std::uint64_t seed = 1;
    for (const auto& [name, material] : _materials) {
        MaterialSounds sounds;
        for (int i = 0; i < kImpactVariants; ++i) sounds.impacts.push_back(mixer.Load(Impact(material, seed++)));
        sounds.scratch = mixer.Load(TextureLoop(material.scratch, 2.0f, seed++));
        sounds.lick = mixer.Load(TextureLoop(material.lick, 2.0f, seed++));
        _sounds.emplace(name, std::move(sounds));
    }
    for (std::size_t i = 0; i < _ambience.size(); ++i)
        _ambience[i] = mixer.Load(AmbienceLoop(static_cast<Ambience>(i), seed++));
    for (std::size_t i = 0; i < _cues.size(); ++i) _cues[i] = mixer.Load(CueSound(static_cast<Cue>(i), seed++));
    const std::filesystem::path voice = std::filesystem::path(contentDir) / "sound" / "voice";
    std::error_code ec;
    // With the error code, a missing voice folder gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(voice, ec)) {
        if (entry.path().extension() != ".ogg") continue;
        // The stem is the key exactly as it stands on disk, so a file is found only if its name
        // already has the form WordFile produces.
        if (auto decoded = LoadOgg(entry.path().string()))
            _words.emplace(entry.path().stem().string(), mixer.Load(decoded->mono, decoded->rate));
    }
    return ok;
}

// An unknown material gets the first one in the map, and _none only when nothing was loaded.
const MaterialSounds& SoundBank::ForMaterial(std::string_view material) const {
    if (auto it = _sounds.find(material); it != _sounds.end()) return it->second;
    return _sounds.empty() ? _none : _sounds.begin()->second;
}

std::string SoundBank::MaterialOf(std::string_view itemName) const {
    auto it = _itemMaterials.find(itemName);
    return it != _itemMaterials.end() ? it->second : std::string();
}

const MaterialSounds& SoundBank::ForItem(std::string_view itemName) const { return ForMaterial(MaterialOf(itemName)); }

// Returns -1 when the word has no recording.
SoundId SoundBank::Word(std::string_view word) const {
    auto it = _words.find(WordFile(word));
    return it != _words.end() ? it->second : -1;
}

}  // namespace audio
