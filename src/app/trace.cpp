/*
 * Runs the engine against a synthesizer that only records, and prints the events it receives as
 * text. Options are parsed first, then laid over the loaded settings, and the normal start-up runs
 * with a silent output. After that, input from a MIDI file or from text lines is turned into the
 * same callbacks a MIDI port would make. Events are printed from a sink while the engine is still
 * working, whereas notifications wait in a queue, so the queue is emptied before each printed
 * event and again after each input. One flag decides whether the output is shown, which keeps the
 * start-up quiet unless it was asked for.
 */
#include "app/trace.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <ostream>
#include <string_view>

#include "app/channels_model.h"
#include "app/effects.h"
#include "app/startup.h"
#include "app/system_setup.h"
#include "audio/recording_synth.h"
#include "engine/channel_snapshot.h"
#include "engine/engine.h"
#include "engine/sysex.h"
#include "midi/smf.h"
#include "soundfont/fonts.h"

namespace tavik {

namespace {

// Succeeds only when the whole text is a decimal number that fits an int. A minus sign is
// accepted, but a plus sign, blanks or trailing characters are not: "12x" fails even though v has
// then been set to 12, so v must not be used after a false return.
bool ParseInt(std::string_view s, int& v) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

// The result is a view into the caller's characters, so the string behind it has to outlive it.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Returns -1 for a character that is not a hex digit; Line relies on that sign to reject a token.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The drum map 2 channels as the DrumMap2 setting lists them ("11,27").
std::string DrumMap2List(const std::vector<bool>& map2) {
  std::string list;
  for (std::size_t ch = 0; ch < map2.size(); ++ch) {
    if (!map2[ch]) continue;
    if (!list.empty()) list += ',';
    // Indexes count from 0 but the setting counts channels from 1, so index 10 is written as 11.
    list += std::to_string(ch + 1);
  }
  return list;
}

std::string HexByte(std::uint8_t b) {
  static const char digits[] = "0123456789ABCDEF";
  // The high half of the byte comes first: 0x9F gives "9" and then "F".
  return {digits[b >> 4], digits[b & 15]};
}

// The loading's warnings go to standard error, one line each (standard output is the trace). The
// tools never change a group, so there is nothing to save; strategy 2 loads without a progress
// line, as the trace is usually piped.
class TraceFontUi : public FontUi {
 public:
  explicit TraceFontUi(std::ostream* err) : err_(err) {}
  bool AskSaveChanges() override { return false; }
  void Warning(const std::string& text) override { Print(text); }
  void Error(const std::string& text) override { Print(text); }

