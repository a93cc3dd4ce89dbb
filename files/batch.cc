// Scanning and repairing lists of files in order, shared by the command line and the window.
#include "files/batch.h"

#include <exception>
#include <thread>

#include "files/ordered_jobs.h"
#include "files/repair.h"
#include "files/scan.h"
#include "files/text_file.h"

namespace ostrivane {

unsigned default_jobs() { return std::max(1u, std::thread::hardware_concurrency()); }

namespace {

template <class Paths>
void scan_list(const Paths& files, unsigned jobs,
               const std::function<void(std::size_t, std::vector<Hit>&)>& on_file) {
  run_in_order<std::vector<Hit>>(
      files.size(), jobs, [&](std::size_t i) { return scan_file(files[i]); }, on_file);
}

template <class Paths>
void fix_list(const Paths& files, unsigned jobs,
              const std::function<void(std::size_t, FixOutcome&)>& on_file, bool escape_invalid) {
  run_in_order<FixOutcome>(
      files.size(), jobs,
      [&](std::size_t i) {
        FixOutcome outcome;
        try {
          FixPlan plan = fix_file(files[i], escape_invalid);
          outcome.fixed = plan.count;
          outcome.escaped = plan.escaped;
          outcome.left_alone = std::move(plan.left_alone);
        } catch (...) {
          outcome.failed = true;
          outcome.error = failure_text(files[i], std::current_exception());
        }
        return outcome;
      },
      on_file);
}

}  // namespace

void scan_files(const std::vector<std::filesystem::path>& files, unsigned jobs,
                const std::function<void(std::size_t, std::vector<Hit>&)>& on_file) {
  scan_list(files, jobs, on_file);
}

void scan_files(const std::vector<std::string>& files, unsigned jobs,
                const std::function<void(std::size_t, std::vector<Hit>&)>& on_file) {
  scan_list(files, jobs, on_file);
}

void count_hits(ScanCounts& counts, const std::vector<Hit>& hits) {
  for (const Hit& hit : hits) {
    if (hit.status == STATUS_FIXABLE) {
      ++counts.fixable;
    } else if (hit.status == STATUS_REVIEW) {
      ++counts.review;
    } else {
      ++counts.errors;
    }
  }
}

std::string scan_summary(const ScanCounts& counts) {
  return "Scanned " + std::to_string(counts.files) + " file(s) | " +
         std::to_string(counts.fixable) + " fixable | " + std::to_string(counts.review) +
         " review | " + std::to_string(counts.errors) + " error(s)";
}

std::string failure_text(const std::filesystem::path& path, std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const FileError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return display_path(path) + ": " + e.what();
  } catch (...) {
    return display_path(path) + ": unknown failure";
  }
}

void fix_files(const std::vector<std::filesystem::path>& files, unsigned jobs,
               const std::function<void(std::size_t, FixOutcome&)>& on_file,
               bool escape_invalid) {
  fix_list(files, jobs, on_file, escape_invalid);
}

void fix_files(const std::vector<std::string>& files, unsigned jobs,
               const std::function<void(std::size_t, FixOutcome&)>& on_file,
               bool escape_invalid) {
  fix_list(files, jobs, on_file, escape_invalid);
}

}  // namespace ostrivane
