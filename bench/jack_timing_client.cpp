// tavik-jack-timing: measures a JACK synthesizer from outside, the same way for any of them (Tavik
// or FluidSynth's own JACK driver), through one MIDI output and two audio inputs connected to it.
//
//   tavik-jack-timing --midi-to REGEX --audio-from REGEX [--name CLIENT] [--wait SECONDS]
//                     (--hits N [--interval SECONDS] [--dump FILE]
//                      | --load SECONDS [--seed N] [--cpu-of PID])
//
// --midi-to picks the synthesizer's MIDI input (the first port matching), --audio-from its audio
// outputs (the first two matching), both as jack_get_ports patterns; the client waits up to
// --wait seconds (default 30) for them.
//
// Timing (--hits N): a claves hit (channel 10, key 75, velocity 127, released 100 ms later) every
// --interval seconds (default a third), the k-th at offset k * (period / 16 + 5) modulo the
// period inside its cycle: period / 16 + 5 is odd, so for power-of-two periods the offsets of
// any `period` consecutive hits differ, and 16 hits spread over the whole period. Send frames
// and recorded frames both count from jack_last_frame_time in the process callback: one clock.
// Each hit's onset is the first frame from its send frame on whose magnitude (the louder side)
// exceeds max(8 x the noise floor, 5 % of the hit's peak, 1e-4), the floor being the loudest
// frame of the 10 ms before the send and the peak the loudest of the quarter second after it.
// Printed per hit: "hit K offset=O send=S onset=F latency=L" (latency = onset - send, in
// frames; O is the offset the hit went out at, which a skipped cycle of this client moves to 0),
// with " xrun" added when the server reported an xrun between two periods before the send and
// 100 ms after the onset; "... missing" when nothing was heard, "... gap" when this client's
// own skipped cycle left a hole in the recording before the hit's onset or peak (not measured).
// Then:
//   latency min=.. median=.. max=.. spread=.. hits=HEARD/SENT missing=.. gaps=.. xruns=.. late=..
//   clean min=.. median=.. max=.. spread=.. hits=CLEAN/SENT
// the second over the hits heard without an xrun near them: a loaded machine's late cycles move
// single hits, which says nothing about how the synthesizer places events.
// --dump writes the recorded magnitudes (native 32-bit floats, one a frame) for a closer look.
//
// Load (--load S): S seconds of the seeded dense stream of dense_stream.h. Printed: "load
// seconds=.. events=.. notes=.. programs=.. banks=.. controllers=.. rpn_nrpn=.. bends=..
// resets=.. peak=.. xruns=.. late=.. cpu=..", cpu being, with --cpu-of, the user and system time
// of process PID (the synthesizer) from the first message sent to the last, in % of one core
// (-1 without it).
//
// xruns = the server's xrun reports during the run (jack_set_xrun_callback: a client or the
// driver missed a cycle); late = messages that could not go out in the cycle they were due in
// (this client's own cycle was skipped). Exit status 1 when the setup or the run failed.
//
// The process callback only reads the schedule and writes preallocated buffers: no allocation,
// lock or system call, so the client itself does not make the cycles it measures late.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "dense_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Message {
  std::uint64_t frame;  // from the first cycle of the run
  std::uint8_t size;
  std::array<std::uint8_t, 16> bytes;
};

struct Client {
  jack_client_t* jack = nullptr;
  jack_port_t* midiOut = nullptr;
  jack_port_t* audioIn[2] = {nullptr, nullptr};
  jack_nframes_t period = 0;
  std::vector<Message> schedule;
  std::vector<std::uint64_t> sentAt;  // the frame each message actually went out at
  std::vector<float> magnitude;       // per frame of the run; empty in load mode
  std::uint64_t endFrame = 0;
  std::atomic<bool> go{false};
  std::atomic<bool> done{false};
  std::atomic<bool> serverGone{false};
  std::atomic<bool> periodChanged{false};
  std::atomic<int> xruns{0};
  std::vector<jack_nframes_t> xrunAt;  // jack_frame_time when each xrun was reported
  std::atomic<int> late{0};
  std::atomic<int> writeErrors{0};
  std::atomic<float> peak{0};
  std::atomic<std::size_t> sent{0};
  // The process thread's alone.
  bool started = false;
  jack_nframes_t base = 0;
  std::size_t next = 0;
  float runPeak = 0;
};

