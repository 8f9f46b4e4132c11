#!/usr/bin/env python3
"""Writes the sample fixtures that no audio tool writes: a WAV file whose "smpl" loop has a fraction
and a pitch fraction, an AIFF file with a ping-pong sustain loop in its "INST" chunk, and legacy ".SMP"
files with and without a loop.
Run once from this directory; the results are checked in. The sox_* fixtures were made with sox 14.4.2:
  sox -n -r 44100 -b 16 -c 1 sox_mono16.wav synth 300s sine 440 vol 0.5
  sox -n -r 48000 -b 24 -c 1 sox_mono24.wav synth 300s sine 440 vol 0.5
  sox -n -r 32000 -e floating-point -b 32 -c 1 sox_float.wav synth 300s sine 440 vol 0.5
  sox -n -r 22050 -b 8 -e unsigned -c 2 sox_stereo8.wav synth 300s sine 440 vol 0.5
  sox -n -r 44100 -b 16 -c 1 sox_mono16.aiff synth 300s sine 440 vol 0.5
"""
import math
import struct


def chunk(tag, body, endian):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack(endian + "I", len(body)) + body + pad


def wave(frames, amplitude=8000, period=50):
    return [int(amplitude * math.sin(2 * math.pi * i / period)) for i in range(frames)]


def smpl_fraction_wav():
    frames = 400
    fmt = struct.pack("<HHIIHH", 1, 1, 44100, 88200, 2, 16)
    data = struct.pack("<%dh" % frames, *wave(frames))
    smpl = struct.pack("<9I", 0, 0, 22676, 62, 0x80000000, 0, 0, 1, 0)
    # cue id, type 1 (alternate), start 100, end 299 (inclusive), fraction 1/2, play count
    smpl += struct.pack("<6I", 0, 1, 100, 299, 0x80000000, 0)
    body = b"WAVE" + chunk(b"fmt ", fmt, "<") + chunk(b"data", data, "<") + chunk(b"smpl", smpl, "<")
    return b"RIFF" + struct.pack("<I", len(body)) + body


def extended(value):
    """An 80-bit IEEE extended real, as the AIFF "COMM" chunk stores the sample rate."""
    exponent = int(math.floor(math.log2(value)))
    mantissa = int(value * 2 ** (63 - exponent))
    return struct.pack(">HQ", 16383 + exponent, mantissa)


def pstring(text):
    raw = bytes([len(text)]) + text
    return raw + (b"\0" if len(raw) % 2 else b"")


def sustain_loop_aiff():
    frames = 400
    comm = struct.pack(">hIh", 1, frames, 16) + extended(22050)
    # base note 48, detune 0, keys 0-127, velocities 1-127, gain 0,
    # sustain loop: play mode 2 (forward-backward) from marker 1 to marker 2; release loop: none
    inst = struct.pack(">bbbbbbh", 48, 0, 0, 127, 1, 127, 0) + struct.pack(">hhh", 2, 1, 2) + struct.pack(">hhh", 0, 0, 0)
    mark = struct.pack(">H", 2) + struct.pack(">hI", 1, 50) + pstring(b"beg") + struct.pack(">hI", 2, 350) + pstring(b"end")
    ssnd = struct.pack(">II", 0, 0) + struct.pack(">%dh" % frames, *wave(frames))
    body = b"AIFF" + chunk(b"COMM", comm, ">") + chunk(b"INST", inst, ">") + chunk(b"MARK", mark, ">") + chunk(b"SSND", ssnd, ">")
    return b"FORM" + struct.pack(">I", len(body)) + body


def smp_file(loop_mode, rate):
    """A legacy ".SMP" sample: header, 16-bit samples, trailer with loop, unity note and rate."""
    frames = 200
    header = b"\x11" * 82 + b"legacy sample".ljust(30) + struct.pack("<I", frames)
    samples = struct.pack("<%dh" % frames, *wave(frames))
    trailer = bytearray(215)
    struct.pack_into("<IIB", trailer, 2, 40, 160, loop_mode)
    struct.pack_into("<BI", trailer, 202, 57, rate)
    return header + samples + bytes(trailer)


with open("smp_looped.SMP", "wb") as f:
    f.write(smp_file(1, 22050))
with open("smp_oneshot.SMP", "wb") as f:
    f.write(smp_file(0, 44100))
with open("smpl_fraction.wav", "wb") as f:
    f.write(smpl_fraction_wav())
with open("sustain_pingpong.aiff", "wb") as f:
    f.write(sustain_loop_aiff())