 private:
  // Takes a copy because it edits the text. A newline inside the text becomes a blank and one at
  // the very end is dropped. Without a stream the warning is discarded.
  void Print(std::string text) {
    if (err_ == nullptr) return;
    // "사운드폰트 파일을 찾을 수 없습니다.\nname" -> one line
    for (std::size_t nl; (nl = text.find('\n')) != std::string::npos;)
      text.replace(nl, 1, nl + 1 < text.size() ? " " : "");
    *err_ << "tavik-trace: " << text << '\n';
  }
  std::ostream* err_;
};

}  // namespace

std::string TraceUsage() {
  return "Usage: tavik-trace [options] [file.mid]\n"
         "\n"
         "Feeds MIDI through the Tavik engine and prints what the synthesizer receives:\n"
         "one line '<channel> <event> <param>' per synthesizer event and one line\n"
         "'notify <code> <value>' per notification to the main window, in decimal.\n"
         "\n"
         "With a Standard MIDI File (format 0 or 1), every event is fed in time order;\n"
         "in two-port mode, tracks whose MIDI port meta event names port 1 go to port 1.\n"
         "Without a file, standard input is read line by line:\n"
         "  90 3C 64             a message as hex bytes (SysEx: F0 ... F7)\n"
         "  1: 90 3C 64          the same on port 1 (needs --ports 2); '0:' is port 0\n"
         "  tick                 one 500 ms tick of the main timer\n"
         "  reset                the Reset button\n"
         "  # comment            ignored, as are empty lines\n"
         "A malformed line is reported on standard error with its number and skipped;\n"
         "the exit status is then 1.\n"
         "\n"
         "Options:\n"
         "  --ports N            1 (16 channels, default) or 2 (32 channels)\n"
         "  --overnote           merge overlapping notes of one key\n"
         "  --velocity-rate N    velocity scaling on, slider position N (0-200, 100 = none)\n"
         "  --no-gs-reset        ignore GS reset and system mode messages\n"
         "  --auto-reset         automatic reset after 10 s (20 ticks) of silence\n"
         "  --drum-map STRING    drum channels, one character per channel 1-32, '0' = melodic\n"
         "                       (default 00000000010000000000000001000000)\n"
         "  --drum-map2 LIST     channels (1-32) in drum map 2, e.g. \"11,27\" (default)\n"
         "  --ini FILE           start from this settings file (Tavik.Ini) instead of the\n"
         "                       defaults; the options above override it; never written\n"
         "  --font FILE          load a soundfont (.sf2) or soundfont group (.sfg) as the\n"
         "                       program does (strategy from the LoadingType setting);\n"
         "                       the events then show bank fallbacks, disabled presets and\n"
         "                       the group's instrument settings (no sound is made). The\n"
         "                       fonts a group chooses go to the synthesizer with its font\n"
         "                       list, not as events. The load's own events (channels\n"
         "                       muted and restored, presets applied) belong to the\n"
         "                       start-up; loading warnings go to standard error\n"
         "  --startup            also print the start-up's events\n"
         "  --channels           at the end, print what each channel plays and why\n"
         "  -h, --help           show this text and exit\n";
}

// Goes through the arguments once and sets only the fields whose options were given, so Startup
// can tell an absent option from a chosen value. A repeated option keeps its last value. On false,
// error is set and o may already be partly filled.
bool ParseTraceOptions(const std::vector<std::string>& args, TraceOptions& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasValue = false;
    // Only long options are split at "=", so a file name containing that character stays whole.
    // "--ports=2" and "--ports 2" end up with the same arg and value.
    if (arg.rfind("--", 0) == 0) {
      const std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
        hasValue = true;
      }
    }
    // Takes the text after "=" if there was one, otherwise consumes the next argument by advancing
    // i. That argument is taken whatever it looks like: in "--font --startup" the font file is
    // "--startup".
    const auto needValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    const auto noValue = [&]() -> bool {
      if (hasValue) error = "option " + arg + " takes no value";
      return !hasValue;
    };

    if (arg == "--help" || arg == "-h") {
      if (!noValue()) return false;
      o.help = true;
    } else if (arg == "--ports") {
      if (!needValue()) return false;
      int n = 0;
      if (!ParseInt(value, n) || (n != 1 && n != 2)) {
        error = "--ports takes 1 or 2, not \"" + value + "\"";
        return false;
      }
      o.ports = n;
    } else if (arg == "--overnote") {
      if (!noValue()) return false;
      o.overNote = true;
    } else if (arg == "--velocity-rate") {
      if (!needValue()) return false;
      int n = 0;
      if (!ParseInt(value, n) || n < 0 || n > 200) {
        error = "--velocity-rate takes a slider position 0 to 200, not \"" + value + "\"";
        return false;
      }
      o.velocityRate = n;
    } else if (arg == "--no-gs-reset") {
      if (!noValue()) return false;
      o.gsReset = false;
    } else if (arg == "--auto-reset") {
      if (!noValue()) return false;
      o.autoReset = true;
    } else if (arg == "--drum-map") {
      if (!needValue()) return false;
      // Only the minimum length is checked here; a longer string is passed on unchanged.
      if (value.size() < 32) {
        error = "--drum-map needs one character per channel, 32 in all (\"" + value + "\" has " +
                std::to_string(value.size()) + ")";
        return false;
      }
      o.drumMap = value;
    } else if (arg == "--drum-map2") {
      if (!needValue()) return false;
      // Stored as typed. Entries are judged later by ParseDrumMap2, which drops bad ones without
      // an error.
      o.drumMap2 = value;
    } else if (arg == "--ini") {
      if (!needValue()) return false;
      if (value.empty()) {
        error = "--ini needs a settings file";
        return false;
      }
      o.ini = value;
    } else if (arg == "--font") {
      if (!needValue()) return false;
      if (value.empty()) {
        error = "--font needs a soundfont or soundfont group file";
        return false;
      }
      o.font = value;
    } else if (arg == "--startup") {
      if (!noValue()) return false;
      o.startup = true;
    } else if (arg == "--channels") {
      if (!noValue()) return false;
      // The length test lets a lone "-" fall through to the file branch.
      o.channels = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else if (!o.file.empty()) {
      error = "only one MIDI file may be given (\"" + o.file + "\" and \"" + arg + "\")";
      return false;
    } else {
      o.file = arg;  // "-" is standard input
    }
  }
  return true;
}