int Process(jack_nframes_t n, void* arg) {
  auto* c = static_cast<Client*>(arg);
  void* midi = jack_port_get_buffer(c->midiOut, n);
  jack_midi_clear_buffer(midi);
  if (!c->go.load(std::memory_order_acquire) || c->done.load(std::memory_order_relaxed)) return 0;
  const jack_nframes_t now = jack_last_frame_time(c->jack);
  if (!c->started) {
    c->base = now;
    c->started = true;
  }
  if (n != c->period) c->periodChanged.store(true, std::memory_order_relaxed);
  // Unsigned difference: right across the frame counter's wrap.
  const std::uint64_t start = static_cast<jack_nframes_t>(now - c->base);
  while (c->next < c->schedule.size() && c->schedule[c->next].frame < start + n) {
    const Message& m = c->schedule[c->next];
    const std::uint64_t at = std::max(m.frame, start);
    if (at != m.frame) c->late.fetch_add(1, std::memory_order_relaxed);
    if (jack_midi_event_write(midi, static_cast<jack_nframes_t>(at - start), m.bytes.data(),
                              m.size) != 0)
      c->writeErrors.fetch_add(1, std::memory_order_relaxed);
    c->sentAt[c->next] = at;
    ++c->next;
  }
  c->sent.store(c->next, std::memory_order_relaxed);
  const auto* l = static_cast<const float*>(jack_port_get_buffer(c->audioIn[0], n));
  const auto* r = static_cast<const float*>(jack_port_get_buffer(c->audioIn[1], n));
  for (jack_nframes_t i = 0; i < n; ++i) {
    const float v = std::max(std::fabs(l[i]), std::fabs(r[i]));
    c->runPeak = std::max(c->runPeak, v);
    if (start + i < c->magnitude.size()) c->magnitude[start + i] = v;
  }
  c->peak.store(c->runPeak, std::memory_order_relaxed);
  if (start + n >= c->endFrame) c->done.store(true, std::memory_order_release);
  return 0;
}

// Called on JACK's notification thread, some time after the cycle that was late.
int Xrun(void* arg) {
  auto* c = static_cast<Client*>(arg);
  if (c->go.load(std::memory_order_acquire) && !c->done.load(std::memory_order_acquire)) {
    const auto i = static_cast<std::size_t>(c->xruns.fetch_add(1, std::memory_order_relaxed));
    if (i < c->xrunAt.size()) c->xrunAt[i] = jack_frame_time(c->jack);
  }
  return 0;
}

void Shutdown(void* arg) { static_cast<Client*>(arg)->serverGone.store(true); }

// utime + stime of a process, in clock ticks; -1 when it cannot be read.
long long CpuTicks(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  std::FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char line[1024];
  const bool ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!ok) return -1;
  // The name (field 2) may hold spaces and parentheses: count the fields after its last ')'.
  const char* p = std::strrchr(line, ')');
  if (!p) return -1;
  long long utime = 0, stime = 0;
  // Fields 3..13 skipped, then 14 (utime) and 15 (stime).
  if (std::sscanf(p + 2, "%*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %lld %lld", &utime, &stime) !=
      2)
    return -1;
  return utime + stime;
}

void Add(Client& c, std::uint64_t frame, const std::vector<std::uint8_t>& bytes) {
  Message m{frame, static_cast<std::uint8_t>(bytes.size()), {}};
  std::copy(bytes.begin(), bytes.end(), m.bytes.begin());
  c.schedule.push_back(m);
}

std::vector<std::string> Ports(jack_client_t* jack, const std::string& pattern, const char* type,
                               unsigned long flags) {
  std::vector<std::string> names;
  if (const char** found = jack_get_ports(jack, pattern.c_str(), type, flags)) {
    for (int i = 0; found[i]; ++i) names.push_back(found[i]);
    jack_free(found);
  }
  return names;
}

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "tavik-jack-timing: %s\n"
               "usage: tavik-jack-timing --midi-to REGEX --audio-from REGEX [--name CLIENT]\n"
               "         [--wait SECONDS] (--hits N [--interval SECONDS] [--dump FILE]\n"
               "         | --load SECONDS [--seed N] [--cpu-of PID])\n",
               why);
  std::exit(2);
}

struct Hit {
  int index;
  std::uint64_t send;
  std::int64_t onset = -1;  // -1: not heard
  bool gap = false;         // a hole in the recording around it
  bool xrun = false;        // an xrun reported near it
};

