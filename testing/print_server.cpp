/*
 * Runs a private cupsd as a child process on files written into the test folder, and reads back
 * what its queue delivered. start() writes the configuration, forks the server and waits for its
 * socket; a job then goes through a shell backend into capture.out, which received() polls for.
 * The signals go to pid_, which stop() reaps and clears.
 */
#include "testing/print_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

void PrintServer::write_configuration() const {
  const std::filesystem::path root = folder_.path();
  for (const char* sub :
       {"etc", "etc/ppd", "spool", "cache", "state", "tmp", "log", "bin/backend", "bin/daemon"}) {
    std::filesystem::create_directories(root / sub);
  }
  // ServerBin points into the test folder, so cupsd looks there for this helper too.
  std::filesystem::create_symlink("/usr/lib/cups/daemon/cups-exec", root / "bin/daemon/cups-exec");
  // The backend runs as root, being readable by root alone; it writes the
  // job under another name and renames it, so a test waits for it whole.
  folder_.write("bin/backend/capture",
                "#!/bin/sh\n"
                "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
                "out=${DEVICE_URI#capture:}\n"
                "printf '%s' \"$3\" >\"$out.title\"\n"
                "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi >\"$out.part\" && "
                "mv \"$out.part\" \"$out\"\n");
  chmod((root / "bin/backend/capture").c_str(), 0700);
  folder_.write("cupsd.conf", "LogLevel debug\nListen " + socket() +
                                  "\nBrowsing No\nDefaultAuthType None\nWebInterface No\n"
                                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                  "  </Limit>\n</Policy>\n");
  const std::string r = root.string();
  folder_.write("cups-files.conf",
                "ServerRoot " + r + "/etc\nRequestRoot " + r + "/spool\nCacheDir " + r +
                    "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\nServerBin " + r +
                    "/bin\nDataDir /usr/share/cups\nAccessLog " + r + "/log/access_log\nErrorLog " +
                    r + "/log/error_log\nPageLog " + r + "/log/page_log\nPrintcap " + r +
                    "/printcap\n");
  // The backend strips "capture:" from the device URI and writes to the path that is left, so jobs
  // of the default queue land at output().
  folder_.write("etc/printers.conf",
                "<DefaultPrinter capture>\nDeviceURI capture:" + output().string() +
                    "\nState Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n"
                    "<Printer closed>\nDeviceURI capture:" +
                    r + "/closed.out\nState Idle\nAccepting No\nShared No\n</Printer>\n");
}

bool PrintServer::start() {
  write_configuration();
  const std::filesystem::path root = folder_.path();
  pid_ = fork();
  if (pid_ == 0) {
    // With -f cupsd stays in the foreground, so pid_ remains the server's own process.
    execl(kCupsd, kCupsd, "-f", "-c", (root / "cupsd.conf").c_str(), "-s",
          (root / "cups-files.conf").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 100; ++i) {
    if (std::filesystem::exists(socket())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void PrintServer::pause() const { kill(pid_, SIGSTOP); }
void PrintServer::resume() const { kill(pid_, SIGCONT); }

void PrintServer::stop() {
  if (pid_ <= 0) return;
  // A paused process does not act on SIGTERM until it is continued, and waitpid would block.
  resume();
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Polls for about 10 seconds (200 waits of 50 ms); an empty string means that no job came, or an
// empty one.
std::string PrintServer::received() const {
  for (int i = 0; i < 200 && !std::filesystem::exists(output()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::filesystem::exists(output()) ? folder_.read("capture.out") : "";
}

std::string PrintServer::title() const { return folder_.read("capture.out.title"); }

// Call it between two jobs: received() would return at once with the old capture.out.
void PrintServer::forget_the_job() const {
  std::filesystem::remove(output());
  std::filesystem::remove(folder_ / "capture.out.title");
}

std::string PrintServer::log() const { return folder_.read("log/error_log"); }