// Gives one flag per channel, indexed from 0. The list 11, 27,40 yields the items 11, 27 and 40;
// the first two set indexes 10 and 26, and 40 is dropped for being out of range. Duplicates simply
// set the same flag again.
std::vector<bool> ParseDrumMap2(const std::string& list) {
  std::vector<bool> map2(kMaxChannels, false);
  std::vector<std::string> items;
  std::string item;
  // any records that an item has begun, so the comma and blank in "11, 27" do not produce an empty
  // item between them.
  bool quoted = false, any = false;
  for (char c : list) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ',' || c == ' ' || c == '\t')) {
      if (any) items.push_back(item);
      item.clear();
      any = false;
    } else {
      item += c;
      any = true;
    }
  }
  if (any) items.push_back(item);
  for (const std::string& s : items) {
    int n = 0;
    // Quotes can keep blanks inside an item, and ParseInt refuses blanks, hence the trim.
    if (ParseInt(Trim(s), n) && n >= 1 && n <= kMaxChannels) map2[n - 1] = true;
  }
  return map2;
}

// The engine gets a plain pointer to the recording synthesizer, and the synthesizer's sink gets
// this object's address. Both must stay valid while events can occur, so a Tracer cannot simply be
// copied or moved to another address.
Tracer::Tracer(const TraceOptions& options, std::ostream& out, std::ostream* err,
               TraceFontSource fontSource)
    : options_(options),
      out_(out),
      synth_(std::make_unique<RecordingSynth>()),
      engine_(std::make_unique<Engine>()),
      buffers_(std::make_unique<SysExPortBuffers>()),
      effects_(std::make_unique<EffectUnit>(*engine_)),
      err_(err),
      fontSource_(fontSource) {
  engine_->synth = synth_.get();
  synth_->SetEventSink(&Tracer::OnEvent, this);
}

Tracer::~Tracer() {
  // Disconnected first, so that an event raised while the fonts are being freed no longer reaches
  // OnEvent.
  synth_->SetEventSink(nullptr, nullptr);
  fonts_.reset();  // stops a pre-read thread and frees the fonts while the engine is there
}

// A static callback that finds its Tracer through self. While printing is off it leaves the queued
// notifications alone; the next Finish removes them.
void Tracer::OnEvent(const RecordedEvent& ev, void* self) {
  Tracer& t = *static_cast<Tracer*>(self);
  if (!t.printing_) return;
  t.DrainNotifications();  // what the engine posted before this event comes first
  t.out_ << ev.channel << ' ' << ev.event << ' ' << ev.param << '\n';
}

// Polls until the queue is empty even when nothing is printed. This is what discards the
// notifications of a silent start-up instead of letting them appear before the first input's
// output.
void Tracer::DrainNotifications() {
  int code = 0, value = 0;
  while (PollNotify(*engine_, code, value))
    if (printing_) out_ << "notify " << code << ' ' << value << '\n';
}

// Each input ends here, to print the notifications that were posted after its last event.
void Tracer::Finish() {
  DrainNotifications();
  synth_->Clear();  // the log is printed as it happens; keep memory flat on long inputs
}

// Returns false with error set when the named settings file cannot be read or the font does not
// load. In the font case the rest of the start-up has still run.
bool Tracer::Startup(std::string& error) {
  Engine& e = *engine_;
  printing_ = options_.startup;
  // The command line overrides what the settings say, for this run.
  const StartupState state = ToolStartup(e, options_.ini, [&](TKVS& s) {
    // An option that was not given leaves the value from the file or the defaults untouched.
    if (options_.ports) s.KVS.Use2Port = *options_.ports == 2 ? 1 : 0;
    if (options_.overNote) s.KVS.OverNote = *options_.overNote ? 1 : 0;
    if (options_.gsReset) s.KVS.UseGSReset = *options_.gsReset ? 1 : 0;
    if (options_.autoReset) s.KVS.AutoReset = *options_.autoReset;
    if (options_.drumMap) s.Drum.Channels = *options_.drumMap;
    if (options_.velocityRate) {
      // Giving a rate also switches the scaling on, since the settings may have it off.
      s.VelocityRate.Use = 1;
      s.VelocityRate.Level = *options_.velocityRate;
    }
    // Parsing and listing again normalises what was typed: "27 11,40" is stored as "11,27".
    if (options_.drumMap2) s.Drum.DrumMap2 = DrumMap2List(ParseDrumMap2(*options_.drumMap2));
  });
  // Without --ini there is no file to find and the defaults are intended, so a missing file counts
  // as an error only when one was named.
  if (!options_.ini.empty() && !state.SettingsFileRead) {
    error = "cannot read the settings file " + state.SettingsPath;
    return false;
  }

  PrepareEffects(state, *effects_);
  // Starts true so that a run without --font succeeds. The load step records its result here
  // because StartSystem carries on after a failed load.
  bool fontLoaded = true;
  SystemStartSteps steps;
  if (!options_.font.empty()) {
    steps.loadFonts = [&] {
      fontLoaded = LoadFont(error);
      if (!fontLoaded) printing_ = false;  // a failed start-up prints nothing after the failure
      return fontLoaded;
    };
  }
  SilentOutput silent;
  StartSystem(state, e, *effects_, silent, steps);
  // Has to come before printing is switched on, otherwise notifications left from the start-up
  // would be printed as if the first input had caused them.
  Finish();
  printing_ = true;
  return fontLoaded;
}

