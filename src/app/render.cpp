/*
 * Turns a MIDI file into a WAV file with the sample position as the only clock. RunRender reads
 * the MIDI file, starts the engine, effects and fonts, and then, for each event, renders up to the
 * event's sample before sending its bytes to the engine. Timer ticks run between chunks at fixed
 * sample positions, so the speed of the machine does not move them. After the music a tail is
 * rendered until it falls quiet; then the stream is freed, and the fonts after it. RenderMain puts
 * argument parsing and the summary around this.
 */
#include "app/render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>

#include "app/effects.h"
#include "app/startup.h"
#include "app/system_setup.h"
#include "audio/wav_writer.h"
#include "engine/engine.h"
#include "engine/sysex.h"
#include "midi/smf.h"
#include "settings/kvs.h"
#include "settings/settings_path.h"
#include "soundfont/fonts.h"

namespace tavik {

namespace {

constexpr int kTickMs = 500;                  // the main window's timer
constexpr std::uint32_t kChunkFrames = 1024;  // frames pulled from the stream at once
constexpr double kMaxTailSeconds = 10.0;      // sound after the last event: at most this much
constexpr double kSilence = 1.0 / 32768.0;    // below one 16-bit step

// Font loading messages go to the error stream instead of message boxes.
class StreamFontUi : public FontUi {
 public:
  explicit StreamFontUi(std::ostream& err) : err_(err) {}
  // Nobody can answer during a render, so the question gets a no.
  bool AskSaveChanges() override { return false; }
  void Warning(const std::string& text) override { err_ << "tavik-render: " << text << '\n'; }
  void Error(const std::string& text) override { err_ << "tavik-render: " << text << '\n'; }

 private:
  std::ostream& err_;
};

// 1234567 -> "1,234,567"
std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

bool FileReadable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

}  // namespace

std::string RenderUsage() {
  return "Usage: tavik-render IN.mid OUT.wav [--font FILE.sf2|FILE.sfg] [--ini FILE] [--rate N]\n"
         "                   [--loading-type N]\n"
         "Plays a Standard MIDI File through Tavik (engine, synthesizer and effects, as set in\n"
         "the settings file) into a WAV file, faster than real time.\n"
         "  --font FILE  soundfont or soundfont group (default: the SoundFont setting, then\n"
         "               " +
         std::string(kDefaultGmSoundFont) +
         ")\n"
         "  --ini FILE   settings file (default: the program's own)\n"
         "  --rate N     sample rate in Hz (default: the SampleRate setting)\n"
         "  --loading-type N\n"
         "               how instruments' samples are loaded, for this run only (default: the\n"
         "               LoadingType setting): 0 = when a note first plays them, 1 = on program\n"
         "               change, 2 = every instrument when the soundfont loads\n"
         "  -h, --help   show this text and exit\n"
         "The output has 16-bit samples, or 32-bit float ones when UseFloat is on.\n"
         "A summary line goes to standard output; the sample bytes loaded by the end\n"
         "(\"Loaded samples: 1,234,567 bytes\") go to standard error.\n";
}

// Options are stored as they are met: a repeated one overwrites the earlier one, and o may be
// partly filled when this returns false. The two file names are stored last, once their number is
// known to be right.
bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& o,
                        std::string& error) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the value from "--name=value" or else from the next argument, stepping i past it so
    // that the loop does not take it for a file name. The form "--font=" gives an empty value
    // without an error.
    auto value = [&](const std::string& name, std::string& into) {
      const std::string prefix = name + "=";
      if (a.rfind(prefix, 0) == 0) {
        into = a.substr(prefix.size());
        return true;
      }
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    // Help ends the parse at once, so it works without file names, and later arguments are not
    // looked at.
    if (a == "--help" || a == "-h") {
      o.help = true;
      return true;
    }
    if (a == "--font" || a.rfind("--font=", 0) == 0) {
      if (!value("--font", o.font)) return false;
    } else if (a == "--ini" || a.rfind("--ini=", 0) == 0) {
      if (!value("--ini", o.ini)) return false;
    } else if (a == "--rate" || a.rfind("--rate=", 0) == 0) {
      std::string v;
      if (!value("--rate", v)) return false;
      char* end = nullptr;
      const long r = std::strtol(v.c_str(), &end, 10);
      // The end pointer catches trailing text such as "44100x". A number too large for long comes
      // back as the largest long, which the range check refuses.
      if (v.empty() || *end != '\0' || r < 8000 || r > 192000) {
        error = "--rate must be a sample rate from 8000 to 192000 Hz, not \"" + v + "\"";
        return false;
      }
      o.rate = static_cast<int>(r);
    } else if (a == "--loading-type" || a.rfind("--loading-type=", 0) == 0) {
      std::string v;
      if (!value("--loading-type", v)) return false;
      if (v != "0" && v != "1" && v != "2") {
        error = "--loading-type must be 0, 1 or 2, not \"" + v + "\"";
        return false;
      }
      o.loadingType = v[0] - '0';
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      error = "unknown option " + a;
      return false;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) {
    error = files.size() < 2 ? "an input MIDI file and an output WAV file are needed"
                             : "too many files: " + files[2];
    return false;
  }
  o.input = files[0];
  o.output = files[1];
  return true;
}

