// The row window: the literal read again from its file, its escapes marked by whether CPython
// reports them, and the buttons to open the file, copy its location, or for a "review" literal
// that warns, double its invalid escapes.
#include "ui/row_window.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "analysis/utf8.h"
#include "files/repair.h"
#include "files/scan.h"
#include "files/text_file.h"
#include "ui/palette.h"
#include "ui/pixels.h"
#include "ui/row_names.h"
#include "ui/tcl_call.h"

namespace ostrivane {
namespace {

constexpr std::size_t MAX_SOURCE_LINES = 400;  // a longer literal is cut, with a note
constexpr int ROW_WINDOW_OFFSET_X = 60;        // from the main window's top left corner
constexpr int ROW_WINDOW_OFFSET_Y = 220;
constexpr const char* WRAP_LENGTH = "540p";   // labels wrap here: 720 pixels at 96 dpi
constexpr int SOURCE_WIDTH = 100;             // characters
constexpr std::size_t SOURCE_MIN_HEIGHT = 3;  // lines
constexpr std::size_t SOURCE_MAX_HEIGHT = 16;

// A run of source text and the tag that marks it ("" for none).
struct Piece {
  std::string text;
  std::string tag;
};

// What the window shows below the reason.
struct Look {
  std::vector<Piece> source;
  std::size_t source_lines = 0;
  std::vector<Piece> repaired;  // for a fixable literal: its first line after the repair
  std::string note;             // why something is missing, or empty
  bool escapable = false;       // a "review" literal whose invalid escapes the repair can double
};

// Tk takes UTF-8 only: bytes of the file that are not UTF-8 are shown as U+FFFD.
std::string sub(SourceView text, std::size_t from, std::size_t to) {
  return sanitize_utf8(text.substr(from, to - from));
}

// [begin, end) of the whole lines that hold [from, to).
std::pair<std::size_t, std::size_t> whole_lines(SourceView text, std::size_t from, std::size_t to) {
  const std::size_t feed_before = from == 0 ? SourceView::npos : text.rfind('\n', from - 1);
  const std::size_t begin = feed_before == SourceView::npos ? 0 : feed_before + 1;
  std::size_t end = text.find('\n', to > from ? to - 1 : from);
  if (end == SourceView::npos) end = text.size();
  return {begin, end};
}

// The byte offset where a line (from 1) starts, or nothing when the text has fewer lines.
std::optional<std::size_t> line_start(SourceView text, std::size_t line) {
  std::size_t at = 0;
  for (std::size_t n = 1; n < line; ++n) {
    at = text.find('\n', at);
    if (at == SourceView::npos) return std::nullopt;
    ++at;
  }
  return at;
}

// The lines [begin, end) as pieces, cut after MAX_SOURCE_LINES, with each mark tagged.
void add_source(Look& look, SourceView text, std::size_t begin, std::size_t end,
                const std::vector<EscapeMark>& marks) {
  std::size_t lines = 1;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] == '\n' && ++lines > MAX_SOURCE_LINES) {
      const std::size_t more = static_cast<std::size_t>(
          std::count(text.begin() + static_cast<std::ptrdiff_t>(i),
                     text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
      look.note = "The literal continues for " + std::to_string(more) + " more line(s).";
      end = i;
      --lines;
      break;
    }
  }
  look.source_lines = lines;
  std::size_t at = begin;
  for (const EscapeMark& mark : marks) {
    if (mark.start >= end) break;
    if (mark.start > at) look.source.push_back({sub(text, at, mark.start), ""});
    const std::size_t mark_end = std::min(mark.end, end);
    look.source.push_back({sub(text, mark.start, mark_end), mark.valid ? "valid" : "invalid"});
    at = mark_end;
  }
  if (at < end) look.source.push_back({sub(text, at, end), ""});
}

// The first line of the literal as the repair writes it, with the changed letters tagged.
std::vector<Piece> repaired_line(SourceView text, const Hit& hit) {
  const SourceText repaired = apply_fix_to_source(text, hit);
  const auto [begin, end] = whole_lines(text, hit.byte_start, hit.byte_start);
  const std::size_t grown = repaired.size() - text.size();
  const SourceView before = text.substr(begin, end - begin);
  const SourceView after = SourceView(repaired).substr(begin, end - begin + grown);
  std::size_t same_start = 0;
  while (same_start < before.size() && before[same_start] == after[same_start]) ++same_start;
  std::size_t same_end = 0;
  while (same_end < before.size() - same_start &&
         before[before.size() - 1 - same_end] == after[after.size() - 1 - same_end]) {
    ++same_end;
  }
  return {{sub(after, 0, same_start), ""},
          {sub(after, same_start, after.size() - same_end), "repair"},
          {sub(after, after.size() - same_end, after.size()), ""}};
}

// The literal of a row as the scan judges it now: the same record, marks and repair that a
// scan of the file gives; the row is compared with it only to tell that the file changed.
Look look_at(const ResultRow& row, bool all_strings) {
  Look look;
  if (row.line == 0) return look;  // a file that could not be read: the reason says why
  ReadBuffer buffer;
  SourceView text;
  try {
    text = read_text_file(row.file, buffer);
  } catch (const std::exception& error) {
    look.note = error.what();
    return look;
  }
  const std::optional<LiteralLook> literal =
      look_at_literal(text, buffer.encoding, row.line, row.col, all_strings);
  if (!literal) {
    // The tokenizer's failure, or a file changed since the scan: show the line itself.
    if (const std::optional<std::size_t> start = line_start(text, row.line)) {
      const auto [begin, end] = whole_lines(text, *start, *start);
      add_source(look, text, begin, end, {});
    }
    if (!row.lexical_failure) {
      look.note = std::string(all_strings ? "No string literal" : "No triple-quoted literal") +
                  " starts here now: the file has changed since the scan.";
    }
    return look;
  }
  const auto& [hit, repair] = *literal;
  const auto [begin, end] = whole_lines(text, repair.start, repair.end);
  add_source(look, text, begin, end, repair.marks);
  // Bytes that are not valid UTF-8 (in a file that declares no other encoding) are never
  // rewritten.
  const bool writable = buffer.encoding.utf8 ? is_valid_utf8(text) : true;
  if (hit.status != row.status) {
    look.note =
        "The literal has changed since the scan: it is \"" + std::string(hit.status) + "\" now.";
  } else if (hit.status == STATUS_REVIEW) {
    look.escapable = writable && buffer.encoding.repairable && !repair.backslashes.empty();
  } else if (hit.status == STATUS_FIXABLE) {
    if (writable) {
      look.repaired = repaired_line(text, hit);
    } else {
      look.note = "The file is not valid UTF-8, so the repair leaves it alone.";
    }
  }
  return look;
}

const char* status_colour(const std::string& status) {
  if (status == STATUS_FIXABLE) return FIXABLE_FG;
  if (status == STATUS_REVIEW) return REVIEW_FG;
  if (status == STATUS_READ_ERROR) return READ_ERROR_FG;
  return FG;
}

// A read-only text box holding pieces, with its scroll bars in a frame.
void make_text_box(Tcl_Interp* interp, const std::string& frame, const std::vector<Piece>& pieces,
                   std::size_t height, bool scroll) {
  const std::string box = frame + ".text";
  tcl_call(interp, {"frame", frame, "-background", BG});
  tcl_call(interp, {"text",
                    box,
                    "-width",
                    SOURCE_WIDTH,
                    "-height",
                    static_cast<int>(height),
                    "-wrap",
                    "none",
                    "-font",
                    "TkFixedFont",
                    "-background",
                    ENTRY_BG,
                    "-foreground",
                    FG,
                    "-insertbackground",
                    FG,
                    "-relief",
                    "flat",
                    "-borderwidth",
                    4});
  tcl_call(interp, {box, "tag", "configure", "invalid", "-foreground", FIXABLE_FG});
  tcl_call(interp, {box, "tag", "configure", "valid", "-foreground", REVIEW_FG});
  tcl_call(interp, {box, "tag", "configure", "repair", "-foreground", FIXABLE_FG});
  std::vector<Word> insert = {box, "insert", "end"};
  for (const Piece& piece : pieces) {
    insert.emplace_back(piece.text);
    insert.emplace_back(std::vector<std::string>{piece.tag});
  }
  if (!pieces.empty()) tcl_call(interp, insert);
  tcl_call(interp, {box, "configure", "-state", "disabled"});
  tcl_call(interp, {"grid", box, "-row", 0, "-column", 0, "-sticky", "nsew"});
  if (scroll) {
    const std::string vsb = frame + ".vsb";
    const std::string hsb = frame + ".hsb";
    tcl_call(interp, {"ttk::scrollbar", vsb, "-orient", "vertical", "-command", {box, "yview"}});
    tcl_call(interp, {"ttk::scrollbar", hsb, "-orient", "horizontal", "-command", {box, "xview"}});
    tcl_call(interp,
             {box, "configure", "-yscrollcommand", {vsb, "set"}, "-xscrollcommand", {hsb, "set"}});
    tcl_call(interp, {"grid", vsb, "-row", 0, "-column", 1, "-sticky", "ns"});
    tcl_call(interp, {"grid", hsb, "-row", 1, "-column", 0, "-sticky", "ew"});
  }
  tcl_call(interp, {"grid", "columnconfigure", frame, 0, "-weight", 1});
  tcl_call(interp, {"grid", "rowconfigure", frame, 0, "-weight", 1});
}

void make_label(Tcl_Interp* interp, const std::string& path, const std::string& text,
                const char* colour, int row) {
  tcl_call(interp, {"label", path, "-text", text, "-background", BG, "-foreground", colour,
                    "-anchor", "w", "-justify", "left", "-wraplength", WRAP_LENGTH});
  tcl_call(interp,
           {"grid", path, "-row", row, "-column", 0, "-sticky", "ew", "-padx", 8, "-pady", 2});
}

void make_button(Tcl_Interp* interp, const std::string& path, const char* text, Word command,
                 int column) {
  tcl_call(interp, {"button", path, "-text", text, "-width", 14, "-background", BTN, "-foreground",
                    FG, "-command", command});
  tcl_call(interp, {"grid", path, "-row", 0, "-column", column, "-padx", 4});
}

}  // namespace

