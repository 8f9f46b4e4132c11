/*
 * For packed 24-bit little-endian samples, finds the peak magnitude and converts mono data to
 * 16-bit words with SSE4.1, one group of four samples (12 bytes) per step, on x86-64 processors
 * that report SSE4.1. Each entry point returns how many leading samples it handled, and the caller
 * converts the rest with the plain loops. Elsewhere, and where SSE4.1 is absent, both report zero.
 */
#include "sample/Pcm24Vector.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vtb {

#if defined(__x86_64__)

namespace {

bool hasSse41() {
    // Queried once and kept in a function-local static.
    static const bool supported = __builtin_cpu_supports("sse4.1") != 0;
    return supported;
}

// Four samples read as 16 bytes (the last 4 belong to what follows), spread into 32-bit lanes as
// left-justified values: bytes 0..2 of sample k go to bits 8..31 of lane k.
__attribute__((target("sse4.1"))) inline __m128i leftJustifiedLanes(const std::uint8_t* bytes) {
    // Index -1 zeroes the low byte of each lane; input bytes 12..15 are never used.
    const __m128i spread = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), spread);
}

// Whole groups of four samples whose 16-byte read stays inside the data.
std::size_t vectorGroups(std::size_t samples) {
    // Group g reads bytes 12g..12g+15, so the last group must end inside 3 * samples bytes: 6
    // samples (18 bytes) give one group. The test on 6 also keeps samples - 2 from wrapping below
    // zero.
    return samples >= 6 ? (samples - 2) / 4 : 0;
}

__attribute__((target("sse4.1"))) PartialPeak peakSse41(const std::uint8_t* data, std::size_t samples) {
    const std::size_t groups = vectorGroups(samples);
    __m128i peak = _mm_setzero_si128();
    for (std::size_t g = 0; g < groups; ++g)
        peak = _mm_max_epu32(peak, _mm_abs_epi32(leftJustifiedLanes(data + 12 * g)));
    // Swapping halves, then neighbours, leaves the largest lane in lane 0.
    peak = _mm_max_epu32(peak, _mm_shuffle_epi32(peak, _MM_SHUFFLE(1, 0, 3, 2)));
    peak = _mm_max_epu32(peak, _mm_shuffle_epi32(peak, _MM_SHUFFLE(2, 3, 0, 1)));
    return {4 * groups, static_cast<std::uint32_t>(_mm_cvtsi128_si32(peak))};
}

__attribute__((target("sse4.1"))) std::size_t monoWordsSse41(const std::uint8_t* data, std::size_t samples,
                                                              int shift, std::uint8_t* out) {
    const std::size_t groups = vectorGroups(samples);
    const __m128i count = _mm_cvtsi32_si128(shift);
    // Bytes 2 and 3 of each lane are its top 16 bits; the store keeps the four words in the low 8
    // bytes.
    const __m128i topHalves = _mm_setr_epi8(2, 3, 6, 7, 10, 11, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    for (std::size_t g = 0; g < groups; ++g) {
        const __m128i shifted = _mm_sll_epi32(leftJustifiedLanes(data + 12 * g), count);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * g), _mm_shuffle_epi8(shifted, topHalves));
    }
    return 4 * groups;
}

} // namespace

PartialPeak pcm24PeakVector(const std::uint8_t* data, std::size_t samples) {
    return hasSse41() ? peakSse41(data, samples) : PartialPeak{};
}

std::size_t pcm24MonoWordsVector(const std::uint8_t* data, std::size_t samples, int shift, std::uint8_t* out) {
    return hasSse41() ? monoWordsSse41(data, samples, shift, out) : 0;
}

#else

PartialPeak pcm24PeakVector(const std::uint8_t*, std::size_t) {
    return {};
}

std::size_t pcm24MonoWordsVector(const std::uint8_t*, std::size_t, int, std::uint8_t*) {
    return 0;
}

#endif

} // namespace vtb
