// Scanning one file: its hit records, or one "read-error" record. Never fails.
#pragma once

#include <filesystem>
#include <vector>

#include "analysis/hit.h"

namespace ostrivane {

std::vector<Hit> scan_file(const std::filesystem::path& path);

}  // namespace ostrivane
