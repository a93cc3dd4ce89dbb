// Scanning one file: its hit records, or one "read-error" record. Never fails.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/hit.h"
#include "analysis/source_text.h"
#include "analysis/string_finder.h"

namespace ostrivane {

/// Choices that change which literals a scan reports and a repair touches.
struct ScanOptions {
  /// Leave out literals whose closing-quote line ends in a "# noqa" comment (drop_noqa_hits).
  bool noqa = false;
};

/// The hit records of the file's triple-quoted literals (find_triple_strings of its text), or
/// exactly one "read-error" record, every position 0, whose reason is the failure's text, when
/// reading or analysing fails in any way. Never fails.
std::vector<Hit> scan_file(const std::filesystem::path& path, const ScanOptions& options = {});

/// scan_file of a text given as bytes (standard input), decoded as a file is; name stands for
/// it in the reason of an unexpected failure. Never fails.
std::vector<Hit> scan_bytes(std::string_view bytes, std::string_view name,
                            const ScanOptions& options = {});

/// find_triple_strings of a file's text, with a byte-order mark at its start left out of the
/// analysis as Python leaves it out (a tokenizer reads it as part of a name, so that
/// \uFEFFr"""...""" would look like a name and an unprefixed literal); the positions still
/// count the mark. With options.noqa, suppressed literals are left out. Throws as
/// find_triple_strings does.
std::vector<Hit> find_triple_strings_in_file(SourceView text, const ScanOptions& options = {});

/// The same, with each record's escape repair (see find_triple_strings), its positions also
/// counting the mark; a suppressed literal's repair is left out with its record.
std::vector<Hit> find_triple_strings_in_file(SourceView text, std::vector<EscapeRepair>& repairs,
                                             const ScanOptions& options = {});

/// The "read-error" record for a failure described by reason.
Hit read_error_hit(std::string reason);

}  // namespace ostrivane
