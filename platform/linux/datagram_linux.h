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
int sendToReceivers(const std::string& folder, const std::string& message, std::string* error = nullptr);

// Sends message to the one receiver at path; true when it took it whole.
bool sendToReceiver(const std::string& path, const std::string& message);

// True when a receiver is bound at path (a socket file whose receiver has gone refuses).
bool receiverListening(const std::string& path);

// One receiver socket at path, with a thread of its own handing each message (at most bufferSize
// bytes) to the callback. Closing it stops and joins the thread and removes the socket.
class DatagramReceiver {
 public:
  using Callback = std::function<void(const std::string& message)>;
  // Makes path's folder and its parents; null when the socket cannot be made.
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
