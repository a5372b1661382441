#!/usr/bin/env python3
"""Builds a large valid SF2 file out of a smaller one by copying its banks:

  enlarge_sf2.py SOURCE.sf2 OUT.sf2 COPIES

OUT holds the source as it is, then COPIES - 1 more copies of its sample data, samples,
instruments and presets; each copy of a bank (drum kits too) goes to a bank of its own that the
source does not use, so every copy is a preset of its own that loads its own samples. The file
is about COPIES times the source's size (FluidR3 GM: 148 MB a copy).

The instrument generator list is indexed by 16-bit numbers (65,535 at most), so when the copies
cannot keep every generator, copied zones keep their key range and sample (and, with still less
room, their sample alone): they load and play the same samples, only less shaped. Prints the
size written."""
import struct
import sys

EOI_NAME = b"EOI".ljust(20, b"\0")
GEN_KEY_RANGE, GEN_VEL_RANGE, GEN_INSTRUMENT, GEN_SAMPLE_ID = 43, 44, 41, 53


def chunks(data, start, end):
    """(id, offset of the payload, size) of each chunk in data[start:end]."""
    out = []
    pos = start
    while pos + 8 <= end:
        cid = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        out.append((cid, pos + 8, size))
        pos += 8 + size + (size & 1)
    return out


