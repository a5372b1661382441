/*
 * Turns JACK port names into a list of clients and keeps the user's choice among them. Refresh
 * fills items_, and the selection, connection and failure text all work by position in that list,
 * so an index is good only until the next Refresh.
 */
#include "audio/jack_dialog_model.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "settings/kvs.h"

namespace tavik {

// A name without a colon comes back whole, because find then gives npos: "system:playback_1"
// becomes "system", "system" stays as it is.
std::string ClientOfPort(const std::string& port) { return port.substr(0, port.find(':')); }

std::vector<std::string> DestinationClients(const std::vector<std::string>& inputPorts,
                                            const std::string& ownClient) {
  std::vector<std::string> clients;
  for (const std::string& p : inputPorts) {
    if (p.find(':') == std::string::npos) continue;
    std::string c = ClientOfPort(p);
    if (c == ownClient || std::find(clients.begin(), clients.end(), c) != clients.end()) continue;
    clients.push_back(std::move(c));
  }
  return clients;
}

std::string FindJackControlApp(const std::string& path) {
  std::istringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry traditionally means the current directory; it is not searched here.
    if (dir.empty()) continue;
    const std::string exe = dir + "/qjackctl";
    if (access(exe.c_str(), X_OK) == 0) return exe;
  }
  return {};
}

const std::vector<std::string>& JackDialogModel::Refresh() {
  items_ = device_.LowLatencyDeviceNames();
  return items_;
}

int JackDialogModel::SelectedIndex() const {
  const std::string& want =
      kvs_.JackDestination.empty() ? std::string(kJackPhysicalClient) : kvs_.JackDestination;
  auto it = std::find(items_.begin(), items_.end(), want);
  // A stored client that is not listed gives -1; there is no second try with the system's ports.
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool JackDialogModel::Choose(int index) {
  // An index of -1, as an emptied combo box reports, leaves the stored choice alone.
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  // The index is kept as well, as older files knew the device by its place in the list.
  kvs_.JackDestination = items_[index];
  kvs_.ASIODevice = index;
  return device_.LowLatencyConnect(items_[index]);
}

std::string JackDialogModel::ChooseFailedText(int index) const {
  const bool listed = index >= 0 && index < static_cast<int>(items_.size());
  return std::string(kJackConnectFailed) + (listed ? items_[index] : std::string());
}

void JackDialogModel::Reset() {
  RestartLowLatency(device_, kvs_.ASIODevice, synth_, stream_, rate_);
}

std::string JackDialogModel::LatencyText() const {
  return LowLatencyText(device_.LowLatencySamples(), rate_);
}

}  // namespace tavik
