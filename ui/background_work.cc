// Long work on a thread of its own while this thread keeps the window alive.
#include "ui/background_work.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ui/palette.h"
#include "ui/progress.h"
#include "ui/tcl_call.h"

namespace ostrivane {
namespace {

constexpr const char* STOP_BUTTON = ".btn_stop";
// How long the window waits for the work between two rounds of its events.
constexpr auto EVENT_PERIOD = std::chrono::milliseconds(20);

int stop_command(ClientData data, Tcl_Interp*, int, Tcl_Obj* const[]) {
  Gui& gui = *static_cast<Gui*>(data);
  if (gui.working) gui.stop_asked = true;
  return TCL_OK;
}

// The window's close button: at once when nothing runs, otherwise the window hides now and the
// handler that runs the work destroys it when the work has stopped.
int close_command(ClientData data, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
  Gui& gui = *static_cast<Gui*>(data);
  try {
    if (!gui.working) {
      tcl_call(interp, {"destroy", Gui::root});
      return TCL_OK;
    }
    gui.stop_asked = true;
    gui.close_asked = true;
    tcl_call(interp, {"wm", "withdraw", Gui::root});
  } catch (...) {
  }
  return TCL_OK;
}

// While the work runs: other handlers do nothing, and Stop stands in the start button's place
// with the focus, above the busy window so that it alone takes clicks.
class WorkScope {
 public:
  WorkScope(Gui& gui, std::string_view start_button) : gui_(gui), start_(start_button) {
    gui_.working = true;
    gui_.stop_asked = false;
    Tcl_Interp* interp = gui_.interp;
    try {
      earlier_focus_ = tcl_call_text(interp, {"focus"});
      std::vector<Word> place = {"grid", STOP_BUTTON};
      for (const TclObj& option :
           tcl_list_elements(interp, tcl_call(interp, {"grid", "info", start_}).get())) {
        place.emplace_back(option);
      }
      tcl_call(interp, {STOP_BUTTON, "configure", "-width",
                        TclObj(tcl_call(interp, {start_, "cget", "-width"}))});
      tcl_call(interp, {"grid", "remove", start_});
      tcl_call(interp, place);
      tcl_call(interp, {"raise", STOP_BUTTON});
      tcl_call(interp, {"focus", STOP_BUTTON});
    } catch (...) {
      restore();
      throw;
    }
  }
  ~WorkScope() { restore(); }
  WorkScope(const WorkScope&) = delete;
  WorkScope& operator=(const WorkScope&) = delete;

 private:
  void restore() {
    gui_.working = false;
    if (gui_.close_asked) return;  // the window goes
    Tcl_Interp* interp = gui_.interp;
    try {
      tcl_call(interp, {"grid", "remove", STOP_BUTTON});
      tcl_call(interp, {"grid", start_});
      if (!earlier_focus_.empty() &&
          tcl_call_text(interp, {"winfo", "exists", earlier_focus_}) == "1") {
        tcl_call(interp, {"focus", earlier_focus_});
      }
    } catch (...) {
    }
  }

  Gui& gui_;
  std::string start_;
  std::string earlier_focus_;
};

// Handles the events that are waiting, for at most one period, so that a flood of them
// cannot keep the work from being looked at.
void handle_waiting_events() {
  const auto until = std::chrono::steady_clock::now() + EVENT_PERIOD;
  while (std::chrono::steady_clock::now() < until &&
         Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
  }
}

}  // namespace

void stop_point(const Gui& gui) {
  if (gui.stop_asked.load(std::memory_order_relaxed)) throw WorkStopped{};
}

WorkEnd run_responsive(Gui& gui, std::string_view start_button, const std::function<void()>& work,
                       const std::function<void()>& on_tick) {
  BusyCursor busy(gui);
  WorkScope scope(gui, start_button);

  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool stopped = false;
  std::exception_ptr failure;
  auto run_work = [&] {
    try {
      work();
    } catch (const WorkStopped&) {
      stopped = true;
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard lock(mutex);
    done = true;
    ended.notify_one();
  };
  std::thread worker;
  try {
    worker = std::thread(run_work);
  } catch (const std::system_error&) {
    run_work();  // no thread to be had: the work runs here, and the window waits for it
  }

  std::exception_ptr tick_failure;
  for (;;) {
    if (!tick_failure) {
      try {
        on_tick();
      } catch (...) {
        tick_failure = std::current_exception();  // the work is still waited for
        gui.stop_asked = true;
      }
    }
    handle_waiting_events();
    std::unique_lock lock(mutex);
    if (ended.wait_for(lock, EVENT_PERIOD, [&] { return done; })) break;
  }
  if (worker.joinable()) worker.join();

  if (failure) std::rethrow_exception(failure);
  if (tick_failure) std::rethrow_exception(tick_failure);
  if (gui.close_asked) return WorkEnd::closing;
  return stopped ? WorkEnd::stopped : WorkEnd::finished;
}

void setup_background_work(Gui& gui) {
  Tcl_Interp* interp = gui.interp;
  Tcl_CreateObjCommand(interp, "::ostrivane::stop", stop_command, &gui, nullptr);
  Tcl_CreateObjCommand(interp, "::ostrivane::close_window", close_command, &gui, nullptr);
  tcl_call(interp, {"button", STOP_BUTTON, "-text", "Stop", "-width", 10, "-background", BTN,
                    "-foreground", FG, "-command", "::ostrivane::stop"});
  tcl_call(interp, {"bind", Gui::root, "<Escape>", "::ostrivane::stop"});
  tcl_call(interp, {"wm", "protocol", Gui::root, "WM_DELETE_WINDOW", "::ostrivane::close_window"});
}

}  // namespace ostrivane
