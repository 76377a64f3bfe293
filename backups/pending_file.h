#pragma once

#include <filesystem>
#include <string>

// A new file made beside the file it is to become and put in place only when
// it is whole, so that a failure or a kill before then leaves the destination
// as it was. A pending file that is never put in place is removed.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Makes an empty file "NAME.new-PID" in the folder of `destination`. False
  // with the system's reason in `error` when it cannot be made.
  bool create(const std::filesystem::path& destination, std::string& error);
  const std::filesystem::path& path() const { return path_; }

  // Syncs the file to disk, renames it to the destination and syncs the
  // folder. A destination that exists is replaced only when `replace`.
  bool put_in_place(bool replace, std::string& error);
  // The same into `destination`, another name in the same folder.
  bool put_in_place(const std::filesystem::path& destination, bool replace, std::string& error);

 private:
  std::filesystem::path destination_;
  std::filesystem::path path_;  // empty when there is no pending file
};
