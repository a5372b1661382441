#include "core/backend/jack_client.h"

#include <jack/thread.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace tavik {

namespace {

void SilentJackMessage(const char*) {}

std::mutex gSharedMutex;
std::weak_ptr<JackClient> gShared;

}  // namespace

std::shared_ptr<JackClient> JackClient::Shared(const std::string& name) {
  std::lock_guard<std::mutex> lock(gSharedMutex);
  std::shared_ptr<JackClient> c = gShared.lock();
  if (!c) {
    c = std::make_shared<JackClient>(name);
    gShared = c;
  }
  return c;
}

std::shared_ptr<JackClient> JackClient::Existing() {
  std::lock_guard<std::mutex> lock(gSharedMutex);
  return gShared.lock();
}

JackClient::JackClient(std::string name) : name_(std::move(name)) {}

JackClient::~JackClient() { Close(); }

bool JackClient::OpenClient(std::string* error) {
  // A missing server is an ordinary answer here, not something to print.
  jack_set_error_function(&SilentJackMessage);
  jack_set_info_function(&SilentJackMessage);
  jack_status_t status{};
  jack_client_t* c = jack_client_open(name_.c_str(), JackNoStartServer, &status);
  if (!c) {
    if (error) *error = "JACK: no server is running";
    return false;
  }
  jack_set_port_connect_callback(c, &JackClient::PortConnect, this);
  procClient_.store(c, std::memory_order_release);
  jack_set_process_callback(c, &JackClient::Process, this);
  // jackd calls only the info variant when both are set, PipeWire's JACK layer only the plain one.
  jack_on_shutdown(c, &JackClient::PlainShutdown, this);
  jack_on_info_shutdown(c, &JackClient::Shutdown, this);
  jack_set_sample_rate_callback(c, &JackClient::SampleRateChanged, this);
  jack_set_buffer_size_callback(c, &JackClient::PeriodChanged, this);
  rate_.store(jack_get_sample_rate(c), std::memory_order_release);
  period_.store(jack_get_buffer_size(c), std::memory_order_relaxed);
  if (jack_activate(c) != 0) {
    if (error) *error = "JACK: the client \"" + name_ + "\" could not be activated";
    jack_client_close(c);
    return false;
  }
  client_ = c;
  seenCycle_ = cycle_.load();
  seenAt_ = std::chrono::steady_clock::now();
  ownPorts_ = 0;
  portsMissing_ = 0;
  lost_.store(false, std::memory_order_release);
  return true;
}

bool JackClient::Open(std::string* error) {
  if (client_) return true;
  if (lost_.load()) {
    if (error) *error = "JACK: the server went away";
    return false;
  }
  return OpenClient(error);
}

void JackClient::SetUser(Slot slot, User* user, ProcessFn fn, void* arg) {
  users_[slot] = user;
  arg_[slot].store(arg, std::memory_order_release);
  fn_[slot].store(fn, std::memory_order_release);
}

void JackClient::RemoveUser(Slot slot) {
  fn_[slot].store(nullptr, std::memory_order_seq_cst);
  users_[slot] = nullptr;
  ownPorts_ = 0;  // the user unregisters its ports next: their absence says nothing
  WaitCycle();
  arg_[slot].store(nullptr, std::memory_order_release);
}

void JackClient::WaitCycle() {
  // A cycle that loaded the old function before it was cleared may still be running; wait for
  // it to end (at most a period), unless the server is gone and it never will.
  if (!client_) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  inCycle_.Synchronize(
      [&] { return lost_.load() || std::chrono::steady_clock::now() >= deadline; });
}

// JACK's process thread: no locks, no allocation; the users' functions keep the same rule.
int JackClient::Process(jack_nframes_t frames, void* arg) {
  auto* self = static_cast<JackClient*>(arg);
  // The cycle's first frame, the time base of the MIDI that arrives in it and of the period the
  // outputs render. JACK's clock runs apart from CLOCK_MONOTONIC (jackd's is ahead or behind by
  // a constant), and the ALSA sequencer's and the default output's times are CLOCK_MONOTONIC:
  // the frame's time is carried over by the two clocks' distance read now.
  if (jack_client_t* c = self->procClient_.load(std::memory_order_acquire)) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t jackNow = static_cast<std::int64_t>(jack_get_time());
    const std::int64_t start =
        static_cast<std::int64_t>(jack_frames_to_time(c, jack_last_frame_time(c)));
    self->cycleStartNs_.store(
        static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec - (jackNow - start) * 1000,
        std::memory_order_relaxed);
  }
  {
    Reclaimer::Reader in(self->inCycle_);
    for (int s = 0; s < kSlots; ++s) {
      ProcessFn fn = self->fn_[s].load(std::memory_order_seq_cst);
      if (fn) fn(frames, self->arg_[s].load(std::memory_order_acquire));
    }
  }
  self->cycle_.fetch_add(1, std::memory_order_release);  // the watch sees cycles go by
  return 0;
}

