#pragma once
// Every sound the game plays, made or loaded once at start: per material a few impact strikes, a
// scratch texture and a lick texture; an ambience per level theme; the UI cues; the whispered words.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "audio/materials.hpp"
#include "audio/mixer.hpp"

namespace audio {

struct MaterialSounds {
    std::vector<SoundId> impacts;
    SoundId scratch = -1;
    SoundId lick = -1;
};

class SoundBank {
public:
    static constexpr int kImpactVariants = 4;

    // Reads materials.json, items.json and sound/voice/*.ogg under contentDir; what is missing stays
    // without sound and *error names it.
    bool Load(Mixer& mixer, const std::string& contentDir, std::string* error = nullptr);

    // The material's sounds; an unknown material (or item without one) answers the first material's.
    const MaterialSounds& ForMaterial(std::string_view material) const;
    const MaterialSounds& ForItem(std::string_view itemName) const;
    std::string MaterialOf(std::string_view itemName) const;
    SoundId AmbienceSound(Ambience ambience) const { return _ambience[static_cast<std::size_t>(ambience)]; }
    SoundId CueId(Cue cue) const { return _cues[static_cast<std::size_t>(cue)]; }
    // The whisper of a success word ("Amazing", "Soo Satisfying!"); -1 when there is none.
    SoundId Word(std::string_view word) const;
    const MaterialTable& Materials() const { return _materials; }

    // "Soo Satisfying!" -> "soo_satisfying": the file name of a word's whisper.
    static std::string WordFile(std::string_view word);

private:
    MaterialTable _materials;
    std::map<std::string, MaterialSounds, std::less<>> _sounds;
    std::map<std::string, std::string, std::less<>> _itemMaterials;
    std::map<std::string, SoundId, std::less<>> _words;
    std::array<SoundId, 5> _ambience{-1, -1, -1, -1, -1};
    std::array<SoundId, 11> _cues{};
    MaterialSounds _none;
};

}  // namespace audio
