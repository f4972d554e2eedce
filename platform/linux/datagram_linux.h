// Datagram sockets in a folder of the machine: each receiver is a "*.sock" socket there, and a
// sender hands one message to every receiver it finds. Used by synthesized input and session
// notifications.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform {

// Sends message to every "*.sock" receiver in folder; returns how many took it whole. A missing
// folder reaches nobody (0); a folder that exists but cannot be read gives -1 with *error set.
// A sender delivers only to a receiver socket owned by its own account (the system to any).
int sendToReceivers(const std::string& folder, const std::string& message, std::string* error = nullptr);

// Sends message to the one receiver at path (by the same rule); true when it took it whole.
bool sendToReceiver(const std::string& path, const std::string& message);

// True when a receiver is bound at path (a socket file whose receiver has gone refuses).
bool receiverListening(const std::string& path);

// One receiver socket at path (mode 0600, whatever the umask), with a thread of its own handing
// each message (at most bufferSize bytes) to the callback. It takes a datagram only from its own
// account or the system (the sender's credentials, SCM_CREDENTIALS); others are dropped. Closing
// it stops and joins the thread and removes the socket.
class DatagramReceiver {
 public:
  using Callback = std::function<void(const std::string& message)>;
  // path's folder must exist; null when the socket cannot be made.
  static std::unique_ptr<DatagramReceiver> open(const std::string& path, size_t bufferSize, Callback callback);
  ~DatagramReceiver();
  DatagramReceiver(const DatagramReceiver&) = delete;
  DatagramReceiver& operator=(const DatagramReceiver&) = delete;

  const std::string& path() const { return path_; }

 private:
  DatagramReceiver() = default;
  void run(size_t bufferSize);

  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::string path_;
  Callback callback_;
  std::thread thread_;
};

}  // namespace platform