// JACK's notification thread, when the server shuts down or drops the client. Only a flag: the
// window thread's timer does the rest, so nothing here races with the shut-down of the program.
void JackClient::Shutdown(jack_status_t, const char*, void* arg) {
  static_cast<JackClient*>(arg)->lost_.store(true, std::memory_order_release);
}

void JackClient::SetConnectWatch(ConnectFn fn, void* arg) {
  if (fn) {
    // The argument before the function: a call sees either no function or a whole pair.
    connectArg_.store(arg, std::memory_order_seq_cst);
    connectFn_.store(fn, std::memory_order_seq_cst);
    return;
  }
  connectFn_.store(nullptr, std::memory_order_seq_cst);
  // A call that found the old function may still be running; wait for it (a notification call
  // is short, but may wait on the server: bounded).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  inConnect_.Synchronize([&] { return std::chrono::steady_clock::now() >= deadline; });
  connectArg_.store(nullptr, std::memory_order_seq_cst);
}

// JACK's notification thread.
void JackClient::PortConnect(jack_port_id_t a, jack_port_id_t b, int connect, void* arg) {
  auto* self = static_cast<JackClient*>(arg);
  Reclaimer::Reader in(self->inConnect_);
  if (ConnectFn fn = self->connectFn_.load(std::memory_order_seq_cst))
    fn(a, b, connect != 0, self->connectArg_.load(std::memory_order_seq_cst));
}

void JackClient::PlainShutdown(void* arg) {
  static_cast<JackClient*>(arg)->lost_.store(true, std::memory_order_release);
}

// JACK's notification thread (jackd calls it before the first cycle at the new rate, PipeWire
// around it): only the value; the users compare it with the rate their audio was made for.
int JackClient::SampleRateChanged(jack_nframes_t rate, void* arg) {
  static_cast<JackClient*>(arg)->rate_.store(rate, std::memory_order_release);
  return 0;
}

// The new period needs no buffers of ours: the process functions take any frame count (see
// JackAudioOutput). Kept for the latency shown.
int JackClient::PeriodChanged(jack_nframes_t frames, void* arg) {
  static_cast<JackClient*>(arg)->period_.store(frames, std::memory_order_relaxed);
  return 0;
}

bool JackClient::SilentlyGone(bool* stalled) {
  const auto now = std::chrono::steady_clock::now();
  const std::uint32_t c = cycle_.load(std::memory_order_acquire);
  *stalled = c == seenCycle_;
  if (!*stalled) {
    seenCycle_ = c;
    seenAt_ = now;
  } else if (now - seenAt_ >= std::chrono::seconds(kStallSeconds)) {
    return true;  // no cycle for seconds: nobody drives us any more
  }
  return portsMissing_ >= 2;
}

std::string JackClient::Watch() {
  bool stalled = false;
  if (!lost_.load(std::memory_order_acquire) && client_ && SilentlyGone(&stalled))
    lost_.store(true, std::memory_order_release);
  if (!lost_.load(std::memory_order_acquire)) {
    // No cycle since the last tick (periods are far shorter): the server may hang, and a call
    // that asks it something would wait with it. The next ticks tell.
    if (!client_ || stalled) return {};
    if (pendingTicks_ > 0) {
      // Peers that were not back when we were: connect them as they return, for a while.
      --pendingTicks_;
      if (RestoreConnections() || pendingTicks_ == 0) pendingTicks_ = 0;
    } else {
      Snapshot();
    }
    return {};
  }
  std::string warning;
  if (!warned_) {
    warned_ = true;
    warning = kWarnServerLost;
  }
  TryReconnect();
  return warning;
}

