#!/usr/bin/env python3
"""Level of each MIDI channel of a song through tavik-render and through the fluidsynth
command-line renderer (fluidsynth -ni -F), with the same soundfont: a difference that stands out
from the other channels' points at a part the two play differently (resonance, drum kits, part
levels). Each channel is rendered alone, from a copy of the file that keeps that channel's
messages and every SysEx and meta event; the level is the RMS of the whole render, both sides.

Usage: bench/channel_levels_vs_fluidsynth.py BUILD_DIR FILE.mid [CHANNEL...]
  SF2=... picks the soundfont (default FluidR3 GM); channels are 1-16, default every channel
  with notes. Prints one line per channel: fluidsynth dB, Tavik dB, Tavik minus fluidsynth.
"""
import array
import math
import os
import struct
import subprocess
import sys
import tempfile


def read_vlq(data, i):
    value = 0
    while True:
        b = data[i]
        i += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, i


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(out))


def read_smf(path):
    """(format, division, tracks); a track is a list of (tick, channel or None, raw bytes)."""
    data = open(path, 'rb').read()
    if data[:4] != b'MThd':
        sys.exit(f'{path}: not a Standard MIDI File')
    fmt, count, division = struct.unpack('>HHH', data[8:14])
    i = 8 + struct.unpack('>I', data[4:8])[0]
    tracks = []
    while i + 8 <= len(data) and len(tracks) < count:
        kind, length = data[i:i + 4], struct.unpack('>I', data[i + 4:i + 8])[0]
        body = data[i + 8:i + 8 + length]
        i += 8 + length
        if kind != b'MTrk':
            continue
        events, j, tick, status = [], 0, 0, 0
        while j < len(body):
            delta, j = read_vlq(body, j)
            tick += delta
            if body[j] == 0xFF:  # meta: FF type length data
                n, k = read_vlq(body, j + 2)
                events.append((tick, None, body[j:k + n]))
                j = k + n
            elif body[j] in (0xF0, 0xF7):  # SysEx: F0 length data
                n, k = read_vlq(body, j + 1)
                events.append((tick, None, body[j:k + n]))
                j = k + n
            else:  # channel message, running status allowed
                if body[j] & 0x80:
                    status = body[j]
                    j += 1
                n = 1 if status & 0xE0 == 0xC0 else 2
                events.append((tick, status & 0x0F, bytes([status]) + body[j:j + n]))
                j += n
        tracks.append(events)
    return fmt, division, tracks


def write_smf(path, fmt, division, tracks):
    out = b'MThd' + struct.pack('>IHHH', 6, fmt, len(tracks), division)
    for events in tracks:
        body, last = b'', 0
        for tick, _, raw in events:
            body += vlq(tick - last) + raw
            last = tick
        out += b'MTrk' + struct.pack('>I', len(body)) + body
    open(path, 'wb').write(out)


def wav_level_db(path):
    """RMS of a 16-bit or 32-bit float WAV file in dB below full scale."""
    data = open(path, 'rb').read()
    i, bits, fmt = 12, 16, 1
    while i + 8 <= len(data):
        kind, length = data[i:i + 4], struct.unpack('<I', data[i + 4:i + 8])[0]
        if kind == b'fmt ':
            fmt, bits = struct.unpack('<H', data[i + 8:i + 10])[0], data[i + 22]
        elif kind == b'data':
            samples = array.array('f' if fmt == 3 else 'h')
            size = samples.itemsize
            samples.frombytes(data[i + 8:i + 8 + length - length % size])
            scale = 1.0 if fmt == 3 else 1 / 32768
            energy = sum(x * x for x in samples) * scale * scale / max(len(samples), 1)
            return 10 * math.log10(max(energy, 1e-20))
        i += 8 + length + (length & 1)
    sys.exit(f'{path}: no audio data')


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, song = sys.argv[1], sys.argv[2]
    font = os.environ.get('SF2', '/usr/share/sounds/sf2/FluidR3_GM.sf2')
    fmt, division, tracks = read_smf(song)
    played = sorted({ch for t in tracks for _, ch, raw in t
                     if ch is not None and raw[0] & 0xF0 == 0x90 and raw[2] > 0})
    channels = [int(c) - 1 for c in sys.argv[3:]] or played
    with tempfile.TemporaryDirectory() as work:
        ini = os.path.join(work, 't.ini')
        open(ini, 'w').close()
        print(f'{os.path.basename(song)} with {os.path.basename(font)}')
        print('channel  fluidsynth  tavik  difference (dB)')
        for ch in channels:
            part = os.path.join(work, f'ch{ch}.mid')
            write_smf(part, fmt, division,
                      [[e for e in t if e[1] is None or e[1] == ch] for t in tracks])
            fluid, tavik = os.path.join(work, 'f.wav'), os.path.join(work, 't.wav')
            subprocess.run(['fluidsynth', '-ni', '-q', '-F', fluid, '-r', '44100', font, part],
                           check=True, capture_output=True)
            subprocess.run([os.path.join(build, 'tavik-render'), part, tavik, '--font', font,
                            '--ini', ini], check=True, capture_output=True,
                           env=dict(os.environ, HOME=work))
            f, t = wav_level_db(fluid), wav_level_db(tavik)
            print(f'{ch + 1:7d}  {f:10.1f}  {t:5.1f}  {t - f:+10.1f}')


if __name__ == '__main__':
    main()
