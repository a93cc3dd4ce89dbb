// The [tool.ostrivane] table of a project's pyproject.toml, read with toml++.
#include "cli/config.h"

#include <toml++/toml.h>

#include <filesystem>
#include <system_error>

#include "files/path_text.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;

std::string where(const std::string& file, const toml::source_region& source) {
  return display_path(file) + ":" + std::to_string(source.begin.line);
}

// Adds the strings of one list of the table.
void add_patterns(const std::string& file, const toml::node& node, std::string_view key,
                  std::vector<std::string>& patterns) {
  const toml::array* array = node.as_array();
  if (array == nullptr) {
    throw ConfigError(where(file, node.source()) + ": [tool.ostrivane] " + std::string(key) +
                      " must be a list of strings");
  }
  for (const toml::node& item : *array) {
    const auto text = item.value<std::string>();
    if (!text) {
      throw ConfigError(where(file, item.source()) + ": [tool.ostrivane] " + std::string(key) +
                        " must be a list of strings");
    }
    patterns.push_back(*text);
  }
}

}  // namespace

std::optional<ProjectConfig> read_config(const std::string& pyproject) {
  toml::table document;
  try {
    document = toml::parse_file(pyproject);
  } catch (const toml::parse_error& e) {
    const std::string_view description = e.description();
    // toml++ names a file it cannot open by this description, without a line.
    if (e.source().begin.line == 0 || description.starts_with("File could not be opened")) {
      throw ConfigError("cannot read " + display_path(pyproject) + ": " + std::string(description));
    }
    throw ConfigError(where(pyproject, e.source()) + ": " + std::string(description));
  }
  const toml::node* tool = document.get("tool");
  const toml::table* table = nullptr;
  if (tool != nullptr && tool->is_table()) {
    const toml::node* ours = tool->as_table()->get("ostrivane");
    if (ours != nullptr) {
      table = ours->as_table();
      if (table == nullptr) {
        throw ConfigError(where(pyproject, ours->source()) + ": tool.ostrivane must be a table");
      }
    }
  }
  if (table == nullptr) return std::nullopt;
  ProjectConfig config;
  ExcludeList& list = config.excludes;
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(pyproject), ec).lexically_normal();
  list.base = path_text(absolute.parent_path());
  for (const auto& [key, node] : *table) {
    if (key == "exclude" || key == "extend-exclude") {
      add_patterns(pyproject, node, key.str(), list.patterns);
    } else if (key == "all-strings") {
      const std::optional<bool> value = node.value<bool>();
      if (!value || !node.is_boolean()) {
        throw ConfigError(where(pyproject, node.source()) + ": all-strings must be true or false");
      }
      config.all_strings = *value;
    } else {
      // A plain key is shown in single quotes; one with control characters or other bytes
      // that could forge a line or drive a terminal is quoted as file names are.
      const std::string shown = quote_name(key.str());
      throw ConfigError(where(pyproject, node.source()) + ": unknown key " +
                        (shown == key.str() ? "'" + shown + "'" : shown) + " in [tool.ostrivane]");
    }
  }
  return config;
}

}  // namespace ostrivane
