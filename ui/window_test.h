// The fixture of the in-process window tests: the window built without an event loop in a
// fresh temporary folder, its dialogs replaced by stand-ins that record what they were asked.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "files/test_support.h"
#include "ui/gui.h"
#include "ui/tcl_call.h"

namespace ostrivane {

// Python sources whose literals have a known status.
inline constexpr const char* TWO_FIXABLE = "x = \"\"\"\\d\"\"\"\ny = \"\"\"\\w+\"\"\"\n";
inline constexpr const char* REVIEW_THEN_FIXABLE = "z = b\"\"\"\\d\"\"\"\nw = \"\"\"\\s\"\"\"\n";
inline constexpr const char* ONE_FIXABLE = "def f():\n    \"\"\"Matches \\d.\"\"\"\n";

/// One dialog the window opened, as its stand-in recorded it.
struct Box {
  std::string kind;  // "choose", "warning", "info" or "question"
  std::string title;
  std::string text;
  std::string detail{};  // a warning's detail text, when the fixture records it
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& box);

/// The window with recording dialogs: choose_directory answers next_folder, ask_yes_no
/// answers answer_yes, each records a Box in boxes. show_warning_detail is left unset (the
/// window then shows a failure's summary with show_warning); a fixture that sets it records
/// the detail. SetUp throws Tk's message when there is no display.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// The result of a Tcl command given as words; throws TclError when it fails.
  std::string call(std::initializer_list<Word> words);
  /// The elements of the list a Tcl command returns; throws TclError when it fails.
  std::vector<std::string> list(std::initializer_list<Word> words);

  testing::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  InterpPtr interp;
  Gui gui;
  std::vector<Box> boxes;
  std::optional<std::string> next_folder;
  bool answer_yes = true;
  double scaling = 0;  // when set, Tk's scaling (pixels per point) before the window is built
};

}  // namespace ostrivane
