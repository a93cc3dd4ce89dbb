// Repairing source files: every "fixable" literal gets its r prefix, and on request the invalid
// escapes of "review" literals that warn are doubled, with a .bak backup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/hit.h"
#include "analysis/source_text.h"
#include "files/file_site.h"
#include "files/scan.h"

namespace ostrivane {

/// The text with one repair made at the hit's byte offsets: a u prefix (either case) becomes
/// r, otherwise r is inserted at hit.byte_index, or " r" when a literal without prefix stands
/// right after a name or keyword character (return"""\d""" becomes return r"""\d""", not a
/// name "returnr"). Throws std::out_of_range when the hit's positions lie outside src.
SourceText apply_fix_to_source(SourceView src, const Hit& hit);

/// One change of a byte buffer: the `removed` bytes at `offset` of the original bytes are
/// replaced by `inserted`.
struct ByteEdit {
  std::size_t offset = 0;
  std::size_t removed = 0;
  std::string inserted;
  bool operator==(const ByteEdit&) const = default;
};

/// How many literals a repair changes, by kind of change.
struct RepairCounts {
  std::size_t raw_prefix = 0;  // literals given an r prefix (a u prefix becoming r included)
  std::size_t escaped = 0;     // literals whose invalid escapes got a second backslash

  std::size_t total() const { return raw_prefix + escaped; }
};

/// A "review" literal that warns and whose escapes are not repaired, and why.
struct LeftAlone {
  std::size_t line = 0;
  std::size_t col = 0;
  std::string reason;
};

/// Where a literal starts, as its record gives it: line from 1, column in code points from 0.
struct LiteralStart {
  std::size_t line = 0;
  std::size_t col = 0;
};

/// The repair of a byte buffer: its edits in increasing offset order, none overlapping.
struct BytesRepair {
  std::vector<ByteEdit> edits;
  RepairCounts counts;
  std::vector<LeftAlone> left_alone;  // every literal that warns and is left, in source order
};

/// No repair can be planned for these bytes; what() says why, without a name.
struct NotRepairableError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The bytes are not valid UTF-8 (nor declared in another encoding), so no repair is planned.
struct NotUtf8Error : NotRepairableError {
  NotUtf8Error();
};

/// Plans, in memory, the repair of a whole source file's bytes: one edit per "fixable" literal
/// (as apply_fix_to_source makes it), and with escape_invalid one inserted backslash before
/// each invalid escape of every "review" literal that warns and keeps its value that way (every
/// other literal that warns is listed in left_alone), at byte offsets of the bytes as given, so
/// that applying the edits changes nothing else: line ends (LF, CR LF, lone CR), a byte-order mark
/// and a missing final line end stay as they are. With options.noqa, literals marked "# noqa"
/// are left as they are. A file whose coding comment declares a single-byte encoding that
/// keeps every ASCII byte (ASCII, the ISO-8859 and Windows code pages) is planned on its
/// decoded text and the edits mapped back to its bytes (one byte per character). Throws
/// NotUtf8Error when undeclared bytes are not valid UTF-8, NotRepairableError for any other
/// encoding ("it is encoded in CODEC, where an added r or backslash could change other
/// characters"), one Python refuses, or bytes not valid in theirs, and IndentationError when
/// the analysis fails other than lexically.
BytesRepair plan_repair(std::string_view bytes, const ScanOptions& options = {},
                        bool escape_invalid = false);

/// plan_repair, handing each edit to on_edit in increasing offset order instead of keeping
/// them, adding the literals left alone to left_alone and returning the counts: memory for the
/// edits stays bounded by the bytes, whatever the number of literals. With only, the literal
/// that starts there is the one repaired, and no other is counted or listed. Throws as
/// plan_repair does, and what on_edit throws.
RepairCounts plan_repair(std::string_view bytes, const ScanOptions& options, bool escape_invalid,
                         const std::function<void(const ByteEdit&)>& on_edit,
                         std::vector<LeftAlone>& left_alone,
                         const std::optional<LiteralStart>& only = std::nullopt);

/// The bytes with the edits made. Throws std::out_of_range when an edit reaches past the end,
/// or the edits are not in increasing offset order or overlap.
std::string apply_edits(std::string_view bytes, const std::vector<ByteEdit>& edits);

/// How fix_file and plan_fix treat one file.
struct FixOptions {
  /// Save the bytes as read to NAME.bak beside the name given before the file is rewritten.
  bool backup = true;
  /// Leave literals marked "# noqa" unrepaired (as ScanOptions::noqa leaves them unreported).
  bool noqa = false;
  /// The folder the user chose, opened once, or none (a file named by itself, which may lead
  /// anywhere). When set, the file's path starts with root->path, the file is reached from
  /// root->fd, and a file whose name or target (after every link) lies outside the folder is
  /// refused, as is one with a hard link whose name is not found below the folder.
  std::shared_ptr<const FolderRoot> root;
  /// Called once the backup is on disk, before the last check that the file is unchanged and
  /// its replacement (a caller may use it to show progress; tests change the file here).
  std::function<void()> before_replace;
  /// Also double the invalid escapes of "review" literals that warn (see plan_repair).
  bool escape_invalid = false;
  /// Every string literal, not only triple-quoted ones (as ScanOptions::all_strings).
  bool all_strings = false;
  /// Repair only the literal that starts here (the others stay as they are).
  std::optional<LiteralStart> only;
};

/// What repairing a file would do: its bytes as read, the repaired bytes, the number of
/// literals repaired by kind (repaired equals original when the total is 0) and the literals
/// left alone.
struct FixPlan {
  std::string original;
  std::string repaired;
  RepairCounts counts;
  std::vector<LeftAlone> left_alone;
};

/// Enough of a file's bytes to tell later that they are still the same: their size and a
/// 64-bit hash of them.
struct Fingerprint {
  std::size_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprint(std::string_view bytes);

/// What fix_file did to one file.
struct FixResult {
  RepairCounts counts;                // literals changed, by kind (all 0: nothing written)
  std::vector<LeftAlone> left_alone;  // literals that warn and were left as they are
  Fingerprint original;               // when written: the bytes as read (its backup's)
  Fingerprint repaired;               // and the bytes written
};

/// The repair of a text given as bytes (a file's, or standard input's), as repair_file makes
/// it: the repaired bytes, the counts and the literals left alone (original left empty;
/// repaired equals bytes when nothing is repaired). Throws as plan_repair does.
FixPlan plan_bytes(std::string_view bytes, const FixOptions& options = {});

/// Reads the file as fix_file does (links resolved once, the file opened through its folder
/// without following links, refused when outside options.root) and plans its repair;
/// writes nothing. Throws FileError when the file cannot be read, is not valid UTF-8 or is
/// refused, and IndentationError when the analysis fails other than lexically.
FixPlan plan_fix(const std::filesystem::path& path, const FixOptions& options = {});

/// Repairs the file and returns how many literals it changed, by kind, and which literals that
/// warn it left alone (all counts 0: nothing written).
///
/// A link is resolved once, before the read; from then on the file and the folders are
/// reached through descriptors that follow no link, so a name or folder swapped for a link
/// meanwhile cannot redirect a write. The bytes as read go to NAME.bak beside the name given
/// (a link's backup stands beside the link), on disk before the file is touched, replacing
/// any earlier backup (never through a link; a folder there fails the file). The file then
/// gets the repaired bytes: by an atomic rename of a copy with the same owner, group,
/// permission bits and extended attributes (POSIX ACLs among them), or, when a copy cannot
/// keep all of these (a hard-linked file, an owner this user cannot give away, an attribute
/// that cannot be set), by rewriting the changed part in place. The backup never carries more
/// access than the file had.
///
/// While the file is repaired, an exclusive lock on it keeps other runs out ("being repaired
/// by another run"), and SIGINT, SIGTERM, SIGHUP and SIGPIPE wait until it is written (see
/// SignalHold). A file with a recovery copy left by an interrupted in-place rewrite is refused,
/// naming the copy, and so is, under options.root, a file with more hard links than names
/// found below the folder, or one with a file system mounted on it.
///
/// Throws FileError, the file left as it was, when it cannot be read or written, is not
/// valid UTF-8, is refused, or changed while being repaired (device, inode, size,
/// modification or change time differ before the backup is written or just before the
/// replacement). On every failure that leaves the file as it was, a backup written by this
/// run is removed and an earlier one put back. A failed in-place write puts the original
/// bytes back and names the backup, which it keeps. Throws IndentationError when the analysis
/// fails other than lexically. Every temporary file is removed on failure. Ignores SIGXFSZ
/// for the process, so that a file-size limit fails the write instead of ending the process.
FixResult repair_file(const std::filesystem::path& path, const FixOptions& options = {});

/// Undoes a repair_file that wrote the file: puts back the bytes of its backup (NAME.bak beside
/// the name given), with the same safety as the repair (the file reached the same way, locked,
/// checked before and just before its content is replaced, which keeps its owner, permissions
/// and attributes). The backup stays. original and repaired are the FixResult's. Throws
/// FileError, the file left as it is, when the file no longer holds what the repair wrote
/// ("cannot undo PATH: it has changed since it was fixed"), when the backup is missing, not a
/// regular file or no longer holds the bytes the repair read ("cannot undo PATH: its backup
/// BACKUP has changed since it was fixed"), or for any failure the repair would fail on.
void undo_repair(const std::filesystem::path& path, const Fingerprint& original,
                 const Fingerprint& repaired, const FixOptions& options = {});

/// repair_file, returning only how many literals it changed (0: nothing written). Throws as
/// repair_file does.
std::size_t fix_file(const std::filesystem::path& path, const FixOptions& options = {});

}  // namespace ostrivane