int RunRender(const RenderOptions& o, Synth& synth, std::ostream& out, std::ostream& err,
              std::ostream* progress, RenderSummary* summary) {
  (void)out;
  // Input first: a bad file must not leave anything behind.
  SmfFile midi;
  try {
    midi = ReadSmfFile(o.input);
  } catch (const SmfError& e) {
    err << "tavik-render: " << e.what() << '\n';
    return 1;
  }
  // Only a file named with --ini must be readable; the default path is not checked here.
  if (!o.ini.empty() && !FileReadable(o.ini)) {
    err << "tavik-render: cannot read the settings file " << o.ini << '\n';
    return 1;
  }

  // Declared before the effects and fonts that are built on it, so it is destroyed after them on
  // every return path.
  auto engine = std::make_unique<Engine>();
  Engine& e = *engine;
  e.synth = &synth;
  std::string iniPath = o.ini;
  if (iniPath.empty())
    iniPath = DefaultSettingsLocation(ExecutableDirectory(), EnvLookup(&std::getenv)).path;
  StartupState state = ToolStartup(e, iniPath);
  const TKVS& s = *state.Settings;
  if (o.loadingType >= 0) e.LoadingType = o.loadingType;  // this run only; nothing is saved

  // The program's start-up, with the stream pulled into the file instead of played.
  EffectUnit fx(e);
  PrepareEffects(state, fx);
  StreamFontUi fontUi(err);
  std::unique_ptr<SoundFonts> fonts;
  std::string font = o.font;
  if (font.empty()) {
    font = s.KVS.SoundFont;
    // A stored font that cannot be opened gives way to the default one. A font given with --font
    // is not replaced: if it cannot be loaded, the run ends with an error.
    if (font.empty() || !FileReadable(font)) font = kDefaultGmSoundFont;
  }
  SystemStartSteps steps;
  steps.sampleRate = o.rate;
  steps.loadFonts = [&] {
    if (e.SynthStream == 0) return false;  // told below; no font is needed then
    fonts = std::make_unique<SoundFonts>(e, &fontUi);
    fonts->unmuteDelayMs = 0;  // no output runs while the fonts are handed over
    return FileReadable(font) && fonts->LoadSoundFont(font);
  };
  SilentOutput silent;
  const SystemStart start = StartSystem(state, e, fx, silent, steps);
  const SynthHandle stream = start.output.stream;
  // The rate comes from the start-up's result because o.rate may be 0, which leaves the choice to
  // the settings.
  const int rate = start.output.rate;
  const bool floatSamples = start.output.floatSamples;
  // Tested before the fonts: loadFonts also returns false when there is no stream, and the font
  // message would then name the wrong cause.
  if (stream == 0) {
    err << "tavik-render: the synthesizer stream could not be created (" << rate << " Hz)\n";
    return 1;
  }
  if (!start.fontsLoaded) {
    err << "tavik-render: cannot load the soundfont " << font << '\n';
    synth.StreamFree(stream);
    return 1;
  }

  WavWriter wav;
  if (!wav.Open(o.output, rate, 2, floatSamples)) {
    err << "tavik-render: " << wav.Error() << '\n';
    synth.StreamFree(stream);
    return 1;
  }

  // Runs only from tick, so a notification caused by an event reaches the effects at the next
  // tick, not at the event itself.
  auto drain = [&] {
    int code = 0, value = 0;
    while (PollNotify(e, code, value)) fx.DelayNotification(code, value);
  };
  auto tick = [&] {
    drain();
    if (e.EffectsDirty) fx.ApplyPendingEffects();
    AutoResetTick(e);
  };

  // A frame is two samples, of 4 bytes each as float or 2 bytes as 16-bit; this must agree with
  // the two channels given to wav.Open.
  const std::uint32_t frameBytes = floatSamples ? 8 : 4;
  std::vector<unsigned char> buf(kChunkFrames * frameBytes);
  double peak = 0.0;
  std::uint64_t clipped = 0;
  std::uint64_t pos = 0;
  double chunkPeak = 0.0;
  bool failed = false;
  // Pulls sound up to frame `until` and moves pos, the clock of the run. From 1000 to 2500 it
  // takes chunks of 1024 and 476 frames. When pos is already there nothing happens, so events on
  // the same sample follow each other without sound between them.
  auto render = [&](std::uint64_t until) {
    while (pos < until && !failed) {
      const std::uint32_t n =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunkFrames, until - pos));
      const int got = synth.ChannelGetData(stream, buf.data(), n * frameBytes);
      // A short or failed read is filled up with silence, so the chunk keeps its n frames and
      // later events keep their positions in the file.
      if (got < static_cast<int>(n * frameBytes)) {
        const std::size_t from = got > 0 ? static_cast<std::size_t>(got) : 0;
        std::fill(buf.begin() + from, buf.begin() + n * frameBytes, 0);
      }
      double p = 0.0;
      if (floatSamples) {
        const float* f = reinterpret_cast<const float*>(buf.data());
        for (std::uint32_t i = 0; i < 2 * n; ++i) {
          const double a = std::fabs(double(f[i]));
          p = std::max(p, a);
          if (a >= 1.0) ++clipped;
        }
        failed = !wav.WriteFloat(f, n);
      } else {
        const std::int16_t* x = reinterpret_cast<const std::int16_t*>(buf.data());
        int top = 0;
        std::uint32_t atEdge = 0;
        for (std::uint32_t i = 0; i < 2 * n; ++i) {
          // Taken as an int, -32768 becomes 32768 and gives a peak of exactly 1.0; in 16 bits it
          // has no positive counterpart.
          const int a = std::abs(int(x[i]));
          top = std::max(top, a);
          atEdge += a >= 32767;
        }
        p = top / 32768.0;
        clipped += atEdge;
        failed = !wav.Write16(x, n);
      }
      peak = std::max(peak, p);
      chunkPeak = std::max(chunkPeak, p);
      pos += n;
    }
  };

  const auto started = std::chrono::steady_clock::now();
  // 22050 frames at 44100 Hz; a fraction is dropped, so 11025 Hz gives 5512.
  const std::uint64_t tickFrames = static_cast<std::uint64_t>(rate) * kTickMs / 1000;
  std::uint64_t nextTick = tickFrames;
  const std::uint64_t endFrame =
      static_cast<std::uint64_t>(std::llround(midi.durationSeconds * rate));
  // Moves the clock to `until`, stopping for each tick on the way. With the next tick at 22050,
  // advance(30000) renders to 22050, ticks, sets the next one to 44100 and renders on to 30000. A
  // tick that falls exactly on `until` runs before the caller sends its event.
  auto advance = [&](std::uint64_t until) {
    while (nextTick <= until && !failed) {
      render(nextTick);
      tick();
      nextTick += tickFrames;
    }
    render(until);
  };
  int lastPercent = -1;
  auto report = [&] {
    if (progress == nullptr || endFrame == 0) return;
    // The cap covers events that lie past the rounded end of the file.
    const int percent = static_cast<int>(std::min<std::uint64_t>(100, pos * 100 / endFrame));
    if (percent == lastPercent) return;
    lastPercent = percent;
    *progress << "\rrendering " << o.input << ": " << percent << "%" << std::flush;
  };

  SysExPortBuffers sysex;
  const bool twoPorts = e.LastChannel >= 16;
  SmfPortRouter router(midi, twoPorts);
  auto send = [&](int port, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return;
    if (bytes[0] == 0xF0) {
      SysExBuffer& b = sysex[port];
      FillSysExBuffer(b, bytes.data(), bytes.size());
      MidiInputCallback(e, kMimLongData, port, 0, &b);
    } else {
      // The first byte goes lowest: 90 3C 64 becomes 0x643C90.
      std::uint32_t packed = 0;
      for (std::size_t i = 0; i < bytes.size() && i < 3; ++i)
        packed |= std::uint32_t{bytes[i]} << (8 * i);
      MidiInputCallback(e, kMimData, port, packed, nullptr);
    }
  };
  std::uint64_t notes = 0;
  for (const SmfEvent& ev : midi.events) {
    if (failed) break;
    // A note-on with velocity 0 is a note-off in MIDI and is not counted. Counting comes before
    // routing, so notes the router drops are included.
    if (ev.kind == SmfEventKind::kChannel && ev.bytes.size() == 3 && (ev.bytes[0] & 0xF0) == 0x90 &&
        ev.bytes[2] != 0)
      ++notes;
    advance(ev.Sample(static_cast<std::uint32_t>(rate)));
    if (const int port = router.Route(ev); port >= 0) send(port, ev.bytes);
    report();
  }
  advance(std::max(endFrame, pos));
  // The tail: releases, reverb and echoes, until half a second of silence (or the limit).
  const std::uint64_t tailEnd = pos + static_cast<std::uint64_t>(kMaxTailSeconds * rate);
  while (pos < tailEnd && !failed) {
    chunkPeak = 0.0;
    // Each pass covers at most one tick's length, and chunkPeak collects the loudest sample of all
    // its chunks. At 44100 Hz the limit is reached after 20 passes. The quiet pass that ends the
    // loop stays in the file.
    advance(std::min(tailEnd, pos + tickFrames));
    if (chunkPeak < kSilence) break;
  }
  if (progress != nullptr) *progress << "\r\033[K" << std::flush;
  // Read while the fonts still exist; they are destroyed two steps further on.
  const std::uint64_t loadedBytes = fonts->LoadedSampleBytes();
  synth.StreamFree(stream);
  fonts.reset();

  if (failed || !wav.Finish()) {
    err << "tavik-render: " << wav.Error() << '\n';
    return 1;
  }
  // The clock was started after the fonts were loaded, so the speed covers rendering and finishing
  // the file only.
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (summary != nullptr) {
    summary->frames = pos;
    summary->seconds = static_cast<double>(pos) / rate;
    summary->peak = peak;
    summary->clipped = clipped;
    summary->notes = notes;
    summary->speed = wall > 0 ? summary->seconds / wall : 0.0;
    summary->floatSamples = floatSamples;
    summary->rate = rate;
    summary->font = font;
    summary->loadingType = e.LoadingType;
    summary->loadedBytes = loadedBytes;
  }
  return 0;
}

