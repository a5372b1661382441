// A JACK client for end-to-end tests and the latency benchmark: it plays MIDI (a file, hex
// messages, or a train of single notes) into Tavik's input ports and records Tavik's audio
// output in the same process cycle clock, so times from a sent note-on to the first sound are
// exact in frames.
//
//   tavik-jack-probe [--file F.mid] [--max-seconds S] [--send "[2:]HEX BYTES"]...
//                    [--latency-notes N] [--record OUT.wav] [--tail S] [--audio-from CLIENT]
//                    [--audio-ports LEFT,RIGHT]  (record these ports instead of CLIENT's first two)
//                    [--program-storm S] [--storm-pause S]
// --program-storm plays S seconds of program changes every 2 ms cycling over the 16 channels,
// each followed by a note, then (with --storm-pause P) P seconds of silence and S seconds more.
// Prints "key value" lines: rate, events_sent, first_note_frame, first_sound_frame,
// onset_latency_frames, peak, clipped, latency_median_ms, latency_max_ms.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "midi/smf.h"

namespace {

// Turns the requested MIDI into one list of messages stamped with frame numbers, plays it from the
// JACK process callback while recording two audio inputs, then measures the recording. The main
// thread builds and sorts the schedule and allocates the buffer before activating the client,
// connects the ports, and only then sets go. Process advances the shared frame clock until it
// passes endFrame and sets done. The main thread then deactivates the client before it reads the
// results, so both threads never use the plain fields at once.
struct Scheduled {
  std::uint64_t frame;
  int port;  // 0 or 1
  std::vector<std::uint8_t> bytes;
};

// State shared by main and Process. The atomics carry the handover; the plain fields belong to
// main before go and to Process until the client is deactivated.
struct Probe {
  jack_client_t* client = nullptr;
  jack_port_t* midiOut[2] = {nullptr, nullptr};
  jack_port_t* audioIn[2] = {nullptr, nullptr};
  std::vector<Scheduled> schedule;
  // Index of the first message not yet handled; it only moves forward, and its final value is
  // printed as events_sent.
  std::size_t next = 0;
  std::atomic<bool> go{false};
  std::atomic<bool> done{false};
  // Frames elapsed since the first cycle that saw go, not JACK's own frame time. Message stamps
  // and recording positions both count from it.
  std::uint64_t frame = 0;
  std::uint64_t endFrame = 0;
  std::vector<float> recorded;  // interleaved stereo, preallocated
  std::atomic<std::uint64_t> recordedFrames{0};
  std::atomic<int> writeErrors{0};
};

// Runs once per JACK cycle of n frames: sends the messages that fall due in it, then appends its
// audio to the recording. It works on memory prepared beforehand and takes no locks.
int Process(jack_nframes_t n, void* arg) {
  auto* p = static_cast<Probe*>(arg);
  void* out[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    if (!p->midiOut[i]) continue;
    out[i] = jack_port_get_buffer(p->midiOut[i], n);
    // JACK needs a MIDI output buffer cleared in every cycle before events are written, so this
    // happens even before go and after done; otherwise old events could be sent again.
    jack_midi_clear_buffer(out[i]);
  }
  // The acquire pairs with the release store of go in main, making the schedule and buffer visible
  // here.
  if (!p->go.load(std::memory_order_acquire) || p->done.load(std::memory_order_relaxed)) return 0;
  const std::uint64_t start = p->frame;
  // Needs the schedule sorted by frame. With start 1024 and n 256, a message at 1100 goes out now
  // at offset 76, while one at 1280 waits for the next cycle.
  while (p->next < p->schedule.size() && p->schedule[p->next].frame < start + n) {
    const Scheduled& s = p->schedule[p->next];
    const jack_nframes_t offset =
        s.frame > start ? static_cast<jack_nframes_t>(s.frame - start) : 0;
    // A refused write, for instance when the port buffer is full, is counted and the message is
    // skipped, not retried.
    if (out[s.port] &&
        jack_midi_event_write(out[s.port], offset, s.bytes.data(), s.bytes.size()) != 0)
      p->writeErrors.fetch_add(1);
    ++p->next;
  }
  auto* l = static_cast<const float*>(jack_port_get_buffer(p->audioIn[0], n));
  auto* r = static_cast<const float*>(jack_port_get_buffer(p->audioIn[1], n));
  std::uint64_t have = p->recordedFrames.load(std::memory_order_relaxed);
  // recorded holds two floats per frame, so half its size is the limit in frames; audio beyond it
  // is dropped.
  for (jack_nframes_t i = 0; i < n && have < p->recorded.size() / 2; ++i, ++have) {
    p->recorded[2 * have] = l[i];
    p->recorded[2 * have + 1] = r[i];
  }
  p->recordedFrames.store(have, std::memory_order_release);
  p->frame += n;
  // Checked after the whole cycle is stored, so the recording can run past endFrame by part of a
  // cycle.
  if (p->frame >= p->endFrame) p->done.store(true, std::memory_order_release);
  return 0;
}

// Reads tokens separated by whitespace: "90 3C 64" gives 144, 60, 100. Bytes written without
// spaces would form one token and be cut to the low eight bits.
std::vector<std::uint8_t> ParseHex(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::istringstream in(text);
  std::string tok;
  while (in >> tok) bytes.push_back(static_cast<std::uint8_t>(std::stoul(tok, nullptr, 16)));
  return bytes;
}

// Writes a 44-byte header and then the samples, all in the host's byte order, which matches WAV on
// little-endian machines. A frame is two 4-byte floats, so 48000 frames give 384000 data bytes and
// a RIFF size of 384036.
void WriteWavFloat(const std::string& path, const std::vector<float>& data, std::uint64_t frames,
                   std::uint32_t rate) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&f](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&f](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t bytes = static_cast<std::uint32_t>(frames * 8);
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(3);  // IEEE float
  u16(2);
  u32(rate);
  u32(rate * 8);
  u16(8);
  u16(32);
  f.write("data", 4);
  u32(bytes);
  f.write(reinterpret_cast<const char*>(data.data()), bytes);
}

