// A MIDI sender that goes away, for end-to-end tests: one JACK client sends messages into
// "Tavik Port 1" and then closes (as a crashing or closed sequencer does), while a second client
// records Tavik's main outputs before, during and after. Both clients share the server's frame
// clock, so the levels are measured at exact times from the close.
//
//   tavik-jack-vanish [--send "HEX BYTES"]... [--hold S] [--before-close "HEX BYTES"]...
//                     [--after S] [--record OUT.wav]
// --send messages go in one cycle; the sender stays S seconds (--hold, default 1.5), sends the
// --before-close messages, and closes its client; the recording goes on for --after seconds
// (default 3) after the close. Prints "key value" lines: rate, held_peak (the loudest sample
// from 0.3 s after the sends to the close), tail_peak (from 2 s after the close to the end).
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Message = std::vector<std::uint8_t>;

struct Sender {
  jack_client_t* client = nullptr;
  jack_port_t* out = nullptr;
  std::vector<Message> messages;        // written only by the main thread before `release`
  std::atomic<std::size_t> release{0};  // messages[0, release) may be sent
  std::size_t sent = 0;                 // process thread
  std::atomic<std::size_t> sentCount{0};
  std::atomic<int> cycles{0};
  std::atomic<jack_nframes_t> firstSendFrame{0};
};

struct Recorder {
  jack_client_t* client = nullptr;
  jack_port_t* in[2] = {nullptr, nullptr};
  std::vector<float> samples;  // interleaved stereo, preallocated
  std::atomic<std::size_t> frames{0};
  std::atomic<jack_nframes_t> startFrame{0};
  std::atomic<bool> go{false};
};

int SenderProcess(jack_nframes_t n, void* arg) {
  auto* s = static_cast<Sender*>(arg);
  void* buf = jack_port_get_buffer(s->out, n);
  jack_midi_clear_buffer(buf);
  const std::size_t upTo = s->release.load(std::memory_order_acquire);
  if (s->sent < upTo && s->sent == 0) s->firstSendFrame.store(jack_last_frame_time(s->client));
  for (; s->sent < upTo; ++s->sent) {
    const Message& m = s->messages[s->sent];
    jack_midi_event_write(buf, 0, m.data(), m.size());
  }
  s->sentCount.store(s->sent, std::memory_order_release);
  s->cycles.fetch_add(1);
  return 0;
}

int RecorderProcess(jack_nframes_t n, void* arg) {
  auto* r = static_cast<Recorder*>(arg);
  if (!r->go.load(std::memory_order_acquire)) return 0;
  std::size_t have = r->frames.load(std::memory_order_relaxed);
  if (have == 0) r->startFrame.store(jack_last_frame_time(r->client));
  auto* l = static_cast<const float*>(jack_port_get_buffer(r->in[0], n));
  auto* rr = static_cast<const float*>(jack_port_get_buffer(r->in[1], n));
  for (jack_nframes_t i = 0; i < n && have < r->samples.size() / 2; ++i, ++have) {
    r->samples[2 * have] = l[i];
    r->samples[2 * have + 1] = rr[i];
  }
  r->frames.store(have, std::memory_order_release);
  return 0;
}

Message ParseHex(const std::string& text) {
  Message bytes;
  std::istringstream in(text);
  std::string tok;
  while (in >> tok) bytes.push_back(static_cast<std::uint8_t>(std::stoul(tok, nullptr, 16)));
  return bytes;
}

std::string FirstPort(jack_client_t* c, const char* pattern, const char* type, unsigned long flags,
                      int index = 0) {
  std::string name;
  const char** found = jack_get_ports(c, pattern, type, flags);
  if (found) {
    for (int i = 0; found[i]; ++i)
      if (i == index) name = found[i];
    jack_free(found);
  }
  return name;
}

