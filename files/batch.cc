// Scanning and repairing lists of files in order, shared by the command line and the window.
#include "files/batch.h"

#include <algorithm>
#include <exception>
#include <set>
#include <thread>

#include "files/collect.h"
#include "files/ordered_jobs.h"
#include "files/repair.h"
#include "files/scan.h"
#include "files/text_file.h"

namespace ostrivane {

// hardware_concurrency returns 0 when it cannot tell, so the result is at least 1.
unsigned default_jobs() { return std::max(1u, std::thread::hardware_concurrency()); }

namespace {

// Records handed on at once when a file is scanned on the calling thread.
constexpr std::size_t HITS_PER_PART = 4096;

void scan_list(const std::vector<std::string>& files, unsigned jobs,
               const std::function<void(std::size_t, std::vector<Hit>&)>& on_file,
               const ScanOptions& options) {
  if (jobs <= 1 || files.size() <= 1) {
    // One file at a time on this thread, its records handed on in parts as they are found:
    // memory stays bounded by the largest file, whatever the number of records.
    std::vector<Hit> part;
    ReadBuffer buffer;  // freed when the scan ends, so a repair after it has the memory
    for (std::size_t i = 0; i < files.size(); ++i) {
      // Tells whether a full part of this file has already gone out, so a file with no records
      // still gets one call with an empty list, while a file with exactly 4096 records gets no
      // extra empty call.
      bool handed = false;
      scan_file(
          files[i], buffer,
          [&](Hit& hit) {
            part.push_back(std::move(hit));
            if (part.size() < HITS_PER_PART) return;
            // on_file may thus be called several times for one index, each time with up to
            // HITS_PER_PART records in the order found; part is cleared afterwards, so on_file may
            // move from it.
            on_file(i, part);
            part.clear();
            handed = true;
          },
          options);
      if (!part.empty() || !handed) on_file(i, part);
      part.clear();
    }
    return;
  }
  // With several jobs each file's records arrive as one whole list per file rather than in parts.
  run_in_order<std::vector<Hit>>(
      files.size(), jobs, [&](std::size_t i) { return scan_file(files[i], options); }, on_file);
}

std::vector<bool> repeated_in(const std::vector<std::string>& files) {
  std::vector<bool> repeated(files.size(), false);
  // Files are compared by file_id_of rather than by path text; the first occurrence stays unmarked
  // and later ones are marked, e.g. [a, b, a] gives [false, false, true]; a path without an id is
  // never marked.
  std::set<FileId> seen;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (const std::optional<FileId> id = file_id_of(files[i])) {
      repeated[i] = !seen.insert(*id).second;
    }
  }
  return repeated;
}

void fix_list(const std::vector<std::string>& files, unsigned jobs,
              const std::function<FixOptions(std::size_t)>& options_of,
              const std::function<void(std::size_t, FixOutcome&)>& on_file) {
  // Decided before any job starts, so that two jobs never repair one file.
  const std::vector<bool> repeated = repeated_in(files);
  run_in_order<FixOutcome>(
      files.size(), jobs,
      [&](std::size_t i) {
        FixOutcome outcome;
        // A repeated file is not repaired; it gets a default-constructed outcome.
        if (repeated[i]) return outcome;
        // Any exception becomes a failed outcome with its text, so one bad file does not stop the
        // rest of the list.
        try {
          FixResult result = repair_file(files[i], options_of(i));
          outcome.fixed = result.counts.raw_prefix;
          outcome.escaped = result.counts.escaped;
          outcome.left_alone = std::move(result.left_alone);
          outcome.original = result.original;
          outcome.repaired = result.repaired;
        } catch (...) {
          outcome.failed = true;
          outcome.error = failure_text(files[i], std::current_exception());
        }
        return outcome;
      },
      on_file);
}

}  // namespace

