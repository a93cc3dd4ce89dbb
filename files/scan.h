// Scanning one file: its hit records, or one "read-error" record. Never fails.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/hit.h"
#include "analysis/source_text.h"
#include "analysis/string_finder.h"

namespace ostrivane {

/// The hit records of the file's triple-quoted literals (find_triple_strings of its text), or
/// exactly one "read-error" record, every position 0, whose reason is the failure's text, when
/// reading or analysing fails in any way. Never fails.
std::vector<Hit> scan_file(const std::filesystem::path& path);

/// find_triple_strings of a file's text, with a byte-order mark at its start left out of the
/// analysis as Python leaves it out (a tokenizer reads it as part of a name, so that
/// \uFEFFr"""...""" would look like a name and an unprefixed literal); the positions still
/// count the mark. Throws as find_triple_strings does.
std::vector<Hit> find_triple_strings_in_file(SourceView text);

/// The same, with each record's escape repair (see find_triple_strings), its positions also
/// counting the mark.
std::vector<Hit> find_triple_strings_in_file(SourceView text, std::vector<EscapeRepair>& repairs);

/// The "read-error" record for a failure described by reason.
Hit read_error_hit(std::string reason);

}  // namespace ostrivane