// The onset rule of the header, the same for every synthesizer. Frames this client did not
// record are NaN: a hit with one before its onset or its peak (or anywhere in its window when
// nothing was heard) is a gap, not measured.
void FindOnset(const std::vector<float>& mag, std::uint32_t rate, Hit& h) {
  const std::uint64_t floorFrom = h.send > rate / 100 ? h.send - rate / 100 : 0;
  const std::uint64_t end = std::min<std::uint64_t>(mag.size(), h.send + rate / 4);
  float noise = 0, peak = 0;
  std::uint64_t peakAt = h.send, firstHole = end;
  for (std::uint64_t f = floorFrom; f < end; ++f) {
    if (std::isnan(mag[f])) {
      firstHole = std::min(firstHole, f);
    } else if (f < h.send) {
      noise = std::max(noise, mag[f]);
    } else if (mag[f] > peak) {
      peak = mag[f];
      peakAt = f;
    }
  }
  const float threshold = std::max({8 * noise, 0.05f * peak, 1e-4f});
  for (std::uint64_t f = h.send; f < end && f < firstHole; ++f)
    if (mag[f] > threshold) {
      h.onset = static_cast<std::int64_t>(f);
      break;
    }
  if (firstHole < end && (h.onset < 0 || firstHole <= peakAt)) {
    h.gap = true;
    h.onset = -1;
  }
}

// "min=.. median=.. max=.. spread=.. hits=N/SENT" of the latencies, -1 for each when none.
void PrintStats(const char* label, std::vector<std::int64_t> latencies, int sent) {
  std::sort(latencies.begin(), latencies.end());
  const std::size_t n = latencies.size();
  const double median = n == 0       ? -1
                        : n % 2 == 1 ? static_cast<double>(latencies[n / 2])
                                     : (latencies[n / 2 - 1] + latencies[n / 2]) / 2.0;
  const long long lo = n ? latencies.front() : -1, hi = n ? latencies.back() : -1;
  std::printf("%s min=%lld median=%g max=%lld spread=%lld hits=%zu/%d", label, lo, median, hi,
              n ? hi - lo : -1, n, sent);
}

}  // namespace

