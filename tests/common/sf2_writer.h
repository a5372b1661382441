// Builds tiny SoundFont 2 files for tests: each preset plays one looped sample (a sine or a
// square wave) over the whole keyboard, optionally with its own pan and attenuation. Melodic
// presets go in banks 0-127 and drum kits in bank 128, like a GM font.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavik::test {

class Sf2Writer {
 public:
  struct Sample {
    std::string name;
    std::vector<std::int16_t> data;
    int rate = 44100;
    int rootKey = 69;  // the key at which the sample plays at its recorded pitch
  };
  struct Preset {
    std::string name;
    int bank = 0;
    int program = 0;
    int sample = 0;              // index into samples
    int pan = 0;                 // -500 (left) to 500 (right), 0.1 % units
    int attenuation = 0;         // centibels
    int release = -1200;         // timecents (-1200 = 0.5 s)
    int keyLo = 0, keyHi = 127;  // the keys the preset has a sound for
  };

  std::string name = "Tavik test font";
  std::vector<Sample> samples;
  std::vector<Preset> presets;
  int sm24Bytes = -1;  // >= 0: an sm24 chunk (the low bytes of 24-bit samples) of this size

  // One period of `period` frames repeated `cycles` times; loops cleanly.
  static std::vector<std::int16_t> Sine(int period = 100, int cycles = 20, int amplitude = 16000) {
    std::vector<std::int16_t> v(period * cycles);
    for (std::size_t i = 0; i < v.size(); ++i)
      v[i] =
          static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * double(i % period) / period));
    return v;
  }
  static std::vector<std::int16_t> Square(int period = 100, int cycles = 20,
                                          int amplitude = 12000) {
    std::vector<std::int16_t> v(period * cycles);
    for (std::size_t i = 0; i < v.size(); ++i)
      v[i] = static_cast<std::int16_t>(int(i % period) < period / 2 ? amplitude : -amplitude);
    return v;
  }

  // A font with a sine piano (0:0), a square organ (0:16), a sine variation (8:0) and a drum kit
  // (128:0) whose sample is a square wave.
  static Sf2Writer Standard() {
    Sf2Writer w;
    w.samples.push_back({"sine", Sine(), 44100, 69});  // 441 Hz at key 69
    w.samples.push_back({"square", Square(), 44100, 69});
    w.presets.push_back({"Sine Piano", 0, 0, 0});
    w.presets.push_back({"Square Organ", 0, 16, 1});
    w.presets.push_back({"Sine Variation", 8, 0, 0});
    w.presets.push_back({"Test Kit", 128, 0, 1});
    return w;
  }

  std::vector<std::uint8_t> Build() const {
    Bytes smpl;
    std::vector<std::uint32_t> starts;
    for (const Sample& s : samples) {
      starts.push_back(static_cast<std::uint32_t>(smpl.v.size() / 2));
      for (std::int16_t v : s.data) smpl.u16(static_cast<std::uint16_t>(v));
      for (int i = 0; i < 46; ++i) smpl.u16(0);  // the guard frames SF2 requires
    }

    Bytes phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    int pgenCount = 0, igenCount = 0;
    for (std::size_t i = 0; i < presets.size(); ++i) {
      const Preset& p = presets[i];
      phdr.name(p.name);
      phdr.u16(p.program);
      phdr.u16(p.bank);
      phdr.u16(static_cast<std::uint16_t>(i));  // one zone per preset
      phdr.u32(0).u32(0).u32(0);
      pbag.u16(pgenCount).u16(0);
      pgen.u16(41).u16(static_cast<std::uint16_t>(i));  // instrument i
      ++pgenCount;

      inst.name(p.name);
      inst.u16(static_cast<std::uint16_t>(i));
      ibag.u16(igenCount).u16(0);
      auto gen = [&](int op, int amount) {
        igen.u16(op).u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(amount)));
        ++igenCount;
      };
      if (p.keyLo != 0 || p.keyHi != 127) gen(43, p.keyLo | (p.keyHi << 8));  // must come first
      if (p.pan) gen(17, p.pan);
      if (p.attenuation) gen(48, p.attenuation);
      gen(38, p.release);  // release of the volume envelope
      gen(54, 1);          // loop continuously
      gen(53, p.sample);   // sampleID comes last
    }
    phdr.name("EOP").u16(0).u16(0).u16(static_cast<std::uint16_t>(presets.size()));
    phdr.u32(0).u32(0).u32(0);
    pbag.u16(pgenCount).u16(0);
    pmod.zeros(10);
    pgen.u16(0).u16(0);
    inst.name("EOI").u16(static_cast<std::uint16_t>(presets.size()));
    ibag.u16(igenCount).u16(0);
    imod.zeros(10);
    igen.u16(0).u16(0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const Sample& s = samples[i];
      std::uint32_t start = starts[i], end = start + static_cast<std::uint32_t>(s.data.size());
      shdr.name(s.name).u32(start).u32(end).u32(start).u32(end).u32(s.rate);
      shdr.u8(static_cast<std::uint8_t>(s.rootKey)).u8(0).u16(0).u16(1);
    }
    shdr.name("EOS").u32(0).u32(0).u32(0).u32(0).u32(0).u8(0).u8(0).u16(0).u16(0);

    Bytes info;
    info.chunk("ifil", Bytes().u16(2).u16(1));
    info.chunk("isng", Bytes().str("EMU8000"));
    info.chunk("INAM", Bytes().str(name));
    Bytes sdta;
    sdta.chunk("smpl", smpl);
    if (sm24Bytes >= 0) sdta.chunk("sm24", Bytes().zeros(sm24Bytes));
    Bytes pdta;
    pdta.chunk("phdr", phdr).chunk("pbag", pbag).chunk("pmod", pmod).chunk("pgen", pgen);
    pdta.chunk("inst", inst).chunk("ibag", ibag).chunk("imod", imod).chunk("igen", igen);
    pdta.chunk("shdr", shdr);
    Bytes body;
    body.raw("sfbk").list("INFO", info).list("sdta", sdta).list("pdta", pdta);
    Bytes file;
    file.chunk("RIFF", body);
    return file.v;
  }

  bool Write(const std::string& path) const {
    std::vector<std::uint8_t> b = Build();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
  }

 private:
  struct Bytes {
    std::vector<std::uint8_t> v;
    Bytes& u8(unsigned x) {
      v.push_back(static_cast<std::uint8_t>(x));
      return *this;
    }
    Bytes& u16(unsigned x) { return u8(x & 255).u8((x >> 8) & 255); }
    Bytes& u32(std::uint32_t x) { return u16(x & 0xffff).u16(x >> 16); }
    Bytes& zeros(int n) {
      v.insert(v.end(), n, 0);
      return *this;
    }
    Bytes& raw(const char* s) {
      v.insert(v.end(), s, s + 4);
      return *this;
    }
    Bytes& str(const std::string& s) {  // zero-terminated, padded to even length
      v.insert(v.end(), s.begin(), s.end());
      v.push_back(0);
      if (v.size() & 1) v.push_back(0);
      return *this;
    }
    Bytes& name(const std::string& s) {
      for (int i = 0; i < 20; ++i) v.push_back(i < int(s.size()) ? s[i] : 0);
      return *this;
    }
    Bytes& chunk(const char* id, const Bytes& body) {
      raw(id).u32(static_cast<std::uint32_t>(body.v.size()));
      v.insert(v.end(), body.v.begin(), body.v.end());
      if (body.v.size() & 1) v.push_back(0);
      return *this;
    }
    Bytes& list(const char* type, const Bytes& body) {
      Bytes b;
      b.raw(type);
      b.v.insert(b.v.end(), body.v.begin(), body.v.end());
      return chunk("LIST", b);
    }
  };
};

}  // namespace tavik::test
