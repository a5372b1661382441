// JACK MIDI: Tavik's ports are MIDI input ports of Tavik's one JACK client (JackClient); devices
// are the other clients' MIDI output ports, connected with jack_connect. The JACK process thread
// only copies the messages (in time order across both ports, each stamped with its frame's time)
// into a preallocated ring and wakes the thread that delivers them: the engine's owner where one
// drains the system (SetDrainer), else a MIDI thread of ours.
//
// JACK mixes every connection of a port into one stream, so a sender cannot be told from another:
// when any connection to one of our ports goes away (or the server does), the notes and pedals
// held on that port's channels are released. The notice comes on JACK's notification thread; it
// only marks the port, and the process thread queues the release behind the messages that came
// before it, so the release reaches the engine on the MIDI thread in order.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "core/backend/jack_client.h"
#include "engine/sysex.h"
#include "midi/backend/midi_system.h"
#include "midi/midi_event_ring.h"

namespace tavik {
namespace {

class JackMidiInput : public MidiInputSystem, public JackClient::User {
 public:
  explicit JackMidiInput(std::string clientName)
      : clientName_(std::move(clientName)),
        ring_(kRingBytes),
        scratch_(new std::uint8_t[ring_.Capacity()]) {
    sem_init(&wake_sem_, 0, 0);
  }
  ~JackMidiInput() override {
    Close();
    sem_destroy(&wake_sem_);
  }

  bool Open(std::string* error) override {
    if (jack_) return true;
    // The ports live in the process's one JACK client, beside the audio outputs.
    auto jack = JackClient::Shared(clientName_);
    if (!jack->Open(error)) return false;
    jack_ = std::move(jack);
    client_ = jack_->client();
    watchClient_.store(client_);
    running_.store(true);
    if (!wake_) thread_ = std::thread([this] { Run(); });
    jack_->SetUser(JackClient::kMidiSlot, this, &JackMidiInput::ProcessSlot, this);
    jack_->SetConnectWatch(&JackMidiInput::Connection, this);
    return true;
  }

  bool IsOpen() const override { return jack_ != nullptr; }

  std::vector<std::string> ListSources() override {
    sources_.clear();
    if (!client_) return sources_;
    const char** names = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    if (names) {
      for (int i = 0; names[i]; ++i) {
        jack_port_t* p = jack_port_by_name(client_, names[i]);
        if (p && jack_port_is_mine(client_, p)) continue;
        sources_.push_back(names[i]);
      }
      jack_free(names);
    }
    return sources_;
  }

