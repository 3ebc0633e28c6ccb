#pragma once
// Sound files: Ogg Vorbis in (the voice), 32-bit float WAV out (what --audio-out writes).
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "audio/synth.hpp"

namespace audio {

struct Decoded {
    Samples mono;
    int rate = kRate;
};
// Null when the file does not decode; stereo files are mixed down.
std::optional<Decoded> LoadOgg(const std::string& path);

// Writes interleaved stereo float frames as they come; the header's sizes are fixed on Close.
class WavWriter {
public:
    bool Open(const std::string& path);
    void Write(const std::vector<float>& interleaved);
    void Close();
    ~WavWriter() { Close(); }
    bool IsOpen() const { return _out.is_open(); }

private:
    void Header(std::uint32_t dataBytes);
    std::ofstream _out;
    std::uint32_t _bytes = 0;
};

// Interleaved stereo float samples of a WAV written by WavWriter (or any 32-bit float stereo WAV).
std::optional<std::vector<float>> ReadWav(const std::string& path);

}  // namespace audio
