// Writes the demo bank's samples: short mono 16-bit waveforms at 48 kHz with a forward loop in a
// "smpl" chunk, and one-shot drum hits.

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int sampleRate = 48000;
constexpr double pi = 3.14159265358979323846;

struct Loop {
    int start;
    int end;
};

bool writeWave(const std::string& path, const std::vector<short>& frames, int unityNote, const Loop* loop) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        // Passing a null handle to sf_strerror reports the error from the failed sf_open.
        std::fprintf(stderr, "make_demo_samples: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    SF_INSTRUMENT instrument;
    // Zeroed so every field not set below, including the unused loop slots, is zero.
    std::memset(&instrument, 0, sizeof instrument);
    instrument.basenote = static_cast<char>(unityNote);
    instrument.velocity_lo = 1;
    instrument.velocity_hi = 127;
    instrument.key_lo = 0;
    instrument.key_hi = 127;
    if (loop != nullptr) {
        instrument.loop_count = 1;
        instrument.loops[0].mode = SF_LOOP_FORWARD;
        instrument.loops[0].start = static_cast<unsigned>(loop->start);
        // libsndfile stores end - 1 in the chunk: the loop's last frame is loop->end.
        instrument.loops[0].end = static_cast<unsigned>(loop->end + 1);
        instrument.loops[0].count = 0;
    }
    sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    // True only when every frame was written; the file is closed either way.
    const bool written = sf_write_short(file, frames.data(), static_cast<sf_count_t>(frames.size())) ==
                         static_cast<sf_count_t>(frames.size());
    sf_close(file);
    return written;
}

// A waveform of whole periods so that the loop over the last periods is seamless.
std::vector<short> periodic(double frequency, int periods, double (*shape)(double)) {
    // Length is periods × 48000 / frequency, rounded: 40 periods at 440 Hz give 1920000 / 440 ≈
    // 4363.6, so 4364 frames.
    const int length = static_cast<int>(std::lround(periods * sampleRate / frequency));
    std::vector<short> frames(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        // Phase is the fractional part of the cycles elapsed, in [0, 1).
        const double phase = std::fmod(i * frequency / sampleRate, 1.0);
        // Scaled by 12000, well inside the 16-bit range; the square wave's ±0.8 becomes ±9600.
        frames[static_cast<std::size_t>(i)] = static_cast<short>(std::lround(shape(phase) * 12000.0));
    }
    return frames;
}

double sine(double phase) { return std::sin(2.0 * pi * phase); }
// Ramps linearly from -1 at phase 0 towards 1 at phase 1.
double saw(double phase) { return 2.0 * phase - 1.0; }
double square(double phase) { return phase < 0.5 ? 0.8 : -0.8; }

std::vector<short> decayingNoise(int length, double decay, unsigned seed) {
    std::vector<short> frames(static_cast<std::size_t>(length));
    unsigned state = seed;
    for (int i = 0; i < length; ++i) {
        // Linear congruential step; unsigned arithmetic wraps modulo 2^32.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits span 0 to 16777215, and dividing by 8388608 and subtracting 1 maps them
        // into [-1, 1).
        const double noise = (static_cast<double>(state >> 8) / 8388608.0) - 1.0;
        // Peak 14000 fades as exp(-i × decay); the snare's 0.0009 leaves about 1% of it at frame
        // 5000.
        frames[static_cast<std::size_t>(i)] = static_cast<short>(std::lround(noise * 14000.0 * std::exp(-i * decay)));
    }
    return frames;
}

// A sine at `frequency` with peak 16000, fading by the same exponential law as the noise.
std::vector<short> decayingSine(int length, double frequency, double decay) {
    std::vector<short> frames(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        frames[static_cast<std::size_t>(i)] =
            static_cast<short>(std::lround(std::sin(2.0 * pi * frequency * i / sampleRate) * 16000.0 * std::exp(-i * decay)));
    return frames;
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 means a usage error, 1 means a file could not be written, and 0 means success.
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_demo_samples DIRECTORY\n");
        return 2;
    }
    // The mkdir result is not checked: an existing directory is fine, and other failures show up
    // as failed writes.
    const std::string directory = argv[1];
    ::mkdir(directory.c_str(), 0755);

    bool ok = true;
    // 440 Hz (A4, note 69): 40 periods; the loop covers the last 20.
    for (auto [name, shape] : {std::pair{"sine_a4.wav", &sine}, std::pair{"saw_a4.wav", &saw},
                               std::pair{"square_a4.wav", &square}}) {
        const std::vector<short> frames = periodic(440.0, 40, shape);
        const int length = static_cast<int>(frames.size());
        // With 4364 frames the loop runs from frame 2182 through the last frame, 4363.
        const Loop loop{length / 2, length - 1};
        // writeWave is called before `&& ok`, so every file is attempted even after an earlier
        // failure.
        ok = writeWave(directory + "/" + name, frames, 69, &loop) && ok;
    }
    // The drum hits are one-shots with no loop; each passes its own unity note and length in
    // frames, the kick being 6000 frames of a 60 Hz sine.
    ok = writeWave(directory + "/kick.wav", decayingSine(6000, 60.0, 0.0008), 36, nullptr) && ok;
    ok = writeWave(directory + "/snare.wav", decayingNoise(5000, 0.0009, 7u), 38, nullptr) && ok;
    ok = writeWave(directory + "/hihat_closed.wav", decayingNoise(2000, 0.003, 11u), 42, nullptr) && ok;
    ok = writeWave(directory + "/hihat_open.wav", decayingNoise(7000, 0.0006, 13u), 46, nullptr) && ok;
    return ok ? 0 : 1;
}
