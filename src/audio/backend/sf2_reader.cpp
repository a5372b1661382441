#include "audio/backend/sf2_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tavik {
namespace {

// Random access to the bytes of a font, from memory or from a file.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t Size() const = 0;
  virtual bool Read(std::uint64_t offset, void* dst, std::size_t n) = 0;
};

class MemorySource : public Source {
 public:
  MemorySource(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  std::uint64_t Size() const override { return n_; }
  bool Read(std::uint64_t off, void* dst, std::size_t n) override {
    if (off > n_ || n > n_ - off) return false;
    if (n) std::memcpy(dst, d_ + off, n);
    return true;
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
};

class FileSource : public Source {
 public:
  explicit FileSource(std::FILE* f) : f_(f) {
    if (std::fseek(f_, 0, SEEK_END) == 0) {
      long s = std::ftell(f_);
      size_ = s < 0 ? 0 : static_cast<std::uint64_t>(s);
    }
  }
  ~FileSource() override { std::fclose(f_); }
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t off, void* dst, std::size_t n) override {
    if (off > size_ || n > size_ - off) return false;
    if (std::fseek(f_, static_cast<long>(off), SEEK_SET) != 0) return false;
    return std::fread(dst, 1, n, f_) == n;
  }

 private:
  std::FILE* f_;
  std::uint64_t size_ = 0;
};

std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::string Name20(const std::uint8_t* p) {
  std::size_t n = 0;
  while (n < 20 && p[n]) ++n;
  std::string s(reinterpret_cast<const char*>(p), n);
  // Trailing blanks are padding in many fonts.
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct Chunk {
  std::uint64_t offset = 0;  // of the data
  std::uint32_t size = 0;
  bool present = false;
};

constexpr std::uint32_t kMaxPdtaBytes = 64u << 20;

// SF2 generators that place a zone's playback start and its loop.
enum : unsigned {
  kGenStartOffset = 0,
  kGenLoopStartOffset = 2,
  kGenLoopEndOffset = 3,
  kGenStartCoarse = 4,
  kGenLoopStartCoarse = 45,
  kGenLoopEndCoarse = 50,
  kGenSampleId = 53,
  kGenSampleModes = 54,
};

struct SampleSpan {
  std::int64_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
  bool rom = false;
};

// An instrument zone's generators as FluidSynth keeps them: a repeated generator keeps its last
// value, and those after the sample ID do not count.
struct ZoneGens {
  std::array<std::int16_t, 64> value{};
  std::uint64_t set = 0;
  int sample = -1;

  void Put(unsigned op, std::int16_t v) {
    if (op >= 64) return;
    value[op] = v;
    set |= std::uint64_t{1} << op;
  }
  // The zone's own value, else the instrument's global zone's, else 0.
  std::int64_t Get(unsigned op, const ZoneGens& global) const {
    if ((set >> op) & 1) return value[op];
    return ((global.set >> op) & 1) ? global.value[op] : 0;
  }
};

// A looping zone whose start lies at or past its loop end. FluidSynth moves such a voice to the
// loop start, and its interpolation then reads the frames before that point: before the sample
// itself when the loop begins the sample (each sample is loaded on its own), which crashes. The
// zone has no sensible sound anyway. startShift bounds what modulators can add to the start.
bool StartsPastItsLoop(const ZoneGens& z, const ZoneGens& global, const SampleSpan& s,
                       std::int64_t startShift) {
  const std::int64_t mode = z.Get(kGenSampleModes, global);
  if ((mode != 1 && mode != 3) || s.rom || s.end <= s.start) return false;
  auto offset = [&](unsigned fine, unsigned coarse) {
    return z.Get(fine, global) + 32768 * z.Get(coarse, global);
  };
  auto inSample = [&](std::int64_t v) { return std::clamp(v, s.start, s.end); };
  const std::int64_t start =
      inSample(s.start + offset(kGenStartOffset, kGenStartCoarse) + startShift);
  std::int64_t loopStart = inSample(s.loopStart + offset(kGenLoopStartOffset, kGenLoopStartCoarse));
  std::int64_t loopEnd = inSample(s.loopEnd + offset(kGenLoopEndOffset, kGenLoopEndCoarse));
  if (loopStart > loopEnd) std::swap(loopStart, loopEnd);
  return loopEnd - loopStart >= 2 && start >= loopEnd;  // shorter loops play unlooped
}

class Parser {
 public:
  Parser(Source& src, Sf2Info* info, std::string* error) : src_(src), info_(info), error_(error) {}

  bool Run() {
    std::uint8_t head[12];
    if (!src_.Read(0, head, 12)) return Fail("file too short for a RIFF header");
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "sfbk", 4) != 0)
      return Fail("not a RIFF sfbk (SoundFont 2) file");
    std::uint64_t end = std::min<std::uint64_t>(8ull + U32(head + 4), src_.Size());
    Chunk info, sdta, pdta;
    for (std::uint64_t pos = 12; pos + 8 <= end;) {
      std::uint8_t ch[12];
      if (!src_.Read(pos, ch, 8)) return Fail("truncated chunk header");
      std::uint32_t size = U32(ch + 4);
      if (size > end - pos - 8) return Fail("chunk runs past the end of the file");
      if (std::memcmp(ch, "LIST", 4) == 0 && size >= 4) {
        if (!src_.Read(pos + 8, ch + 8, 4)) return Fail("truncated LIST");
        Chunk c{pos + 12, size - 4, true};
        if (std::memcmp(ch + 8, "INFO", 4) == 0) info = c;
        if (std::memcmp(ch + 8, "sdta", 4) == 0) sdta = c;
        if (std::memcmp(ch + 8, "pdta", 4) == 0) pdta = c;
      }
      pos += 8 + size + (size & 1);
    }
    if (!sdta.present || !pdta.present) return Fail("no sample or preset data");
    if (info.present) ReadInfo(info);
    if (!ReadSdta(sdta)) return false;
    return ReadPdta(pdta);
  }

