// The scan and fix commands of ostrivane-cli over the shared scan and repair functions.
#include "cli/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

#include "analysis/utf8.h"
#include "cli/config.h"
#include "cli/excludes.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/rows.h"
#include "cli/unified_diff.h"
#include "files/batch.h"
#include "files/collect.h"
#include "files/collect_parts.h"
#include "files/file_error.h"
#include "files/ordered_jobs.h"
#include "files/path_info.h"
#include "files/path_text.h"
#include "files/repair.h"
#include "files/scan.h"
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
  std::vector<std::shared_ptr<const FolderRoot>> roots;  // per PATH argument: a folder, opened once
  std::vector<UnlistedFolder> unlisted;         // folders that could not be listed, in row order
  std::vector<std::uint32_t> unlisted_origins;  // which PATH argument each came from
  std::vector<std::string> with_recovery_copy;  // files left by a cut-short repair, sorted
  bool all_strings = false;  // a file's configuration asks for every string literal

  // The bytes of unlisted folder k's name in rows: relative to its PATH argument.
  std::string_view unlisted_rel(std::size_t k) const {
    return path_in_folder(unlisted[k].path, folders[unlisted_origins[k]]);
  }

  // The bytes of file i's name in rows: relative to its folder, or the path as given for a file.
  std::string_view rel(std::size_t i) const {
    const std::string& folder = folders[origins[i]];
    return folder.empty() ? std::string_view(files[i]) : path_in_folder(files[i], folder);
  }
  void add(std::string file, std::uint32_t origin) {
    files.push_back(std::move(file));
    origins.push_back(origin);
  }
};

// What applies to a file: the excludes of --exclude and of its configuration (the one --config
// chooses, the nearest above it, or none with --isolated); and whether that configuration asks
// for every string literal.
struct PathSettings {
  std::vector<ExcludeList> excludes;
  bool all_strings = false;
};

// The settings that --exclude and a configuration (or none) give.
PathSettings settings_with(const CliOptions& options, std::optional<ProjectConfig> config) {
  PathSettings settings;
  if (!options.excludes.empty()) settings.excludes.push_back({"", options.excludes});
  if (config) {
    settings.excludes.push_back(std::move(config->excludes));
    settings.all_strings = config->all_strings;
  }
  return settings;
}

// Whether a file is excluded: --exclude patterns match the path as given, a configuration's
// patterns its real path (when known), since the configuration's place is that of the folder
// the kernel resolves.
bool excluded(const std::vector<ExcludeList>& lists, std::string_view file,
              std::string_view real_file) {
  return std::any_of(lists.begin(), lists.end(), [&](const ExcludeList& list) {
    return is_excluded(list, list.base.empty() || real_file.empty() ? file : real_file);
  });
}

// The real path of a file or folder collected from folder: real_folder (the folder's real
// path, "" when not known, which gives "") and the part of the path below folder.
std::string real_path_below(std::string_view file, std::string_view folder,
                            std::string_view real_folder) {
  if (real_folder.empty()) return "";
  const std::string_view below = path_in_folder(file, folder);
  if (below.size() == file.size()) return std::string(real_folder);  // the folder itself
  return join_path(std::string(real_folder), below);
}

// The real path of the folder a file PATH stands in (its own last link is not followed), or
// "" when it cannot be resolved.
std::string real_folder_of_file(const std::string& arg) {
  const std::filesystem::path given(arg);
  const std::filesystem::path parent = given.has_parent_path() ? given.parent_path() : ".";
  return real_folder_path(path_text(parent));
}

// The settings of each folder, each pyproject.toml read once (pre-commit names many files of
// few folders): the nearest configuration at or above the folder with a [tool.ostrivane]
// table, or with --config or --isolated the same for every folder.
class FolderSettings {
 public:
  explicit FolderSettings(const CliOptions& options)
      : options_(options), none_(settings_with(options, std::nullopt)) {
    if (options.isolated) {
      fixed_ = none_;
    } else if (!options.config.empty()) {
      fixed_ = settings_with(options, read_config(options.config));
    }
  }

  // The settings of a folder given by its real path (absolute).
  const PathSettings& of(const std::string& folder) {
    if (fixed_) return *fixed_;
    auto found = by_folder_.find(folder);
    if (found != by_folder_.end()) return found->second;
    const std::string candidate = join_path(folder, "pyproject.toml");
    std::optional<ProjectConfig> config;
    if (path_info(candidate).kind == PathKind::file) config = read_config(candidate);
    const std::string parent = parent_folder(folder);
    PathSettings settings =
        config || parent.empty() ? settings_with(options_, std::move(config)) : of(parent);
    return by_folder_.emplace(folder, std::move(settings)).first->second;
  }

