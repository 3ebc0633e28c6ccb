/*
 * Converts between sound files and float samples in memory. Ogg input is decoded whole and
 * averaged to mono. WAV output is streamed: a header with zero sizes goes out first, the sample
 * blocks follow, and Close goes back to write the real sizes. The WAV reader walks the chunks
 * until it meets the sample data.
 */
#include "audio/files.hpp"

#include <cstring>
#include <iterator>

extern "C" int stb_vorbis_decode_filename(const char* filename, int* channels, int* sample_rate, short** output);

namespace audio {

std::optional<Decoded> LoadOgg(const std::string& path) {
    int channels = 0, rate = 0;
    short* data = nullptr;
    const int frames = stb_vorbis_decode_filename(path.c_str(), &channels, &rate, &data);
    if (frames <= 0 || data == nullptr || channels <= 0) {
        // The decoder allocates the samples with malloc and the caller owns them, so both ways out
        // free them; free accepts null.
        std::free(data);
        return std::nullopt;
    }
    Decoded decoded;
    decoded.rate = rate;
    decoded.mono.resize(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) sum += static_cast<float>(data[i * channels + c]);
        // Averages the channels and scales 16-bit values to -1..1: a stereo frame of 16384 and 0
        // gives 16384 / 65536 = 0.25.
        decoded.mono[static_cast<std::size_t>(i)] = sum / (32768.0f * static_cast<float>(channels));
    }
    std::free(data);
    return decoded;
}

namespace {
template <class T>
void Put(std::ofstream& out, T value) {
    // Copies the value's bytes in memory order, so the little-endian fields of a WAV rely on a
    // little-endian machine. Callers name T to fix each field's width.
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}
}  // namespace

bool WavWriter::Open(const std::string& path) {
    _out.open(path, std::ios::binary | std::ios::trunc);
    if (!_out) return false;
    _bytes = 0;
    Header(0);
    return true;
}

void WavWriter::Header(std::uint32_t dataBytes) {
    constexpr std::uint16_t kFloat = 3, kChannels = 2, kBits = 32;
    _out.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 50 bytes of header plus the data, for a header of
    // 58 bytes in all.
    Put<std::uint32_t>(_out, 4 + 26 + 12 + 8 + dataBytes);
    _out.write("WAVEfmt ", 8);
    Put<std::uint32_t>(_out, 18);
    Put<std::uint16_t>(_out, kFloat);
    Put<std::uint16_t>(_out, kChannels);
    Put<std::uint32_t>(_out, kRate);
    Put<std::uint32_t>(_out, kRate * kChannels * kBits / 8);
    Put<std::uint16_t>(_out, kChannels * kBits / 8);
    Put<std::uint16_t>(_out, kBits);
    Put<std::uint16_t>(_out, 0);
    _out.write("fact", 4);
    Put<std::uint32_t>(_out, 4);
    // The fact chunk counts frames of 8 bytes: 384000 data bytes are 48000 frames, one second.
    Put<std::uint32_t>(_out, dataBytes / (kChannels * kBits / 8));
    _out.write("data", 4);
    Put<std::uint32_t>(_out, dataBytes);
}

void WavWriter::Write(const std::vector<float>& interleaved) {
    if (!_out.is_open() || interleaved.empty()) return;
    _out.write(reinterpret_cast<const char*>(interleaved.data()),
               static_cast<std::streamsize>(interleaved.size() * sizeof(float)));
    _bytes += static_cast<std::uint32_t>(interleaved.size() * sizeof(float));
}

void WavWriter::Close() {
    if (!_out.is_open()) return;
    // The header has the same length whatever the sizes are, so rewriting it from the start never
    // touches the samples.
    _out.seekp(0);
    Header(_bytes);
    _out.close();
}

std::optional<std::vector<float>> ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return std::nullopt;
    std::size_t at = 12;
    std::uint16_t format = 0, channels = 0, bits = 0;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const char* id = bytes.data() + at;
        const std::size_t body = at + 8;
        // A chunk that claims more than the file holds is cut to what is there, so the copies
        // below stay inside the buffer.
        if (body + size > bytes.size()) size = static_cast<std::uint32_t>(bytes.size() - body);
        if (std::memcmp(id, "fmt ", 4) == 0 && size >= 16) {
            std::memcpy(&format, bytes.data() + body, 2);
            std::memcpy(&channels, bytes.data() + body + 2, 2);
            std::memcpy(&bits, bytes.data() + body + 14, 2);
        } else if (std::memcmp(id, "data", 4) == 0) {
            // These stay 0 until a fmt chunk has been read, so data that comes before its format
            // is refused too.
            if (format != 3 || channels != 2 || bits != 32) return std::nullopt;
            std::vector<float> samples(size / sizeof(float));
            std::memcpy(samples.data(), bytes.data() + body, samples.size() * sizeof(float));
            return samples;
        }
        // Chunks are padded to an even length: a body of 5 bytes moves on by 6.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace audio