void close_row_window(Gui& gui) {
  const std::string top(ROW_WINDOW);
  if (tcl_call_text(gui.interp, {"winfo", "exists", top}) == "1") {
    tcl_call(gui.interp, {"destroy", top});
  }
}

void open_row_window(Gui& gui, std::size_t result) {
  const ResultRow& row = gui.results.at(result);
  const Look look = look_at(row, gui.last_scan.all_strings);
  Tcl_Interp* interp = gui.interp;
  const std::string top(ROW_WINDOW);
  const std::string id = row_id(result);

  close_row_window(gui);
  tcl_call(interp, {"toplevel", top, "-background", BG, "-highlightthickness", 1,
                    "-highlightbackground", ACTIVE_BG, "-highlightcolor", ACTIVE_BG});
  tcl_call(interp,
           {"wm", "title", top, shown_file(gui, row) + ", line " + std::to_string(row.line)});
  tcl_call(interp, {"wm", "transient", top, Gui::root});
  // Over the lower part of the main window, below the row it belongs to.
  const int x = std::stoi(tcl_call_text(interp, {"winfo", "rootx", Gui::root})) +
                scaled(gui.scale, ROW_WINDOW_OFFSET_X);
  const int y = std::stoi(tcl_call_text(interp, {"winfo", "rooty", Gui::root})) +
                scaled(gui.scale, ROW_WINDOW_OFFSET_Y);
  tcl_call(interp, {"wm", "geometry", top, "+" + std::to_string(x) + "+" + std::to_string(y)});

  int grid_row = 0;
  make_label(interp, top + ".file", display_path(absolute_file(row)), FG, grid_row++);
  make_label(interp, top + ".place",
             "Line " + std::to_string(row.line) + ", column " + std::to_string(row.col), FG,
             grid_row++);
  make_label(interp, top + ".status", row.status, status_colour(row.status), grid_row++);
  make_label(interp, top + ".reason", row.reason, FG, grid_row++);
  if (!look.source.empty()) {
    const std::size_t height = std::clamp(look.source_lines, SOURCE_MIN_HEIGHT, SOURCE_MAX_HEIGHT);
    make_text_box(interp, top + ".source", look.source, height, true);
    tcl_call(interp, {"grid", top + ".source", "-row", grid_row, "-column", 0, "-sticky", "nsew",
                      "-padx", 8, "-pady", 4});
    tcl_call(interp, {"grid", "rowconfigure", top, grid_row++, "-weight", 1});
  }
  if (!look.repaired.empty()) {
    make_label(interp, top + ".repaired_label", "After the repair:", FG, grid_row++);
    make_text_box(interp, top + ".repaired", look.repaired, 1, false);
    tcl_call(interp, {"grid", top + ".repaired", "-row", grid_row++, "-column", 0, "-sticky", "ew",
                      "-padx", 8, "-pady", 4});
  }
  if (!look.note.empty()) make_label(interp, top + ".note", look.note, STATUS_FG, grid_row++);

  const std::string buttons = top + ".buttons";
  tcl_call(interp, {"frame", buttons, "-background", BG});
  make_button(interp, buttons + ".open", "Open file", Word({"::ostrivane::open_file", id}), 0);
  make_button(interp, buttons + ".copy", "Copy location", Word({"::ostrivane::copy_location", id}),
              1);
  int column = 2;
  if (look.escapable) {
    make_button(interp, buttons + ".escape", "Escape Invalid",
                Word({"::ostrivane::escape_invalid", id}), column++);
  }
  make_button(interp, buttons + ".close", "Close", Word({"destroy", top}), column);
  tcl_call(interp, {"grid", buttons, "-row", grid_row, "-column", 0, "-sticky", "e", "-padx", 4,
                    "-pady", 8});
  tcl_call(interp, {"grid", "columnconfigure", top, 0, "-weight", 1});
  tcl_call(interp, {"bind", top, "<Escape>", {"destroy", top}});
  tcl_call(interp, {"focus", buttons + ".close"});
}

}  // namespace ostrivane
