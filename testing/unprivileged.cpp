/*
 * Runs the tool in a forked child that has dropped root, or directly when the test is not root.
 * What the child's run wrote would be lost with its memory, so it comes back over a pipe as two
 * texts, `out` then `err`, and the status comes back as the exit status.
 */
#include "testing/unprivileged.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr uid_t kNobody = 65534;

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A text with its length before it, so that two texts go through one pipe.
bool send_text(int fd, const std::string& text) {
  const std::uint64_t size = text.size();
  return write_all(fd, reinterpret_cast<const char*>(&size), sizeof size) &&
         write_all(fd, text.data(), text.size());
}

// Takes one text off the front: "abc" uses up 8 + 3 = 11 bytes. False, with nothing taken, when
// the text is incomplete.
bool take_text(std::string& from, std::string& text) {
  std::uint64_t size = 0;
  if (from.size() < sizeof size) return false;
  std::memcpy(&size, from.data(), sizeof size);
  // Subtracting cannot wrap after the check above, while adding a huge `size` could.
  if (from.size() - sizeof size < size) return false;
  text = from.substr(sizeof size, size);
  from.erase(0, sizeof size + size);
  return true;
}

}  // namespace

int tool_without_root(ToolRun& run, const std::vector<std::string>& args,
                      const TestFolder& folder) {
  if (::geteuid() != 0) return run(args);
  ::chmod(folder.path().c_str(), 0777);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return 125;
  const pid_t child = ::fork();
  if (child < 0) return 125;
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The groups first, while the process may still change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
        ::setuid(0) == 0) {
      // Also reached when root can be taken back: the tool does not run then.
      _exit(125);
    }
    const int status = run(args);
    const bool sent = send_text(pipe_fds[1], run.out) && send_text(pipe_fds[1], run.err);
    _exit(sent ? status : 125);
  }
  ::close(pipe_fds[1]);
  // Read to the end before waiting: a child with more output than the pipe holds would block on
  // its write, and the wait would never return.
  std::string received;
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(block, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || !take_text(received, run.out) || !take_text(received, run.err)) {
    return 125;
  }
  return WEXITSTATUS(status);
}
