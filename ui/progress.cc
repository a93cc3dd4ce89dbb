// The busy cursor and throttled progress texts in the status line.
#include "ui/progress.h"

#include "ui/tcl_call.h"

namespace ostrivane {

// A comma goes before each digit that has a multiple of three digits from it to the end: for 28980
// (five digits), i = 2 leaves three, giving "28,980".
std::string with_thousands(std::size_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

BusyCursor::BusyCursor(Gui& gui) : interp_(gui.interp) {
  try {
    // A root that is held already is left alone: held_ stays false, so this destructor never
    // releases a hold it did not make.
    if (tcl_call_text(interp_, {"tk", "busy", "status", Gui::root}) == "1") return;
    tcl_call(interp_, {"tk", "busy", "hold", Gui::root, "-cursor", "watch"});
    held_ = true;
    tcl_call(interp_, {"update", "idletasks"});  // the cursor shows before the work starts
  } catch (...) {
  }
}

BusyCursor::~BusyCursor() {
  if (!held_) return;
  try {
    tcl_call(interp_, {"tk", "busy", "forget", Gui::root});
  } catch (...) {
  }
}

// earlier_ is the status text at construction, which the destructor puts back.
ProgressLine::ProgressLine(Gui& gui)
    : gui_(gui), earlier_(get_tcl_var(gui.interp, Gui::status_var)) {}

ProgressLine::~ProgressLine() {
  // The text is restored only when a progress text was shown and finish() was never called.
  if (finished_ || !shown_) return;
  try {
    set_tcl_var(gui_.interp, Gui::status_var, earlier_);
  } catch (...) {
  }
}

void ProgressLine::show_count(std::string_view verb, std::size_t done, std::size_t total) {
  const auto now = std::chrono::steady_clock::now();
  // Only show_count is throttled; show_now always writes, and both reset the interval's start.
  if (shown_ && now - last_shown_ < gui_.progress_interval) return;
  show(std::string(verb) + " " + with_thousands(done) + " of " + with_thousands(total) +
       " files...");
}

void ProgressLine::show_now(const std::string& text) { show(text); }

void ProgressLine::show(const std::string& text) {
  set_tcl_var(gui_.interp, Gui::status_var, text);
  shown_ = true;
  last_shown_ = std::chrono::steady_clock::now();
  tcl_call(gui_.interp, {"update", "idletasks"});
}

}  // namespace ostrivane
