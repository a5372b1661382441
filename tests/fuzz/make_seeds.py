#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets in tests/fuzz/corpus/<target>/.

Every seed is a small well-formed input (or a near miss of one) in the format its target reads,
so a short fuzz run starts inside the parsers instead of spending its time finding a header.
The output is the same on every run; run it again after changing a target's input format or the
settings keys, and commit what it writes:

    python3 tests/fuzz/make_seeds.py

Files this script does not write are left alone in backend_font_fuzz (generated soundfonts) and
for the third-party MIDI files named test-*.mid in smf_fuzz (see tests/fuzz/README.md); anything
else it finds in a folder it manages is removed, so renamed seeds leave nothing stale behind.
"""

import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.path.join(HERE, "corpus")

# Seeds from elsewhere that a folder managed here keeps (matched by name).
KEEP = {
    "smf_fuzz": re.compile(r"^test-.*\.mid$"),
}

seeds = {}  # target -> {file name: bytes}
dicts = {}  # target -> [(entry name, bytes)], written as tests/fuzz/<target>.dict


def seed(target, name, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    files = seeds.setdefault(target, {})
    if name in files:
        raise SystemExit(f"make_seeds: {target}/{name} written twice")
    if len(data) > 10 * 1024:
        raise SystemExit(f"make_seeds: {target}/{name} is {len(data)} bytes, keep seeds small")
    files[name] = bytes(data)


def word(target, name, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    dicts.setdefault(target, []).append((name, bytes(data)))


def dict_text(entries):
    out = ["# Written by tests/fuzz/make_seeds.py: tokens libFuzzer inserts whole (-dict=)."]
    for name, data in entries:
        quoted = "".join(chr(b) if 0x20 <= b < 0x7F and b not in (0x22, 0x5C) else f"\\x{b:02X}"
                         for b in data)
        out.append(f'{name}="{quoted}"')
    return "\n".join(out) + "\n"


def crlf(lines):
    return "".join(line + "\r\n" for line in lines)


def lf(lines):
    return "".join(line + "\n" for line in lines)


# ---------------------------------------------------------------------------------------------
# Standard MIDI Files (smf_fuzz): the whole file is the input.


def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def meta(kind, payload=b""):
    return bytes([0xFF, kind]) + varlen(len(payload)) + payload


END_OF_TRACK = meta(0x2F)


def tempo(us_per_quarter):
    return meta(0x51, us_per_quarter.to_bytes(3, "big"))


def track(events, end=True):
    """events: (delta, bytes) pairs; End of Track is added unless end is False."""
    body = b"".join(varlen(d) + e for d, e in events)
    if end:
        body += varlen(0) + END_OF_TRACK
    return b"MTrk" + struct.pack(">I", len(body)) + body


def header(fmt, ntracks, division, extra=b""):
    body = struct.pack(">HHH", fmt, ntracks, division & 0xFFFF) + extra
    return b"MThd" + struct.pack(">I", len(body)) + body


def smf(fmt, division, tracks, ntracks=None, extra_header=b""):
    n = len(tracks) if ntracks is None else ntracks
    return header(fmt, n, division, extra_header) + b"".join(tracks)


def scale(ch=0, start=60, step=48, vel=100, notes=8):
    ev = []
    for i in range(notes):
        ev.append((0 if i == 0 else step, bytes([0x90 | ch, start + i, vel])))
        ev.append((step, bytes([0x80 | ch, start + i, 64])))
    return ev


def running_scale(ch=0, start=60, step=48, notes=6):
    # Running status with note-on velocity 0 as the note-off, as most writers do it.
    ev = [(0, bytes([0x90 | ch, start, 100]))]
    ev.append((step, bytes([start, 0])))
    for i in range(1, notes):
        ev.append((0, bytes([start + i, 100])))
        ev.append((step, bytes([start + i, 0])))
    return ev


def sysex_event(body):
    """An F0 event: body is what follows F0, usually ending in F7."""
    return bytes([0xF0]) + varlen(len(body)) + body


def escape_event(body):
    return bytes([0xF7]) + varlen(len(body)) + body


def roland(addr, data):
    s = sum(addr) + sum(data)
    return bytes([0x41, 0x10, 0x42, 0x12] + addr + data + [(128 - s % 128) % 128, 0xF7])


def smf_seeds():
    t = "smf_fuzz"
    seed(t, "format0_scale.mid", smf(0, 96, [track([(0, tempo(500000))] + scale())]))
    seed(t, "format0_running_status.mid", smf(0, 480, [track(running_scale())]))
    # Format 1: a tempo map track and two instrument tracks whose events interleave in time.
    seed(t, "format1_three_tracks.mid", smf(1, 192, [
        track([(0, meta(0x03, b"tempo map")), (0, tempo(600000)), (384, tempo(400000)),
               (384, meta(0x58, bytes([4, 2, 24, 8]))), (192, tempo(750000))]),
        track([(0, bytes([0xC0, 0])), (0, bytes([0xB0, 7, 100]))] + scale(0, 60, 96)),
        track([(0, bytes([0xC1, 48])), (48, bytes([0xE1, 0, 0x40]))] + scale(1, 48, 96, 80, 4)),
    ]))
    # Every channel message kind, on several channels, with bank selects and controllers.
    every = []
    for ch in (0, 9, 15):
        every += [
            (0, bytes([0xB0 | ch, 0, 1])), (0, bytes([0xB0 | ch, 32, 0])),
            (0, bytes([0xC0 | ch, 25])),
            (10, bytes([0x90 | ch, 64, 90])), (5, bytes([0xA0 | ch, 64, 30])),
            (5, bytes([0xD0 | ch, 70])), (5, bytes([0xE0 | ch, 0x7F, 0x7F])),
            (5, bytes([0xB0 | ch, 64, 127])), (5, bytes([0x80 | ch, 64, 0])),
            (5, bytes([0xB0 | ch, 64, 0])), (5, bytes([0xB0 | ch, 121, 0])),
        ]
    seed(t, "format0_every_message.mid", smf(0, 96, [track(every)]))
    # RPN and NRPN sequences as files carry them.
    rpn = [
        (0, bytes([0xB0, 101, 0])), (0, bytes([0xB0, 100, 0])), (0, bytes([0xB0, 6, 12])),
        (0, bytes([0xB0, 38, 0])), (0, bytes([0xB0, 101, 127])), (0, bytes([0xB0, 100, 127])),
        (0, bytes([0xB9, 99, 24])), (0, bytes([0xB9, 98, 36])), (0, bytes([0xB9, 6, 70])),
        (0, bytes([0xB0, 99, 1])), (0, bytes([0xB0, 98, 32])), (0, bytes([0xB0, 6, 90])),
    ] + scale(0, 60, 24, 100, 2)
    seed(t, "format0_rpn_nrpn.mid", smf(0, 96, [track(rpn)]))
    # SysEx: complete, divided into F7 packets, and F7 escapes (a short message and raw bytes).
    seed(t, "format0_sysex.mid", smf(0, 96, [track([
        (0, sysex_event(bytes([0x7E, 0x7F, 0x09, 0x01, 0xF7]))),
        (0, sysex_event(roland([0x40, 0x00, 0x7F], [0x00]))),
        (0, sysex_event(bytes([0x43, 0x10, 0x4C, 0x08, 0x00, 0x07, 0x02, 0xF7]))),
        (0, sysex_event(bytes([0x7F, 0x7F, 0x04, 0x01, 0x00, 0x64, 0xF7]))),
    ] + scale(0, 60, 48, 100, 2))]))
    seed(t, "format0_sysex_packets.mid", smf(0, 96, [track([
        (0, sysex_event(bytes([0x41, 0x10, 0x42]))),
        (10, escape_event(bytes([0x12, 0x40, 0x00]))),
        (10, escape_event(bytes([0x7F, 0x00, 0x41, 0xF7]))),
        (0, escape_event(bytes([0x90, 60, 100]))),
        (48, escape_event(bytes([0x80, 60, 0]))),
        (0, escape_event(bytes([0xF8]))),
        (0, escape_event(b"")),
        (0, sysex_event(b"")),
    ])]))
    # System common and real-time bytes inside a track (they do not belong there, yet files
    # carry them); F1-F7 clear running status, real-time bytes keep it.
    seed(t, "format0_system_bytes.mid", smf(0, 96, [track([
        (0, bytes([0x90, 60, 100])), (10, bytes([0xF8])), (0, bytes([61, 100])),
        (10, bytes([0xF1, 0x23])), (0, bytes([0xF2, 0x10, 0x20])), (0, bytes([0xF3, 0x05])),
        (0, bytes([0xF6])), (0, bytes([0xFE])), (0, bytes([0x80, 60, 0])),
    ])]))
    # Meta events of every length kind, a port meta (routing), text with non-ASCII bytes.
    seed(t, "format1_metas_ports.mid", smf(1, 96, [
        track([(0, meta(0x00, b"\x00\x01")), (0, meta(0x01, "정보".encode("utf-8"))),
               (0, meta(0x02, b"(c)")), (0, meta(0x21, b"\x00")), (0, meta(0x20, b"\x00")),
               (0, meta(0x54, bytes([0x60, 0, 0, 0, 0]))), (0, meta(0x59, b"\x00\x00")),
               (0, meta(0x7F, b"\x00\x00\x41\x01"))] + scale(0, 60, 24, 100, 2)),
        track([(0, meta(0x21, b"\x01")), (0, meta(0x04, b"piano"))] + scale(2, 40, 24, 100, 2)),
    ]))
    # Long delta times (four-byte variable lengths) and a tempo of the largest value.
    seed(t, "format0_long_deltas.mid", smf(0, 1, [track([
        (0, tempo(0xFFFFFF)), (0x0FFFFFFF, bytes([0x90, 60, 1])), (0x3FFF, bytes([0x80, 60, 0])),
        (0x7F, tempo(1)), (0x80, bytes([0x90, 61, 2])), (0x200000, bytes([0x80, 61, 0])),
    ])]))
    # SMPTE time division at each frame rate.
    for fps, tpf in ((24, 4), (25, 40), (29, 80), (30, 100)):
        div = ((256 - fps) << 8) | tpf
        seed(t, f"format1_smpte_{fps}.mid", smf(1, div, [track(scale(0, 60, 40, 100, 3))]))
    # A longer header and chunks of other kinds between and after the tracks.
    seed(t, "format1_unknown_chunks.mid",
         header(1, 2, 96, b"\x00\x00") + b"XFIH" + struct.pack(">I", 4) + b"abcd" +
         track(scale(0, 60, 24, 100, 2)) + b"MTrX" + struct.pack(">I", 0) +
         track(scale(1, 50, 24, 100, 2)) + b"junk")
    # Events after End of Track, a track with no End of Track, and announced tracks beyond the
    # ones present (the reader stops at the announced count).
    seed(t, "format1_after_end.mid", smf(1, 96, [
        track(scale(0, 60, 24, 100, 1) + [(0, END_OF_TRACK), (0, bytes([0x90, 1, 1]))]),
        track(scale(1, 60, 24, 100, 1), end=False),
    ]))
    seed(t, "format1_more_tracks_than_announced.mid",
         smf(1, 96, [track(scale(0, 60, 24, 100, 1)), track(scale(1, 62, 24, 100, 1))], ntracks=1))
    # RIFF RMID wrappers: data chunk first, after an odd-sized chunk with its pad byte, and with
    # the pad byte of an odd data chunk missing.
    inner = smf(0, 96, [track(scale(0, 60, 24, 100, 2))])

    def riff(chunks):
        body = b"RMID" + b"".join(chunks)
        return b"RIFF" + struct.pack("<I", len(body)) + body

    def chunk(tag, data, pad=True):
        out = tag + struct.pack("<I", len(data)) + data
        return out + (b"\x00" if pad and len(data) & 1 else b"")

    seed(t, "rmid_plain.rmi", riff([chunk(b"data", inner)]))
    seed(t, "rmid_list_first.rmi",
         riff([chunk(b"LIST", b"INFOINAM\x05\x00\x00\x00song\x00"), chunk(b"data", inner)]))
    odd = smf(0, 96, [track(scale(0, 60, 24, 100, 1) + [(0, bytes([0xC0, 5]))])])
    seed(t, "rmid_odd_no_pad.rmi", riff([chunk(b"data", odd, pad=False)]))
    # Near misses the reader must refuse cleanly: each keeps the rest of the file valid so that
    # mutations of it land close to the checks.
    good = smf(0, 96, [track(scale(0, 60, 24, 100, 2))])
    seed(t, "bad_format2.mid", smf(2, 96, [track(scale())]))
    seed(t, "bad_no_tracks.mid", header(0, 0, 96))
    seed(t, "bad_zero_division.mid", smf(0, 0, [track(scale(notes=1))]))
    seed(t, "bad_smpte_rate.mid", smf(0, ((256 - 23) << 8) | 10, [track(scale(notes=1))]))
    seed(t, "bad_cut_short.mid", good[:-5])
    seed(t, "bad_data_without_status.mid", smf(0, 96, [track([(0, bytes([60, 100]))])]))
    seed(t, "bad_overlong_delta.mid", smf(0, 96, [track([], end=False)])[:-4] +
         struct.pack(">I", 5) + b"\x81\x82\x83\x84\x05")
    seed(t, "bad_status_in_data.mid", smf(0, 96, [track([(0, bytes([0x90, 60, 0x90]))])]))
    seed(t, "bad_riff_not_rmid.rmi", b"RIFF" + struct.pack("<I", 4) + b"WAVE" + b"\x00" * 8)
    seed(t, "bad_rmid_no_data.rmi", riff([chunk(b"LIST", b"INFO")]))


# ---------------------------------------------------------------------------------------------
# SysEx messages (sysex_fuzz): the input is one whole message, F0 to F7; the last byte's low bit
# picks the port and bit 1 of the length the channel count.

GS = [0x41, 0x10, 0x42, 0x12]


def gs(addr, data, checksum=True):
    s = sum(addr) + sum(data)
    tail = [(128 - s % 128) % 128] if checksum else []
    return bytes([0xF0] + GS + addr + data + tail + [0xF7])


def sysex_seeds():
    t = "sysex_fuzz"
    seed(t, "gm_system_on", bytes([0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7]))
    seed(t, "gm_system_on_two_ports", bytes([0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF7, 0xF7]))
    seed(t, "universal_master_volume", bytes([0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x50, 0xF7]))
    seed(t, "universal_master_volume_short", bytes([0xF0, 0x7F, 0x7F, 0x04, 0x01, 0xF7]))
    seed(t, "gs_reset", gs([0x40, 0x00, 0x7F], [0x00]))
    seed(t, "gs_system_mode_1", gs([0x00, 0x00, 0x7F], [0x00]))
    seed(t, "gs_system_mode_2", gs([0x00, 0x00, 0x7F], [0x01]))
    seed(t, "gs_master_volume", gs([0x40, 0x00, 0x04], [0x64]))
    seed(t, "gs_key_shift_up", gs([0x40, 0x00, 0x05], [0x58]))
    seed(t, "gs_key_shift_out_of_range", gs([0x40, 0x00, 0x05], [0x10]))
    for block, name in ((0x10, "part10"), (0x11, "part1"), (0x19, "part9"), (0x1F, "part16")):
        for value in (0, 1, 2):
            seed(t, f"gs_rhythm_{name}_map{value}", gs([0x40, block, 0x15], [value]))
    seed(t, "gs_rhythm_bad_checksum", bytes([0xF0] + GS + [0x40, 0x11, 0x15, 0x02, 0x00, 0xF7]))
    for value in (0, 4, 7):
        seed(t, f"gs_delay_macro_{value}", gs([0x40, 0x01, 0x50], [value]))
    for value in (0, 44, 50, 60, 75, 85, 100, 115, 116):
        seed(t, f"gs_delay_time_{value}", gs([0x40, 0x01, 0x52], [value]))
    for value in (0, 64, 127):
        seed(t, f"gs_delay_level_{value}", gs([0x40, 0x01, 0x58], [value]))
    seed(t, "gs_delay_level_no_value", gs([0x40, 0x01, 0x58], []))
    for part, mode in ((0, 0), (9, 1), (15, 2), (3, 5)):
        seed(t, f"xg_part_mode_{part}_{mode}",
             bytes([0xF0, 0x43, 0x10, 0x4C, 0x08, part, 0x07, mode, 0xF7]))
    seed(t, "xg_system_on", bytes([0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7]))
    # Near misses: another device ID, cut short, and a message longer than a port's buffer.
    seed(t, "gs_reset_device_7f", bytes([0xF0, 0x41, 0x7F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00,
                                         0x41, 0xF7]))
    seed(t, "gs_cut_short", bytes([0xF0] + GS + [0x40]))
    seed(t, "empty", bytes([0xF0, 0xF7]))
    seed(t, "longer_than_buffer",
         bytes([0xF0, 0x7E, 0x7F, 0x09, 0x01]) + bytes(i % 128 for i in range(2100)) + b"\xF7")


# ---------------------------------------------------------------------------------------------
# Settings files (ini_fuzz): the whole file is the input. The sections and keys come from
# src/settings/kvs.h so that the seeds follow the program's keys.


def settings_keys():
    path = os.path.join(ROOT, "src", "settings", "kvs.h")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    sections = []
    # Each section class: its kSection, then its Fields() body.
    for m in re.finditer(r'kSection = "([^"]+)";\s*template <class F>\s*void Fields\(F&& f\) \{'
                         r'(.*?)\n  \}', text, re.S):
        keys = re.findall(r'f\("([^"]+)", (\w+)\);', m.group(2))
        sections.append((m.group(1), [k for k, _ in keys]))
    types = {name: kind for kind, name in
             re.findall(r'^\s+(std::string|std::int32_t|bool) (\w+)', text, re.M)}
    if len(sections) < 5 or not any(s == "KVS" for s, _ in sections):
        raise SystemExit(f"make_seeds: cannot read the settings keys from {path}")
    return sections, types


def ini_value(section, key, kind, n):
    if key == "Version":
        return "1.6.9"
    if key == "SoundFont":
        return "/usr/share/sounds/sf2/FluidR3_GM.sf2"
    if key == "Channels":
        return "00000000010000000000000001000000"
    if key == "DrumMap2":
        return "00000000000000000000000000000000"
    if key == "MidiApi":
        return "jack"
    if key == "Language":
        return "ko"
    if kind == "std::string":
        return ""
    if kind == "bool":
        return str(n & 1)
    return str((n * 37) % 128)


def ini_seeds():
    t = "ini_fuzz"
    sections, types = settings_keys()
    full = []
    for i, (section, keys) in enumerate(sections):
        full.append(f"[{section}]")
        for j, key in enumerate(keys):
            full.append(f"{key}={ini_value(section, key, types.get(key, 'std::int32_t'), i + j)}")
        full.append("")
    seed(t, "full_crlf.ini", crlf(full))
    seed(t, "full_bom_lf.ini", b"\xEF\xBB\xBF" + lf(full).encode("utf-8"))
    seed(t, "kvs_only.ini", crlf(["[KVS]", "Version=1.6.6", "UseASIO=1", "Voices=256",
                                  "SoundFont=piano.sfg", "Use2Port=1"]))
    # Korean text as UTF-8, and the same as CP949 bytes (files written by older versions).
    korean = "[KVS]\r\nSoundFont=/home/사용자/음색/피아노.sf2\r\nLanguage=ko\r\n"
    seed(t, "korean_utf8.ini", korean)
    seed(t, "korean_cp949.ini", korean.encode("cp949"))
    seed(t, "cp949_broken.ini", b"[KVS]\r\nSoundFont=\xC7\xC7\xBE\r\nVoices=\xFF64\r\n\xB0")
    # Integer forms: hexadecimal, signs, blanks, limits and one past them, junk after digits.
    numbers = ["0x7F", "0X7fFFffFF", "0x100000000", "0x", "+12", "-0", "-2147483648",
               "2147483647", "2147483648", "-2147483649", "99999999999999999999", "12abc",
               "  7  ", "\t-5\t", "", "1.5", "0x-1"]
    keys = [k for k in dict(sections)["KVS"] if types.get(k) == "std::int32_t"]
    seed(t, "integers.ini", crlf(["[KVS]"] + [f"{keys[i % len(keys)]}={v}"
                                              for i, v in enumerate(numbers)]))
    # Layout: keys before any section, comments, headers with blanks or without "]", repeated
    # sections and keys (the first counts), mixed case, "=" in values, keys without a name.
    seed(t, "layout.ini", crlf([
        "Orphan=1", "; comment", "# comment", "[ kvs ]", "  voices = 64  ", "VOICES=128",
        "SoundFont=a=b.sf2", "=novalue", "noequals", "[Reverb", "Level=10", "[]", "x=1",
        "[KVS]", "Volume=5", "[Drum] trailing", "Channels=1", "", "   ", "[delay]",
        "Time=  300 ", "Preset=", "\t[Chorus]\t", "Level=\t42",
    ]))
    # Line ends: CR only, mixed, a last line without an end, a lone CR in a value.
    seed(t, "line_ends.ini", b"[KVS]\rVoices=1\r\n[Boost]\nUse=1\n\rBass=3\r\r\nTreble=4")
    # A value longer than the 2047 characters read, cut inside its multi-byte part.
    seed(t, "long_value.ini",
         "[KVS]\r\nSoundFont=" + "a" * 2040 + "가" * 20 + "\r\nVoices=9\r\n")
    seed(t, "empty_sections.ini", crlf([f"[{s}]" for s, _ in sections]))
    seed(t, "bom_only.ini", b"\xEF\xBB\xBF")


# ---------------------------------------------------------------------------------------------
# Group files (group_fuzz): the whole file, either form, with its preset sections.


def preset_lines(bank, program, fields):
    return [f"[PRESET {bank:03d}:{program:03d}]"] + [f"{k}={v}" for k, v in fields] + [""]


def group_seeds():
    t = "group_fuzz"
    seed(t, "line_form.sfg", crlf(["100=piano.sf2", "80=/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                   "strings.sf2", "  120 = drums.sf2  "]))
    seed(t, "line_form_windows.sfg", crlf(["100=C:\\Sound\\Fonts\\piano.sf2",
                                           "D:bass.sf2", "\\\\server\\share\\x.sf2",
                                           "abc=..", "-5=.", "=nothing"]))
    section = ["[SFG]", "version=1.6.8", "",
               "[SoundFont]", "filename=/usr/share/sounds/sf2/FluidR3_GM.sf2", "volume=100", "",
               "[SoundFont]", "filename=C:\\Fonts\\piano.sf2", "volume=80", ""]
    presets = (preset_lines(0, 0, [("Index", 1), ("Volume", 120), ("Memo", "grand piano")]) +
               preset_lines(0, 25, [("Disabled", 1)]) +
               preset_lines(128, 0, [("Index", 0), ("Attack", 70), ("Decay", 60),
                                     ("Release", 90), ("CutOff", 30), ("Resonance", 100)]))
    seed(t, "section_form.sfg", crlf(section + presets))
    seed(t, "section_form_no_presets.sfg", crlf(section))
    seed(t, "section_form_lf_bom.sfg", b"\xEF\xBB\xBF" + lf(section + presets).encode("utf-8"))
    seed(t, "section_form_cp949.sfg",
         crlf(["[SFG]", "[SoundFont]", "filename=음색/피아노.sf2", "volume=90", ""] +
              preset_lines(1, 2, [("Memo", "메모")])).encode("cp949"))
    # Case and spacing the reader accepts or skips: "[soundfont]", "FileName", "[SFG] " with
    # blanks, a key outside any font, volume junk, an unknown section before the presets.
    seed(t, "section_form_odd.sfg", crlf([
        "  [SFG]  ", "filename=outside.sf2", "[soundfont]", "FileName=a.sf2", "VOLUME=abc",
        "[SoundFont] extra", "volume=-2147483648", "filename=", "noequals", "[SoundFont]",
        "[Other]", "x=1"] + preset_lines(0, 1, [("Index", 5)])))


# ---------------------------------------------------------------------------------------------
# Preset sections (preset_sections_fuzz): the first byte mod 5 is the number of fonts, the rest
# the lines of the sections.


def preset_seeds():
    t = "preset_sections_fuzz"

    def put(name, fonts, lines):
        seed(t, name, bytes([fonts]) + crlf(lines).encode("utf-8"))

    all_keys = [("Index", 1), ("Volume", 150), ("Attack", 10), ("Decay", 127),
                ("Release", 0), ("CutOff", 100), ("Resonance", 20), ("Memo", "strings, soft")]
    put("every_key", 2, preset_lines(0, 48, all_keys))
    put("banks", 3, preset_lines(0, 0, [("Index", 0)]) + preset_lines(1, 0, [("Index", 1)]) +
        preset_lines(127, 127, [("Index", 2), ("Volume", 50)]) +
        preset_lines(128, 0, [("Disabled", 1)]) + preset_lines(128, 25, [("Index", 2)]))
    put("disabled_and_index", 4, preset_lines(8, 4, [("Index", 3), ("Disabled", 1)]) +
        preset_lines(8, 5, [("Disabled", 0), ("Index", 1)]))
    # Indexes beyond the fonts (dropped), negative and far too large ones, and the renumbering
    # after a font is swapped or removed.
    put("index_range", 1, preset_lines(0, 1, [("Index", 0)]) + preset_lines(0, 2, [("Index", 1)]) +
        preset_lines(0, 3, [("Index", 3)]) + preset_lines(0, 4, [("Index", -1)]) +
        preset_lines(0, 5, [("Index", -2)]) + preset_lines(0, 6, [("Index", 32000)]) +
        preset_lines(0, 7, [("Index", 32001)]) + preset_lines(0, 8, [("Index", "x")]))
    put("index_range_no_fonts", 0, preset_lines(0, 1, [("Index", 0), ("Volume", 101)]))
    # Values clamped to 16 bits, signs, blanks, junk, and the limits of a 32-bit integer.
    put("values", 2, preset_lines(2, 3, [("Volume", 40000), ("Attack", -40000),
                                         ("Decay", " +70 "), ("Release", "2147483647"),
                                         ("CutOff", "-2147483648"), ("Resonance", "2147483648"),
                                         ("Volume", "12x")]))
    # Header forms: lower case, numbers out of the table, short numbers, no closing bracket,
    # keys before any header, a non-preset section between presets.
    put("headers", 2, [
        "Volume=10", "[preset 000:010]", "volume=90", "[PRESET 129:000]", "Index=1",
        "[PRESET 000:128]", "Index=1", "[PRESET 1:2]", "Index=1", "[PRESET -01:005]", "Index=1",
        "[PRESET 004:005", "Index=1", "[Other]", "Index=1", "[PRESET 003:003]", "MEMO=  x  ",
        "noequals", "=", "Unknown=5", "",
    ])
    put("memo_text", 1, preset_lines(5, 6, [("Memo", "한글 메모 = 설명")]) +
        preset_lines(5, 7, [("Memo", "")]) + preset_lines(5, 8, [("Memo", "\t tabs \t")]))
    seed(t, "lf_lines", bytes([2]) + lf(preset_lines(9, 9, all_keys)).encode("utf-8"))
    seed(t, "cr_lines", bytes([2]) + "\r".join(preset_lines(9, 10, all_keys)).encode("utf-8"))


# ---------------------------------------------------------------------------------------------
# Message streams (midi_input_fuzz): the first byte is the mode (bit 0 two ports, bit 1
# over-note merging, bit 2 velocity curve, bit 3 GS reset, bits 4-5 loading type); then
# operations whose first byte picks the kind (see the target).

TWO_PORTS, OVER_NOTE, VELOCITY_RATE, GS_RESET = 1, 2, 4, 8


def loading(t):
    return t << 4


def msg(status, d1=0, d2=0, port=0, more=False):
    return bytes([(2 if more else 0) | port, status, d1, d2])


def cc(ch, c, v, port=0):
    return msg(0xB0 | ch, c, v, port)


def note(ch, k, v, port=0):
    return msg(0x90 | ch, k, v, port)


def off(ch, k, port=0):
    return msg(0x80 | ch, k, 64, port)


def sx(body, port=0):
    if len(body) > 255:
        raise SystemExit("make_seeds: SysEx operation longer than 255 bytes")
    return bytes([0x80 | port, len(body)]) + body


def window(op, arg=0):
    if not 0 <= op < 8 or not 0 <= arg < 4:
        raise SystemExit("make_seeds: window operation out of range")
    return bytes([0xC0 | (arg << 3) | op])


def drum_map(chars):
    # Window operation 2 takes the next 40 bytes, each giving '0', '1' or '2' (mod 3); '2'
    # leaves a channel as it is, and pads the map so the operations after it stay in step.
    return window(2) + bytes(int(c) for c in chars.ljust(40, "2"))


def kind(op):
    return bytes([0xA0 | (op & 31)])


def setting(op):
    return bytes([0xE0 | (op & 31)])


def midi_input_seeds():
    t = "midi_input_fuzz"

    def put(name, mode, *ops):
        seed(t, name, bytes([mode]) + b"".join(ops))

    notes = [note(0, 60, 100), note(0, 64, 90), off(0, 60), note(0, 64, 0), note(9, 36, 127),
             off(9, 36), msg(0x90, 67, 80, more=True), msg(0x80, 67, 0, more=True)]
    put("notes", 0, *notes)
    put("notes_two_ports", TWO_PORTS, *notes, note(0, 60, 100, port=1), note(15, 72, 3, port=1),
        off(15, 72, port=1), off(0, 60, port=1))
    put("notes_port2_unused", 0, note(0, 60, 100, port=1), kind(0x1F), kind(0x01))
    # Over-note merging: the same key struck again before its end, switch pedals repeated.
    put("over_note", OVER_NOTE, note(0, 60, 100), note(0, 60, 110), off(0, 60), off(0, 60),
        off(0, 60), cc(0, 64, 127), cc(0, 64, 127), cc(0, 64, 0), cc(0, 65, 100), cc(0, 65, 100),
        cc(0, 67, 64), cc(0, 67, 64), cc(0, 67, 10))
    put("velocity_curve", VELOCITY_RATE | 0x40, note(1, 60, 1), note(1, 61, 64), note(1, 62, 127),
        off(1, 60), off(1, 61), off(1, 62))
    # Every controller the engine acts on, then the ones that clear keys and switch modes.
    ctl = []
    for c, v in ((1, 64), (5, 10), (7, 100), (10, 0), (10, 127), (11, 90), (71, 100), (72, 30),
                 (73, 20), (74, 110), (75, 50), (84, 60), (91, 127), (93, 64), (94, 100),
                 (120, 0), (121, 0), (123, 0), (126, 1), (126, 0), (127, 1), (127, 0), (3, 3)):
        ctl.append(cc(2, c, v))
    put("controllers", 0, note(2, 60, 100), *ctl, cc(9, 94, 100), note(2, 60, 0))
    # RPN: bend range, fine and coarse tune, and an unknown one; NRPN: filter and envelope of
    # the part, drum instrument parameters, and switching between the two kinds.
    rpn = [cc(0, 101, 0), cc(0, 100, 0), cc(0, 6, 12), cc(0, 38, 50),
           cc(0, 100, 1), cc(0, 6, 64), cc(0, 38, 10), cc(0, 100, 2), cc(0, 6, 66),
           cc(0, 100, 5), cc(0, 6, 1), cc(0, 101, 127), cc(0, 100, 127), cc(0, 6, 3)]
    nrpn = []
    for lsb in (0x20, 0x21, 0x63, 0x64, 0x66, 0x08):
        nrpn += [cc(0, 99, 1), cc(0, 98, lsb), cc(0, 6, 90), cc(0, 38, 5)]
    for msb in (20, 21, 24, 25, 26, 28, 29, 30, 31):
        nrpn += [cc(9, 99, msb), cc(9, 98, 38), cc(9, 6, 70), cc(9, 38, 1)]
    put("rpn", 0, *rpn)
    put("nrpn", 0, *nrpn, cc(0, 101, 0), cc(0, 6, 2), cc(0, 99, 1), cc(0, 6, 7))
    # Bank and program: a disabled preset (bank 0 program 5) falls back, drum kits move every
    # drum channel on the same map, program changes with sample loading on demand.
    bank = [cc(0, 0, 0), msg(0xC0, 5), cc(0, 0, 8), msg(0xC0, 4), cc(0, 0, 127), msg(0xC0, 127),
            msg(0xC9, 25), msg(0xC9, 0), cc(9, 0, 1), msg(0xC9, 16), note(0, 60, 100),
            note(9, 38, 100)]
    put("bank_program", 0, *bank)
    put("bank_program_on_demand", loading(1) | TWO_PORTS, *bank, msg(0xCF, 3, port=1),
        setting(0x02), msg(0xC0, 5), setting(0x05), msg(0xC0, 7))
    put("bank_program_single_play", loading(2), window(5), *bank, window(5))
    # Other channel messages and system bytes, which the engine ignores.
    put("other_messages", 0, msg(0xA0, 60, 30), msg(0xD3, 70), msg(0xE3, 0, 64),
        msg(0xE3, 127, 127), msg(0xF8), msg(0xF0, 1, 2), msg(0xFF), msg(0x40, 1, 2))
    # SysEx buffers: every message the engine acts on, on both ports, and incomplete ones.
    sysex_ops = [
        sx(bytes([0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7])),
        sx(gs([0x40, 0x00, 0x7F], [0x00])),
        sx(gs([0x00, 0x00, 0x7F], [0x00])),
        sx(gs([0x00, 0x00, 0x7F], [0x01])),
        sx(gs([0x40, 0x11, 0x15], [0x02])),
        sx(gs([0x40, 0x10, 0x15], [0x00])),
        sx(gs([0x40, 0x1A, 0x15], [0x01])),
        sx(bytes([0xF0, 0x43, 0x10, 0x4C, 0x08, 0x03, 0x07, 0x02, 0xF7])),
        sx(bytes([0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7])),
        sx(gs([0x40, 0x00, 0x04], [0x20])),
        sx(gs([0x40, 0x00, 0x05], [0x50])),
        sx(gs([0x40, 0x01, 0x50], [0x03])),
        sx(gs([0x40, 0x01, 0x52], [0x60])),
        sx(gs([0x40, 0x01, 0x58], [0x50])),
        window(7),
        sx(b""),
        sx(bytes([0xF0, 0x41])),
    ]
    put("sysex", GS_RESET, note(0, 60, 100), *sysex_ops, note(0, 60, 0))
    put("sysex_no_gs_reset", 0, *sysex_ops)
    put("sysex_two_ports", TWO_PORTS | GS_RESET,
        *[bytes([op[0] | 1]) + op[1:] if (op[0] & 0xE0) == 0x80 else op for op in sysex_ops],
        sx(gs([0x40, 0x1F, 0x15], [0x01]), port=1))
    # XG mode: drum banks make drum parts on both ports, a melodic bank, kit changes beside
    # channel 10's, GS messages to every device, the user's drum map, then resets that end it.
    xg_on = bytes([0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7])
    gs_all = [0x41, 0x7F, 0x42, 0x12]
    put("xg_drum_banks", TWO_PORTS | GS_RESET, cc(1, 0, 127), msg(0xC1, 0), sx(xg_on),
        cc(1, 0, 127), msg(0xC1, 25), note(1, 36, 100), cc(2, 0, 126), msg(0xC2, 1),
        msg(0xC9, 16), msg(0xC1, 0), cc(1, 0, 0), msg(0xC1, 5), cc(1, 0, 127), msg(0xC1, 0),
        sx(xg_on, port=1),
        cc(3, 0, 127, port=1), msg(0xC3, 0, port=1),
        sx(bytes([0xF0] + gs_all + [0x40, 0x12, 0x15, 0x01, 0x18, 0xF7])),
        drum_map("0"), cc(1, 0, 127), msg(0xC1, 0),
        sx(bytes([0xF0] + gs_all + [0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7])), msg(0xC1, 0),
        sx(bytes([0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7]), port=1), window(0), note(1, 36, 0))
    # Window thread operations between notes: resets of both ports and one, drum maps, the
    # played-preset list, the auto reset, single play, master volume and the notifications.
    put("window_ops", TWO_PORTS, note(0, 60, 100), msg(0xC0, 10), note(0, 60, 100),
        window(0), note(1, 60, 100), window(1, 0), window(1, 1), window(1, 2), window(1, 3),
        drum_map("11000000010000000000000001000002222222"), note(0, 40, 100), msg(0xC0, 8),
        drum_map("0"), window(3), window(4), window(4), window(5), msg(0xC1, 3), window(5),
        window(6, 0), window(6, 2), window(6, 3), window(7), note(0, 40, 0))
    # Instrument settings and the preset index changing while notes and programs arrive.
    put("settings_ops", 0, msg(0xC0, 0), note(0, 60, 100), setting(0x00), setting(0x01),
        msg(0xC0, 5), setting(0x1E), setting(0x1F), note(0, 61, 100), cc(0, 0, 0), msg(0xC0, 0))
    put("message_kinds", TWO_PORTS, *[kind(k) for k in range(32)])


# ---------------------------------------------------------------------------------------------
# Dictionaries: the names, headers and keys a mutation would take long to spell out byte by byte.


def dictionaries():
    t = "smf_fuzz"
    for tag in ("MThd", "MTrk", "RIFF", "RMID", "data", "LIST"):
        word(t, "chunk_" + tag, tag)
    word(t, "header_length", b"\x00\x00\x00\x06")
    word(t, "format1_two_tracks", b"\x00\x01\x00\x02")
    word(t, "end_of_track", END_OF_TRACK)
    word(t, "tempo", b"\xFF\x51\x03")
    word(t, "midi_port", b"\xFF\x21\x01")
    word(t, "text", b"\xFF\x01")
    word(t, "sysex", b"\xF0")
    word(t, "sysex_packet", b"\xF7")
    word(t, "varlen_max", b"\xFF\xFF\xFF\x7F")
    word(t, "smpte_25", b"\xE7\x28")
    word(t, "smpte_29", b"\xE3\x50")

    t = "sysex_fuzz"
    word(t, "gs_header", bytes([0xF0] + GS))
    word(t, "gm_on", bytes([0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7]))
    word(t, "universal_volume", bytes([0xF0, 0x7F, 0x7F, 0x04, 0x01]))
    word(t, "xg_part_mode", bytes([0xF0, 0x43, 0x10, 0x4C, 0x08]))
    word(t, "xg_system_on", bytes([0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7]))
    word(t, "gs_all_call_header", bytes([0xF0, 0x41, 0x7F, 0x42, 0x12]))
    for name, addr in (("gs_delay_macro", [0x40, 0x01, 0x50]),
                       ("gs_delay_time", [0x40, 0x01, 0x52]),
                       ("gs_delay_level", [0x40, 0x01, 0x58]), ("gs_volume", [0x40, 0x00, 0x04]),
                       ("gs_key_shift", [0x40, 0x00, 0x05]), ("gs_rhythm", [0x40, 0x10, 0x15])):
        word(t, name, bytes(addr))
    word(t, "gs_reset_tail", bytes([0x40, 0x00, 0x7F, 0x00, 0x41]))
    word(t, "gs_mode_1", bytes([0x00, 0x00, 0x7F, 0x00, 0x01]))
    word(t, "gs_mode_2", bytes([0x00, 0x00, 0x7F, 0x01, 0x00]))
    word(t, "end", b"\xF7")

    t = "ini_fuzz"
    sections, _ = settings_keys()
    for section, keys in sections:
        word(t, "section_" + section, f"[{section}]")
        for key in keys:
            word(t, f"key_{section}_{key}", key + "=")
    for name, text in (("crlf", "\r\n"), ("bom", "\ufeff"), ("hex", "0x"),
                       ("int_min", "-2147483648"),
                       ("comment", ";"), ("hangul_cp949", "한".encode("cp949")),
                       ("hangul_utf8", "한")):
        word(t, name, text)

    preset_words = [("header", "[PRESET 000:000]"), ("header_drum", "[PRESET 128:000]")]
    preset_words += [("key_" + k.lower(), k + "=") for k in
                     ("Index", "Volume", "Attack", "Decay", "Release", "CutOff", "Resonance",
                      "Memo", "Disabled")]
    preset_words += [("crlf", "\r\n"), ("int_max", "2147483647")]
    for name, text in preset_words:
        word("preset_sections_fuzz", name, text)
    t = "group_fuzz"
    for name, text in [("sfg", "[SFG]"), ("soundfont", "[SoundFont]"), ("filename", "filename="),
                       ("volume", "volume="), ("version", "version=1.6.8"), ("drive", "C:\\"),
                       ("backslash", "\\"), ("bom", "\ufeff")] + preset_words:
        word(t, name, text)

    t = "midi_input_fuzz"
    # Whole operations: a short message on port 0 (op, status, data, data) or a SysEx buffer
    # (op, length, bytes).
    for name, op in (("rpn_msb", cc(0, 101, 0)), ("rpn_lsb", cc(0, 100, 0)),
                     ("nrpn_msb", cc(0, 99, 1)), ("nrpn_lsb", cc(0, 98, 0x20)),
                     ("nrpn_drum", cc(9, 99, 24)), ("data_entry", cc(0, 6, 64)),
                     ("bank", cc(0, 0, 0)), ("program", msg(0xC0, 5)), ("note", note(0, 60, 100)),
                     ("sustain", cc(0, 64, 127)), ("drum_program", msg(0xC9, 16)),
                     ("gm_on", sx(bytes([0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7]))),
                     ("gs_reset", sx(gs([0x40, 0x00, 0x7F], [0x00]))),
                     ("gs_rhythm", sx(gs([0x40, 0x11, 0x15], [0x02]))),
                     ("xg_system_on",
                      sx(bytes([0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7]))),
                     ("drum_bank", cc(0, 0, 127)),
                     ("xg_part_mode",
                      sx(bytes([0xF0, 0x43, 0x10, 0x4C, 0x08, 0x09, 0x07, 0x02, 0xF7])))):
        word(t, name, op)

    t = "backend_font_fuzz"
    for tag in ("RIFF", "sfbk", "LIST", "INFO", "ifil", "INAM", "isng", "sdta", "smpl", "sm24",
                "pdta", "phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr",
                "EOP", "EOI", "EOS"):
        word(t, "tag_" + tag, tag)


# ---------------------------------------------------------------------------------------------


def write_all():
    smf_seeds()
    sysex_seeds()
    ini_seeds()
    group_seeds()
    preset_seeds()
    midi_input_seeds()
    dictionaries()
    for target, files in sorted(seeds.items()):
        if not os.path.exists(os.path.join(HERE, target + ".cpp")):
            raise SystemExit(f"make_seeds: no fuzz target {target}")
        folder = os.path.join(CORPUS, target)
        os.makedirs(folder, exist_ok=True)
        keep = KEEP.get(target)
        for name in sorted(os.listdir(folder)):
            if name not in files and not (keep and keep.match(name)):
                os.remove(os.path.join(folder, name))
        for name, data in sorted(files.items()):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        print(f"{target}: {len(files)} seeds")
    for target, entries in sorted(dicts.items()):
        with open(os.path.join(HERE, target + ".dict"), "w", encoding="ascii") as f:
            f.write(dict_text(entries))
        print(f"{target}.dict: {len(entries)} entries")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        sys.exit(__doc__)
    write_all()