  // The settings of a file or folder by its real path, or when that is not known ("") by the
  // folder the path as given names (itself, or the folder a file stands in).
  const PathSettings& of_path(const std::string& real, const std::string& given) {
    if (!real.empty()) return of(parent_folder(real));
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(given, error).lexically_normal();
    if (error) return none_;
    if (path_info(path_text(folder)).kind != PathKind::folder) folder = folder.parent_path();
    if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
    return of(path_text(folder));
  }

 private:
  const CliOptions& options_;
  PathSettings none_;  // no configuration found
  std::optional<PathSettings> fixed_;
  std::map<std::string, PathSettings> by_folder_;
};

Targets collect_targets(const CliOptions& options) {
  Targets targets;
  FolderSettings settings(options);
  for (const std::string& arg : options.paths) {
    const auto origin = static_cast<std::uint32_t>(targets.folders.size());
    const PathInfo info = path_info(arg);
    if (info.kind == PathKind::missing) throw PathError(display_path(arg) + ": " + info.why);
    // A folder is opened once, here: its files are collected, read for repair and written
    // through this descriptor, and its configuration is that of its real place.
    std::shared_ptr<const FolderRoot> root;
    std::string real_folder;
    if (info.kind == PathKind::folder) {
      try {
        root = open_folder_root(arg);
      } catch (const FileError& e) {
        throw PathError(e.what());
      }
      real_folder = root->real;
    } else {
      real_folder = real_folder_of_file(arg);
    }
    // Each file and folder takes the configuration nearest to its real place.
    const auto is_out = [&](const std::string& file, const std::string& folder) {
      const std::string real = real_path_below(file, folder, real_folder);
      const PathSettings& own = settings.of_path(real, file);
      targets.all_strings = targets.all_strings || own.all_strings;
      return !own.excludes.empty() && excluded(own.excludes, file, real);
    };
    targets.roots.push_back(root);
    if (info.kind == PathKind::folder) {
      PyFiles found;
      try {
        found = gather_py_files(root->fd.get(), arg, options.recurse);
      } catch (const FileError& e) {
        throw PathError(e.what());
      }
      targets.folders.push_back(arg);
      // Each unlisted folder goes before the first kept file that sorts after it.
      std::size_t next = 0;
      for (std::size_t i = 0; i <= found.files.size(); ++i) {
        for (; next < found.unlisted.size() && found.unlisted[next].before <= i; ++next) {
          UnlistedFolder& unlisted = found.unlisted[next];
          if (is_out(unlisted.path, arg)) continue;
          unlisted.before = targets.files.size();
          targets.unlisted.push_back(std::move(unlisted));
          targets.unlisted_origins.push_back(origin);
        }
        if (i < found.files.size() && !is_out(found.files[i], arg)) {
          targets.add(std::move(found.files[i]), origin);
        }
      }
      for (std::string& file : found.with_recovery_copy) {
        if (!is_out(file, arg)) targets.with_recovery_copy.push_back(std::move(file));
      }
    } else if (info.kind == PathKind::file) {
      targets.folders.emplace_back();
      const std::string name = path_text(std::filesystem::path(arg).filename());
      const std::string real = real_folder.empty() ? "" : join_path(real_folder, name);
      const PathSettings& own = settings.of_path(real, arg);
      targets.all_strings = targets.all_strings || own.all_strings;
      if (!excluded(own.excludes, arg, real)) targets.add(arg, origin);
    } else {
      throw PathError(display_path(arg) + ": neither a folder nor a file");
    }
  }
  std::sort(targets.with_recovery_copy.begin(), targets.with_recovery_copy.end());
  return targets;
}

// Where the summary lines go: standard error, or nowhere with --quiet.
std::ostream& summaries(const CliOptions& options, std::ostream& err) {
  static std::ostream nowhere(nullptr);
  return options.quiet ? nowhere : err;
}

// The summary line of the literals that warn and were left as they are, when there are any.
void summarise_left_alone(const CliOptions& options, std::ostream& err, std::size_t left) {
  if (left > 0) {
    summaries(options, err) << left << " string(s) that Python warns about left as they are.\n";
  }
}

unsigned jobs_of(const CliOptions& options) {
  return options.jobs == 0 ? default_jobs() : options.jobs;
}

ScanOptions scan_options_of(const CliOptions& options, const Targets* targets = nullptr) {
  ScanOptions scan;
  scan.noqa = options.noqa;
  scan.all_strings = options.all_strings;
  if (targets != nullptr) {
    for (const auto& root : targets->roots) {
      if (root) scan.roots.push_back(root);
    }
  }
  return scan;
}

