// Scanning and repairing lists of files, on several threads, with results in list order.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/hit.h"
#include "files/collect.h"
#include "files/repair.h"
#include "files/scan.h"

namespace ostrivane {

/// The number of threads to use when none is asked for: the number of cores, at least 1.
unsigned default_jobs();

/// What a scan hands on for one file (or one folder that could not be listed): its index
/// and its records.
using RecordsOf = std::function<void(std::size_t index, std::vector<Hit>& hits)>;

/// scan_file of every file (paths held as plain bytes, as gather_py_files gives them) on
/// `jobs` threads; on_file(i, hits) is called on the calling thread for files[i] in list
/// order, so the output of any number of jobs is the same: once per file, or, when one job
/// scans (jobs 1 or a single file), several times in a row for a file with many records, each
/// time with the next part of them. Only a few files (WINDOW_PER_JOB × jobs) are in flight at
/// once. Each folder of unlisted is given as one "read-error" record (its reason) in its place
/// among the files: on_folder(k, hits) for unlisted[k] is called just before the call for
/// files[unlisted[k].before] (after the last file when that is files.size()). An exception from
/// on_file or on_folder stops the scan and is rethrown.
void scan_files(const std::vector<std::string>& files, unsigned jobs, const RecordsOf& on_file,
                const ScanOptions& options = {}, const std::vector<UnlistedFolder>& unlisted = {},
                const RecordsOf& on_folder = {});

/// The files to repair from the entries picked (those with a "fixable" row): their indexes,
/// sorted by byte comparison of path_of(index), each path once, and each file (the same
/// device and inode, links followed) once, by its first path.
std::vector<std::size_t> distinct_files(
    std::vector<std::size_t> picked, const std::function<const std::string&(std::size_t)>& path_of);

/// The counters that a scan's summary shows.
struct ScanCounts {
  std::size_t files = 0;
  std::size_t fixable = 0;
  std::size_t review = 0;
  std::size_t errors = 0;
};

/// Counts one file's records: "fixable", "review", and any other status as an error.
void count_hits(ScanCounts& counts, const std::vector<Hit>& hits);

/// "Scanned {files} file(s) | {fixable} fixable | {review} review | {errors} error(s)"
std::string scan_summary(const ScanCounts& counts);

/// The part of scan_summary after the files: "{fixable} fixable | {review} review | {errors}
/// error(s)"
std::string counts_summary(const ScanCounts& counts);

/// The rows that "only literals Python warns about" keeps: a literal CPython 3.12 warns about,
/// and every failure (a text the tokenizer rejects, a file that cannot be read).
bool warns_or_failed(const Hit& hit);

/// The counts of a fix: "Fixed {fixed} string(s).\n", and with escape_invalid "Escaped
/// {escaped} string(s).\n"; with would, as a diff says them ("Would fix", "Would escape").
std::string fix_summary(std::size_t fixed, std::size_t escaped, bool escape_invalid,
                        bool would = false);

/// The outcome of repairing one file.
struct FixOutcome {
  std::size_t fixed = 0;              // literals given r
  std::size_t escaped = 0;            // literals whose invalid escapes were doubled
  std::vector<LeftAlone> left_alone;  // literals that warn and were left as they are
  bool failed = false;
  std::string error;     // when failed: what happened, naming the file
  Fingerprint original;  // when written: the bytes read (the backup's), for undo_repair
  Fingerprint repaired;  // and the bytes written
};

/// repair_file of every file (paths held as plain bytes) on `jobs` threads, files[i] with the
/// options options_of(i), with on_file(i, outcome) called on the calling thread in list order. A
/// failure of one file is its outcome; the others go on. A file reached again (by another path, a
/// link or a hard link: the same device and inode) is repaired only the first time; its later
/// entries get an outcome of 0 literals.
void fix_files(const std::vector<std::string>& files, unsigned jobs,
               const std::function<FixOptions(std::size_t index)>& options_of,
               const std::function<void(std::size_t index, FixOutcome& outcome)>& on_file);

/// What planning the repair of one file (plan_fix) gave: the plan, or the failure.
struct PlanOutcome {
  FixPlan plan;
  bool failed = false;
  std::string error;  // when failed: what happened, naming the file
};

/// plan_fix of every file on `jobs` threads, with on_file(i, outcome) called on the calling
/// thread in list order; a failure of one file is its outcome and the others go on. Writes
/// nothing.
void plan_files(const std::vector<std::string>& files, unsigned jobs,
                const std::function<FixOptions(std::size_t index)>& options_of,
                const std::function<void(std::size_t index, PlanOutcome& outcome)>& on_file);

/// For each path, whether the file it leads to (the same device and inode, links followed)
/// was already reached by an earlier path of the list. A path that cannot be reached counts
/// as a file of its own.
std::vector<bool> repeated_files(const std::vector<std::string>& files);

/// The text of a failure for a user: what() of a FileError (which names the file), or the
/// file's name followed by what() for any other failure.
std::string failure_text(const std::filesystem::path& path, std::exception_ptr failure);

}  // namespace ostrivane
