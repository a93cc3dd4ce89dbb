// Scanning one file, turning every failure into a single "read-error" record.
#include "files/scan.h"

#include <exception>

#include "analysis/string_finder.h"
#include "files/text_file.h"

namespace ostrivane {

Hit read_error_hit(std::string reason) {
  Hit hit;
  hit.status = STATUS_READ_ERROR;
  hit.reason = std::move(reason);
  return hit;
}

std::vector<Hit> scan_file(const std::filesystem::path& path) {
  try {
    const TextFile file = read_text_file(path);
    return find_triple_strings(file.text);
  } catch (const std::exception& e) {
    return {read_error_hit(e.what())};
  } catch (...) {
    return {read_error_hit("unknown failure while scanning " + display_path(path))};
  }
}

}  // namespace ostrivane