def records(data, off, size, rec):
    return [data[off + i * rec:off + (i + 1) * rec] for i in range(size // rec)]


def fail(text):
    sys.exit("enlarge_sf2: " + text)


def main():
    if len(sys.argv) != 4:
        fail("usage: enlarge_sf2.py SOURCE.sf2 OUT.sf2 COPIES")
    src, out, copies = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if copies < 1:
        fail("COPIES must be 1 or more")
    with open(src, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"sfbk":
        fail(f"{src} is not an SF2 file")
    lists = {}
    for cid, off, size in chunks(data, 12, len(data)):
        if cid == b"LIST":
            lists[data[off:off + 4]] = (off + 4, size - 4)
    info_off, info_size = lists[b"INFO"]
    sdta = {c: (o, s) for c, o, s in chunks(data, lists[b"sdta"][0], sum(lists[b"sdta"]))}
    pdta = {c: (o, s) for c, o, s in chunks(data, lists[b"pdta"][0], sum(lists[b"pdta"]))}
    if b"sm24" in sdta:
        fail("24-bit sample data (sm24) is not handled")
    smpl = data[sdta[b"smpl"][0]:sum(sdta[b"smpl"])]
    frames = len(smpl) // 2
    rec = {b"phdr": 38, b"pbag": 4, b"pmod": 10, b"pgen": 4, b"inst": 22, b"ibag": 4,
           b"imod": 10, b"igen": 4, b"shdr": 46}
    r = {k: records(data, pdta[k][0], pdta[k][1], n) for k, n in rec.items()}
    phdr, pbag, pgen, inst, ibag, igen, imod, shdr = (
        r[b"phdr"], r[b"pbag"], r[b"pgen"], r[b"inst"], r[b"ibag"], r[b"igen"], r[b"imod"],
        r[b"shdr"])
    n_inst, n_smp = len(inst) - 1, len(shdr) - 1

    # Instrument zones: (generators, modulators) per zone, per instrument.
    def zone_list(hdr, bags, bag_at, n):
        zones = []
        for i in range(n):
            b0 = struct.unpack_from("<H", hdr[i], bag_at)[0]
            b1 = struct.unpack_from("<H", hdr[i + 1], bag_at)[0]
            zs = []
            for b in range(b0, b1):
                g0, m0 = struct.unpack("<HH", bags[b])
                g1, m1 = struct.unpack("<HH", bags[b + 1])
                zs.append((list(range(g0, g1)), list(range(m0, m1))))
            zones.append(zs)
        return zones

    inst_zones = zone_list(inst, ibag, 20, n_inst)
    preset_zones = zone_list(phdr, pbag, 24, len(phdr) - 1)

    def gen_id(g):
        return struct.unpack_from("<H", g, 0)[0]

    # How much of each copied instrument zone fits under the 16-bit generator index.
    keep_all = len(igen) * copies
    zones_with_sample = [z for zs in inst_zones for z in zs
                         if any(gen_id(igen[g]) == GEN_SAMPLE_ID for g in z[0])]
    room = 65535 - (len(igen) - 1) - 1
    per_copy = room // (copies - 1) if copies > 1 else 0
    if copies == 1 or keep_all <= 65535:
        keep = None  # everything
    elif 2 * len(zones_with_sample) <= per_copy:
        keep = (GEN_KEY_RANGE, GEN_SAMPLE_ID)
    elif len(zones_with_sample) <= per_copy:
        keep = (GEN_SAMPLE_ID,)
    else:
        fail(f"{copies} copies do not fit SF2's 16-bit generator index")

    # Banks for the copies: banks the source leaves unused.
    src_banks = sorted({struct.unpack_from("<H", p, 22)[0] for p in phdr[:-1]})
    free = [b for b in range(128) if b not in src_banks]
    if (copies - 1) * len(src_banks) > len(free):
        fail(f"{copies} copies of {len(src_banks)} banks do not fit in 128 banks")

    out_phdr, out_pbag, out_pmod, out_pgen = [], [], [], []
    out_inst, out_ibag, out_imod, out_igen, out_shdr = [], [], [], [], []
    for c in range(copies):
        inst_base, smp_base, frame_base = c * n_inst, c * n_smp, c * frames
        for s in shdr[:-1]:
            name = s[:20]
            start, end, ls, le, rate, pitch, corr, link, typ = struct.unpack_from(
                "<IIIIIBbHH", s, 20)
            out_shdr.append(name + struct.pack(
                "<IIIIIBbHH", start + frame_base, end + frame_base, ls + frame_base,
                le + frame_base, rate, pitch, corr, link + smp_base if typ & 0x0E else link, typ))
        for i in range(n_inst):
            out_inst.append(inst[i][:20] + struct.pack("<H", len(out_ibag)))
            for gens, mods in inst_zones[i]:
                if c > 0 and keep is not None:
                    gens = [g for g in gens if gen_id(igen[g]) in keep]
                    if not any(gen_id(igen[g]) == GEN_SAMPLE_ID for g in gens):
                        continue  # a global zone: its shaping is dropped with the rest
                    mods = []
                out_ibag.append(struct.pack("<HH", len(out_igen), len(out_imod)))
                for g in gens:
                    gid, amount = struct.unpack("<HH", igen[g])
                    if gid == GEN_SAMPLE_ID:
                        amount += smp_base
                    out_igen.append(struct.pack("<HH", gid, amount))
                out_imod.extend(imod[m] for m in mods)
        for p in range(len(phdr) - 1):
            name = phdr[p][:20]
            prog, bank = struct.unpack_from("<HH", phdr[p], 20)
            if c > 0:
                bank = free[(c - 1) * len(src_banks) + src_banks.index(bank)]
            out_phdr.append(name + struct.pack("<HHH", prog, bank, len(out_pbag)) + phdr[p][26:])
            for gens, mods in preset_zones[p]:
                out_pbag.append(struct.pack("<HH", len(out_pgen), len(out_pmod)))
                for g in gens:
                    gid, amount = struct.unpack("<HH", pgen[g])
                    if gid == GEN_INSTRUMENT:
                        amount += inst_base
                    out_pgen.append(struct.pack("<HH", gid, amount))
                out_pmod.extend(r[b"pmod"][m] for m in mods)
    for name, n in (("preset generators", len(out_pgen)), ("instrument generators",
                    len(out_igen)), ("preset zones", len(out_pbag)),
                    ("instrument zones", len(out_ibag)), ("samples", len(out_shdr))):
        if n > 65535:
            fail(f"{copies} copies need {n} {name}, more than SF2's 65,535")
    # Terminal records.
    out_phdr.append(b"EOP".ljust(20, b"\0") + struct.pack("<HHH", 0, 0, len(out_pbag)) +
                    bytes(12))
    out_pbag.append(struct.pack("<HH", len(out_pgen), len(out_pmod)))
    out_pmod.append(bytes(10))
    out_pgen.append(bytes(4))
    out_inst.append(EOI_NAME + struct.pack("<H", len(out_ibag)))
    out_ibag.append(struct.pack("<HH", len(out_igen), len(out_imod)))
    out_imod.append(bytes(10))
    out_igen.append(bytes(4))
    out_shdr.append(b"EOS".ljust(20, b"\0") + bytes(26))

    def chunk(cid, payload):
        return cid + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) & 1 else b"")

    pdta_body = b"pdta" + b"".join(
        chunk(k, b"".join(v)) for k, v in (
            (b"phdr", out_phdr), (b"pbag", out_pbag), (b"pmod", out_pmod), (b"pgen", out_pgen),
            (b"inst", out_inst), (b"ibag", out_ibag), (b"imod", out_imod), (b"igen", out_igen),
            (b"shdr", out_shdr)))
    info = data[info_off - 4:info_off + info_size]  # "INFO" and its sub-chunks, as they were
    smpl_size = len(smpl) * copies
    sdta_size = 4 + 8 + smpl_size
    riff_size = 4 + (8 + len(info)) + (8 + sdta_size) + (8 + len(pdta_body))
    if riff_size >= 2**32:
        fail(f"{copies} copies are more than a RIFF file can hold")
    with open(out, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", riff_size) + b"sfbk")
        f.write(b"LIST" + struct.pack("<I", len(info)) + info)
        f.write(b"LIST" + struct.pack("<I", sdta_size) + b"sdta")
        f.write(b"smpl" + struct.pack("<I", smpl_size))
        for _ in range(copies):
            f.write(smpl)
        f.write(b"LIST" + struct.pack("<I", len(pdta_body)) + pdta_body)
    print(8 + riff_size)


if __name__ == "__main__":
    main()
