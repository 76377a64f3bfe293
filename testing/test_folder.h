#pragma once

#include <filesystem>
#include <map>
#include <string>

// A fresh temporary folder for one test, removed with everything in it.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  std::string read(const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;
  // Every file and folder under the folder, by its name relative to it, with
  // its bytes ("(folder)" for a folder, "-> TARGET" for a link): to show that
  // none changed.
  std::map<std::string, std::string> files() const;

 private:
  std::filesystem::path path_;
};
