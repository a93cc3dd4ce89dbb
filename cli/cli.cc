// The scan and fix commands of ostrivane-cli over the shared scan and repair functions.
#include "cli/cli.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "cli/json.h"
#include "cli/options.h"
#include "analysis/utf8.h"
#include "cli/unified_diff.h"
#include "files/atomic_write.h"
#include "files/batch.h"
#include "files/collect.h"
#include "files/ordered_jobs.h"
#include "files/repair.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

constexpr std::string_view PROGRAM = "ostrivane-cli";

// A PATH argument that is neither a folder nor a file, or a folder that cannot be listed.
struct PathError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The files to scan, in the order the rows are shown. Paths are kept as plain bytes and the
// shown names worked out when needed, so a tree of many files costs little memory.
struct Targets {
  std::vector<std::string> files;
  std::vector<std::uint32_t> origins;  // which PATH argument each file came from
  std::vector<std::string> folders;    // per PATH argument: its text for a folder, "" for a file
  std::vector<UnlistedFolder> unlisted;         // folders that could not be listed, in row order
  std::vector<std::uint32_t> unlisted_origins;  // which PATH argument each came from

  // The name shown for unlisted folder k: relative to its PATH argument, or the path as given.
  std::string unlisted_rel(std::size_t k) const {
    return display_path(path_in_folder(unlisted[k].path, folders[unlisted_origins[k]]));
  }

  // The name shown for file i: relative to its folder, or the path as given for a file.
  std::string rel(std::size_t i) const {
    const std::string& folder = folders[origins[i]];
    return display_path(folder.empty() ? std::string_view(files[i])
                                       : path_in_folder(files[i], folder));
  }
  void add(std::string file, std::uint32_t origin) {
    files.push_back(std::move(file));
    origins.push_back(origin);
  }
};

Targets collect_targets(const CliOptions& options) {
  Targets targets;
  for (const std::string& arg : options.paths) {
    const auto origin = static_cast<std::uint32_t>(targets.folders.size());
    struct stat st;
    if (::stat(arg.c_str(), &st) != 0) {
      throw PathError(display_path(arg) + ": " + errno_text(errno));
    }
    if (S_ISDIR(st.st_mode)) {
      PyFiles found;
      try {
        found = collect_py_files(arg, options.recurse);
      } catch (const FileError& e) {
        throw PathError(e.what());
      }
      targets.folders.push_back(arg);
      for (UnlistedFolder& folder : found.unlisted) {
        folder.before += targets.files.size();
        targets.unlisted.push_back(std::move(folder));
        targets.unlisted_origins.push_back(origin);
      }
      for (std::string& file : found.files) targets.add(std::move(file), origin);
    } else if (S_ISREG(st.st_mode)) {
      targets.folders.emplace_back();
      targets.add(arg, origin);
    } else {
      throw PathError(display_path(arg) + ": neither a folder nor a file");
    }
  }
  return targets;
}

unsigned jobs_of(const CliOptions& options) {
  return options.jobs == 0 ? default_jobs() : options.jobs;
}