bool WaitUntil(double seconds, auto done) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void WriteWavFloat(const std::string& path, const std::vector<float>& data, std::size_t frames,
                   std::uint32_t rate) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&f](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&f](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(frames * 8);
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

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "tavik-jack-vanish: %s\n", what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Message> sends, beforeClose;
  double hold = 1.5, after = 3.0;
  std::string recordPath;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "tavik-jack-vanish: %s needs a value\n", a.c_str());
      return 2;
    }
    const std::string v = argv[++i];
    if (a == "--send")
      sends.push_back(ParseHex(v));
    else if (a == "--before-close")
      beforeClose.push_back(ParseHex(v));
    else if (a == "--hold")
      hold = std::stod(v);
    else if (a == "--after")
      after = std::stod(v);
    else if (a == "--record")
      recordPath = v;
    else {
      std::fprintf(stderr, "tavik-jack-vanish: unknown option %s\n", a.c_str());
      return 2;
    }
  }

  Recorder rec;
  Sender tx;
  jack_status_t status{};
  rec.client = jack_client_open("tavik-vanish-rec", JackNoStartServer, &status);
  tx.client = jack_client_open("tavik-vanish-src", JackNoStartServer, &status);
  if (!rec.client || !tx.client) Fail("no JACK server");
  const std::uint32_t rate = jack_get_sample_rate(rec.client);
  // Room for the whole run, with a generous margin for a loaded machine.
  rec.samples.assign(static_cast<std::size_t>((hold + after + 30) * rate) * 2, 0.0f);
  rec.in[0] = jack_port_register(rec.client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  rec.in[1] = jack_port_register(rec.client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  tx.out = jack_port_register(tx.client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  tx.messages = sends;
  tx.messages.insert(tx.messages.end(), beforeClose.begin(), beforeClose.end());
  jack_set_process_callback(rec.client, &RecorderProcess, &rec);
  jack_set_process_callback(tx.client, &SenderProcess, &tx);
  if (jack_activate(rec.client) != 0 || jack_activate(tx.client) != 0) Fail("cannot activate");

  const std::string left =
      FirstPort(rec.client, "^Tavik:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  const std::string right =
      FirstPort(rec.client, "^Tavik:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 1);
  const std::string midiIn =
      FirstPort(tx.client, "Tavik Port 1$", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
  if (left.empty() || right.empty() || midiIn.empty()) Fail("Tavik's ports not found");
  if (jack_connect(rec.client, left.c_str(), jack_port_name(rec.in[0])) != 0 ||
      jack_connect(rec.client, right.c_str(), jack_port_name(rec.in[1])) != 0 ||
      jack_connect(tx.client, jack_port_name(tx.out), midiIn.c_str()) != 0)
    Fail("cannot connect to Tavik's ports");
  // The new graph is taken up at the start of a later cycle (see the MIDI input tests).
  const int c0 = tx.cycles.load();
  if (!WaitUntil(10, [&] { return tx.cycles.load() >= c0 + 3; }))
    Fail("JACK does not run the sender");

  rec.go.store(true, std::memory_order_release);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tx.release.store(sends.size(), std::memory_order_release);
  // A sender stays for a few cycles after its last message, as a real one would.
  auto sentAll = [&](std::size_t n) {
    if (!WaitUntil(10, [&] { return tx.sentCount.load() >= n; }))
      Fail("the sender's messages were not sent");
    const int c = tx.cycles.load();
    if (!WaitUntil(10, [&] { return tx.cycles.load() >= c + 3; }))
      Fail("JACK stopped running the sender");
  };
  sentAll(sends.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(hold * 1000)));
  tx.release.store(tx.messages.size(), std::memory_order_release);
  sentAll(tx.messages.size());
  const jack_nframes_t closeFrame = jack_frame_time(rec.client);
  jack_client_close(tx.client);  // without a word to its peers

  const auto need = [&](double seconds) { return static_cast<std::size_t>(seconds * rate); };
  const jack_nframes_t start = rec.startFrame.load();
  const std::size_t closeAt = static_cast<jack_nframes_t>(closeFrame - start);
  const std::size_t endAt = closeAt + need(after);
  if (!WaitUntil(after * 3 + 10, [&] { return rec.frames.load() >= endAt; }))
    Fail("JACK stopped running the recorder");
  jack_deactivate(rec.client);
  jack_client_close(rec.client);

  const std::size_t frames = rec.frames.load();
  const std::size_t sendAt = static_cast<jack_nframes_t>(tx.firstSendFrame.load() - start);
  auto peak = [&](std::size_t from, std::size_t to) {
    float p = 0;
    for (std::size_t i = from; i < to && i < frames; ++i)
      p = std::max({p, std::fabs(rec.samples[2 * i]), std::fabs(rec.samples[2 * i + 1])});
    return p;
  };
  std::printf("rate %u\nframes %zu\nclose_frame %zu\n", rate, frames, closeAt);
  std::printf("held_peak %.6f\ntail_peak %.6f\n", peak(sendAt + need(0.3), closeAt),
              peak(closeAt + need(2.0), endAt));
  if (!recordPath.empty()) WriteWavFloat(recordPath, rec.samples, frames, rate);
  return 0;
}
