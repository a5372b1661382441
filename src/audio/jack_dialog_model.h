// What the JACK dialog decides, without a toolkit: the destinations it lists, what choosing one
// does, the restart, the latency text and the control application it can start.
#pragma once

#include <string>
#include <vector>

#include "audio/audio_startup.h"

namespace tavik {

class TIni_KVS;

// "client:port" -> "client".
std::string ClientOfPort(const std::string& port);
// The clients owning the given input ports, once each in first-seen order, without `ownClient`.
std::vector<std::string> DestinationClients(const std::vector<std::string>& inputPorts,
                                            const std::string& ownClient);
// The JACK control application found on `path` (a PATH value), or "" when none is installed.
std::string FindJackControlApp(const std::string& path);

inline constexpr const char* kJackPhysicalClient = "system";  // JACK's hardware ports
// Said by the dialog when the outputs could not be connected to the chosen client, whose name
// follows.
inline constexpr const char* kJackConnectFailed =
    "JACK 출력을 다음 클라이언트에 연결할 수 없습니다.\n";
inline constexpr const char* kHintNoJackControl =
    "JACK 제어판 프로그램(qjackctl)이 설치되어 있지 않습니다.";

class JackDialogModel {
 public:
  JackDialogModel(AudioOutputDevice& device, TIni_KVS& kvs, Synth& synth, SynthHandle stream,
                  int rate)
      : device_(device), kvs_(kvs), synth_(synth), stream_(stream), rate_(rate) {}

  // Reads the destinations anew (each time the dialog opens).
  const std::vector<std::string>& Refresh();
  const std::vector<std::string>& items() const { return items_; }
  // The entry to select: the stored destination, else the system's playback; -1 = none listed.
  int SelectedIndex() const;
  // Connects the outputs to entry `index` at once and stores the choice; false = not reached.
  bool Choose(int index);
  // What the dialog says after Choose(index) failed: kJackConnectFailed and the client.
  std::string ChooseFailedText(int index) const;
  // Restarts the JACK output (same stream, stored destination).
  void Reset();
  std::string LatencyText() const;  // "%8.2fms"

 private:
  AudioOutputDevice& device_;
  TIni_KVS& kvs_;
  Synth& synth_;
  SynthHandle stream_;
  int rate_;
  std::vector<std::string> items_;
};

}  // namespace tavik
