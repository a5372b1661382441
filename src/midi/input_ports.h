// Tavik's MIDI input ports. Each port is Tavik's own input port in the system's MIDI graph
// ("Tavik Port 1", and "Tavik Port 2" in two-port mode), so any program can connect to it; the
// devices of the device list are the other MIDI sources of the system, and choosing one connects
// it to the port. Messages reach the engine's MidiInputCallback with the port as instance value.
//
// Threads: every operation here runs on the window thread, except Deliver and SourceGone, which
// run on the engine's owner thread (engine/owner.h): the MIDI system queues what arrives, stamped
// with its arrival time, and the owner drains it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/midi_device_enumerator.h"
#include "core/relaxed.h"
#include "engine/engine.h"
#include "engine/owner.h"
#include "engine/sysex.h"

namespace tavik {

// The platform's MIDI system: a client with up to two input ports of its own.
class MidiInputSystem {
 public:
  // Complete messages: a short message (1-3 bytes) or a piece of a system-exclusive message
  // (starting with F0, continued by pieces that don't, ending with F7). source: the sender, where
  // the system tells the senders of a port apart (0 otherwise).
  using DeliverFn = void (*)(void* user, int port, SourceTag source, const std::uint8_t* data,
                             std::size_t length);
  // Senders stopped feeding the port (unsubscribed, closed, crashed): those whose tag s has
  // (s & mask) == match. Where the system merges the senders (JACK), any connection of the port
  // that goes away stands for all of them: mask 0. Called in order with the port's messages.
  using SourceGoneFn = void (*)(void* user, int port, SourceTag match, SourceTag mask);

  virtual ~MidiInputSystem() = default;
  // Connects to the MIDI system; false (with a reason) when there is none.
  virtual bool Open(std::string* error) = 0;
  virtual bool IsOpen() const = 0;
  // The other programs' and devices' MIDI outputs, by name; Tavik's own ports are not listed.
  virtual std::vector<std::string> ListSources() = 0;
  // Creates Tavik's own input port (kept until the system is closed).
  virtual bool CreatePort(int port, const std::string& name, DeliverFn deliver, SourceGoneFn gone,
                          void* user) = 0;
  // Connects source (an index of the last ListSources) to the port; false = failure.
  virtual bool Connect(int port, int source) = 0;
  // Removes the port's connections from sources; messages already under way may still arrive.
  virtual void Disconnect(int port) = 0;
  // Closes the client and its ports; no deliveries happen after it returns.
  virtual void Close() = 0;
  virtual std::string Name() const = 0;  // "ALSA" or "JACK"
  // Messages lost because they arrived faster than they could be delivered.
  virtual std::uint64_t DroppedMessages() const { return 0; }

  // Delivery by another thread (the engine's owner). Set before Open: the system then queues what
  // arrives and calls wake(user) (never blocking), and Drain() delivers the queue on the calling
  // thread. Without it the system delivers on a thread of its own.
  using WakeFn = void (*)(void* user);
  virtual void SetDrainer(WakeFn /*wake*/, void* /*user*/) {}
  virtual void Drain() {}
  // While a message is being delivered: when it arrived (CLOCK_MONOTONIC ns), 0 if unknown.
  virtual std::int64_t DeliveryTime() const { return 0; }
};

constexpr const char* kTextDeviceOpenFailed =
    "미디장치를 열수 없습니다.\r다른곳에서 장치를 사용중인지 확인하십시오.";
constexpr const char* kTextNoMidiSystem = "가상미디장치가 설치되지 않았습니다.";

class InputPorts : public MidiDeviceEnumerator {
 public:
  InputPorts(Engine& engine, MidiInputSystem& system);
  ~InputPorts();
  InputPorts(const InputPorts&) = delete;
  InputPorts& operator=(const InputPorts&) = delete;

  // Refills DeviceNames; returns their number (0 when no MIDI system is open).
  int EnumerateInputDevices() override;
  bool HasMidiSystem() override { return system_.IsOpen(); }
  // Closes both ports' connections, stores the numbers and connects the chosen devices.
  // Returns the warnings to show, one per failing port.
  std::vector<std::string> OpenInputPorts(int device1, int device2);
  void CloseInputPort(int port);
  void QueueSysExBuffer(int port);
  std::string UpdateDeviceCaption() const;
  // One step of waiting for a MIDI system / device; returns warnings to show.
  std::vector<std::string> PollForDevice();
  // Opens the MIDI system and Tavik's own ports if not yet done; false when there is no system.
  bool EnsureSystem();
  // Stops and closes everything (shut-down).
  void Shutdown();

  // Called on the MIDI system's thread.
  void Deliver(int port, SourceTag source, const std::uint8_t* data, std::size_t length);
  // Ends the notes and pedals the senders left held (see MidiInputSystem::SourceGoneFn).
  void SourceGone(int port, SourceTag match, SourceTag mask);

  std::vector<std::string> DeviceNames;
  int PortDevice1 = -1, PortDevice2 = -1;
  bool TwoPortMode = false;
  bool WaitForDevice = false;
  int WaitTicks = 0;
  // Port names in the system's MIDI graph.
  static std::string PortName(int port) { return "Tavik Port " + std::to_string(port + 1); }
  bool PortConnected(int port) const { return connected_[port]; }
  SysExBuffer& Buffer(int port) { return buffers_[port]; }

 private:
  static void DeliverThunk(void* user, int port, SourceTag source, const std::uint8_t* data,
                           std::size_t length);
  static void GoneThunk(void* user, int port, SourceTag match, SourceTag mask);
  static void WakeThunk(void* user);
  static void DrainThunk(void* user);
  void DeliverMessage(int port, SourceTag source, const std::uint8_t* data, std::size_t length);
  static constexpr int kOwnerSourceSlot = 0;
  static void RequeueThunk(void* user, int port, SysExBuffer* buffer);
  bool OpenOne(int port, int device);

  Engine& engine_;
  MidiInputSystem& system_;
  // The thread that delivers the messages: the engine's owner, or one of our own where the
  // program started none (set on the window thread before the system opens).
  EngineOwner* owner_ = nullptr;
  std::unique_ptr<EngineOwner> ownOwner_;
  std::array<bool, 2> portCreated_{false, false};
  std::array<bool, 2> connected_{false, false};
  // Buffers are owned here and live as long as the ports.
  SysExPortBuffers buffers_;
  // Whether a buffer is queued on the port (given to the device and not yet returned).
  std::array<Relaxed<bool>, 2> queued_{false, false};
  // Whether a SysEx message being collected overflowed the buffer (the rest is dropped).
  std::array<bool, 2> overflow_{false, false};
  std::array<bool, 2> inSysEx_{false, false};
};

}  // namespace tavik