// Works in two stages: the font source gets the file and the synthesizer first, and its problems
// are added to error one per line; only then does SoundFonts load the file into the engine. A null
// source means that fonts cannot be read at all.
bool Tracer::LoadFont(std::string& error) {
  const std::string& file = options_.font;
  if (fontSource_ == nullptr) {
    error = "this build cannot read soundfonts (--font " + file + ")";
    return false;
  }
  std::vector<std::string> problems;
  if (!fontSource_(*synth_, file, &problems)) {
    error = "cannot load the soundfont " + file;
    for (const std::string& p : problems) error += "\n  " + p;
    return false;
  }
  // SoundFonts is given a plain pointer to this object, so it must be created first and outlive
  // fonts_.
  fontUi_ = std::make_unique<TraceFontUi>(err_);
  fonts_ = std::make_unique<SoundFonts>(*engine_, fontUi_.get());
  fonts_->unmuteDelayMs = 0;  // nothing sounds, so there is nothing to let settle
  if (!fonts_->LoadSoundFont(file)) {
    error = "cannot load the soundfont " + file;
    return false;
  }
  return true;
}

// Hands one complete message to the engine's input callback in the form its kind needs. An empty
// message, or a port other than 0 or 1, is ignored without an error.
void Tracer::Message(int port, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty() || port < 0 || port > 1) return;
  if (bytes[0] == 0xF0) {
    // SysEx travels in a buffer kept per port; other messages are packed into one integer.
    SysExBuffer& buffer = (*buffers_)[port];
    FillSysExBuffer(buffer, bytes.data(), bytes.size());
    MidiInputCallback(*engine_, kMimLongData, port, 0, &buffer);
  } else {
    // The status byte goes lowest: 90 3C 64 becomes 0x643C90. Bytes after the third are left out.
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 3; ++i)
      packed |= std::uint32_t{bytes[i]} << (8 * i);
    MidiInputCallback(*engine_, kMimData, port, packed, nullptr);
  }
  Finish();
}

// Stands in for one main timer tick. Pending effect changes are applied before the automatic reset
// counts, and time advances for the engine's reset count only through these calls.
void Tracer::Tick() {
  Engine& e = *engine_;
  if (e.EffectsDirty) effects_->ApplyPendingEffects();
  AutoResetTick(e);
  Finish();
}

void Tracer::Reset() {
  FullReset(*engine_);
  Finish();
}