int run_scan(const CliOptions& options, const Targets& targets, std::ostream& out,
             std::ostream& err) {
  ScanCounts counts;
  counts.files = targets.files.size();
  std::size_t rows = 0;
  std::string line;
  auto print_rows = [&](const std::string& path, const std::string& rel,
                        const std::vector<Hit>& hits) {
    count_hits(counts, hits);
    for (const Hit& hit : hits) {
      ++rows;
      if (options.format == Format::json) {
        line = hit_json(display_path(path), rel, hit);
      } else {
        line = rel + ":" + std::to_string(hit.line) + ":" + std::to_string(hit.col) + ": " +
               hit.status + ": " + hit.reason;
      }
      line += '\n';
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
  };
  scan_files(
      targets.files, targets.unlisted, jobs_of(options),
      [&](std::size_t i, std::vector<Hit>& hits) {
        print_rows(targets.files[i], targets.rel(i), hits);
      },
      [&](std::size_t k, std::vector<Hit>& hits) {
        print_rows(targets.unlisted[k].path, targets.unlisted_rel(k), hits);
      });
  out.flush();
  err << scan_summary(counts) << "\n";
  return rows == 0 ? EXIT_CLEAN : EXIT_REPORTED;
}

// The distinct files with a "fixable" row, sorted by path, with the name each is shown by.
Targets fixable_targets(const CliOptions& options, const Targets& targets) {
  std::vector<std::size_t> picked;
  scan_files(targets.files, jobs_of(options), [&](std::size_t i, std::vector<Hit>& hits) {
    for (const Hit& hit : hits) {
      if (hit.status == STATUS_FIXABLE) {
        picked.push_back(i);
        break;
      }
    }
  });
  Targets distinct;
  distinct.folders = targets.folders;
  auto path_of = [&](std::size_t i) -> const std::string& { return targets.files[i]; };
  for (const std::size_t i : distinct_files(std::move(picked), path_of)) {
    distinct.add(targets.files[i], targets.origins[i]);
  }
  return distinct;
}

// The options for file i: a file found in a folder PATH is repaired only while it, and the
// name it was found by, lie inside that folder; a file PATH was chosen by name and may lead
// anywhere.
FixOptions fix_options(const Targets& targets, std::size_t i) {
  FixOptions options;
  options.folder = targets.folders[targets.origins[i]];
  return options;
}

struct DiffOutcome {
  std::size_t fixed = 0;
  std::string diff;
  std::string error;  // non-empty when the file failed
};

int run_fix(const CliOptions& options, const Targets& targets, std::ostream& out,
            std::ostream& err) {
  const Targets fixable = fixable_targets(options, targets);
  std::size_t total = 0;
  std::size_t failed = 0;
  // A folder that could not be listed holds files that were neither scanned nor repaired.
  for (const UnlistedFolder& folder : targets.unlisted) {
    err << PROGRAM << ": " << folder.reason << "\n";
  }
  if (options.diff) {
    run_in_order<DiffOutcome>(
        fixable.files.size(), jobs_of(options),
        [&](std::size_t i) {
          DiffOutcome outcome;
          try {
            const FixPlan plan = plan_fix(fixable.files[i], fix_options(fixable, i));
            outcome.fixed = plan.count;
            const std::string rel = fixable.rel(i);
            // The bytes as they are (line ends included): the diff shows exactly the change.
            outcome.diff = unified_diff(decode_utf8(plan.original).text,
                                        decode_utf8(plan.repaired).text, "a/" + rel, "b/" + rel);
          } catch (...) {
            outcome.error = failure_text(fixable.files[i], std::current_exception());
          }
          return outcome;
        },
        [&](std::size_t, DiffOutcome& outcome) {
          if (!outcome.error.empty()) {
            ++failed;
            out.flush();
            err << PROGRAM << ": " << outcome.error << "\n";
            return;
          }
          total += outcome.fixed;
          out << outcome.diff;
        });
    out.flush();
    err << "Would fix " << total << " string(s).\n";
  } else {
    fix_files(
        fixable.files, jobs_of(options),
        [&](std::size_t i) { return fix_options(fixable, i); },
        [&](std::size_t, FixOutcome& outcome) {
      total += outcome.fixed;
      if (outcome.failed) {
        ++failed;
        err << PROGRAM << ": " << outcome.error << "\n";
      }
    });
    err << "Fixed " << total << " string(s).\n";
  }
  if (failed > 0) err << failed << " file(s) failed.\n";
  if (failed > 0 || !targets.unlisted.empty() || (options.diff && total > 0)) {
    return EXIT_REPORTED;
  }
  return EXIT_CLEAN;
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CliOptions options;
  try {
    options = parse_command_line(args);
  } catch (const UsageError& e) {
    err << PROGRAM << ": " << e.what() << "\nTry '" << PROGRAM << " --help'.\n";
    return EXIT_USAGE;
  }
  if (options.help) {
    out << usage_text();
    out.flush();
    return EXIT_CLEAN;
  }
  Targets targets;
  try {
    targets = collect_targets(options);
  } catch (const PathError& e) {
    err << PROGRAM << ": " << e.what() << "\n";
    return EXIT_USAGE;
  }
  return options.command == Command::scan ? run_scan(options, targets, out, err)
                                          : run_fix(options, targets, out, err);
}

}  // namespace ostrivane
