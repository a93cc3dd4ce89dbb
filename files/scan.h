// Scanning one file: its hit records, or one "read-error" record. Never fails.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/hit.h"
#include "analysis/source_text.h"
#include "analysis/string_finder.h"
#include "files/folder_root.h"
#include "files/text_file.h"

namespace ostrivane {

/// Choices that change which literals a scan reports and a repair touches.
struct ScanOptions {
  /// Leave out literals whose closing-quote line ends in a "# noqa" comment (is_noqa_comment).
  bool noqa = false;
  /// The folders the files were collected from, opened once: a file whose path starts with
  /// one's path is read from its descriptor (its links followed), never by its whole path.
  std::vector<std::shared_ptr<const FolderRoot>> roots;
  /// Every string literal, not only triple-quoted ones (FindOptions::all_strings).
  bool all_strings = false;
};

/// The hit records of the file's triple-quoted literals (find_triple_strings of its text), or
/// exactly one "read-error" record, every position 0, whose reason is the failure's text, when
/// reading or analysing fails in any way. The file is read into memory that the calling
/// thread keeps for its next file. Never fails.
std::vector<Hit> scan_file(const std::filesystem::path& path, const ScanOptions& options = {});

/// scan_file of a text given as bytes (standard input), read as a file's bytes are
/// (source_from_bytes); name stands for it in the reason of an unexpected failure. Never fails.
std::vector<Hit> scan_bytes(std::string_view bytes, std::string_view name,
                            const ScanOptions& options = {});

/// scan_file, handing each record to on_hit in order instead of keeping them, so that memory
/// stays bounded by the file whatever the number of records. The file is read into `buffer`,
/// which a caller reuses from file to file. Throws only what on_hit throws.
void scan_file(const std::filesystem::path& path, ReadBuffer& buffer,
               const std::function<void(Hit&)>& on_hit, const ScanOptions& options = {});

/// The scan's judgement of one literal of a file's text, for a view of it: the record whose
/// opening quotes stand at (line, col) and its escape repair with the literal's place and
/// escape marks, positions counting a byte-order mark as records do, held back as scan_file
/// holds it back in an encoding that a repair may not rewrite.
struct LiteralLook {
  Hit hit;
  EscapeRepair repair;
};

/// The look at the literal at (line, col) of text (read from a file in encoding), judged as a
/// scan with all_strings judges it, or nothing when no record starts there (the text changed,
/// or it cannot be tokenized). Never fails.
std::optional<LiteralLook> look_at_literal(SourceView text, const SourceEncoding& encoding,
                                           std::size_t line, std::size_t col,
                                           bool all_strings = false);

/// The "read-error" record for a failure described by reason.
Hit read_error_hit(std::string reason);

}  // namespace ostrivane