// Whether a row is printed and counts toward the exit status: --select and --only-invalid
// both apply.
bool selected(const CliOptions& options, const Hit& hit) {
  if (options.only_invalid && !warns_or_failed(hit)) return false;
  return options.select.empty() || std::find(options.select.begin(), options.select.end(),
                                             hit.status) != options.select.end();
}

// Counts a file's records and writes those that are selected as rows in the chosen format
// (path as given, rel relative to its PATH for JSON; text and GitHub rows show the path from
// the working directory); returns how many it wrote. line is reused from row to row.
std::size_t write_rows(const CliOptions& options, const std::string& path, std::string_view rel,
                       const std::vector<Hit>& hits, ScanCounts& counts, std::ostream& out,
                       std::string& line) {
  count_hits(counts, hits);
  std::size_t rows = 0;
  std::string shown;
  for (const Hit& hit : hits) {
    if (!selected(options, hit)) continue;
    if (shown.empty()) shown = path_from_cwd(path);
    ++rows;
    switch (options.format) {
      case Format::json:
        line = hit_json(path, rel, hit, options.all_strings);
        break;
      case Format::github:
        line = github_row(shown, hit);
        break;
      case Format::text:
        line = text_row(shown, hit);
        break;
    }
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  return rows;
}

int run_scan(const CliOptions& options, const Targets& targets, std::ostream& out,
             std::ostream& err) {
  ScanCounts counts;
  counts.files = targets.files.size();
  std::size_t rows = 0;
  std::string line;
  auto print_rows = [&](const std::string& path, std::string_view rel,
                        const std::vector<Hit>& hits) {
    rows += write_rows(options, path, rel, hits, counts, out, line);
  };
  scan_files(
      targets.files, jobs_of(options),
      [&](std::size_t i, std::vector<Hit>& hits) {
        print_rows(targets.files[i], targets.rel(i), hits);
      },
      scan_options_of(options, &targets), targets.unlisted,
      [&](std::size_t k, std::vector<Hit>& hits) {
        print_rows(targets.unlisted[k].path, targets.unlisted_rel(k), hits);
      });
  out.flush();
  summaries(options, err) << scan_summary(counts) << "\n";
  return rows == 0 ? EXIT_CLEAN : EXIT_REPORTED;
}

// The distinct files with a "fixable" row (with --escape-invalid also a "review" row that
// warns), sorted by path, with the name each is shown by. The reason of each file that cannot
// be read (which may hold a literal to repair) is added to unreadable, in list order.
Targets fixable_targets(const CliOptions& options, const Targets& targets,
                        std::vector<std::string>& unreadable) {
  std::vector<std::size_t> picked;
  scan_files(
      targets.files, jobs_of(options),
      [&](std::size_t i, std::vector<Hit>& hits) {
        for (const Hit& hit : hits) {
          if (hit.status == STATUS_READ_ERROR) {
            unreadable.emplace_back(hit.reason);
            break;
          }
          // A file with a literal that warns is planned too, to name the literals left alone.
          if (hit.status == STATUS_FIXABLE ||
              (hit.status == STATUS_REVIEW && hit.warns && !hit.lexical_failure)) {
            // A file's records may come in several parts: each file is picked once. One with a
            // recovery copy beside it is left as it is (run_fix names it).
            const auto& with_copy = targets.with_recovery_copy;
            if ((picked.empty() || picked.back() != i) &&
                !std::binary_search(with_copy.begin(), with_copy.end(), targets.files[i])) {
              picked.push_back(i);
            }
            break;
          }
        }
      },
      scan_options_of(options, &targets));
  Targets distinct;
  distinct.folders = targets.folders;
  distinct.roots = targets.roots;
  auto path_of = [&](std::size_t i) -> const std::string& { return targets.files[i]; };
  for (const std::size_t i : distinct_files(std::move(picked), path_of)) {
    distinct.add(targets.files[i], targets.origins[i]);
  }
  return distinct;
}

// The repair the command line asks for: with --escape-invalid the invalid escapes of "review"
// literals are doubled too.
FixOptions fix_options(const CliOptions& cli) {
  FixOptions options;
  options.noqa = cli.noqa;
  options.backup = cli.backup;
  options.escape_invalid = cli.escape_invalid;
  options.all_strings = cli.all_strings;
  return options;
}

// The options for file i: a file found in a folder PATH is repaired only while it, and the
// name it was found by, lie inside that folder; a file PATH was chosen by name and may lead
// anywhere.
FixOptions fix_options(const CliOptions& cli, const Targets& targets, std::size_t i) {
  FixOptions options = fix_options(cli);
  options.root = targets.roots[targets.origins[i]];
  return options;
}

// Names each literal that warns but keeps its escapes, with the reason, one line each.
void write_left_alone(std::ostream& err, std::string_view rel, const std::vector<LeftAlone>& list) {
  for (const LeftAlone& l : list) {
    err << place_text(display_path_text(rel), l.line, l.col) << ": left alone: " << l.reason
        << "\n";
  }
}

int run_fix(const CliOptions& options, const Targets& targets, std::ostream& out,
            std::ostream& err) {
  std::vector<std::string> unreadable;
  const Targets fixable = fixable_targets(options, targets, unreadable);
  std::size_t total = 0;
  std::size_t escaped = 0;
  // A file that cannot be read may hold a literal to repair: it is named and counts as failed.
  std::size_t failed = unreadable.size();
  for (const std::string& reason : unreadable) err << PROGRAM << ": " << reason << "\n";
  // A recovery copy means a repair was cut short: the file is named and left as it is, whether
  // or not it still needs a repair, until a person has looked.
  const std::vector<std::string>& with_copy = targets.with_recovery_copy;
  for (const std::string& file : with_copy) {
    err << PROGRAM << ": " << recovery_copy_message(file, file + std::string(RECOVERY_SUFFIX))
        << "\n";
  }
  failed += with_copy.size();
  // A folder that could not be listed holds files that were neither scanned nor repaired.
  for (const UnlistedFolder& folder : targets.unlisted) {
    err << PROGRAM << ": " << folder.reason << "\n";
  }
  // A literal that warns and is left as it is fails the run, so that a fix hook stops.
  std::size_t left = 0;
  const auto report_left_alone = [&](std::string_view rel, const std::vector<LeftAlone>& list) {
    write_left_alone(err, rel, list);
    left += list.size();
  };
  if (options.diff) {
    plan_files(
        fixable.files, jobs_of(options),
        [&](std::size_t i) { return fix_options(options, fixable, i); },
        [&](std::size_t i, PlanOutcome& outcome) {
          if (outcome.failed) {
            ++failed;
            out.flush();
            err << PROGRAM << ": " << outcome.error << "\n";
            return;
          }
          const FixPlan& plan = outcome.plan;
          total += plan.counts.raw_prefix;
          escaped += plan.counts.escaped;
          // Paths from the working directory, so that git apply and patch -p1 take the diff
          // there; the bytes as they are (line ends included): the diff shows exactly the change.
          const std::string shown = path_from_cwd(fixable.files[i]);
          out << unified_diff(plan.original, plan.repaired, quote_name("a/" + generic_path(shown)),
                              quote_name("b/" + generic_path(shown)));
          report_left_alone(shown, plan.left_alone);
        });
    out.flush();
    summaries(options, err) << fix_summary(total, escaped, options.escape_invalid, true);
  } else {
    fix_files(
        fixable.files, jobs_of(options),
        [&](std::size_t i) { return fix_options(options, fixable, i); },
        [&](std::size_t i, FixOutcome& outcome) {
          total += outcome.fixed;
          escaped += outcome.escaped;
          report_left_alone(path_from_cwd(fixable.files[i]), outcome.left_alone);
          if (outcome.failed) {
            ++failed;
            err << PROGRAM << ": " << outcome.error << "\n";
          }
        });
    summaries(options, err) << fix_summary(total, escaped, options.escape_invalid);
  }
  if (failed > 0) summaries(options, err) << failed << " file(s) failed.\n";
  summarise_left_alone(options, err, left);
  if (failed > 0 || left > 0 || !targets.unlisted.empty() ||
      (options.diff && total + escaped > 0)) {
    return EXIT_REPORTED;
  }
  return EXIT_CLEAN;
}

int run_text(const CliOptions& options, const std::string& bytes, const std::string& name,
             bool skip, std::ostream& out, std::ostream& err);

// scan - and fix -: one text from standard input, named by --stdin-filename (or "-").
int run_stdin(const CliOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  const std::string name = options.stdin_filename.empty() ? "-" : options.stdin_filename;
  std::string bytes;
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    // The stream's own text names a library function; errno says what happened.
    const int error = errno;
    err << PROGRAM << ": cannot read standard input: " << errno_text(error) << "\n";
    return EXIT_REPORTED;
  }
  if (in.bad()) {
    err << PROGRAM << ": cannot read standard input\n";
    return EXIT_REPORTED;
  }
  // The configuration of the working directory, or of the folder of --stdin-filename.
  const PathSettings settings = FolderSettings(options).of_path("", name);
  const bool skip = !options.stdin_filename.empty() && excluded(settings.excludes, name, "");
  if (settings.all_strings && !options.all_strings) {
    CliOptions with_all = options;
    with_all.all_strings = true;
    return run_text(with_all, bytes, name, skip, out, err);
  }
  return run_text(options, bytes, name, skip, out, err);
}

