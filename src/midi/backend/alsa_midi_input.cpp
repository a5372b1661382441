// ALSA sequencer: Tavik's ports are writable ports of a sequencer client that other clients can
// subscribe to; devices are the other clients' readable ports, connected with
// snd_seq_connect_from. One thread reads events, stamps each with its arrival time and delivers
// it, or, where the engine's owner drains the system (SetDrainer), queues it for the owner; what
// an event means is AlsaSeqDecoder's, this file does the sequencer I/O.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "midi/backend/alsa_seq_decoder.h"
#include "midi/backend/midi_system.h"
#include "midi/midi_event_ring.h"

namespace tavik {
namespace {

// A missing sequencer is an ordinary answer here; alsa-lib would print it.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

class AlsaMidiInput : public MidiInputSystem {
 public:
  explicit AlsaMidiInput(std::string clientName)
      : clientName_(std::move(clientName)),
        ring_(kRingBytes),
        scratch_(new std::uint8_t[ring_.Capacity()]) {}
  ~AlsaMidiInput() override { Close(); }

  bool Open(std::string* error) override {
    if (seq_) return true;
    snd_lib_error_set_handler(&SilentAlsaError);
    if (const int r = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
        r < 0) {
      seq_ = nullptr;
      if (error)
        *error = std::string("ALSA: cannot open the sequencer \"default\" (/dev/snd/seq): ") +
                 snd_strerror(r);
      return false;
    }
    snd_seq_set_client_name(seq_, clientName_.c_str());
    for (auto& d : decoders_) d.Reset();
    if (pipe(wake_) != 0) {
      wake_[0] = wake_[1] = -1;
    }
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  bool IsOpen() const override { return seq_ != nullptr; }

  std::vector<std::string> ListSources() override {
    std::vector<std::string> names;
    sources_.clear();
    if (!seq_) return names;
    const int self = snd_seq_client_id(seq_);
    snd_seq_client_info_t* cinfo;
    snd_seq_port_info_t* pinfo;
    snd_seq_client_info_alloca(&cinfo);
    snd_seq_port_info_alloca(&pinfo);
    snd_seq_client_info_set_client(cinfo, -1);
    while (snd_seq_query_next_client(seq_, cinfo) >= 0) {
      const int client = snd_seq_client_info_get_client(cinfo);
      if (client == self || client == SND_SEQ_CLIENT_SYSTEM) continue;
      snd_seq_port_info_set_client(pinfo, client);
      snd_seq_port_info_set_port(pinfo, -1);
      while (snd_seq_query_next_port(seq_, pinfo) >= 0) {
        const unsigned caps = snd_seq_port_info_get_capability(pinfo);
        const unsigned want = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
        if ((caps & want) != want || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
        names.push_back(std::string(snd_seq_client_info_get_name(cinfo)) + ":" +
                        snd_seq_port_info_get_name(pinfo));
        sources_.push_back({client, snd_seq_port_info_get_port(pinfo)});
      }
    }
    return names;
  }

  bool CreatePort(int port, const std::string& name, DeliverFn deliver, SourceGoneFn gone,
                  void* user) override {
    if (!seq_ || port < 0 || port > 1) return false;
    if (ports_[port] >= 0) return true;
    gone_[port].store(gone);
    deliver_[port].store(deliver);
    user_[port].store(user);
    int p = snd_seq_create_simple_port(
        seq_, name.c_str(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTHESIZER |
            SND_SEQ_PORT_TYPE_APPLICATION);
    if (p < 0) return false;
    ports_[port] = p;
    portIndex_[p & 0xff].store(port + 1);
    return true;
  }

  bool Connect(int port, int source) override {
    if (!seq_ || port < 0 || port > 1 || ports_[port] < 0) return false;
    if (source < 0 || source >= static_cast<int>(sources_.size())) return false;
    const auto [client, sport] = sources_[source];
    if (snd_seq_connect_from(seq_, ports_[port], client, sport) < 0) return false;
    connected_[port] = sources_[source];
    return true;
  }

  void Disconnect(int port) override {
    if (!seq_ || port < 0 || port > 1 || connected_[port].first < 0) return;
    snd_seq_disconnect_from(seq_, ports_[port], connected_[port].first, connected_[port].second);
    connected_[port] = {-1, -1};
  }

  void Close() override {
    if (!seq_) return;
    running_ = false;
    if (wake_[1] >= 0) {
      char c = 0;
      (void)!write(wake_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int& fd : wake_) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    snd_seq_close(seq_);
    seq_ = nullptr;
    ports_[0] = ports_[1] = -1;
    for (auto& i : portIndex_) i.store(0);
    connected_[0] = connected_[1] = {-1, -1};
  }

  std::string Name() const override { return "ALSA"; }
  std::uint64_t DroppedMessages() const override { return ring_.Dropped(); }
  void SetDrainer(WakeFn wake, void* user) override {
    wakeUser_ = user;
    drainWake_ = wake;
  }
  // The owner: delivers what the reader thread queued.
  void Drain() override {
    int port = 0;
    std::uint16_t source = 0;
    std::size_t length = 0;
    while (ring_.PopStamped(port, source, deliveryTime_, scratch_.get(), length)) {
      const int p = port >= kGone ? port - kGone : port;
      if (p < 0 || p > 1) continue;
      void* user = user_[p].load();
      if (port >= kGone) {
        SourceGoneFn gone = gone_[p].load();
        SourceTag mask = 0;
        if (length >= 2) std::memcpy(&mask, scratch_.get(), 2);
        if (gone) gone(user, p, source, mask);
      } else if (DeliverFn deliver = deliver_[p].load()) {
        deliver(user, p, source, scratch_.get(), length);
      }
    }
    deliveryTime_ = 0;
  }
  std::int64_t DeliveryTime() const override { return deliveryTime_; }

 private:
  static constexpr std::size_t kRingBytes = 1 << 16;
  static constexpr int kGone = 16;  // ring port kGone + p: senders of port p went away

  static std::int64_t Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }

  void Run() {
    const int n = snd_seq_poll_descriptors_count(seq_, POLLIN);
    std::vector<pollfd> fds(n + 1);
    snd_seq_poll_descriptors(seq_, fds.data(), n, POLLIN);
    fds[n] = {wake_[0], POLLIN, 0};
    while (running_) {
      if (poll(fds.data(), fds.size(), 500) <= 0) continue;
      snd_seq_event_t* ev = nullptr;
      while (running_ && snd_seq_event_input(seq_, &ev) >= 0 && ev) {
        const int port = portIndex_[ev->dest.port & 0xff].load() - 1;
        if (port < 0) continue;
        DeliverFn deliver = deliver_[port].load();
        SourceGoneFn gone = gone_[port].load();
        void* user = user_[port].load();
        if (!deliver) continue;
        // The sequencer tells our port when a subscription to it ends, also when the sender's
        // port or client closes: the notes and pedals that sender left held end with it.
        // Read at arrival: the sequencer delivers at once, so this is when the sender sent it.
        const std::int64_t now = Now();
        bool queued = false;
        decoders_[port].Decode(*ev, [&](const SeqDecoded& d) {
          if (drainWake_) {
            if (d.kind == SeqDecoded::Kind::kMessage) {
              queued |= ring_.PushStamped(port, SeqSourceTag(d.source), now, d.data, d.length);
            } else {
              const SeqTagMatch m = SeqGoneMatch(d.source);
              std::uint8_t mask[2];
              std::memcpy(mask, &m.mask, 2);
              // A lost release would leave notes held for good: wait for room.
              while (!ring_.PushStamped(kGone + port, m.match, now, mask, 2) && running_) {
                drainWake_(wakeUser_);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
              queued = true;
            }
            return;
          }
          deliveryTime_ = now;
          if (d.kind == SeqDecoded::Kind::kMessage) {
            deliver(user, port, SeqSourceTag(d.source), d.data, d.length);
          } else if (gone) {
            const SeqTagMatch m = SeqGoneMatch(d.source);
            gone(user, port, m.match, m.mask);
          }
        });
        if (queued) drainWake_(wakeUser_);
      }
    }
  }

  std::string clientName_;
  snd_seq_t* seq_ = nullptr;
  AlsaSeqDecoder decoders_[2];  // reader thread only (reset in Open, before it starts)
  int wake_[2] = {-1, -1};
  std::atomic<bool> running_{false};
  std::thread thread_;
  int ports_[2] = {-1, -1};
  std::atomic<int> portIndex_[256] = {};  // sequencer port number -> our port + 1
  std::atomic<DeliverFn> deliver_[2] = {nullptr, nullptr};
  std::atomic<SourceGoneFn> gone_[2] = {nullptr, nullptr};
  std::atomic<void*> user_[2] = {nullptr, nullptr};
  std::vector<std::pair<int, int>> sources_;
  std::pair<int, int> connected_[2] = {{-1, -1}, {-1, -1}};
  MidiEventRing ring_;  // reader thread -> owner, with a drainer
  std::unique_ptr<std::uint8_t[]> scratch_;
  WakeFn drainWake_ = nullptr;  // set before Open
  void* wakeUser_ = nullptr;
  std::int64_t deliveryTime_ = 0;  // the delivering thread's message
};

}  // namespace

std::unique_ptr<MidiInputSystem> CreateAlsaMidiInput(const std::string& clientName) {
  return std::make_unique<AlsaMidiInput>(clientName);
}

}  // namespace tavik