 private:
  bool Fail(const char* why) {
    if (error_) *error_ = why;
    return false;
  }

  // Sub-chunks of a LIST, by four-character id.
  bool SubChunks(const Chunk& list, const char* const* ids, int n, Chunk* out) {
    std::uint64_t end = list.offset + list.size;
    for (std::uint64_t pos = list.offset; pos + 8 <= end;) {
      std::uint8_t ch[8];
      if (!src_.Read(pos, ch, 8)) return Fail("truncated sub-chunk");
      std::uint32_t size = U32(ch + 4);
      if (size > end - pos - 8) return Fail("sub-chunk runs past its list");
      for (int i = 0; i < n; ++i)
        if (std::memcmp(ch, ids[i], 4) == 0 && !out[i].present) out[i] = Chunk{pos + 8, size, true};
      pos += 8 + size + (size & 1);
    }
    return true;
  }

  void ReadInfo(const Chunk& c) {
    static const char* const ids[] = {"INAM"};
    Chunk inam[1];
    std::string ignore;
    std::string* saved = error_;
    error_ = &ignore;
    if (SubChunks(c, ids, 1, inam) && inam[0].present && inam[0].size < 1024) {
      std::string s(inam[0].size, '\0');
      if (src_.Read(inam[0].offset, s.data(), s.size())) {
        s.resize(std::strlen(s.c_str()));
        info_->name = s;
      }
    }
    error_ = saved;
  }

  bool ReadSdta(const Chunk& c) {
    static const char* const ids[] = {"smpl", "sm24"};
    Chunk ch[2];
    if (!SubChunks(c, ids, 2, ch)) return false;
    if (!ch[0].present) return Fail("no smpl chunk");
    smplFrames_ = ch[0].size / 2;
    has24_ = ch[1].present && ch[1].size >= smplFrames_;
    smplOffset_ = ch[0].offset;
    sm24Offset_ = has24_ ? ch[1].offset : 0;
    info_->totalSampleBytes = ch[0].size + (has24_ ? ch[1].size : 0);
    return true;
  }

