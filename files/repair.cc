// Adding the r prefix to a file's fixable literals, and on request doubling the backslash of
// invalid escapes, as edits of its bytes, with a backup.
#include "files/repair.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "analysis/utf8.h"
#include "files/display_name.h"
#include "files/fd.h"
#include "files/file_site.h"
#include "files/scan.h"
#include "files/signal_hold.h"
#include "files/source_encoding.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

bool is_u_prefix(std::string_view prefix) { return prefix == "u" || prefix == "U"; }

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// True for a byte that an r placed right after it would join to form a longer name (every
// byte of a character past ASCII is 0x80 or more).
bool joins_name(char byte) {
  const auto c = static_cast<unsigned char>(byte);
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c >= 0x80;
}

// One repair: the bytes from start up to hit.byte_index are replaced by text.
struct Edit {
  std::size_t start;
  SourceView text;
};

// A u prefix becomes r; otherwise r goes before the quotes. A literal that stands right after
// a name or keyword (return"""\d""") gets " r", since "returnr" would be a different name. A
// byte-order mark at the start is no such character: Python drops it before reading.
Edit edit_of(SourceView src, const Hit& hit) {
  if (hit.byte_index > src.size() || hit.byte_start > hit.byte_index) {
    throw std::out_of_range("repair position outside the text");
  }
  if (is_u_prefix(hit.prefix)) return {hit.byte_start, "r"};
  if (hit.byte_start == hit.byte_index && hit.byte_index > 0 &&
      joins_name(src[hit.byte_index - 1]) &&
      !(hit.byte_index == BOM.size() && src.starts_with(BOM))) {
    return {hit.byte_index, " r"};
  }
  return {hit.byte_index, "r"};
}

// Offsets in a file's bytes of byte offsets of its text (source_from_bytes of the bytes), for
// offsets asked in increasing order: the text's offset plus the number of CRs that turning
// CR LF into LF removed before it. A lone CR became one LF in place, so it moves nothing. An
// offset of a line end itself maps to its first byte; repairs are never made there.
class OriginalOffsets {
 public:
  explicit OriginalOffsets(std::string_view bytes) : bytes_(bytes) {}

  std::size_t at(std::size_t offset) {
    for (;;) {
      const std::size_t target = offset + removed_;
      if (target < scanned_ || target > bytes_.size()) {
        throw std::out_of_range("repair position outside the text");
      }
      const void* cr = target > scanned_
                           ? std::memchr(bytes_.data() + scanned_, '\r', target - scanned_)
                           : nullptr;
      if (cr == nullptr) {
        scanned_ = target;
        return target;
      }
      scanned_ = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes_.data()) + 1;
      if (scanned_ < bytes_.size() && bytes_[scanned_] == '\n') {
        ++removed_;  // CR LF was one LF of the text
        ++scanned_;
      }
    }
  }

 private:
  std::string_view bytes_;
  std::size_t scanned_ = 0;  // every CR before this offset has been counted
  std::size_t removed_ = 0;  // CRs removed before scanned_
};

}  // namespace

SourceText apply_fix_to_source(SourceView src, const Hit& hit) {
  const Edit edit = edit_of(src, hit);
  SourceText result(src);
  result.replace(edit.start, hit.byte_index - edit.start, edit.text);
  return result;
}

NotUtf8Error::NotUtf8Error()
    : NotRepairableError("not valid UTF-8 (left unchanged so that no bytes are lost)") {}

namespace {

// Offsets in a single-byte encoded file of byte offsets of its UTF-8 text, for offsets asked
// in increasing order: every byte of the file is one character of the text.
class CharacterOffsets {
 public:
  explicit CharacterOffsets(std::string_view text) : text_(text) {}
  std::size_t at(std::size_t offset) {
    if (offset < scanned_ || offset > text_.size()) {
      throw std::out_of_range("repair position outside the text");
    }
    for (; scanned_ < offset; ++scanned_) {
      if ((static_cast<unsigned char>(text_[scanned_]) & 0xC0) != 0x80) ++characters_;
    }
    return characters_;
  }

 private:
  std::string_view text_;
  std::size_t scanned_ = 0;
  std::size_t characters_ = 0;  // characters that start before scanned_
};

RepairCounts plan_utf8_repair(std::string_view bytes, const ScanOptions& options,
                              bool escape_invalid,
                              const std::function<void(const ByteEdit&)>& on_edit,
                              std::vector<LeftAlone>& left_alone,
                              const std::optional<LiteralStart>& only);

}  // namespace