// Copies the names because JACK's array has to be released with jack_free. A null result, meaning
// no match, gives an empty list.
std::vector<std::string> FindPorts(jack_client_t* c, const char* pattern, const char* type,
                                   unsigned long flags) {
  std::vector<std::string> names;
  const char** found = jack_get_ports(c, pattern, type, flags);
  if (found) {
    for (int i = 0; found[i]; ++i) names.push_back(found[i]);
    jack_free(found);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, recordPath, audioFrom = "Tavik", audioPorts;
  double maxSeconds = 1e9, tail = 1.0;
  int latencyNotes = 0;
  double storm = 0, stormPause = 0;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> sends;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the following argument by advancing the loop's own index, so the option loop does
    // not see it again.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tavik-jack-probe: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--file")
      file = value();
    else if (a == "--max-seconds")
      maxSeconds = std::stod(value());
    else if (a == "--tail")
      tail = std::stod(value());
    else if (a == "--record")
      recordPath = value();
    else if (a == "--audio-from")
      audioFrom = value();
    else if (a == "--audio-ports")
      audioPorts = value();
    else if (a == "--latency-notes")
      latencyNotes = std::stoi(value());
    else if (a == "--program-storm")
      storm = std::stod(value());
    else if (a == "--storm-pause")
      stormPause = std::stod(value());
    else if (a == "--send") {
      std::string v = value();
      int port = 0;
      // "2:90 3C 64" selects the second port and leaves "90 3C 64" to parse; any other character
      // before the colon selects the first port.
      if (v.size() > 2 && v[1] == ':') {
        port = v[0] == '2' ? 1 : 0;
        v = v.substr(2);
      }
      sends.push_back({port, ParseHex(v)});
    } else {
      std::fprintf(stderr, "tavik-jack-probe: unknown option %s\n", a.c_str());
      return 2;
    }
  }

  Probe p;
  jack_status_t status{};
  // With JackNoStartServer the open fails when no server is running, instead of launching one.
  p.client = jack_client_open("tavik-probe", JackNoStartServer, &status);
  if (!p.client) {
    std::fprintf(stderr, "tavik-jack-probe: no JACK server\n");
    return 1;
  }
  const std::uint32_t rate = jack_get_sample_rate(p.client);
  const double lead = 0.2;  // seconds of recording before the first message
  // Converts seconds of playing time to a frame, shifted by the lead: at 48000 Hz, at(0) is frame
  // 9600.
  auto at = [&](double seconds) { return static_cast<std::uint64_t>((seconds + lead) * rate); };

  for (auto& [port, bytes] : sends) p.schedule.push_back({at(0), port, bytes});
  // Time of the latest message so far, in seconds; each source below raises it, and the
  // recording's length follows from it.
  double last = 0;
  if (!file.empty()) {
    try {
      tavik::SmfFile smf = tavik::ReadSmfFile(file);
      for (const auto& e : smf.events) {
        // Stopping at the first late event relies on the events being in time order.
        if (e.seconds > maxSeconds) break;
        if (e.kind == tavik::SmfEventKind::kChannel || e.kind == tavik::SmfEventKind::kSysEx) {
          p.schedule.push_back({at(e.seconds), 0, e.bytes});
          last = std::max(last, e.seconds);
        }
      }
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "tavik-jack-probe: %s\n", ex.what());
      return 1;
    }
    // End with every note off so the tail decays.
    for (int ch = 0; ch < 16; ++ch)
      p.schedule.push_back({at(last + 0.01), 0, {static_cast<std::uint8_t>(0xB0 | ch), 123, 0}});
  }
  if (storm > 0) {
    // Start times of the two bursts: a storm of 2 s with a pause of 1 s begins at 0 and 3.
    const double parts[2] = {0.0, storm + stormPause};
    int n = 0;
    for (int part = 0; part < (stormPause > 0 ? 2 : 1); ++part) {
      // n keeps counting across both bursts. At n = 17 the channel is 1, the program 119 and the
      // key 53; since 7 and 128 share no factor, 128 steps reach every program.
      for (double t = 0; t < storm; t += 0.002, ++n) {
        const auto ch = static_cast<std::uint8_t>(n % 16);
        const auto program = static_cast<std::uint8_t>((n * 7) % 128);
        const auto key = static_cast<std::uint8_t>(36 + n % 48);
        const double at0 = parts[part] + t;
        // The program change and its note share a frame, and their order here survives the stable
        // sort, so the note follows the change.
        p.schedule.push_back({at(at0), 0, {static_cast<std::uint8_t>(0xC0 | ch), program}});
        p.schedule.push_back({at(at0), 0, {static_cast<std::uint8_t>(0x90 | ch), key, 90}});
        p.schedule.push_back({at(at0 + 0.05), 0, {static_cast<std::uint8_t>(0x80 | ch), key, 0}});
      }
      last = std::max(last, parts[part] + storm + 0.05);
    }
  }
  const double gap = 1.0;
  // Notes start at 0.5 s, 1.5 s and so on. Each is silenced 0.25 s after it starts, leaving 0.75 s
  // for the sound to die away before the next onset is measured.
  for (int i = 0; i < latencyNotes; ++i) {
    const double t = 0.5 + i * gap;
    p.schedule.push_back({at(t), 0, {0x90, 60, 100}});
    p.schedule.push_back({at(t + 0.2), 0, {0x80, 60, 0}});
    p.schedule.push_back({at(t + 0.25), 0, {0xB0, 120, 0}});  // sound off
    last = std::max(last, t + 0.25);
  }
  // Stable, so messages with equal frames keep the order in which they were added; --send messages
  // all share one frame and depend on this.
  std::stable_sort(p.schedule.begin(), p.schedule.end(),
                   [](const Scheduled& a, const Scheduled& b) { return a.frame < b.frame; });
  p.endFrame = at(last + tail);
  // One second more than endFrame, room for the last cycle's overrun. With last 3, tail 1 and
  // 48000 Hz, endFrame is 201600 and the buffer holds 249600 frames.
  p.recorded.assign(static_cast<std::size_t>(p.endFrame + rate) * 2, 0.0f);

  p.midiOut[0] =
      jack_port_register(p.client, "midi_out_1", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  p.midiOut[1] =
      jack_port_register(p.client, "midi_out_2", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  p.audioIn[0] = jack_port_register(p.client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  p.audioIn[1] = jack_port_register(p.client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  // JACK accepts a process callback only while the client is inactive, whereas connections need it
  // active; hence callback, activation, then connecting.
  jack_set_process_callback(p.client, &Process, &p);
  if (jack_activate(p.client) != 0) {
    std::fprintf(stderr, "tavik-jack-probe: cannot activate\n");
    return 1;
  }
  // A regular expression for ports of clients whose name starts with audioFrom, so "Tavik-2:left"
  // matches too.
  const std::string audioPattern = "^" + audioFrom + "[^:]*:";
  auto inputs1 = FindPorts(p.client, "Tavik Port 1$", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
  auto inputs2 = FindPorts(p.client, "Tavik Port 2$", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
  auto outs = FindPorts(p.client, audioPattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  if (!audioPorts.empty()) {
    // Without a comma both entries are the same port, which is then recorded on both channels.
    const auto comma = audioPorts.find(',');
    outs = {audioPorts.substr(0, comma),
            comma == std::string::npos ? audioPorts : audioPorts.substr(comma + 1)};
    bool found = true;
    for (const auto& o : outs) found = found && jack_port_by_name(p.client, o.c_str());
    // One unknown name empties the list, which leads to the error exit below.
    if (!found) outs.clear();
  }
  if (inputs1.empty() || outs.size() < 2) {
    std::fprintf(stderr, "tavik-jack-probe: Tavik's ports not found (MIDI %zu, audio %zu)\n",
                 inputs1.size(), outs.size());
    jack_client_close(p.client);
    return 1;
  }
  jack_connect(p.client, jack_port_name(p.midiOut[0]), inputs1[0].c_str());
  if (!inputs2.empty()) jack_connect(p.client, jack_port_name(p.midiOut[1]), inputs2[0].c_str());
  jack_connect(p.client, outs[0].c_str(), jack_port_name(p.audioIn[0]));
  jack_connect(p.client, outs[1].c_str(), jack_port_name(p.audioIn[1]));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Set only after the connections are made, so frame 0 of the recording does not fall before
  // them.
  p.go.store(true, std::memory_order_release);
  // Three times the playing time plus 5 s: a 4.2 s run may take about 17.6 s before the wait is
  // given up.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(
                            1000.0 * (static_cast<double>(p.endFrame) / rate) * 3 + 5000));
  while (!p.done.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // After this the callback no longer runs, so the schedule position and the samples can be read
  // without synchronisation.
  jack_deactivate(p.client);
  jack_client_close(p.client);
  if (!p.done.load()) {
    std::fprintf(stderr, "tavik-jack-probe: JACK stopped running the client\n");
    return 1;
  }

  const std::uint64_t frames = p.recordedFrames.load();
  float peak = 0;
  std::uint64_t clipped = 0, firstSound = UINT64_MAX;
  // Walks single samples, so clipped counts samples rather than frames, and i / 2 turns an index
  // into a frame: sample 9601 lies in frame 4800.
  for (std::uint64_t i = 0; i < frames * 2; ++i) {
    const float v = std::fabs(p.recorded[i]);
    peak = std::max(peak, v);
    if (v >= 0.999f) ++clipped;
    if (v > 1e-4f && firstSound == UINT64_MAX) firstSound = i / 2;
  }
  // Looks for the first note-on on any channel or port; a note-on with velocity 0 means note-off
  // in MIDI and is passed over.
  std::uint64_t firstNote = UINT64_MAX;
  for (const auto& s : p.schedule)
    if (s.bytes.size() == 3 && (s.bytes[0] & 0xF0) == 0x90 && s.bytes[2] > 0) {
      firstNote = s.frame;
      break;
    }
  std::printf("rate %u\nevents_sent %zu\nwrite_errors %d\nframes %llu\n", rate, p.next,
              p.writeErrors.load(), static_cast<unsigned long long>(frames));
  std::printf("first_note_frame %lld\nfirst_sound_frame %lld\n",
              firstNote == UINT64_MAX ? -1LL : static_cast<long long>(firstNote),
              firstSound == UINT64_MAX ? -1LL : static_cast<long long>(firstSound));
  // Subtracted as signed values, because sound already present before the note gives a negative
  // result.
  if (firstNote != UINT64_MAX && firstSound != UINT64_MAX)
    std::printf("onset_latency_frames %lld\n",
                static_cast<long long>(firstSound) - static_cast<long long>(firstNote));
  std::printf("peak %.6f\nclipped %llu\n", peak, static_cast<unsigned long long>(clipped));

  if (latencyNotes > 0) {
    std::vector<double> ms;
    for (const auto& s : p.schedule) {
      if (s.bytes.size() != 3 || s.bytes[0] != 0x90) continue;
      // Searches half a second from the note for either channel to exceed the threshold. A sound
      // 480 frames later at 48000 Hz counts as 10 ms; a note without sound in that window adds no
      // value, so latency_notes can be lower than the number sent.
      for (std::uint64_t f = s.frame; f < frames && f < s.frame + rate / 2; ++f) {
        if (std::fabs(p.recorded[2 * f]) > 1e-3f || std::fabs(p.recorded[2 * f + 1]) > 1e-3f) {
          ms.push_back(1000.0 * static_cast<double>(f - s.frame) / rate);
          break;
        }
      }
    }
    if (!ms.empty()) {
      // Sorting puts the median in the middle and the maximum last; with an even count the upper
      // middle value is taken, so four values give the third.
      std::sort(ms.begin(), ms.end());
      std::printf("latency_notes %zu\nlatency_median_ms %.3f\nlatency_max_ms %.3f\n", ms.size(),
                  ms[ms.size() / 2], ms.back());
    }
  }
  if (!recordPath.empty()) WriteWavFloat(recordPath, p.recorded, frames, rate);
  return 0;
}
