// Running Tcl commands from C++: every value is one Tcl_Obj word, never script text.
#pragma once

#include <tcl.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrivane {

/// A Tcl command that failed; what() is the interpreter's result text.
struct TclError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// An owning reference to a Tcl_Obj.
class TclObj {
 public:
  explicit TclObj(Tcl_Obj* obj) : obj_(obj) { Tcl_IncrRefCount(obj_); }
  TclObj(const TclObj& other) : obj_(other.obj_) { Tcl_IncrRefCount(obj_); }
  TclObj& operator=(const TclObj& other);
  ~TclObj() { Tcl_DecrRefCount(obj_); }
  Tcl_Obj* get() const { return obj_; }

 private:
  Tcl_Obj* obj_;
};

/// A Tcl string object holding UTF-8 text; invalid byte sequences become U+FFFD.
TclObj tcl_string(std::string_view utf8);

/// The text of a Tcl object as standard UTF-8 (no modified NUL, no surrogate pairs).
std::string tcl_to_utf8(Tcl_Obj* obj);

/// The elements of a Tcl list; throws TclError when obj is not a list.
std::vector<TclObj> tcl_list_elements(Tcl_Interp* interp, Tcl_Obj* obj);

/// One word of a command: a text, a number, or a list of texts.
struct Word {
  Word(const char* text) : obj(tcl_string(text)) {}
  Word(std::string_view text) : obj(tcl_string(text)) {}
  Word(const std::string& text) : obj(tcl_string(text)) {}
  Word(int number) : obj(Tcl_NewIntObj(number)) {}
  Word(std::initializer_list<std::string_view> items);
  Word(const std::vector<std::string>& items);
  Word(TclObj value) : obj(std::move(value)) {}
  TclObj obj;
};

/// Runs one command at global level with Tcl_EvalObjv and returns its result. Throws TclError
/// with the interpreter's message when the command fails.
TclObj tcl_call(Tcl_Interp* interp, std::initializer_list<Word> words);

/// tcl_call for a command whose number of words is known only at run time.
TclObj tcl_call(Tcl_Interp* interp, const std::vector<Word>& words);

/// tcl_call, with the result as UTF-8 text.
std::string tcl_call_text(Tcl_Interp* interp, std::initializer_list<Word> words);

/// Sets a global variable to a text.
void set_tcl_var(Tcl_Interp* interp, std::string_view name, std::string_view utf8);

/// The text of a global variable; throws TclError when it does not exist.
std::string get_tcl_var(Tcl_Interp* interp, std::string_view name);

/// The value of a global variable read as a Tcl boolean; throws TclError when it is missing or
/// not a boolean.
bool get_tcl_bool_var(Tcl_Interp* interp, std::string_view name);

}  // namespace ostrivane
