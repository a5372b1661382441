// A MIDI system in memory: sources by name, connections recorded, messages injected by tests.
#pragma once

#include <string>
#include <vector>

#include "midi/input_ports.h"

namespace tavik::testing {

// Keeps each port's callbacks and user pointer when CreatePort is called, then Send and Gone call
// them directly on the caller's thread. A port must therefore be created with non-null callbacks
// first. Port numbers index two-element arrays, so only 0 and 1 are valid. Successful operations
// append to one log, which shows their order across ports.
class FakeMidiSystem : public MidiInputSystem {
 public:
  bool available = true;
  std::vector<std::string> sources;
  std::vector<std::string> log;
  std::vector<int> failingSources;
  DeliverFn deliver[2] = {nullptr, nullptr};
  SourceGoneFn gone[2] = {nullptr, nullptr};
  void* user[2] = {nullptr, nullptr};
  bool open = false;

  bool Open(std::string* error) override {
    if (!available) {
      *error = "none";
      return false;
    }
    open = true;
    log.push_back("open");
    return true;
  }
  bool IsOpen() const override { return open; }
  std::vector<std::string> ListSources() override { return sources; }
  bool CreatePort(int port, const std::string& name, DeliverFn d, SourceGoneFn g,
                  void* u) override {
    deliver[port] = d;
    gone[port] = g;
    user[port] = u;
    log.push_back("create " + std::to_string(port) + " " + name);
    return true;
  }
  bool Connect(int port, int source) override {
    // Listed indexes fail even if the source exists. With two sources, index 2 is refused below;
    // neither refusal is logged.
    for (int f : failingSources)
      if (f == source) return false;
    if (source >= static_cast<int>(sources.size())) return false;
    log.push_back("connect " + std::to_string(port) + " " + std::to_string(source));
    return true;
  }
  void Disconnect(int port) override { log.push_back("disconnect " + std::to_string(port)); }
  // Callbacks stay stored, so Send still delivers after this.
  void Close() override {
    open = false;
    log.push_back("close");
  }
  std::string Name() const override { return "fake"; }

  // The callback's data pointer is valid only until this call returns, because bytes is a by-value
  // parameter.
  void Send(int port, std::vector<std::uint8_t> bytes, SourceTag source = 0) {
    deliver[port](user[port], port, source, bytes.data(), bytes.size());
  }
  void Gone(int port, SourceTag match, SourceTag mask) {
    gone[port](user[port], port, match, mask);
  }
};

}  // namespace tavik::testing