int main(int argc, char** argv) {
  std::string midiTo, audioFrom, name = "tavik-timing", dump;
  double wait = 30, interval = 1.0 / 3, loadSeconds = 0;
  int hits = 0;
  std::uint64_t seed = 1;
  long cpuOf = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage((a + " needs a value").c_str());
      return argv[++i];
    };
    try {
      if (a == "--midi-to")
        midiTo = value();
      else if (a == "--audio-from")
        audioFrom = value();
      else if (a == "--name")
        name = value();
      else if (a == "--wait")
        wait = std::stod(value());
      else if (a == "--hits")
        hits = std::stoi(value());
      else if (a == "--interval")
        interval = std::stod(value());
      else if (a == "--load")
        loadSeconds = std::stod(value());
      else if (a == "--dump")
        dump = value();
      else if (a == "--cpu-of")
        cpuOf = std::stol(value());
      else if (a == "--seed")
        seed = std::stoull(value());
      else
        Usage(("unknown option " + a).c_str());
    } catch (const std::exception&) {
      Usage(("bad value for " + a).c_str());
    }
  }
  if (midiTo.empty() || audioFrom.empty()) Usage("--midi-to and --audio-from are needed");
  if ((hits > 0) == (loadSeconds > 0)) Usage("one of --hits and --load is needed");
  if (interval < 0.15) Usage("--interval must be at least 0.15 s (the hit and its release)");

  Client c;
  jack_status_t status{};
  c.jack = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (!c.jack) {
    std::fprintf(stderr, "tavik-jack-timing: no JACK server to connect to (status 0x%x)\n",
                 static_cast<unsigned>(status));
    return 1;
  }
  const std::uint32_t rate = jack_get_sample_rate(c.jack);
  c.period = jack_get_buffer_size(c.jack);
  const std::uint64_t P = c.period;
  // Half a second of cycles before the first message: the connections are in place by then.
  const std::uint64_t lead = (rate / 2 + P - 1) / P * P;
  std::vector<Hit> hitList;
  tavik::bench::StreamMix mix;
  if (hits > 0) {
    for (int k = 0; k < hits; ++k) {
      const auto cycle = static_cast<std::uint64_t>(k * interval * rate) / P;
      const auto offset = static_cast<jack_nframes_t>(k * (P / 16 + 5) % P);
      const std::uint64_t send = lead + cycle * P + offset;
      hitList.push_back({k, send, -1});
      Add(c, send, {0x99, 75, 127});
      Add(c, send + rate / 10, {0x89, 75, 64});
    }
    c.endFrame = hitList.back().send + rate / 2;
    c.magnitude.assign(c.endFrame + P, std::numeric_limits<float>::quiet_NaN());
    c.xrunAt.assign(4096, 0);
  } else {
    const auto stream = tavik::bench::DenseStream(seed, loadSeconds);
    mix = tavik::bench::Mix(stream);
    for (const auto& e : stream) {
      if (e.bytes.size() > Message{}.bytes.size()) continue;
      Add(c, lead + static_cast<std::uint64_t>(std::llround(e.seconds * rate)), e.bytes);
    }
    c.endFrame = lead + static_cast<std::uint64_t>(loadSeconds * rate) + rate / 2;
  }
  std::stable_sort(c.schedule.begin(), c.schedule.end(),
                   [](const Message& a, const Message& b) { return a.frame < b.frame; });
  c.sentAt.assign(c.schedule.size(), 0);

  c.midiOut = jack_port_register(c.jack, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  c.audioIn[0] = jack_port_register(c.jack, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  c.audioIn[1] = jack_port_register(c.jack, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  if (!c.midiOut || !c.audioIn[0] || !c.audioIn[1]) {
    std::fprintf(stderr, "tavik-jack-timing: cannot register ports\n");
    jack_client_close(c.jack);
    return 1;
  }
  jack_set_process_callback(c.jack, &Process, &c);
  jack_set_xrun_callback(c.jack, &Xrun, &c);
  jack_on_shutdown(c.jack, &Shutdown, &c);
  if (jack_activate(c.jack) != 0) {
    std::fprintf(stderr, "tavik-jack-timing: cannot activate the client\n");
    jack_client_close(c.jack);
    return 1;
  }
  auto fail = [&c](const std::string& why) {
    std::fprintf(stderr, "tavik-jack-timing: %s\n", why.c_str());
    jack_deactivate(c.jack);
    jack_client_close(c.jack);
    return 1;
  };

  std::vector<std::string> midiIn, audioOut;
  const auto portsBy = Clock::now() + std::chrono::milliseconds(static_cast<long>(wait * 1000));
  for (;;) {
    midiIn = Ports(c.jack, midiTo, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    audioOut = Ports(c.jack, audioFrom, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    if (!midiIn.empty() && audioOut.size() >= 2) break;
    if (Clock::now() > portsBy)
      return fail("after " + std::to_string(std::lround(wait)) + " s no MIDI input matches \"" +
                  midiTo + "\" (" + std::to_string(midiIn.size()) +
                  " found) or fewer than two audio outputs match \"" + audioFrom + "\" (" +
                  std::to_string(audioOut.size()) + " found)");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The audio first: the MIDI connection then closes the loop through the synthesizer, so JACK
  // runs the synthesizer before this client, the recording is of the same cycle, and the MIDI
  // written in a cycle reaches the synthesizer in the next one.
  const std::string self[3] = {jack_port_name(c.midiOut), jack_port_name(c.audioIn[0]),
                               jack_port_name(c.audioIn[1])};
  if (jack_connect(c.jack, audioOut[0].c_str(), self[1].c_str()) != 0 ||
      jack_connect(c.jack, audioOut[1].c_str(), self[2].c_str()) != 0 ||
      jack_connect(c.jack, self[0].c_str(), midiIn[0].c_str()) != 0)
    return fail("cannot connect to " + midiIn[0] + ", " + audioOut[0] + " and " + audioOut[1]);
  std::printf("rate %u\nperiod %u\nmidi_to %s\naudio_from %s %s\n", rate, c.period,
              midiIn[0].c_str(), audioOut[0].c_str(), audioOut[1].c_str());

  c.go.store(true, std::memory_order_release);
  const double runSeconds = static_cast<double>(c.endFrame) / rate;
  const auto runBy =
      Clock::now() + std::chrono::milliseconds(static_cast<long>(1000 * (2 * runSeconds + 10)));
  // The synthesizer's CPU time over the stream, read when the first and the last message have
  // gone out (a few milliseconds late at most, against seconds of stream).
  long long ticks0 = -1, ticks1 = -1;
  Clock::time_point at0, at1;
  while (!c.done.load(std::memory_order_acquire) && !c.serverGone.load() && Clock::now() < runBy) {
    const std::size_t sent = c.sent.load(std::memory_order_relaxed);
    if (cpuOf > 0 && ticks0 < 0 && sent > 0) {
      ticks0 = CpuTicks(cpuOf);
      at0 = Clock::now();
    }
    if (cpuOf > 0 && ticks1 < 0 && sent == c.schedule.size()) {
      ticks1 = CpuTicks(cpuOf);
      at1 = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (c.serverGone.load()) return fail("the JACK server went away during the run");
  if (!c.done.load(std::memory_order_acquire))
    return fail("JACK did not run the client through the run (the server stalled)");
  jack_deactivate(c.jack);
  jack_client_close(c.jack);
  if (c.periodChanged.load()) {
    std::fprintf(stderr, "tavik-jack-timing: the server's period changed during the run\n");
    return 1;
  }
  if (c.writeErrors.load() > 0) {
    std::fprintf(stderr, "tavik-jack-timing: %d MIDI messages did not fit into their cycle\n",
                 c.writeErrors.load());
    return 1;
  }

  if (hits > 0) {
    if (!dump.empty()) {
      if (std::FILE* f = std::fopen(dump.c_str(), "wb")) {
        std::fwrite(c.magnitude.data(), sizeof(float), c.magnitude.size(), f);
        std::fclose(f);
      } else {
        std::fprintf(stderr, "tavik-jack-timing: cannot write %s\n", dump.c_str());
      }
    }
    // The hits are the schedule's note-ons, in order: their frames as sent.
    for (std::size_t m = 0, i = 0; m < c.schedule.size(); ++m)
      if (c.schedule[m].bytes[0] == 0x99) hitList[i++].send = c.sentAt[m];
    // The xrun reports on the run's frame count (the client is closed: no thread writes them).
    std::vector<std::uint64_t> xrunFrames;
    const int xruns = c.xruns.load();
    for (int i = 0; i < std::min<int>(xruns, static_cast<int>(c.xrunAt.size())); ++i)
      xrunFrames.push_back(
          static_cast<jack_nframes_t>(c.xrunAt[static_cast<std::size_t>(i)] - c.base));
    std::vector<std::int64_t> heard, clean;
    int missing = 0, gaps = 0;
    for (Hit& h : hitList) {
      FindOnset(c.magnitude, rate, h);
      const std::uint64_t from = h.send > 2 * P ? h.send - 2 * P : 0;
      const std::uint64_t to =
          (h.onset >= 0 ? static_cast<std::uint64_t>(h.onset) : h.send + rate / 4) + rate / 10;
      for (std::uint64_t x : xrunFrames) h.xrun = h.xrun || (x >= from && x <= to);
      std::printf("hit %d offset=%llu send=%llu", h.index,
                  static_cast<unsigned long long>(h.send % P),
                  static_cast<unsigned long long>(h.send));
      if (h.gap) {
        ++gaps;
        std::printf(" gap\n");
        continue;
      }
      if (h.onset < 0) {
        ++missing;
        std::printf(" missing%s\n", h.xrun ? " xrun" : "");
        continue;
      }
      const std::int64_t latency = h.onset - static_cast<std::int64_t>(h.send);
      heard.push_back(latency);
      if (!h.xrun) clean.push_back(latency);
      std::printf(" onset=%lld latency=%lld%s\n", static_cast<long long>(h.onset),
                  static_cast<long long>(latency), h.xrun ? " xrun" : "");
    }
    PrintStats("latency", heard, hits);
    std::printf(" missing=%d gaps=%d xruns=%d late=%d\n", missing, gaps, xruns, c.late.load());
    PrintStats("clean", clean, hits);
    std::printf("\n");
  } else {
    double cpu = -1;
    if (cpuOf > 0) {
      const double wall = std::chrono::duration<double>(at1 - at0).count();
      if (ticks0 < 0 || ticks1 < 0 || wall <= 0) {
        std::fprintf(stderr, "tavik-jack-timing: cannot read /proc/%ld/stat\n", cpuOf);
        return 1;
      }
      cpu = 100.0 * static_cast<double>(ticks1 - ticks0) /
            static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
    }
    std::printf(
        "load seconds=%g events=%zu notes=%d programs=%d banks=%d controllers=%d "
        "rpn_nrpn=%d bends=%d resets=%d peak=%.4f xruns=%d late=%d cpu=%.1f\n",
        loadSeconds, c.schedule.size(), mix.noteOn, mix.program, mix.bank, mix.controller,
        mix.rpnNrpn, mix.pitchBend, mix.reset, c.peak.load(), c.xruns.load(), c.late.load(), cpu);
  }
  return 0;
}