RepairCounts plan_repair(std::string_view bytes, const ScanOptions& options, bool escape_invalid,
                         const std::function<void(const ByteEdit&)>& on_edit,
                         std::vector<LeftAlone>& left_alone,
                         const std::optional<LiteralStart>& only) {
  std::string text;
  try {
    const SourceEncoding encoding = source_encoding(bytes);
    if (encoding.utf8) {
      return plan_utf8_repair(bytes, options, escape_invalid, on_edit, left_alone, only);
    }
    if (!encoding.repairable) {
      throw NotRepairableError("it is encoded in " + encoding.codec +
                               ", where an added r or backslash could change other characters "
                               "(left unchanged)");
    }
    text = decode_source(bytes, encoding);
  } catch (const EncodingError& e) {
    throw NotRepairableError(e.what());
  }
  CharacterOffsets characters(text);
  ByteEdit mapped;
  return plan_utf8_repair(
      text, options, escape_invalid,
      [&](const ByteEdit& edit) {
        mapped.offset = characters.at(edit.offset);
        mapped.removed = characters.at(edit.offset + edit.removed) - mapped.offset;
        mapped.inserted = edit.inserted;  // ASCII: the same bytes in the file's encoding
        on_edit(mapped);
      },
      left_alone, only);
}

namespace {

// Why a literal that warns is left as it is: its escapes cannot keep their value when doubled,
// or only --escape-invalid doubles them.
std::string left_alone_reason(const Hit& hit, const EscapeRepair& repair) {
  if (!repair.refusal.empty()) return std::string(repair.refusal);
  return std::string(hit.reason) + " Only --escape-invalid repairs its invalid escapes.";
}

RepairCounts plan_utf8_repair(std::string_view bytes, const ScanOptions& options,
                              bool escape_invalid,
                              const std::function<void(const ByteEdit&)>& on_edit,
                              std::vector<LeftAlone>& left_alone,
                              const std::optional<LiteralStart>& only) {
  if (!is_valid_utf8(bytes)) throw NotUtf8Error();
  // The text the tokenizer reads; without a CR it is the bytes themselves, not a copy.
  SourceText translated;
  SourceView text = bytes;
  if (bytes.find('\r') != std::string_view::npos) {
    translated = source_from_bytes(bytes);
    text = translated;
  }
  // The edits are given in increasing order, so one forward walk maps their offsets in the text
  // to offsets of the bytes as they are.
  OriginalOffsets offsets(bytes);
  RepairCounts counts;
  std::size_t end = 0;  // where the last edit ended, in the bytes
  ByteEdit edit;
  const auto give = [&](std::size_t start, std::size_t stop, std::string_view inserted) {
    edit.offset = offsets.at(start);
    edit.removed = offsets.at(stop) - edit.offset;
    if (edit.offset < end) throw std::out_of_range("repair positions overlap");
    end = edit.offset + edit.removed;
    edit.inserted.assign(inserted);
    on_edit(edit);
  };
  // The records come in source order of their starts, and each one's edits lie within its
  // literal; but a literal inside an f-string's field comes after the f-string, whose own edits
  // may lie on both sides of it. So edits wait, sorted, until a record starts past them.
  struct Waiting {
    std::size_t start;
    std::size_t stop;
    std::string_view inserted;
  };
  std::vector<Waiting> waiting;
  const auto hold = [&](std::size_t start, std::size_t stop, std::string_view inserted) {
    const auto at =
        std::upper_bound(waiting.begin(), waiting.end(), start,
                         [](std::size_t offset, const Waiting& w) { return offset < w.start; });
    waiting.insert(at, Waiting{start, stop, inserted});
  };
  const auto give_before = [&](std::size_t limit) {
    std::size_t k = 0;
    for (; k < waiting.size() && waiting[k].start < limit; ++k) {
      give(waiting[k].start, waiting[k].stop, waiting[k].inserted);
    }
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(k));
  };
  find_triple_strings(
      text,
      [&](Hit& hit, EscapeRepair& repair) {
        if (only && (hit.line != only->line || hit.col != only->col)) return;
        give_before(hit.byte_start);
        if (hit.status == STATUS_FIXABLE) {
          const Edit change = edit_of(text, hit);
          hold(change.start, hit.byte_index, change.text);
          ++counts.raw_prefix;
        } else if (escape_invalid && !repair.backslashes.empty()) {
          // A second backslash before the first keeps the value: "\d" is the two
          // characters \d.
          for (const std::size_t at : repair.backslashes) {
            if (at >= text.size() || text[at] != '\\') {
              throw std::out_of_range("escape repair position not at a backslash");
            }
            hold(at, at, "\\");
          }
          ++counts.escaped;
        } else if (hit.status == STATUS_REVIEW && hit.warns && !hit.lexical_failure) {
          left_alone.push_back({hit.line, hit.col, left_alone_reason(hit, repair)});
        }
      },
      {.noqa = options.noqa, .all_strings = options.all_strings});
  give_before(SourceView::npos);
  return counts;
}

}  // namespace

BytesRepair plan_repair(std::string_view bytes, const ScanOptions& options, bool escape_invalid) {
  BytesRepair repair;
  repair.counts = plan_repair(
      bytes, options, escape_invalid, [&](const ByteEdit& edit) { repair.edits.push_back(edit); },
      repair.left_alone);
  return repair;
}