void scan_files(const std::vector<std::string>& files, unsigned jobs, const RecordsOf& on_file,
                const ScanOptions& options, const std::vector<UnlistedFolder>& unlisted,
                const RecordsOf& on_folder) {
  // Walks unlisted once across all calls, so its entries must be ordered by before.
  std::size_t next = 0;
  auto folders_before = [&](std::size_t file) {
    // Each folder whose before is at most i is reported just ahead of file i's first records;
    // those with before past the last file come out at the end.
    for (; next < unlisted.size() && unlisted[next].before <= file; ++next) {
      // Each folder gets a single read-error record, and on_folder receives its index in unlisted.
      std::vector<Hit> hits{read_error_hit(unlisted[next].reason)};
      on_folder(next, hits);
    }
  };
  scan_list(
      files, jobs,
      [&](std::size_t i, std::vector<Hit>& hits) {
        // Repeated calls for one file report nothing more, since next has already moved past its
        // folders.
        folders_before(i);
        on_file(i, hits);
      },
      options);
  // Also reports every folder when files is empty.
  folders_before(files.size());
}

std::vector<std::size_t> distinct_files(
    std::vector<std::size_t> picked,
    const std::function<const std::string&(std::size_t)>& path_of) {
  // Stable sort then unique keeps, for each path text, the index that came first among equal
  // paths, e.g. picked [2, 0, 1] with paths b, a, a gives [0, 2]; the result is ordered by path,
  // not by index.
  std::stable_sort(picked.begin(), picked.end(),
                   [&](std::size_t a, std::size_t b) { return path_of(a) < path_of(b); });
  picked.erase(std::unique(picked.begin(), picked.end(),
                           [&](std::size_t a, std::size_t b) { return path_of(a) == path_of(b); }),
               picked.end());
  std::vector<std::string> paths;
  paths.reserve(picked.size());
  for (const std::size_t i : picked) paths.push_back(path_of(i));
  // Paths that differ as text but name one file are then dropped, keeping the first in path order.
  const std::vector<bool> repeated = repeated_in(paths);
  std::vector<std::size_t> distinct;
  for (std::size_t k = 0; k < picked.size(); ++k) {
    if (!repeated[k]) distinct.push_back(picked[k]);
  }
  return distinct;
}

void count_hits(ScanCounts& counts, const std::vector<Hit>& hits) {
  for (const Hit& hit : hits) {
    // Every status other than fixable and review, read errors included, counts as an error.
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
  return "Scanned " + std::to_string(counts.files) + " file(s) | " + counts_summary(counts);
}

std::string counts_summary(const ScanCounts& counts) {
  return std::to_string(counts.fixable) + " fixable | " + std::to_string(counts.review) +
         " review | " + std::to_string(counts.errors) + " error(s)";
}

bool warns_or_failed(const Hit& hit) {
  return hit.warns || hit.lexical_failure || hit.status == STATUS_READ_ERROR;
}

std::string fix_summary(std::size_t fixed, std::size_t escaped, bool escape_invalid, bool would) {
  std::string text = (would ? "Would fix " : "Fixed ") + std::to_string(fixed) + " string(s).\n";
  // The escaped line appears only when escaping invalid strings was asked for.
  if (escape_invalid) {
    text += (would ? "Would escape " : "Escaped ") + std::to_string(escaped) + " string(s).\n";
  }
  return text;
}

std::string failure_text(const std::filesystem::path& path, std::exception_ptr failure) {
  // Rethrown to sort by type: a FileError's text already names the path, so it is used as it is;
  // other failures get the path put in front.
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

void fix_files(const std::vector<std::string>& files, unsigned jobs,
               const std::function<FixOptions(std::size_t)>& options_of,
               const std::function<void(std::size_t, FixOutcome&)>& on_file) {
  fix_list(files, jobs, options_of, on_file);
}

void plan_files(const std::vector<std::string>& files, unsigned jobs,
                const std::function<FixOptions(std::size_t)>& options_of,
                const std::function<void(std::size_t, PlanOutcome&)>& on_file) {
  // Unlike fix_list there is no check for repeated files here, so every listed path gets its own
  // plan.
  run_in_order<PlanOutcome>(
      files.size(), jobs,
      [&](std::size_t i) {
        PlanOutcome outcome;
        try {
          outcome.plan = plan_fix(files[i], options_of(i));
        } catch (...) {
          outcome.failed = true;
          outcome.error = failure_text(files[i], std::current_exception());
        }
        return outcome;
      },
      on_file);
}

std::vector<bool> repeated_files(const std::vector<std::string>& files) {
  return repeated_in(files);
}

}  // namespace ostrivane
