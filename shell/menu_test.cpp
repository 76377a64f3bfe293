/*
 * Drives the menu with scripted keys on a fake screen and checks what it draws, which messages it
 * shows and which Next it returns. A script must carry the menu to a switch or an end, since a
 * refused value makes it ask again. The last test leaves the menu aside and runs a small program
 * through the dispatcher, to check fresh starts and a name that is not found.
 */
#include "shell/menu.h"

#include <gtest/gtest.h>

#include "shell/dispatcher.h"
#include "testing/fake_screen.h"

namespace {

struct MenuTest : ::testing::Test {
  FakeScreen screen;

  Next run_menu(std::string_view keys) {
    screen.type(keys);
    Menu menu(screen);
    return menu.run({});
  }
  void expect_switch(const Next& next, const std::string& name, const std::string& team) {
    ASSERT_FALSE(next.ends_run);
    EXPECT_EQ(next.program_name, name);
    EXPECT_EQ(next.parameters, std::vector<std::string>{team});
  }
};

}  // namespace

TEST_F(MenuTest, DrawsEveryItemAtItsPlace) {
  // With no keys the entry stops at once, but the form has been drawn by then and stays on the
  // screen to be read.
  run_menu("");
  EXPECT_EQ(screen.text_at(1, 26, 30), "Vurn's Collection Software 1.0");
  EXPECT_EQ(screen.text_at(2, 28, 22), "Based on Quorvel Guide");
  EXPECT_EQ(screen.text_at(3, 33, 12), "for Baseball");
  EXPECT_EQ(screen.text_at(4, 1, 14), "01 1948 Bowman");
  EXPECT_EQ(screen.line(18).substr(0, 54),
            "A=Lookup           B=Price Collection  C=Shopping List");
  EXPECT_EQ(screen.line(19).substr(0, 56),
            "D=All by No        E=All by Last Nane  F=by Special Code");
  EXPECT_EQ(screen.line(20).substr(0, 21), "    Team 00 Option   ");
}

TEST_F(MenuTest, TeamZeroEndsTheRunWhateverTheOption) {
  // The bare Enter works because the team field starts as "00". X is no option, yet it gives no
  // message, as the team is checked first.
  for (const char* keys : {"\n", "00A\n", "00X\n", "00~\n"}) {
    FakeScreen fresh;
    fresh.type(keys);
    Menu menu(fresh);
    const Next next = menu.run({});
    EXPECT_TRUE(next.ends_run) << keys;
    EXPECT_EQ(next.exit_status, 0);
    // One form and its entry leave two events; a message would come third, at events()[2], where
    // the tests of refused values look for it.
    EXPECT_EQ(fresh.events().size(), 2u) << "no message for " << keys;
  }
}

TEST_F(MenuTest, SwitchesToTheProgramOfEachOption) {
  const std::pair<const char*, const char*> options[] = {
      {"A", "AA "}, {"B", "AB "}, {"C", "AC "},    {"D", "AD "},
      {"E", "AE "}, {"F", "AF "}, {"~", "ADDDAN "}};
  for (const auto& [option, program] : options) {
    // The Tab after the full team field stands where the field moved on by itself.
    for (const char* team : {"01", "01\t", "1\t"}) {
      // A new screen for each case, so that no keys or events carry over from the one before.
      FakeScreen fresh;
      fresh.type(std::string(team) + option + "\n");
      Menu menu(fresh);
      expect_switch(menu.run({}), program, "01");
    }
  }
}

TEST_F(MenuTest, RefusesTeamsAboveOneBeforeLookingAtTheOption) {
  for (const char* team : {"02", "10", "99"}) {
    FakeScreen fresh;
    // The first Enter ends the entry, the second answers the pause, and the third accepts the
    // reset form, whose team "00" ends the run.
    fresh.type(std::string(team) + "A\n" + "\n" + "\n");
    Menu menu(fresh);
    EXPECT_TRUE(menu.run({}).ends_run);
    EXPECT_EQ(fresh.events()[2], "text 21,40 INVALID TEAM") << team;
    EXPECT_EQ(fresh.events()[3], "field 21,60");
  }
}

TEST_F(MenuTest, RefusesOptionsThatAreNotInTheTable) {
  // The lower-case "a" is refused because the option field does not fold to upper case and the
  // table is matched exactly.
  for (const char* option : {" ", "a", "G", "1"}) {
    FakeScreen fresh;
    // "x" and its Enter are used up by the pause, so the last Enter meets a reset form and ends
    // the run with team "00".
    fresh.type(std::string("01") + option + "\n" + "x\n" + "\n");
    Menu menu(fresh);
    EXPECT_TRUE(menu.run({}).ends_run);
    EXPECT_EQ(fresh.events()[2], "text 21,40 INVALID OPTION") << "[" << option << "]";
  }
}

TEST_F(MenuTest, ComesBackInItsFirstCycleStateAfterAMessage) {
  screen.type("01X\n\n");  // the option X, then the pause
  screen.type("1");        // a team of "1 " passes as "01": digits are right-aligned
  screen.type("\tB\n");
  Menu menu(screen);
  const Next next = menu.run({});
  // One form took "01X" and the other "1", Tab, "B"; the message between them is not counted as a
  // form.
  EXPECT_EQ(screen.forms_shown(), 2);
  expect_switch(next, "AB ", "01");
}

TEST_F(MenuTest, StopsWhenTheEntryIsStopped) {
  // Both digits are typed but no Enter follows, so the entry never completes and its status must
  // come through as the exit status.
  const Next next = run_menu("01");  // the script ends as a terminal that went away
  EXPECT_TRUE(next.ends_run);
  EXPECT_EQ(next.exit_status, FakeScreen::kScriptEnded);
}

namespace {

// A program that counts its starts and switches as it is told.
struct Probe final : Program {
  explicit Probe(std::vector<std::string>& log, int& starts) : log_(log), starts_(starts) {}
  Next run(const std::vector<std::string>& parameters) override {
    // The count belongs to the test and goes on across instances, so it picks the next step, while
    // visits_ shows whether the instance is new.
    ++starts_;
    log_.push_back(std::to_string(visits_++) + (parameters.empty() ? "" : " " + parameters[0]));
    if (starts_ == 1) return Next::switch_to_program("P", {"01"});
    // Trailing spaces and no parameters: the name must still find "P", and the "01" of the switch
    // before must not be handed on.
    if (starts_ == 2) return Next::switch_to_program("P   ");
    if (starts_ == 3) return Next::switch_to_program("MISSING ");
    return Next::end_run();
  }
  std::vector<std::string>& log_;
  int& starts_;
  int visits_ = 0;  // a fresh program always starts at 0
};

}  // namespace

TEST(Dispatcher, StartsEveryProgramFreshAndStopsAtAMissingOne) {
  std::vector<std::string> log;
  int starts = 0;
  const Next end = run_programs(
      [&](std::string_view name) -> std::unique_ptr<Program> {
        if (name == "P") return std::make_unique<Probe>(log, starts);
        return nullptr;
      },
      "P");
  // Three starts, each logging visit 0; only the second was given a parameter. The fourth name
  // finds no program, so nothing more is logged.
  EXPECT_EQ(log, (std::vector<std::string>{"0", "0 01", "0"}));
  EXPECT_TRUE(end.ends_run);
  EXPECT_EQ(end.exit_status, 1);
  EXPECT_EQ(end.console, "Failed to find program MISSING");
}