// scan - and fix - of the text read: rows or the repaired text on out.
int run_text(const CliOptions& options, const std::string& bytes, const std::string& name,
             bool skip, std::ostream& out, std::ostream& err) {
  if (options.command == Command::scan) {
    ScanCounts counts;
    std::size_t rows = 0;
    if (!skip) {
      counts.files = 1;
      const std::vector<Hit> hits = scan_bytes(bytes, quote_name(name), scan_options_of(options));
      std::string line;
      rows = write_rows(options, name, name, hits, counts, out, line);
    }
    out.flush();
    summaries(options, err) << scan_summary(counts) << "\n";
    return rows == 0 ? EXIT_CLEAN : EXIT_REPORTED;
  }
  std::size_t fixed = 0;
  std::size_t escaped = 0;
  std::size_t left = 0;
  std::string result = bytes;
  if (!skip) {
    std::string failure;
    try {
      // The same repair as a file's: line ends and everything else stay as they are.
      FixPlan plan = plan_bytes(bytes, fix_options(options));
      fixed = plan.counts.raw_prefix;
      escaped = plan.counts.escaped;
      write_left_alone(err, name, plan.left_alone);
      left = plan.left_alone.size();
      result = std::move(plan.repaired);
      if (options.diff) {
        result = unified_diff(bytes, result, quote_name("a/" + name), quote_name("b/" + name));
      }
    } catch (const NotRepairableError& e) {
      failure = "cannot fix " + quote_name(name) + ": " + e.what();
    } catch (...) {
      failure = failure_text(name, std::current_exception());
    }
    if (!failure.empty()) {
      err << PROGRAM << ": " << failure << "\n";
      summaries(options, err) << fix_summary(0, 0, false, options.diff) << "1 file(s) failed.\n";
      return EXIT_REPORTED;
    }
  } else if (options.diff) {
    result.clear();
  }
  out.write(result.data(), static_cast<std::streamsize>(result.size()));
  out.flush();
  summaries(options, err) << fix_summary(fixed, escaped, options.escape_invalid, options.diff);
  summarise_left_alone(options, err, left);
  return left > 0 || (options.diff && fixed + escaped > 0) ? EXIT_REPORTED : EXIT_CLEAN;
}

