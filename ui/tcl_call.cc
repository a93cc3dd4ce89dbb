// Running Tcl commands from C++ with Tcl_EvalObjv, and converting texts in both directions.
#include "ui/tcl_call.h"

#include <utility>

#include "analysis/utf8.h"

namespace ostrivane {
namespace {

// Tcl keeps its encodings until Tcl_Finalize; looking "utf-8" up once is enough.
Tcl_Encoding utf8_encoding() {
  static Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
  return encoding;
}

// Invalid bytes become U+FFFD first. The text then goes through Tcl's utf-8 encoding into Tcl's
// internal form, so a NUL byte in the text is kept.
Tcl_Obj* new_string_obj(std::string_view utf8) {
  std::string clean = sanitize_utf8(utf8);
  Tcl_DString converted;
  Tcl_ExternalToUtfDString(utf8_encoding(), clean.data(), static_cast<int>(clean.size()),
                           &converted);
  Tcl_Obj* obj = Tcl_NewStringObj(Tcl_DStringValue(&converted), Tcl_DStringLength(&converted));
  // Tcl_NewStringObj has copied the text, so the DString can be freed.
  Tcl_DStringFree(&converted);
  return obj;
}

// Each item becomes one list element, converted exactly as a single word is. The returned TclObj
// holds the list's only reference.
TclObj new_list(auto&& items) {
  TclObj list(Tcl_NewListObj(0, nullptr));
  for (const auto& item : items) {
    Tcl_ListObjAppendElement(nullptr, list.get(), new_string_obj(item));
  }
  return list;
}

}  // namespace

// Incrementing before decrementing keeps self-assignment from freeing the object.
TclObj& TclObj::operator=(const TclObj& other) {
  Tcl_IncrRefCount(other.obj_);
  Tcl_DecrRefCount(obj_);
  obj_ = other.obj_;
  return *this;
}

TclObj tcl_string(std::string_view utf8) { return TclObj(new_string_obj(utf8)); }

// This is the reverse of new_string_obj: Tcl's internal form is converted back to standard UTF-8.
std::string tcl_to_utf8(Tcl_Obj* obj) {
  int length = 0;
  const char* text = Tcl_GetStringFromObj(obj, &length);
  Tcl_DString converted;
  Tcl_UtfToExternalDString(utf8_encoding(), text, length, &converted);
  std::string out(Tcl_DStringValue(&converted),
                  static_cast<std::size_t>(Tcl_DStringLength(&converted)));
  Tcl_DStringFree(&converted);
  return out;
}

std::vector<TclObj> tcl_list_elements(Tcl_Interp* interp, Tcl_Obj* obj) {
  // Holding a reference frees an object that has no other owner when the function returns,
  // including when it throws. Each element is wrapped in its own TclObj before then.
  TclObj held(obj);
  int count = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(interp, held.get(), &count, &items) != TCL_OK) {
    // A null interp has no result to report, so a fixed text is used.
    throw TclError(interp ? Tcl_GetStringResult(interp) : "not a list");
  }
  return std::vector<TclObj>(items, items + count);
}

Word::Word(std::initializer_list<std::string_view> items) : obj(new_list(items)) {}

Word::Word(const std::vector<std::string>& items) : obj(new_list(items)) {}

namespace {

template <class Words>
TclObj call_words(Tcl_Interp* interp, const Words& words) {
  // The words hold a reference to each object for the whole call.
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  for (const Word& word : words) objv.push_back(word.obj.get());
  // Each word is passed as an object, never parsed as script, so $, [ ] and spaces in a text reach
  // the command unchanged.
  if (Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL) != TCL_OK) {
    throw TclError(tcl_to_utf8(Tcl_GetObjResult(interp)));
  }
  // The result is wrapped at once, so it stays valid after later calls replace the interpreter's
  // result.
  return TclObj(Tcl_GetObjResult(interp));
}

}  // namespace

TclObj tcl_call(Tcl_Interp* interp, std::initializer_list<Word> words) {
  return call_words(interp, words);
}

TclObj tcl_call(Tcl_Interp* interp, const std::vector<Word>& words) {
  return call_words(interp, words);
}

std::string tcl_call_text(Tcl_Interp* interp, std::initializer_list<Word> words) {
  return tcl_to_utf8(tcl_call(interp, words).get());
}

void set_tcl_var(Tcl_Interp* interp, std::string_view name, std::string_view utf8) {
  TclObj var_name = tcl_string(name);
  TclObj value = tcl_string(utf8);
  if (Tcl_ObjSetVar2(interp, var_name.get(), nullptr, value.get(),
                     TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) == nullptr) {
    throw TclError(tcl_to_utf8(Tcl_GetObjResult(interp)));
  }
}

std::string get_tcl_var(Tcl_Interp* interp, std::string_view name) {
  TclObj var_name = tcl_string(name);
  Tcl_Obj* value =
      Tcl_ObjGetVar2(interp, var_name.get(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (value == nullptr) throw TclError(tcl_to_utf8(Tcl_GetObjResult(interp)));
  return tcl_to_utf8(value);
}

bool get_tcl_bool_var(Tcl_Interp* interp, std::string_view name) {
  TclObj var_name = tcl_string(name);
  Tcl_Obj* value =
      Tcl_ObjGetVar2(interp, var_name.get(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  int flag = 0;
  // A missing variable and a value that is not a boolean both throw with the interpreter's
  // message. Values such as "1", "yes" or "true" give true.
  if (value == nullptr || Tcl_GetBooleanFromObj(interp, value, &flag) != TCL_OK) {
    throw TclError(tcl_to_utf8(Tcl_GetObjResult(interp)));
  }
  return flag != 0;
}

}  // namespace ostrivane