std::string apply_edits(std::string_view bytes, const std::vector<ByteEdit>& edits) {
  std::size_t size = bytes.size();
  for (const ByteEdit& edit : edits) size += edit.inserted.size();
  std::string out;
  out.reserve(size);
  std::size_t copied = 0;
  for (const ByteEdit& edit : edits) {
    if (edit.offset < copied || edit.offset > bytes.size() ||
        edit.removed > bytes.size() - edit.offset) {
      throw std::out_of_range("repair edits overlap or lie outside the bytes");
    }
    out.append(bytes, copied, edit.offset - copied);
    out += edit.inserted;
    copied = edit.offset + edit.removed;
  }
  out.append(bytes, copied);
  return out;
}

FixPlan plan_bytes(std::string_view bytes, const FixOptions& options) {
  // The repaired bytes are built in one forward pass as the edits arrive in order: no list of
  // edits is kept, so memory stays bounded by the file whatever the number of literals.
  FixPlan plan;
  plan.repaired.reserve(bytes.size() + bytes.size() / 16);
  std::size_t copied = 0;
  plan.counts = plan_repair(
      bytes, ScanOptions{.noqa = options.noqa, .roots = {}, .all_strings = options.all_strings},
      options.escape_invalid,
      [&](const ByteEdit& edit) {
        plan.repaired.append(bytes, copied, edit.offset - copied);
        plan.repaired += edit.inserted;
        copied = edit.offset + edit.removed;
      },
      plan.left_alone, options.only);
  plan.repaired.append(bytes, copied);
  return plan;
}

namespace {

// plan_bytes of a file's bytes, a refusal naming the file.
FixPlan plan_of(const std::filesystem::path& path, std::string_view bytes,
                const FixOptions& options) {
  try {
    return plan_bytes(bytes, options);
  } catch (const NotRepairableError& e) {
    fail("cannot fix", path, e.what());
  }
}

// Refuses a file with a hard link whose name lies outside the folder: an in-place rewrite
// would change the file under that name too.
void check_links_inside(const FileSite& site, const FileRead& read) {
  const std::uint64_t links = link_count(read.st);
  if (site.root == nullptr || links <= 1) return;
  const std::size_t found = site.root->names_below(file_id(read.st));
  if (found >= links) return;
  fail("cannot fix", site.shown,
       "it has " + std::to_string(links) + " hard links, and only " + std::to_string(found) +
           " of them were found in the folder " + display_path(site.root->path));
}

// The checks before a file's content is replaced, once it is read and locked.
void check_replaceable(const FileSite& site, const FileRead& read) {
  check_no_recovery_copy(site);
  check_links_inside(site, read);
  check_writable(site);
  check_unchanged(site, read.st);
}

}  // namespace

FixPlan plan_fix(const std::filesystem::path& path, const FixOptions& options) {
  const FileSite site = locate_file(path, options.root.get());
  FileRead read = read_site(site);
  FixPlan plan = plan_of(path, read.bytes, options);
  plan.original = std::move(read.bytes);
  return plan;
}

Fingerprint fingerprint(std::string_view bytes) {
  // FNV-1a, 64 bits: a change that keeps the size and the hash is not made by accident.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char byte : bytes) {
    hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3u;
  }
  return {bytes.size(), hash};
}

FixResult repair_file(const std::filesystem::path& path, const FixOptions& options) {
  ignore_file_size_signal();
  const FileSite site = locate_file(path, options.root.get());
  const FileRead read = read_site(site, RepairLock::exclusive);
  FixPlan plan = plan_of(path, read.bytes, options);
  FixResult result{plan.counts, std::move(plan.left_alone), {}, {}};
  if (plan.counts.total() == 0) return result;
  result.original = fingerprint(read.bytes);
  result.repaired = fingerprint(plan.repaired);
  check_replaceable(site, read);
  const SignalHold hold;
  std::optional<Backup> backup;
  if (options.backup) backup.emplace(write_backup(site, read));
  if (options.before_replace) options.before_replace();
  try {
    replace_content(
        site, read, plan.repaired, [&] { check_unchanged(site, read.st); },
        backup ? site.backup_shown : std::filesystem::path());
  } catch (const InPlaceWriteError&) {
    throw;  // its message names the backup, which holds the bytes as read
  } catch (...) {
    // The file is as it was: an earlier backup is worth more than this run's copy of it.
    if (backup) backup->remove();
    throw;
  }
  return result;
}

void undo_repair(const std::filesystem::path& path, const Fingerprint& original_bytes,
                 const Fingerprint& repaired_bytes, const FixOptions& options) {
  ignore_file_size_signal();
  const FileSite site = locate_file(path, options.root.get());
  const FileRead read = read_site(site, RepairLock::exclusive);
  if (fingerprint(read.bytes) != repaired_bytes) {
    fail("cannot undo", path, "it has changed since it was fixed");
  }
  const std::string original = read_backup(site);
  if (fingerprint(original) != original_bytes) {
    fail("cannot undo", path,
         "its backup " + display_path(site.backup_shown) + " has changed since it was fixed");
  }
  check_replaceable(site, read);
  const SignalHold hold;
  replace_content(
      site, read, original, [&] { check_unchanged(site, read.st); }, site.backup_shown);
}

std::size_t fix_file(const std::filesystem::path& path, const FixOptions& options) {
  return repair_file(path, options).counts.total();
}

}  // namespace ostrivane