// The run of one command line; exit_zero tells whether --exit-zero was given.
int run_command(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err, bool& exit_zero) {
  CliOptions options;
  try {
    options = parse_command_line(args);
    exit_zero = options.exit_zero;
  } catch (const UsageError& e) {
    err << PROGRAM << ": " << e.what() << "\nTry '" << PROGRAM << " --help'.\n";
    return EXIT_USAGE;
  }
  if (options.help || options.version) {
    out << (options.help ? usage_text() : version_text());
    out.flush();
    return EXIT_CLEAN;
  }
  if (options.paths.size() == 1 && options.paths[0] == "-") {
    try {
      return run_stdin(options, in, out, err);
    } catch (const ConfigError& e) {
      err << PROGRAM << ": " << e.what() << "\n";
      return EXIT_USAGE;
    }
  }
  ThreadShortageScope shortage([&](std::size_t started, std::size_t wanted) {
    err << PROGRAM << ": could start only " << started << " of " << wanted
        << " threads; going on with " << std::max<std::size_t>(started, 1) << "\n";
  });
  Targets targets;
  try {
    targets = collect_targets(options);
  } catch (const PathError& e) {
    err << PROGRAM << ": " << e.what() << "\n";
    return EXIT_USAGE;
  } catch (const ConfigError& e) {
    err << PROGRAM << ": " << e.what() << "\n";
    return EXIT_USAGE;
  }
  // A configuration that asks for every string literal asks it for the whole run.
  if (targets.all_strings) options.all_strings = true;
  return options.command == Command::scan ? run_scan(options, targets, out, err)
                                          : run_fix(options, targets, out, err);
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::istringstream nothing;
  return run_cli(args, nothing, out, err);
}

int run_cli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err) {
  bool exit_zero = false;
  const int status = run_command(args, in, out, err, exit_zero);
  return exit_zero && status == EXIT_REPORTED ? EXIT_CLEAN : status;
}

}  // namespace ostrivane
