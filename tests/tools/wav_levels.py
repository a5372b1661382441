#!/usr/bin/env python3
"""Levels of a WAV file (16-bit PCM or 32-bit float, as pw-record, parec and tavik-render write),
or of the stretch between FROM_S and TO_S seconds of it (times stay counted from the file's
start), as "key value" lines for script tests:

  wav_levels.py FILE.wav [FROM_S TO_S]

  rate, channels, frames, peak (full scale 1.0), clipped (samples at or past full scale),
  first_sound_s and last_sound_s (first and last sample above -60 dBFS; -1 when none),
  loud_s (seconds with a sample above -60 dBFS; how long it sounded, not when)."""
import array
import struct
import sys

THRESHOLD = 0.001  # -60 dBFS


def read(path):
    """Rate, channels and every sample's magnitude (full scale 1.0), interleaved."""
    rate, channels, values = samples(path)
    return rate, channels, [abs(v) for v in values]


def samples(path):
    """Rate, channels and the samples (full scale 1.0, signed), interleaved."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"wav_levels: {path} is not a WAV file")
    pos, fmt, payload = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
            if fmt[0] == 0xFFFE and len(body) >= 26:  # WAVE_FORMAT_EXTENSIBLE: the real one
                fmt = (struct.unpack_from("<H", body, 24)[0],) + fmt[1:]
        elif tag == b"data":
            payload = body  # a recorder stopped early may leave the size short or too long
        pos += 8 + size + (size & 1)
    if fmt is None or payload is None:
        sys.exit(f"wav_levels: {path} lacks a fmt or data chunk")
    kind, channels, rate, _, _, bits = fmt
    if kind == 3 and bits == 32:
        data, scale = array.array("f"), 1.0
    elif kind == 1 and bits == 16:
        data, scale = array.array("h"), 32768.0
    else:
        sys.exit(f"wav_levels: {path}: format {kind} with {bits} bits is not read here")
    usable = len(payload) - len(payload) % (data.itemsize * channels)
    data.frombytes(payload[:usable])
    if sys.byteorder != "little":
        data.byteswap()
    return rate, channels, [s / scale for s in data]


def main():
    if len(sys.argv) not in (2, 4):
        sys.exit("usage: wav_levels.py FILE.wav [FROM_S TO_S]")
    rate, channels, values = read(sys.argv[1])
    first = 0
    if len(sys.argv) == 4:
        first = int(float(sys.argv[2]) * rate)
        values = values[first * channels:int(float(sys.argv[3]) * rate) * channels]
    frames = len(values) // channels
    loud = [first + i // channels for i, v in enumerate(values) if v > THRESHOLD]
    # 16-bit full scale is 32767/32768 on the positive side.
    clipped = sum(1 for v in values if v >= 32767 / 32768)
    print(f"rate {rate}\nchannels {channels}\nframes {frames}")
    print(f"peak {max(values, default=0.0):.6f}\nclipped {clipped}")
    print(f"first_sound_s {loud[0] / rate if loud else -1:.3f}")
    print(f"last_sound_s {loud[-1] / rate if loud else -1:.3f}")
    print(f"loud_s {len(set(loud)) / rate:.3f}")


if __name__ == "__main__":
    main()
