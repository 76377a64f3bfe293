// The manuals teach a backup with vurn-cardfile backup and restore, never a
// plain copy of the card file: a copy taken while a program writes is torn,
// and a copy put over a card file beside a journal is spoilt by that journal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kSource = SOURCE_DIR;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// True when the sentence tells the reader to copy the card file with a plain
// copy: "cp 1948B ...", "back it up by copying this one file", "copy the card
// file to ...". A sentence that warns against it ("do not ... cp") does not.
bool teaches_a_copy(const std::string& sentence) {
  static const std::regex kNegation(R"(\b(do not|don't|never|unsafe)\b)");
  static const std::regex kCopy(
      R"(\bcp +[\w~./$'"-])"
      R"(|\bby copying\b)"
      R"(|\bcopying (it|this|the|that)( one)?( card)? file\b)"
      R"(|\bcopy (it|1948b|the card file|this file|the file) (to|into|onto|somewhere)\b)");
  const std::string text = lower(sentence);
  return std::regex_search(text, kCopy) && !std::regex_search(text, kNegation);
}

// The sentences of a manual page or a Markdown file: the text without roff's
// requests and escapes or Markdown's quotes, cut after each full stop, colon
// or semicolon; each line of an example block is a sentence of its own.
std::vector<std::string> sentences(const std::filesystem::path& file) {
  std::ifstream in(file);
  const bool roff = file.extension() == ".1";
  std::string text;
  bool example = false;
  for (std::string line; std::getline(in, line);) {
    if (roff) {
      if (line.starts_with(".\\\"")) continue;
      if (line == ".nf" || line == ".fi") example = line == ".nf";
      if (line.starts_with(".")) {
        const std::size_t space = line.find(' ');
        line = space == std::string::npos ? "" : line.substr(space + 1);
      }
      line = std::regex_replace(line, std::regex(R"(\\f[BIRP]|\\&)"), "");
      line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    } else if (line.starts_with("```")) {
      example = !example;
      continue;
    }
    line.erase(std::remove(line.begin(), line.end(), '`'), line.end());
    text += line + (example ? ". " : " ");
  }
  std::vector<std::string> all(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    all.back() += text[i];
    if ((text[i] == '.' || text[i] == ';' || text[i] == ':') && i + 1 < text.size() &&
        text[i + 1] == ' ') {
      all.emplace_back();
    }
  }
  return all;
}

}  // namespace

TEST(Manuals, ASentenceThatTeachesAPlainCopyIsFound) {
  struct Case {
    const char* sentence;
    bool teaches;
  } cases[] = {
      {"Back it up by copying this one file while vurn is not running.", true},
      {"cp 1948B 1948B.bak", true},
      {"cp ~/cards/1948B /media/usb/", true},
      {"Copy the card file to a USB stick.", true},
      {"Do not copy a backup over 1948B with cp: when a program was killed", false},
      {"Never cp 1948B while vurn runs.", false},
      {"Back it up with vurn-cardfile backup 1948B 1948B.backup.", false},
      {"vurn-cardfile dump --csv 1948B > cards.csv gives a copy that a spreadsheet opens", false},
  };
  for (const Case& c : cases) EXPECT_EQ(teaches_a_copy(c.sentence), c.teaches) << c.sentence;
}

TEST(Manuals, NoneTeachesAPlainCopyOfTheCardFile) {
  std::vector<std::filesystem::path> manuals = {kSource / "README.md",
                                                kSource / "docs" / "USING.md"};
  for (const auto& entry : std::filesystem::directory_iterator(kSource / "man")) {
    if (entry.path().extension() == ".1") manuals.push_back(entry.path());
  }
  ASSERT_GE(manuals.size(), 4u);
  for (const std::filesystem::path& manual : manuals) {
    const std::vector<std::string> all = sentences(manual);
    EXPECT_GT(all.size(), 20u) << manual;
    for (const std::string& sentence : all) {
      EXPECT_FALSE(teaches_a_copy(sentence))
          << manual.filename() << " teaches a copy: " << sentence;
    }
  }
}