  bool CreatePort(int port, const std::string& name, DeliverFn deliver, SourceGoneFn gone,
                  void* user) override {
    if (!client_ || port < 0 || port > 1) return false;
    if (ports_[port].load()) return true;
    gone_[port].store(gone);
    deliver_[port].store(deliver);
    user_[port].store(user);
    portNames_[port] = name;
    jack_port_t* p =
        jack_port_register(client_, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    ports_[port].store(p);
    return p != nullptr;
  }

  bool Connect(int port, int source) override {
    if (!client_ || port < 0 || port > 1 || !ports_[port].load()) return false;
    if (source < 0 || source >= static_cast<int>(sources_.size())) return false;
    const char* dst = jack_port_name(ports_[port].load());
    int r = jack_connect(client_, sources_[source].c_str(), dst);
    if (r != 0 && r != EEXIST) return false;
    connected_[port] = sources_[source];
    return true;
  }

  void Disconnect(int port) override {
    if (!client_ || port < 0 || port > 1 || connected_[port].empty() || !ports_[port].load())
      return;
    jack_disconnect(client_, connected_[port].c_str(), jack_port_name(ports_[port].load()));
    connected_[port].clear();
  }

  void Close() override {
    if (!jack_) return;
    jack_->SetConnectWatch(nullptr, nullptr);  // no notice touches this object after it
    watchClient_.store(nullptr);
    jack_->RemoveUser(JackClient::kMidiSlot);  // nothing is queued after this
    StopThread();  // delivers what is queued, then ends: no delivery after this
    for (auto& p : ports_) {
      jack_port_t* port = p.exchange(nullptr);
      if (port && client_ && !jack_->Lost()) jack_port_unregister(client_, port);
    }
    for (auto& c : connected_) c.clear();
    client_ = nullptr;
    jack_.reset();  // the last holder closes the client
  }

  // The server came back: the same ports again; JackClient restores their connections.
  void Reattach(jack_client_t* client) override {
    client_ = client;
    for (int p = 0; p < 2; ++p)
      if (!portNames_[p].empty())
        ports_[p].store(jack_port_register(client_, portNames_[p].c_str(), JACK_DEFAULT_MIDI_TYPE,
                                           JackPortIsInput, 0));
    watchClient_.store(client_);
  }

  // The server went away with every connection: what its senders held is released now (no
  // process cycle runs to queue it, and the sound may go on through another output).
  void Detach() override {
    watchClient_.store(nullptr);
    for (auto& p : ports_) p.store(nullptr);
    client_ = nullptr;
    releaseNow_.fetch_or(kAllPorts);
    Wake();
  }

  std::string Name() const override { return "JACK"; }
  std::uint64_t DroppedMessages() const override { return ring_.Dropped(); }
  void SetDrainer(WakeFn wake, void* user) override {
    wakeUser_ = user;
    wake_ = wake;
  }
  void Drain() override { DrainRing(); }
  std::int64_t DeliveryTime() const override { return deliveryTime_; }

 private:
  // Room for far more than a period's worth of messages on both ports.
  static constexpr std::size_t kRingBytes = 1 << 16;
  // In the ring, port kGone + p carries "a connection of port p went away" (one dummy byte).
  static constexpr int kGone = 16;
  static constexpr unsigned kAllPorts = 3;

  static void ProcessSlot(jack_nframes_t nframes, void* arg) { Process(nframes, arg); }

  // JACK's notification thread: marks the port that lost a connection; nothing else.
  static void Connection(jack_port_id_t a, jack_port_id_t b, bool connected, void* arg) {
    if (connected) return;
    auto* self = static_cast<JackMidiInput*>(arg);
    jack_client_t* client = self->watchClient_.load();
    if (!client) return;
    // Either end may be ours (ports of a closing client may be gone already, ours are not).
    jack_port_t* ends[2] = {jack_port_by_id(client, a), jack_port_by_id(client, b)};
    for (int p = 0; p < 2; ++p) {
      jack_port_t* mine = self->ports_[p].load(std::memory_order_acquire);
      if (mine && (ends[0] == mine || ends[1] == mine))
        self->releasePending_.fetch_or(1u << p, std::memory_order_release);
    }
  }

  // Real-time: reads the ports' events, merges them by time and queues them. No lock, no heap,
  // no I/O; a full ring drops (and counts) messages.
  static int Process(jack_nframes_t nframes, void* arg) {
    auto* self = static_cast<JackMidiInput*>(arg);
    void* buf[2] = {nullptr, nullptr};
    jack_nframes_t count[2] = {0, 0}, next[2] = {0, 0};
    for (int p = 0; p < 2; ++p) {
      jack_port_t* port = self->ports_[p].load(std::memory_order_acquire);
      if (!port) continue;
      buf[p] = jack_port_get_buffer(port, nframes);
      if (buf[p]) count[p] = jack_midi_get_event_count(buf[p]);
    }
    bool queued = false;
    const std::int64_t cycleStart = self->jack_->CycleStartNs();
    const std::int64_t rate = std::max<std::uint32_t>(self->jack_->Rate(), 1);
    jack_midi_event_t ev[2];
    bool have[2] = {false, false};
    for (;;) {
      for (int p = 0; p < 2; ++p)
        while (!have[p] && next[p] < count[p])
          have[p] = jack_midi_event_get(&ev[p], buf[p], next[p]++) == 0 && ev[p].size > 0;
      if (!have[0] && !have[1]) break;
      // Earlier time first; port 1 before port 2 at the same time.
      const int p = !have[0] ? 1 : !have[1] ? 0 : (ev[1].time < ev[0].time ? 1 : 0);
      have[p] = false;
      const std::int64_t t =
          cycleStart != 0 ? cycleStart + static_cast<std::int64_t>(ev[p].time) * 1000000000 / rate
                          : 0;
      queued |= self->Queue(p, t, ev[p].buffer, ev[p].size);
    }
    // After this cycle's messages: a connection that went away may still have fed this cycle.
    if (self->releasePending_.load(std::memory_order_relaxed) != 0) {
      const unsigned ports = self->releasePending_.exchange(0, std::memory_order_acquire);
      static constexpr std::uint8_t kMarker = 0;
      for (int p = 0; p < 2; ++p) {
        if (!(ports & (1u << p))) continue;
        if (self->ring_.Push(kGone + p, &kMarker, 1))
          queued = true;
        else
          self->releasePending_.fetch_or(1u << p, std::memory_order_relaxed);  // next cycle
      }
    }
    if (queued) self->Wake();
    return 0;
  }

  // A system-exclusive message longer than the port's SysEx buffer would be cut there anyway:
  // queue the part that fits and its last byte, which ends the message for the port.
  bool Queue(int port, std::int64_t time, const std::uint8_t* data, std::size_t size) {
    if (data[0] == 0xF0 && size > kSysExBufferLength)
      return ring_.PushStamped(port, 0, time, data, kSysExBufferLength, data + size - 1, 1);
    return ring_.PushStamped(port, 0, time, data, size);
  }

  // sem_post and the owner's wake are async-signal-safe and never block.
  void Wake() {
    if (wake_)
      wake_(wakeUser_);
    else
      sem_post(&wake_sem_);
  }

  // The MIDI thread: delivers queued messages in order.
  void Run() {
    while (running_.load(std::memory_order_acquire)) {
      while (sem_wait(&wake_sem_) != 0 && errno == EINTR) {
      }
      DrainRing();
    }
    DrainRing();
  }

  void DrainRing() {
    int port = 0;
    std::size_t length = 0;
    std::uint16_t source = 0;
    while (ring_.PopStamped(port, source, deliveryTime_, scratch_.get(), length)) {
      if (port >= kGone) {
        Gone(port - kGone);
        continue;
      }
      DeliverFn deliver = deliver_[port].load(std::memory_order_acquire);
      if (deliver)
        deliver(user_[port].load(std::memory_order_acquire), port, 0, scratch_.get(), length);
    }
    deliveryTime_ = 0;
    const unsigned ports = releaseNow_.exchange(0, std::memory_order_acquire);
    for (int p = 0; p < 2; ++p)
      if (ports & (1u << p)) Gone(p);
  }

  // Every sender of the port: JACK does not tell them apart.
  void Gone(int port) {
    SourceGoneFn gone = gone_[port].load(std::memory_order_acquire);
    if (gone) gone(user_[port].load(std::memory_order_acquire), port, 0, 0);
  }

  void StopThread() {
    if (!thread_.joinable()) return;
    running_.store(false, std::memory_order_release);
    sem_post(&wake_sem_);
    thread_.join();
  }

  std::string clientName_;
  std::shared_ptr<JackClient> jack_;
  jack_client_t* client_ = nullptr;
  std::string portNames_[2];
  std::atomic<jack_port_t*> ports_[2] = {nullptr, nullptr};
  std::atomic<DeliverFn> deliver_[2] = {nullptr, nullptr};
  std::atomic<SourceGoneFn> gone_[2] = {nullptr, nullptr};
  std::atomic<void*> user_[2] = {nullptr, nullptr};
  // The client the notification thread looks ports up in (null while there is none).
  std::atomic<jack_client_t*> watchClient_{nullptr};
  // Ports (bits) that lost a connection: set by the notification thread, queued by the process
  // thread. releaseNow_: set when the server went away, released by the MIDI thread directly.
  std::atomic<unsigned> releasePending_{0}, releaseNow_{0};
  std::vector<std::string> sources_;
  std::string connected_[2];
  MidiEventRing ring_;                       // JACK process thread -> MIDI thread
  std::unique_ptr<std::uint8_t[]> scratch_;  // MIDI thread: the message being delivered
  sem_t wake_sem_;
  // The drainer's wake-up; set before Open, read by the process thread.
  WakeFn wake_ = nullptr;
  void* wakeUser_ = nullptr;
  std::int64_t deliveryTime_ = 0;  // delivering thread: the message being delivered
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<MidiInputSystem> CreateJackMidiInput(const std::string& clientName) {
  return std::make_unique<JackMidiInput>(clientName);
}

}  // namespace tavik
