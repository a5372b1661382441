#!/usr/bin/env python3
"""The pitch of a held tone in a WAV file (the formats wav_levels.py reads), for script tests:

  wav_pitch.py FILE.wav FROM_S TO_S [--near HZ]

prints "pitch_hz F" (the fundamental between FROM_S and TO_S, within 0.1 Hz or better for a
steady tone; -1 when there is none) and "level L" (the peak there). The tone is looked for within
50 Hz of HZ (440 by default): its phase is followed across a quarter second, first over short
steps, where an error of 50 Hz cannot yet wrap around, then over longer ones that sharpen the
figure. The figure is the median over the stretch's quarter seconds, so a dropout (a busy
machine) in one of them does not move it. Plain Python; the first channel is read."""
import cmath
import math
import sys

from wav_levels import samples


def phase_at(x, rate, start, length, hz):
    """Phase of the Hann-windowed component at hz in x[start:start+length]."""
    w = 2 * math.pi * hz / rate
    acc = 0j
    step = cmath.exp(-1j * w)
    rot = cmath.exp(-1j * w * start)
    for i in range(length):
        win = 0.5 - 0.5 * math.cos(2 * math.pi * i / (length - 1))
        acc += x[start + i] * win * rot
        rot *= step
    return cmath.phase(acc), abs(acc)


def pitch(x, rate, begin, end, near):
    window = int(0.05 * rate)
    span = end - begin - window
    if span <= 0:
        sys.exit("wav_pitch: the stretch is shorter than the analysis window")
    f = near
    gap_s = 0.01  # an error below 1 / (2 * gap) Hz is read without wrapping
    while True:
        gap = min(int(gap_s * rate), span)
        p0, m0 = phase_at(x, rate, begin, window, f)
        p1, m1 = phase_at(x, rate, begin + gap, window, f)
        if m0 == 0 or m1 == 0:
            return None
        # Phases are taken against absolute time: a tone at f + d turns by 2 pi d per second.
        delta = (p1 - p0 + math.pi) % (2 * math.pi) - math.pi
        f += delta * rate / (2 * math.pi * gap)
        if gap == span:
            return f
        gap_s *= 8


def main():
    args = sys.argv[1:]
    near = 440.0
    if "--near" in args:
        i = args.index("--near")
        near = float(args[i + 1])
        del args[i:i + 2]
    if len(args) != 3:
        sys.exit("usage: wav_pitch.py FILE.wav FROM_S TO_S [--near HZ]")
    rate, channels, values = samples(args[0])
    x = values[::channels]
    begin, end = int(float(args[1]) * rate), min(len(x), int(float(args[2]) * rate))
    if end <= begin:
        sys.exit(f"wav_pitch: nothing between {args[1]} s and {args[2]} s")
    level = max((abs(v) for v in x[begin:end]), default=0.0)
    piece = int(0.25 * rate)
    found = sorted(f for f in (pitch(x, rate, b, b + piece, near)
                               for b in range(begin, end - piece + 1, piece)) if f is not None)
    f = found[len(found) // 2] if found else None
    print(f"pitch_hz {f:.3f}" if f is not None else "pitch_hz -1")
    print(f"level {level:.6f}")


if __name__ == "__main__":
    main()
