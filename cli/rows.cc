// The text and GitHub Actions forms of one scan row.
#include "cli/rows.h"

#include <filesystem>
#include <system_error>

#include "files/text_file.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;

// The escaping of GitHub's workflow commands: a message escapes %, CR and LF; a property
// value also : and ,.
std::string github_escape(std::string_view text, bool property) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string text_row(std::string_view rel, const Hit& hit) {
  return quote_name(rel) + ":" + std::to_string(hit.line) + ":" + std::to_string(hit.col) + ": " +
         std::string(hit.status) + ": " + std::string(hit.reason);
}

std::string github_row(std::string_view path, const Hit& hit) {
  std::string row = hit.status == STATUS_READ_ERROR ? "::error file=" : "::warning file=";
  row += github_escape(path, true);
  if (hit.line > 0) {
    row += ",line=" + std::to_string(hit.line) + ",col=" + std::to_string(hit.col + 1);
  }
  row += ",title=" + github_escape("Ostrivane " + std::string(hit.status), true);
  row += "::" + github_escape(hit.reason, false);
  return row;
}

std::string path_from_cwd(std::string_view path) {
  const fs::path normal = fs::path(path).lexically_normal();
  if (!normal.is_absolute()) return normal.native();
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return normal.native();
  const fs::path relative = normal.lexically_relative(cwd);
  if (relative.empty() || *relative.begin() == "..") return normal.native();
  return relative.native();
}

}  // namespace ostrivane
