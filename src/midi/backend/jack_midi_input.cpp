// JACK MIDI: Tavik's ports are MIDI input ports of Tavik's one JACK client (JackClient); devices
// are the other clients' MIDI output ports, connected with jack_connect. Messages are delivered
// from the JACK process thread, which calls nothing that blocks or allocates.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/backend/jack_client.h"
#include "midi/backend/midi_system.h"

namespace tavik {
namespace {

class JackMidiInput : public MidiInputSystem, public JackClient::User {
 public:
  explicit JackMidiInput(std::string clientName) : clientName_(std::move(clientName)) {}
  ~JackMidiInput() override { Close(); }

  bool Open(std::string* error) override {
    if (jack_) return true;
    // The ports live in the process's one JACK client, beside the audio outputs.
    auto jack = JackClient::Shared(clientName_);
    if (!jack->Open(error)) return false;
    jack_ = std::move(jack);
    client_ = jack_->client();
    jack_->SetUser(JackClient::kMidiSlot, this, &JackMidiInput::ProcessSlot, this);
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

  bool CreatePort(int port, const std::string& name, DeliverFn deliver, void* user) override {
    if (!client_ || port < 0 || port > 1) return false;
    if (ports_[port].load()) return true;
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
    jack_->RemoveUser(JackClient::kMidiSlot);  // no delivery after this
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
  }

  void Detach() override {
    for (auto& p : ports_) p.store(nullptr);
    client_ = nullptr;
  }

  std::string Name() const override { return "JACK"; }

 private:
  static void ProcessSlot(jack_nframes_t nframes, void* arg) { Process(nframes, arg); }

  static int Process(jack_nframes_t nframes, void* arg) {
    auto* self = static_cast<JackMidiInput*>(arg);
    for (int p = 0; p < 2; ++p) {
      jack_port_t* port = self->ports_[p].load(std::memory_order_acquire);
      DeliverFn deliver = self->deliver_[p].load(std::memory_order_acquire);
      if (!port || !deliver) continue;
      void* buf = jack_port_get_buffer(port, nframes);
      if (!buf) continue;
      void* user = self->user_[p].load(std::memory_order_acquire);
      const jack_nframes_t n = jack_midi_get_event_count(buf);
      for (jack_nframes_t i = 0; i < n; ++i) {
        jack_midi_event_t ev;
        if (jack_midi_event_get(&ev, buf, i) == 0 && ev.size > 0)
          deliver(user, p, ev.buffer, ev.size);
      }
    }
    return 0;
  }

  std::string clientName_;
  std::shared_ptr<JackClient> jack_;
  jack_client_t* client_ = nullptr;
  std::string portNames_[2];
  std::atomic<jack_port_t*> ports_[2] = {nullptr, nullptr};
  std::atomic<DeliverFn> deliver_[2] = {nullptr, nullptr};
  std::atomic<void*> user_[2] = {nullptr, nullptr};
  std::vector<std::string> sources_;
  std::string connected_[2];
};

}  // namespace

std::unique_ptr<MidiInputSystem> CreateJackMidiInput(const std::string& clientName) {
  return std::make_unique<JackMidiInput>(clientName);
}

}  // namespace tavik