// Handles one line of text input. Blank lines and comments return true without doing anything. The
// whole line is checked before Message is called, so a malformed one returns false with error set
// and leaves the engine untouched.
bool Tracer::Line(const std::string& line, std::string& error) {
  std::string_view s = Trim(line);
  if (s.empty() || s.front() == '#') return true;
  if (s == "tick") {
    Tick();
    return true;
  }
  if (s == "reset") {
    Reset();
    return true;
  }
  int port = 0;
  // The part before the colon is trimmed, so "1 : 90 3C 64" works as well as "1: 90 3C 64".
  if (const std::size_t colon = s.find(':'); colon != std::string_view::npos) {
    const std::string_view prefix = Trim(s.substr(0, colon));
    if (prefix != "0" && prefix != "1") {
      error = "unknown port \"" + std::string(prefix) + "\" (0 or 1)";
      return false;
    }
    port = prefix == "1" ? 1 : 0;
    s = Trim(s.substr(colon + 1));
    // Tests the port's highest channel: port 1 needs channel index 31, which is above a
    // LastChannel of 15 in one-port mode.
    if (port * 16 + 15 > engine_->LastChannel) {
      error = "port 1 needs --ports 2";
      return false;
    }
  }

  std::vector<std::uint8_t> bytes;
  while (!s.empty()) {
    std::size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
    const std::string_view token = s.substr(0, end);
    int value = 0;
    // A token may have one or two digits, so "5" is 05. The limit also keeps value at 255 or
    // below, so the cast to a byte loses nothing.
    bool hex = token.size() <= 2;
    for (char c : token) {
      hex = hex && HexDigit(c) >= 0;
      if (hex) value = value * 16 + HexDigit(c);
    }
    if (!hex) {
      error = "\"" + std::string(token) + "\" is not a hex byte";
      return false;
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
    s = Trim(s.substr(end));
  }
  if (bytes.empty()) {
    error = "no message after the port";
    return false;
  }
  const std::uint8_t status = bytes[0];
  // Running status is not accepted here: "3C 64" on its own is an error even after a 90 line.
  if (status < 0x80) {
    error = "the message does not start with a status byte";
    return false;
  }
  // SysEx has no fixed length, so the count and data byte checks apply to other messages only. "90
  // 3C" is refused because a note-on takes two data bytes and one was given.
  if (status != 0xF0) {
    const int want = MidiDataBytes(status);
    if (static_cast<int>(bytes.size()) - 1 != want) {
      error = "a " + HexByte(status) + " message takes " + std::to_string(want) + " data byte" +
              (want == 1 ? "" : "s") + ", not " + std::to_string(bytes.size() - 1);
      return false;
    }
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      if (bytes[i] >= 0x80) {
        error = HexByte(bytes[i]) + " is not a data byte (00 to 7F)";
        return false;
      }
    }
  }
  Message(port, bytes);
  return true;
}

// Carries on after a bad line and returns how many there were. Blank lines and comments are
// counted in the line number, so it matches the input as the user sees it.
int Tracer::RunLines(std::istream& in, std::ostream& err) {
  int bad = 0, number = 0;
  std::string line, error;
  while (std::getline(in, line)) {
    ++number;
    if (!Line(line, error)) {
      ++bad;
      // Flushed before the error is written, so that earlier output comes first when both streams
      // go to the same terminal.
      out_.flush();
      err << "line " << number << ": " << error << ": " << std::string(Trim(line)) << '\n';
    }
    out_.flush();  // so a user typing lines sees the answer at once
  }
  return bad;
}

// Feeds the events back to back in the order the file object holds them, without waiting between
// them and without calling Tick. The router learns from LastChannel whether the second port
// exists, and a negative port means the event is not fed.
void Tracer::RunFile(const SmfFile& file) {
  SmfPortRouter router(file, engine_->LastChannel == 31);
  for (const SmfEvent& ev : file.events)
    if (const int port = router.Route(ev); port >= 0) Message(port, ev.bytes);
  out_.flush();
}

// Returns the exit status: 2 for bad options, 1 for a file, a start-up or an input line that
// failed, 0 otherwise. The MIDI file is read before the Tracer is built, so an unreadable one ends
// the run before settings or fonts are loaded.
int RunTrace(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err, TraceFontSource fontSource) {
  TraceOptions options;
  std::string error;
  if (!ParseTraceOptions(args, options, error)) {
    err << "tavik-trace: " << error << "\nTry 'tavik-trace --help' for more information.\n";
    return 2;
  }
  if (options.help) {
    out << TraceUsage();
    return 0;
  }
  SmfFile file;
  const bool fromFile = !options.file.empty() && options.file != "-";
  if (fromFile) {
    try {
      file = ReadSmfFile(options.file);
    } catch (const SmfError& e) {
      err << "tavik-trace: " << e.what() << '\n';
      return 1;
    }
  }
  Tracer tracer(options, out, &err, fontSource);
  if (!tracer.Startup(error)) {
    err << "tavik-trace: " << error << '\n';
    return 1;
  }
  int status = 0;
  if (fromFile)
    tracer.RunFile(file);
  else
    status = tracer.RunLines(in, err) > 0 ? 1 : 0;
  // Comes after the input so that the table shows the final state; bad input lines do not prevent
  // it.
  if (options.channels) tracer.PrintChannels();
  return status;
}

// Works from a snapshot of the engine's channels. Without --font there is no SoundFonts object, so
// the lookup returns an empty PresetSource instead of using a null pointer.
void Tracer::PrintChannels() {
  ChannelSnapshot snapshot;
  TakeChannelSnapshot(*engine_, snapshot);
  const SoundFonts* fonts = fonts_.get();
  out_ << FormatChannelTable(
      snapshot, [fonts](int key) { return fonts ? PresetSourceOf(*fonts, key) : PresetSource{}; },
      UiLanguage::English);
  out_.flush();
}

}  // namespace tavik
