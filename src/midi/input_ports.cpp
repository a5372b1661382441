/*
 * Connects the system's MIDI sources to Tavik's own ports and carries their messages into the
 * engine. EnsureSystem opens the system and creates the ports; OpenInputPorts then connects the
 * chosen devices by their index in DeviceNames. Arriving data takes another path: the system wakes
 * the owner thread, which drains the queue through the static thunks into Deliver, and
 * DeliverMessage gathers SysEx pieces or packs short messages for MidiInputCallback. Shutdown
 * undoes all this in an order that stops delivery before the owner goes away.
 */
#include "midi/input_ports.h"

#include <cstring>

#include "engine/engine.h"
#include "engine/owner.h"

namespace tavik {

InputPorts::InputPorts(Engine& engine, MidiInputSystem& system) : engine_(engine), system_(system) {
  for (int p = 0; p < 2; ++p) buffers_[p].user = static_cast<std::uintptr_t>(p);
}

InputPorts::~InputPorts() { Shutdown(); }

bool InputPorts::EnsureSystem() {
  // If Open fails, the next call comes through here again. An owner started by the failed attempt
  // is found in engine_.Owner, so no second one is started.
  if (!system_.IsOpen()) {
    // The engine's owner delivers the messages; without one, the ports run their own.
    owner_ = engine_.Owner.load();
    if (!owner_) {
      ownOwner_ = std::make_unique<EngineOwner>(engine_);
      ownOwner_->Start(0);
      owner_ = ownOwner_.get();
      engine_.Owner.store(owner_);
    }
    owner_->SetSource(kOwnerSourceSlot, nullptr, nullptr);  // not while the system opens
    system_.SetDrainer(&InputPorts::WakeThunk, this);
    std::string error;
    if (!system_.Open(&error)) return false;
    owner_->SetSource(kOwnerSourceSlot, &InputPorts::DrainThunk, this);
    // A newly opened client has no ports yet, whatever an earlier session had created.
    portCreated_ = {false, false};
  }
  // The user before the function: a callback running now sees either no hook or a whole one.
  engine_.RequeueSysExUser = this;
  engine_.RequeueSysEx = &InputPorts::RequeueThunk;
  // Two-port mode may be decided after the first enumeration: create what is missing.
  const int count = TwoPortMode ? 2 : 1;
  bool ok = true;
  for (int p = 0; p < count; ++p) {
    // Only missing ports are created, so repeated calls are cheap and a port whose creation failed
    // is tried again.
    if (portCreated_[p]) continue;
    // Queued before the port exists, so a SysEx message arriving right after creation finds a
    // buffer.
    QueueSysExBuffer(p);
    portCreated_[p] =
        system_.CreatePort(p, PortName(p), &InputPorts::DeliverThunk, &InputPorts::GoneThunk, this);
    ok = ok && portCreated_[p];
  }
  return ok;
}

int InputPorts::EnumerateInputDevices() {
  DeviceNames.clear();
  if (EnsureSystem()) DeviceNames = system_.ListSources();
  return static_cast<int>(DeviceNames.size());
}

bool InputPorts::OpenOne(int port, int device) {
  // No device chosen is not a failure, so it causes no warning.
  if (device < 0) return true;
  if (port == 1 && !TwoPortMode) return true;  // the second port exists only in two-port mode
  if (!system_.Connect(port, device)) return false;
  connected_[port] = true;
  return true;
}

std::vector<std::string> InputPorts::OpenInputPorts(int device1, int device2) {
  std::vector<std::string> warnings;
  if (device2 == device1) device2 = -1;  // one device cannot feed both ports
  // Both connections are closed before either is opened, so a device can move from one port to the
  // other.
  for (int p = 0; p < 2; ++p)
    if (connected_[p]) CloseInputPort(p);
  EnsureSystem();  // Tavik's own ports exist whatever device is chosen
  // With no devices listed, the stored device numbers are left alone and the earlier choice
  // survives.
  if (DeviceNames.empty()) return warnings;
  WaitForDevice = false;
  // Stored even when the connection below fails, so the number shows what was chosen;
  // PortConnected tells whether it worked.
  PortDevice1 = device1;
  if (!OpenOne(0, device1)) warnings.push_back(kTextDeviceOpenFailed);
  PortDevice2 = device2;
  if (!OpenOne(1, device2)) warnings.push_back(kTextDeviceOpenFailed);
  return warnings;
}

void InputPorts::CloseInputPort(int port) {
  if (port < 0 || port > 1 || !connected_[port]) return;
  system_.Disconnect(port);
  connected_[port] = false;
}

// Hands an empty buffer back to the port. Until this happens, DeliverMessage drops any new SysEx
// message.
void InputPorts::QueueSysExBuffer(int port) {
  if (port < 0 || port > 1) return;
  SysExBuffer& b = buffers_[port];
  b.flags = 0;
  b.bytesRecorded = 0;
  queued_[port] = true;
}

std::string InputPorts::UpdateDeviceCaption() const {
  // A number outside the list gives an empty name. With "Keys" as device 0 and no second device,
  // the two-port caption is "[ Keys ] [  ]".
  auto name = [this](int d) {
    return d >= 0 && d < static_cast<int>(DeviceNames.size()) ? DeviceNames[d] : std::string();
  };
  if (!TwoPortMode) return name(PortDevice1);
  return "[ " + name(PortDevice1) + " ] [ " + name(PortDevice2) + " ]";
}

std::vector<std::string> InputPorts::PollForDevice() {
  std::vector<std::string> warnings;
  // The enumeration must run first because it is what tries to open the system. An open system
  // ends the waiting even if it lists no devices.
  if (EnumerateInputDevices() > 0 || system_.IsOpen()) {
    WaitForDevice = false;
    warnings = OpenInputPorts(PortDevice1, TwoPortMode ? PortDevice2 : -1);
  }
  if (++WaitTicks > 600) WaitForDevice = false;
  return warnings;
}

void InputPorts::Shutdown() {
  for (int p = 0; p < 2; ++p) CloseInputPort(p);
  // The drain hook goes before the system closes, and our own owner stops last, after the engine's
  // pointer to it is cleared. The destructor calls this again, so each step tolerates having been
  // done already.
  if (owner_) owner_->SetSource(kOwnerSourceSlot, nullptr, nullptr);
  if (system_.IsOpen()) system_.Close();
  if (ownOwner_) {
    engine_.Owner.store(nullptr);
    ownOwner_->Stop();
    ownOwner_.reset();
  }
  owner_ = nullptr;
  portCreated_ = {false, false};
  // The hook is cleared only while it still points here, so one installed by another object is
  // left in place.
  if (engine_.RequeueSysExUser == this) {
    engine_.RequeueSysEx = nullptr;
  }
}

void InputPorts::DeliverThunk(void* user, int port, SourceTag source, const std::uint8_t* data,
                              std::size_t length) {
  static_cast<InputPorts*>(user)->Deliver(port, source, data, length);
}

void InputPorts::WakeThunk(void* user) {
  if (EngineOwner* o = static_cast<InputPorts*>(user)->owner_) o->Wake();
}

void InputPorts::DrainThunk(void* user) { static_cast<InputPorts*>(user)->system_.Drain(); }

void InputPorts::GoneThunk(void* user, int port, SourceTag match, SourceTag mask) {
  static_cast<InputPorts*>(user)->SourceGone(port, match, mask);
}

void InputPorts::RequeueThunk(void* user, int port, SysExBuffer*) {
  static_cast<InputPorts*>(user)->QueueSysExBuffer(port);
}

void InputPorts::Deliver(int port, SourceTag source, const std::uint8_t* data, std::size_t length) {
  if (port < 0 || port > 1 || length == 0) return;
  // The synthesizer places the message's events by its arrival.
  engine_.EventTime = system_.DeliveryTime();
  DeliverMessage(port, source, data, length);
  // The arrival time holds only for this message; later engine work must not inherit it.
  engine_.EventTime = 0;
}

void InputPorts::DeliverMessage(int port, SourceTag source, const std::uint8_t* data,
                                std::size_t length) {
  SysExBuffer& b = buffers_[port];
  const bool start = data[0] == 0xF0;
  if (start || (inSysEx_[port] && data[0] < 0x80)) {
    if (start) {
      inSysEx_[port] = true;
      // Without a queued buffer the message is lost, as with a device that has none.
      overflow_[port] = !queued_[port];
      if (queued_[port]) b.bytesRecorded = 0;
    }
    if (!overflow_[port]) {
      // Cut a message longer than the buffer; never write past it.
      std::size_t room = b.bufferLength - b.bytesRecorded;
      // Copies what still fits: with 10 bytes of room, a 16-byte piece adds 10 and later pieces
      // add nothing.
      std::size_t n = length < room ? length : room;
      std::memcpy(b.data + b.bytesRecorded, data, n);
      b.bytesRecorded += static_cast<std::uint32_t>(n);
    }
    if (data[length - 1] == 0xF7) {
      inSysEx_[port] = false;
      if (!overflow_[port] && queued_[port] && b.bytesRecorded > 0) {
        // Cleared before the callback, because the engine may requeue the buffer from inside it;
        // clearing afterwards would undo that.
        queued_[port] = false;
        b.flags = 1;  // done
        MidiInputCallback(engine_, kMimLongData, port, 0, &b);
      }
      overflow_[port] = false;
    }
    return;
  }
  if (data[0] < 0x80) return;  // a stray data byte
  inSysEx_[port] = false;
  // Packs the status into the low byte with the data bytes above it: 90 3C 40 becomes 0x403C90.
  std::uint32_t msg = data[0];
  if (length > 1) msg |= static_cast<std::uint32_t>(data[1]) << 8;
  if (length > 2) msg |= static_cast<std::uint32_t>(data[2]) << 16;
  MidiInputCallback(engine_, kMimData, port, msg, nullptr, source);
}

void InputPorts::SourceGone(int port, SourceTag match, SourceTag mask) {
  if (port < 0 || port > 1) return;
  ReleaseSource(engine_, port, match, mask);
}

}  // namespace tavik