  bool ReadPdta(const Chunk& c) {
    static const char* const ids[] = {"phdr", "pbag", "pmod", "pgen", "inst",
                                      "ibag", "imod", "igen", "shdr"};
    static const std::uint32_t rec[] = {38, 4, 10, 4, 22, 4, 10, 4, 46};
    Chunk ch[9];
    if (c.size > kMaxPdtaBytes) return Fail("preset data too large");
    if (!SubChunks(c, ids, 9, ch)) return false;
    std::vector<std::uint8_t> d[9];
    for (int i = 0; i < 9; ++i) {
      if (!ch[i].present) return Fail("a preset data chunk is missing");
      if (ch[i].size % rec[i] != 0 || ch[i].size < rec[i])
        return Fail("a preset data chunk has a bad size");
      d[i].resize(ch[i].size);
      if (!src_.Read(ch[i].offset, d[i].data(), d[i].size())) return Fail("truncated preset data");
    }
    const std::size_t nPhdr = d[0].size() / 38, nPbag = d[1].size() / 4, nPgen = d[3].size() / 4;
    const std::size_t nInst = d[4].size() / 22, nIbag = d[5].size() / 4, nIgen = d[7].size() / 4;
    const std::size_t nShdr = d[8].size() / 46;
    if (nPhdr < 2) return Fail("the font holds no preset");
    if (nInst < 2 || nShdr < 2) return Fail("the font holds no instrument or sample");

    // Sample headers (the last is the terminal record).
    info_->sampleBytes.assign(nShdr - 1, 0);
    info_->sampleOffset.assign(nShdr - 1, 0);
    info_->sampleOffset24.assign(nShdr - 1, 0);
    std::vector<SampleSpan> spans(nShdr - 1);
    for (std::size_t s = 0; s + 1 < nShdr; ++s) {
      const std::uint8_t* p = &d[8][s * 46];
      std::uint32_t start = U32(p + 20), end = U32(p + 24);
      spans[s] = {start, end, U32(p + 28), U32(p + 32), (U16(p + 44) & 0x8000) != 0};
      // FluidSynth would silence such a sample and load the rest: a font that plays some of its
      // instruments as nothing is refused here instead. ROM samples (type bit 15) are not in
      // the file and are skipped by the synthesizer anyway.
      const bool rom = (U16(p + 44) & 0x8000) != 0;
      if (!rom && end > smplFrames_) return Fail("a sample ends past the sample data");
      if (end > smplFrames_) end = static_cast<std::uint32_t>(smplFrames_);
      std::uint64_t frames = end > start ? end - start : 0;
      info_->sampleBytes[s] = frames * (has24_ ? 3 : 2);
      info_->sampleOffset[s] = smplOffset_ + std::uint64_t{start} * 2;
      if (has24_) info_->sampleOffset24[s] = sm24Offset_ + start;
    }

    // Bag and generator indices must run forwards and stay in range.
    auto bagRange = [&](const std::vector<std::uint8_t>& hdr, std::size_t recSize, std::size_t off,
                        std::size_t i, std::size_t nBag, std::size_t* b0, std::size_t* b1) {
      *b0 = U16(&hdr[i * recSize + off]);
      *b1 = U16(&hdr[(i + 1) * recSize + off]);
      return *b0 <= *b1 && *b1 < nBag;
    };
    auto genRange = [&](const std::vector<std::uint8_t>& bag, std::size_t b, std::size_t nGen,
                        std::size_t* g0, std::size_t* g1) {
      *g0 = U16(&bag[b * 4]);
      *g1 = U16(&bag[(b + 1) * 4]);
      return *g0 <= *g1 && *g1 <= nGen;
    };

    // The most modulators (preset or instrument) could add to a zone's start.
    std::int64_t startShift = 0;
    for (const std::vector<std::uint8_t>* mods : {&d[2], &d[6]})
      for (std::size_t m = 0; m + 10 <= mods->size(); m += 10) {
        const unsigned dest = U16(&(*mods)[m + 2]);
        const std::int64_t amount = std::abs(static_cast<std::int16_t>(U16(&(*mods)[m + 4])));
        if (dest == kGenStartOffset) startShift += amount;
        if (dest == kGenStartCoarse) startShift += 32768 * amount;
      }

    // Samples used by each instrument; a zone without a sample is the instrument's global zone
    // when it comes first (FluidSynth drops the others).
    std::vector<std::vector<std::uint32_t>> instSamples(nInst - 1);
    for (std::size_t i = 0; i + 1 < nInst; ++i) {
      std::size_t b0, b1;
      if (!bagRange(d[4], 22, 20, i, nIbag, &b0, &b1)) return Fail("bad instrument zone index");
      ZoneGens global;
      for (std::size_t b = b0; b < b1; ++b) {
        std::size_t g0, g1;
        if (!genRange(d[5], b, nIgen, &g0, &g1)) return Fail("bad instrument generator index");
        ZoneGens zone;
        for (std::size_t g = g0; g < g1; ++g) {
          const unsigned op = U16(&d[7][g * 4]);
          const std::uint16_t amount = U16(&d[7][g * 4 + 2]);
          if (op != kGenSampleId) {
            if (zone.sample < 0) zone.Put(op, static_cast<std::int16_t>(amount));
            continue;
          }
          std::uint32_t s = amount;
          if (s + 1 >= nShdr) return Fail("a zone names a sample that does not exist");
          instSamples[i].push_back(s);
          if (zone.sample < 0) zone.sample = static_cast<int>(s);
        }
        if (zone.sample < 0) {
          if (b == b0) global = zone;
        } else if (StartsPastItsLoop(zone, global, spans[zone.sample], startShift)) {
          return Fail("a looping zone starts at or past the end of its loop");
        }
      }
    }

    for (std::size_t p = 0; p + 1 < nPhdr; ++p) {
      const std::uint8_t* h = &d[0][p * 38];
      Sf2Preset pr;
      pr.name = Name20(h);
      pr.program = U16(h + 20);
      pr.bank = U16(h + 22);
      std::size_t b0, b1;
      if (!bagRange(d[0], 38, 24, p, nPbag, &b0, &b1)) return Fail("bad preset zone index");
      for (std::size_t b = b0; b < b1; ++b) {
        std::size_t g0, g1;
        if (!genRange(d[1], b, nPgen, &g0, &g1)) return Fail("bad preset generator index");
        for (std::size_t g = g0; g < g1; ++g) {
          if (U16(&d[3][g * 4]) != 41) continue;  // instrument
          std::uint32_t inst = U16(&d[3][g * 4 + 2]);
          if (inst + 1 >= nInst)
            return Fail("a preset zone names an instrument that does not exist");
          pr.samples.insert(pr.samples.end(), instSamples[inst].begin(), instSamples[inst].end());
        }
      }
      std::sort(pr.samples.begin(), pr.samples.end());
      pr.samples.erase(std::unique(pr.samples.begin(), pr.samples.end()), pr.samples.end());
      // Presets outside the MIDI range cannot be selected; skip them rather than reject the font.
      if (pr.program > 127 || pr.bank > 128) continue;
      info_->presets.push_back(std::move(pr));
    }
    if (info_->presets.empty()) return Fail("the font holds no usable preset");
    return true;
  }

  Source& src_;
  Sf2Info* info_;
  std::string* error_;
  std::uint64_t smplFrames_ = 0;
  std::uint64_t smplOffset_ = 0, sm24Offset_ = 0;
  bool has24_ = false;
};

}  // namespace

bool ParseSf2(const std::uint8_t* data, std::size_t size, Sf2Info* info, std::string* error) {
  MemorySource src(data, size);
  *info = Sf2Info{};
  return Parser(src, info, error).Run();
}

bool ReadSf2File(const std::string& path, Sf2Info* info, std::string* error, bool* openFailed) {
  *info = Sf2Info{};
  if (openFailed) *openFailed = false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (openFailed) *openFailed = true;
    if (error) *error = "cannot open " + path;
    return false;
  }
  FileSource src(f);
  return Parser(src, info, error).Run();
}

}  // namespace tavik