int RenderMain(const std::vector<std::string>& args, Synth& synth, std::ostream& out,
               std::ostream& err, bool terminal) {
  RenderOptions o;
  std::string error;
  if (!ParseRenderOptions(args, o, error)) {
    err << "tavik-render: " << error << '\n' << RenderUsage();
    return 2;
  }
  if (o.help) {
    out << RenderUsage();
    return 0;
  }
  RenderSummary sum;
  // Progress goes to the error stream, which leaves standard output to the summary line.
  const int status = RunRender(o, synth, out, err, terminal ? &err : nullptr, &sum);
  if (status != 0) return status;
  char line[256];
  // A peak of 0.5 gives -6.0 dBFS, and a float peak above 1.0 a positive value. Silence has no
  // logarithm and is shown as minus infinity.
  const double peakDb = sum.peak > 0 ? 20.0 * std::log10(sum.peak) : -INFINITY;
  std::snprintf(line, sizeof line,
                "%s: %.1f s, %d Hz %s, %llu notes, peak %.1f dBFS, %llu clipped, %.1fx real time\n",
                o.output.c_str(), sum.seconds, sum.rate, sum.floatSamples ? "float" : "16-bit",
                static_cast<unsigned long long>(sum.notes), peakDb,
                static_cast<unsigned long long>(sum.clipped), sum.speed);
  out << line;
  err << "Loaded samples: " << Grouped(sum.loadedBytes) << " bytes\n";
  return 0;
}

}  // namespace tavik
