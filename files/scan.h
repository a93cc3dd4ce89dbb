// Scanning one file: its hit records, or one "read-error" record. Never fails.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/hit.h"

namespace ostrivane {

/// The hit records of the file's triple-quoted literals (find_triple_strings of its text), or
/// exactly one "read-error" record, every position 0, whose reason is the failure's text, when
/// reading or analysing fails in any way. Never fails.
std::vector<Hit> scan_file(const std::filesystem::path& path);

/// The "read-error" record for a failure described by reason.
Hit read_error_hit(std::string reason);

}  // namespace ostrivane