void JackClient::Snapshot() {
  if (!client_ || lost_.load()) return;
  const std::string prefix = std::string("^") + jack_get_client_name(client_) + ":";
  std::vector<std::pair<std::string, std::string>> pairs;
  const char** mine = jack_get_ports(client_, prefix.c_str(), nullptr, 0);
  int count = 0;
  while (mine && mine[count]) ++count;
  if (count == 0 && ownPorts_ > 0) {
    // Our ports were there and nobody unregistered them: the server has dropped us, or is going.
    // Keep the connections saved while it ran.
    ++portsMissing_;
    if (mine) jack_free(mine);
    return;
  }
  ownPorts_ = count;
  portsMissing_ = 0;
  if (mine) {
    for (int i = 0; mine[i]; ++i) {
      jack_port_t* p = jack_port_by_name(client_, mine[i]);
      if (!p) continue;
      const bool output = (jack_port_flags(p) & JackPortIsOutput) != 0;
      const char** other = jack_port_get_all_connections(client_, p);
      if (!other) continue;
      for (int k = 0; other[k]; ++k)
        if (output)
          pairs.emplace_back(mine[i], other[k]);
        else
          pairs.emplace_back(other[k], mine[i]);
      jack_free(other);
    }
    jack_free(mine);
  }
  connections_ = std::move(pairs);
  snapshotName_ = jack_get_client_name(client_);
}

void JackClient::Detach() {
  if (!client_) return;
  for (User* u : users_)
    if (u) u->Detach();
  // Closing the dead client frees its threads. A server that hangs instead of ending holds
  // jack_client_close until it resumes, so the close runs on a thread of its own.
  jack_client_t* c = std::exchange(client_, nullptr);
  if (closer_.joinable()) closer_.detach();  // (only ever a finished one)
  auto closed = std::make_shared<std::atomic<bool>>(false);
  closed_ = closed;
  closer_ = std::thread([c, closed] {
    jack_client_close(c);
    closed->store(true, std::memory_order_release);
  });
}

bool JackClient::OldClientClosed() {
  if (!closer_.joinable()) return true;
  if (!closed_->load(std::memory_order_acquire)) return false;
  closer_.join();
  return true;
}

bool JackClient::TryReconnect() {
  if (!lost_.load()) return client_ != nullptr;
  Detach();
  // Not while the old client still exists: its process thread would run our users beside the
  // new one's.
  if (!OldClientClosed()) return false;
  if (!OpenClient(nullptr)) return false;
  warned_ = false;
  for (User* u : users_)
    if (u) u->Reattach(client_);
  // Our ports keep their names, so the connections saved while the server ran come back.
  const std::string old = snapshotName_ + ":";
  const std::string now = std::string(jack_get_client_name(client_)) + ":";
  for (auto& [from, to] : connections_) {
    if (from.rfind(old, 0) == 0) from = now + from.substr(old.size());
    if (to.rfind(old, 0) == 0) to = now + to.substr(old.size());
  }
  snapshotName_ = jack_get_client_name(client_);
  pendingTicks_ = RestoreConnections() ? 0 : kPendingTicks;
  return true;
}

bool JackClient::RestoreConnections() {
  // A peer that has not returned yet stays in the list for the next try.
  std::vector<std::pair<std::string, std::string>> missing;
  for (const auto& [from, to] : connections_) {
    const int r = jack_connect(client_, from.c_str(), to.c_str());
    if (r != 0 && r != EEXIST) missing.emplace_back(from, to);
  }
  const bool all = missing.empty();
  if (all) Snapshot();
  return all;
}

int JackClient::RealTimePriority() const {
  if (client_ == nullptr) return 0;
  const int p = jack_client_real_time_priority(client_);
  return p > 0 ? p : 0;
}

int JackClient::ExistingRealTimePriority() {
  const std::shared_ptr<JackClient> c = Existing();
  return c ? c->RealTimePriority() : -1;
}

void JackClient::Close() {
  if (client_ && lost_.load()) Detach();  // a server that is gone may also hang
  if (client_) {
    jack_deactivate(client_);  // waits for the process thread
    jack_client_close(client_);
    client_ = nullptr;
  }
  // A close still waiting for a hung server is left to finish on its own; it touches nothing of
  // ours.
  if (closer_.joinable() && !OldClientClosed()) closer_.detach();
}

}  // namespace tavik
