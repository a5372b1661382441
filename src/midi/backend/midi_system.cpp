// The choice of the MIDI system the input ports live in.
#include "midi/backend/midi_system.h"

#include <utility>
#include <vector>

namespace tavik {
namespace {

// Tries the ALSA sequencer first, then JACK; after Open it is whichever answered.
class AutoMidiInput : public MidiInputSystem {
 public:
  AutoMidiInput(std::string clientName, MidiSystemMakers makers)
      : clientName_(std::move(clientName)), makers_(std::move(makers)) {}
  bool Open(std::string* error) override {
    // After Close, active_ is still set but no longer open, so a new Open probes again from ALSA
    // and may settle on the other system.
    if (active_ && active_->IsOpen()) return true;
    std::string e1, e2;
    auto alsa = makers_.alsa(clientName_);
    // The drainer has to be handed over before Open: the JACK input decides there, by whether a
    // wake function is set, if it starts a delivery thread of its own.
    alsa->SetDrainer(wake_, wakeUser_);
    if (alsa->Open(&e1)) {
      active_ = std::move(alsa);
      return true;
    }
    auto jack = makers_.jack(clientName_);
    jack->SetDrainer(wake_, wakeUser_);
    if (jack->Open(&e2)) {
      active_ = std::move(jack);
      return true;
    }
    // Reached only when both systems failed; the caller gets both reasons, ALSA's first, and
    // active_ stays as it was.
    if (error) *error = e1 + "; " + e2;
    return false;
  }
  bool IsOpen() const override { return active_ && active_->IsOpen(); }
  std::vector<std::string> ListSources() override {
    return active_ ? active_->ListSources() : std::vector<std::string>{};
  }
  bool CreatePort(int port, const std::string& name, DeliverFn deliver, SourceGoneFn gone,
                  void* user) override {
    return active_ && active_->CreatePort(port, name, deliver, gone, user);
  }
  bool Connect(int port, int source) override { return active_ && active_->Connect(port, source); }
  void Disconnect(int port) override {
    if (active_) active_->Disconnect(port);
  }
  void Close() override {
    // The closed system is kept, so Name and DroppedMessages still answer for it until a later
    // Open replaces it.
    if (active_) active_->Close();
  }
  std::string Name() const override { return active_ ? active_->Name() : std::string(); }
  std::uint64_t DroppedMessages() const override {
    return active_ ? active_->DroppedMessages() : 0;
  }
  // Only remembered here and passed on by Open; a system that is already active is not told of the
  // change.
  void SetDrainer(WakeFn wake, void* user) override {
    wake_ = wake;
    wakeUser_ = user;
  }
  void Drain() override {
    if (active_) active_->Drain();
  }
  std::int64_t DeliveryTime() const override { return active_ ? active_->DeliveryTime() : 0; }

 private:
  std::string clientName_;
  MidiSystemMakers makers_;
  // Null until an Open succeeds; until then the calls forwarded to it do nothing or return false,
  // 0 or an empty result.
  std::unique_ptr<MidiInputSystem> active_;
  WakeFn wake_ = nullptr;
  void* wakeUser_ = nullptr;
};

}  // namespace

std::unique_ptr<MidiInputSystem> CreateMidiInputSystem(const std::string& api,
                                                       const std::string& clientName,
                                                       const MidiSystemMakers& makers) {
  // Only the automatic choice falls back; a system asked for by name is returned directly, and its
  // failure to open is final.
  if (api.empty()) return std::make_unique<AutoMidiInput>(clientName, makers);
  if (api == "alsa") return makers.alsa(clientName);
  if (api == "jack") return makers.jack(clientName);
  return nullptr;
}

std::unique_ptr<MidiInputSystem> CreateMidiInputSystem(const std::string& api,
                                                       const std::string& clientName) {
  return CreateMidiInputSystem(api, clientName, {&CreateAlsaMidiInput, &CreateJackMidiInput});
}

}  // namespace tavik
