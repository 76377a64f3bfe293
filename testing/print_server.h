#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "testing/test_folder.h"

inline constexpr const char* kCupsd = "/usr/sbin/cupsd";

// A CUPS server of the test's own, on a local socket in a temporary folder,
// with two raw queues (no filter changes a byte): "capture", the default,
// whose backend writes each job to capture.out and its title to
// capture.out.title, and "closed", which accepts no job. It needs root.
class PrintServer {
 public:
  explicit PrintServer(const TestFolder& folder) : folder_(folder) {}
  ~PrintServer() { stop(); }
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;

  std::string socket() const { return (folder_ / "cups.sock").string(); }
  std::filesystem::path output() const { return folder_ / "capture.out"; }

  // Starts the server and waits for its socket; false when it does not come.
  bool start();
  // A server that has stopped answering, and one that answers again.
  void pause() const;
  void resume() const;
  void stop();

  // The bytes of the job that the queue received, once it has them all.
  std::string received() const;
  std::string title() const;
  void forget_the_job() const;
  std::string log() const;

 private:
  void write_configuration() const;

  const TestFolder& folder_;
  pid_t pid_ = -1;
};
