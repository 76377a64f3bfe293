#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/command_output.h"
#include "testing/tool_fixture.h"

namespace {

// An environment variable set for as long as it lives, or unset when `value`
// is null; then as it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* before = std::getenv(name);
    if (before != nullptr) before_ = before;
    had_ = before != nullptr;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, before_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::string before_;
  bool had_ = false;
};

}  // namespace

TEST(Printout, OutputAppearsOnlyWholeAndARefusalWritesNothing) {
  TestFolder folder;
  ToolRun tool;
  const std::string out = (folder / "out.pdf").string();
  folder.write("bad.prn", std::string("\fHEAD\r\n\0", 8));
  EXPECT_EQ(tool({"pdf", (folder / "bad.prn").string(), out}), 1);
  EXPECT_EQ(tool.err, "vurn-cardfile: pdf " + (folder / "bad.prn").string() +
                          ", line 2: byte 0x00 is not a character of a printer stream; not a "
                          "printer stream, nothing written\n");
  folder.write("empty.prn", "");
  EXPECT_EQ(tool({"pdf", (folder / "empty.prn").string(), out}), 1);
  EXPECT_NE(tool.err.find("nothing to print"), std::string::npos);
  EXPECT_EQ(tool({"pdf", folder.path().string(), out}), 1);
  EXPECT_NE(tool.err.find("Is a directory; nothing written"), std::string::npos) << tool.err;
  // An endless input is read only up to its first fault, never whole.
  EXPECT_EQ(tool({"pdf", "/dev/zero", out}), 1);
  EXPECT_EQ(tool.err,
            "vurn-cardfile: pdf /dev/zero, line 1: byte 0x00 is not a character of a printer "
            "stream; not a printer stream, nothing written\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            2);  // only the inputs

  folder.write("good.prn", "\fHEAD\r\n  1\r");
  EXPECT_EQ(tool({"pdf", (folder / "good.prn").string(), "/dev/full"}), 1);
  EXPECT_EQ(tool.err, "vurn-cardfile: pdf /dev/full: not a regular file; nothing written\n");
  EXPECT_EQ(tool({"pdf", (folder / "good.prn").string(), folder.path().string()}), 1);
  EXPECT_EQ(tool({"pdf", (folder / "good.prn").string(), (folder / "no/such/out.pdf").string()}),
            1);
  EXPECT_NE(tool.err.find("No such file or directory; nothing written"), std::string::npos);

  // A file that is not a PDF is never replaced: not the printout itself, not
  // a card file; an older PDF is.
  folder.write("out.pdf", "the old one");
  EXPECT_EQ(tool({"pdf", (folder / "good.prn").string(), out}), 1);
  EXPECT_EQ(tool.err, "vurn-cardfile: pdf " + out + ": exists and is not a PDF; nothing written\n");
  EXPECT_EQ(tool({"pdf", (folder / "good.prn").string(), (folder / "good.prn").string()}), 1);
  EXPECT_EQ(folder.read("good.prn"), "\fHEAD\r\n  1\r");
  EXPECT_EQ(folder.read("out.pdf"), "the old one");
  folder.write("out.pdf", "%PDF-1.5 an older one");
  EXPECT_EQ(tool({"pdf", (folder / "good.prn").string(), out}), 0) << tool.err;
  EXPECT_TRUE(folder.read("out.pdf").starts_with("%PDF-"));
  EXPECT_NE(folder.read("out.pdf"), "%PDF-1.5 an older one");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            4);  // no pending file is left beside it
}

// The paper is the system's, as PAPERSIZE or the file PAPERCONF names says,
// unless --paper names one; the lines fill a page of any size, centred.
TEST(Printout, ThePagesAreOfThePaperTheSystemOrTheCommandNames) {
  TestFolder folder;
  folder.write("LPT1.PRN",
               "\fHEAD\r\n  1\r\n" + std::string(63, '\n') + std::string(80, 'X') + "\r");
  folder.write("papersize", "letter\n");
  const std::string conf = (folder / "papersize").string();
  const struct {
    const char* papersize;
    const char* paperconf;
    std::vector<std::string> options;
    std::string size;
  } cases[] = {
      {"a4", nullptr, {}, "595 x 842 pts (A4)"},
      {nullptr, conf.c_str(), {}, "612 x 792 pts (letter)"},
      {"A4", conf.c_str(), {}, "595 x 842 pts (A4)"},
      {"a4", nullptr, {"--paper", "letter"}, "612 x 792 pts (letter)"},
      {"letter", nullptr, {"--paper=A4"}, "595 x 842 pts (A4)"},
  };
  const std::string pdf = (folder / "out.pdf").string();
  for (const auto& c : cases) {
    const ScopedEnv papersize("PAPERSIZE", c.papersize);
    const ScopedEnv paperconf("PAPERCONF", c.paperconf);
    std::vector<std::string> args{"pdf"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {(folder / "LPT1.PRN").string(), pdf});
    ToolRun tool;
    ASSERT_EQ(tool(args), 0) << tool.err;
    const std::string info = command_output("pdfinfo " + pdf);
    EXPECT_NE(info.find("Page size:       " + c.size + "\n"), std::string::npos) << c.size << info;
  }

  // On A4 the 80 columns fill the width inside half-inch margins, and the
  // 66 lines sit in the middle of its height.
  const ScopedEnv papersize("PAPERSIZE", "a4");
  const std::string bbox = command_output("pdftotext -bbox " + pdf + " -");
  const auto edge = [&](const std::string& word, const char* attribute) {
    const std::size_t at = bbox.find(">" + word + "<");
    const std::size_t tag = bbox.rfind("<word", at);
    const std::size_t value =
        bbox.find(std::string(attribute) + "=\"", tag) + std::strlen(attribute) + 2;
    return std::stod(bbox.substr(value));
  };
  ASSERT_NE(bbox.find(">HEAD<"), std::string::npos) << bbox;
  EXPECT_NEAR(edge(std::string(80, 'X'), "xMin"), 36, 1);
  EXPECT_NEAR(edge(std::string(80, 'X'), "xMax"), 595 - 36, 1);
  EXPECT_NEAR(edge("HEAD", "yMin"), 842 - edge(std::string(80, 'X'), "yMax"), 4);

  // A name libpaper does not know is a usage error; so is one in the
  // system's setting, which no option mended.
  ToolRun tool;
  EXPECT_EQ(tool({"pdf", "--paper", "a44", (folder / "LPT1.PRN").string(), pdf}), 2);
  EXPECT_EQ(tool.err,
            "vurn-cardfile: pdf: unknown paper 'a44'\n"
            "Try 'vurn-cardfile pdf --help' for more information.\n");
  const ScopedEnv unknown("PAPERSIZE", "a44");
  EXPECT_EQ(tool({"pdf", (folder / "LPT1.PRN").string(), pdf}), 1);
  EXPECT_EQ(tool.err,
            "vurn-cardfile: pdf: the system's paper 'a44' (PAPERSIZE, PAPERCONF or "
            "/etc/papersize) is not known; give --paper NAME; nothing written\n");
}
