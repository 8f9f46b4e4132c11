#pragma once
// The format code carried by every sample-part entry: how its source frames are stored and how the
// chip reads the converted words.

namespace vtb::sampleformat {

inline constexpr int highByte = 0x01;     // 8-bit output placed in the high byte of a 16-bit word
inline constexpr int output16 = 0x02;     // output words are 16-bit (clear: 8-bit output)
inline constexpr int stereo = 0x04;       // the source file is stereo
inline constexpr int rightChannel = 0x08; // this entry is the right channel of a stereo file
inline constexpr int source16 = 0x10;     // source samples are 16-bit
inline constexpr int source24 = 0x20;     // source samples are 24-bit
inline constexpr int source32 = 0x40;     // source samples are 32-bit; no width bit: 8-bit
inline constexpr int sourceWidthBits = source16 | source24 | source32;

// The source-width bit for a sample of `bits` bits (0 for 8-bit and any unknown width).
[[nodiscard]] constexpr int sourceWidthFor(int bits) {
    return bits == 16 ? source16 : bits == 24 ? source24 : bits == 32 ? source32 : 0;
}

} // namespace vtb::sampleformat
