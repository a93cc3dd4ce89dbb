// The fixture of the in-process window tests.
#include "ui/window_test.h"

namespace ostrivane {

std::ostream& operator<<(std::ostream& out, const Box& box) {
  out << box.kind << " [" << box.title << "] " << box.text;
  if (!box.detail.empty()) out << " | " << box.detail;
  return out;
}

// The scaling and the recording dialogs are set before build_gui, so the window is built with
// them. The main window is then withdrawn, and tests drive it only through Tcl commands.
void WindowTest::SetUp() {
  interp = create_tk_interp();
  gui.interp = interp.get();
  // The default 0 keeps Tk's own scaling.
  if (scaling > 0) tcl_call(gui.interp, {"tk", "scaling", std::to_string(scaling)});
  gui.dialogs.choose_directory = [this](const std::string& title, const std::string& initial) {
    boxes.push_back({"choose", title, initial});
    return next_folder;
  };
  gui.dialogs.show_warning = [this](const std::string& title, const std::string& text,
                                    const std::string& detail) {
    boxes.push_back({"warning", title, text, detail});
  };
  gui.dialogs.show_info = [this](const std::string& title, const std::string& text,
                                 const std::string& detail) {
    boxes.push_back({"info", title, text, detail});
  };
  gui.dialogs.ask_yes_no = [this](const std::string& title, const std::string& text) {
    boxes.push_back({"question", title, text});
    return answer_yes;
  };
  build_gui(gui);
  call({"wm", "withdraw", "."});
}

// Resetting the pointer ends the interpreter after each test.
void WindowTest::TearDown() { interp.reset(); }

std::string WindowTest::call(std::initializer_list<Word> words) {
  return tcl_call_text(gui.interp, words);
}

// Splits the command's list result into UTF-8 strings, one per element, in order.
std::vector<std::string> WindowTest::list(std::initializer_list<Word> words) {
  std::vector<std::string> items;
  for (const TclObj& item : tcl_list_elements(gui.interp, tcl_call(gui.interp, words).get())) {
    items.push_back(tcl_to_utf8(item.get()));
  }
  return items;
}

}  // namespace ostrivane
