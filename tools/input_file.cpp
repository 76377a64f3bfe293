#include "tools/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

std::string input_name(const std::string& name) { return name == "-" ? "standard input" : name; }

bool read_input(const std::string& name, std::string& text, std::string& error) {
  text.clear();
  const bool standard_input = name == "-";
  const int fd = standard_input ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  int failure = 0;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    failure = errno;
  } else if (S_ISDIR(info.st_mode)) {
    failure = EISDIR;
  }
  std::array<char, 65536> chunk{};
  while (failure == 0) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) failure = errno;
      continue;
    }
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  if (!standard_input) ::close(fd);
  if (failure != 0) error = std::strerror(failure);
  return failure == 0;
}

bool read_command_input(const std::string& name, const std::string& what, std::string_view outcome,
                        std::string& text, std::ostream& err) {
  std::string why;
  if (read_input(name, text, why)) return true;
  err << what << "cannot read " << input_name(name) << ": " << why << "; " << outcome << "\n";
  return false;
}
