// The file layer on Windows (run under Wine here): collecting, scanning and repairing through
// handles, with the cases only Windows has.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>
// After windows.h, which they need:
#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "files/collect.h"
#include "files/folder_root.h"
#include "files/repair.h"
#include "files/scan.h"
#include "files/win32.h"

namespace ostrivane {
namespace {

// The docstring holds \d in a plain string, the one string that a repair changes.
const std::string FIXABLE_CRLF = "def f():\r\n    \"\"\"\\d+\"\"\"\r\n    return 1\r\n";
// It differs from FIXABLE_CRLF only by the r before the quotes, so the CR LF line ends must come
// through a repair unchanged.
const std::string REPAIRED_CRLF = "def f():\r\n    r\"\"\"\\d+\"\"\"\r\n    return 1\r\n";

void write_bytes(const std::string& path, std::string_view bytes) {
  const HANDLE file = ::CreateFileW(wide_of("\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

// Any failed open gives "<missing>", which the tests use to check that no backup or recovery file
// was left.
std::string read_bytes(const std::string& path) {
  DWORD error = 0;
  const Fd file = open_at(CURRENT_FOLDER, path, {.access = GENERIC_READ}, error);
  if (file.get() == NO_HANDLE) return "<missing>";
  std::string bytes;
  std::size_t size = 0;
  read_to_end(file.get(), bytes, 0, size);
  // read_to_end may leave the string longer than what it read; size is how much of it is real.
  bytes.resize(size);
  return bytes;
}

bool make_folder(const std::string& path) {
  return ::CreateDirectoryW(wide_of("\\\\?\\" + path).c_str(), nullptr) != 0;
}

// A fresh folder under the temporary folder, removed with what it holds.
struct TempFolder {
  std::string path;
  TempFolder() {
    wchar_t base[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, base);
    // A random suffix keeps concurrent runs apart; a folder that could not be made shows up at the
    // first write into it.
    path = utf8_of(base) + "ostrivane-test-" + std::to_string(std::random_device{}());
    make_folder(path);
  }
  ~TempFolder() { remove_tree(wide_of("\\\\?\\" + path)); }
  static void remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const HANDLE listing = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (listing != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring below = folder + L"\\" + name;
        // A folder that is a reparse point, such as a link to a folder, is not entered, so the
        // removal never reaches what the link leads to.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
          remove_tree(below);
        } else {
          ::SetFileAttributesW(below.c_str(), FILE_ATTRIBUTE_NORMAL);
          ::DeleteFileW(below.c_str());
        }
      } while (::FindNextFileW(listing, &entry));
      ::FindClose(listing);
    }
    ::RemoveDirectoryW(folder.c_str());
  }
  std::string operator/(std::string_view name) const { return path + "\\" + std::string(name); }
};

// Options tied to a folder root, so that a repair can check that the file lies inside that folder.
FixOptions in(const std::shared_ptr<const FolderRoot>& root) {
  FixOptions options;
  options.root = root;
  return options;
}

// Each hit becomes "LINE:COL STATUS", so a whole scan compares as one vector.
std::vector<std::string> rows_of(const std::string& file, const ScanOptions& options = {}) {
  std::vector<std::string> rows;
  for (const Hit& hit : scan_file(file, options)) {
    rows.push_back(std::to_string(hit.line) + ":" + std::to_string(hit.col) + " " +
                   std::string(hit.status));
  }
  return rows;
}

// Only pkg\m.py and top.PY are collected: the extension matches in any case, notes.txt is not
// Python, and nothing under build is listed.
TEST(WindowsFiles, CollectsScansAndRepairsCrLfFilesByteForByteWithBackups) {
  TempFolder folder;
  ASSERT_TRUE(make_folder(folder / "pkg"));
  ASSERT_TRUE(make_folder(folder / "build"));
  write_bytes(folder / "pkg\\m.py", FIXABLE_CRLF);
  write_bytes(folder / "top.PY", "x = 1\r\n");
  write_bytes(folder / "build\\skipped.py", FIXABLE_CRLF);
  write_bytes(folder / "notes.txt", FIXABLE_CRLF);
  const auto root = open_folder_root(folder.path);
  const PyFiles found = gather_py_files(root->fd.get(), folder.path, true);
  EXPECT_EQ(found.files, (std::vector<std::string>{folder / "pkg\\m.py", folder / "top.PY"}));
  EXPECT_TRUE(found.unlisted.empty());
  EXPECT_EQ(gather_py_files(root->fd.get(), folder.path, false).files,
            std::vector<std::string>{folder / "top.PY"});

  EXPECT_EQ(rows_of(folder / "pkg\\m.py", {.roots = {root}}),
            std::vector<std::string>{"2:4 fixable"});
  // The one fixable string gives a count of 1; the original bytes go to m.py.bak, and no recovery
  // file is left behind.
  EXPECT_EQ(fix_file(folder / "pkg\\m.py", in(root)), 1u);
  EXPECT_EQ(read_bytes(folder / "pkg\\m.py"), REPAIRED_CRLF);
  EXPECT_EQ(read_bytes(folder / "pkg\\m.py.bak"), FIXABLE_CRLF);
  EXPECT_EQ(read_bytes(folder / "pkg\\m.py.ostrivane-recovery"), "<missing>");
  // A second repair finds nothing more, and an earlier backup is replaced by the new one.
  write_bytes(folder / "pkg\\m.py", FIXABLE_CRLF + "# again\r\n");
  EXPECT_EQ(fix_file(folder / "pkg\\m.py", in(root)), 1u);
  EXPECT_EQ(read_bytes(folder / "pkg\\m.py.bak"), FIXABLE_CRLF + "# again\r\n");
  // The file is now repaired, so a third run changes nothing.
  EXPECT_EQ(fix_file(folder / "pkg\\m.py", in(root)), 0u);

  // Undo puts the backup's bytes back over what the repair wrote.
  write_bytes(folder / "pkg\\m.py", FIXABLE_CRLF);
  // repair_file hands back both texts, which undo_repair needs to put the original back.
  const FixResult fixed = repair_file(folder / "pkg\\m.py", in(root));
  EXPECT_EQ(read_bytes(folder / "pkg\\m.py"), REPAIRED_CRLF);
  undo_repair(folder / "pkg\\m.py", fixed.original, fixed.repaired, in(root));
  EXPECT_EQ(read_bytes(folder / "pkg\\m.py"), FIXABLE_CRLF);
}

// The file's access list in SDDL, "" when it cannot be read.
std::string access_list_of(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(wide_of(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "";
  }
  wchar_t* text = nullptr;
  std::string sddl;
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    sddl = utf8_of(text);
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return sddl;
}

TEST(WindowsFiles, TheBackupGrantsNoMoreThanTheFile) {
  TempFolder folder;
  const std::string file = folder / "private.py";
  write_bytes(file, FIXABLE_CRLF);
  // Full access for the owner only, nothing passed down from the folder.
  PSECURITY_DESCRIPTOR owner_only = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &owner_only, nullptr));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL access = nullptr;
  ::GetSecurityDescriptorDacl(owner_only, &present, &access, &defaulted);
  // PROTECTED_DACL_SECURITY_INFORMATION keeps entries inherited from the folder out, so the file
  // has only the single entry given.
  ASSERT_EQ(::SetNamedSecurityInfoW(wide_of(file).data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, access, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(owner_only);
  const std::string before = access_list_of(file);
  // The "D:P" mark shows that the protected list set above survived; some systems build the list
  // themselves and drop it.
  if (!before.starts_with("D:P")) {
    GTEST_SKIP() << "this system did not keep the access list set (Wine makes one from the Unix "
                    "mode): "
                 << before;
  }
  EXPECT_EQ(fix_file(file, in(open_folder_root(folder.path))), 1u);
  // The backup must carry exactly the file's list, so that a private file does not become readable
  // through its .bak.
  EXPECT_EQ(access_list_of(file + ".bak"), before);
  EXPECT_EQ(access_list_of(file), before);  // rewritten in place, the file keeps its own
}

TEST(WindowsFiles, AReadOnlyFileAndOneOpenWithoutSharingAreRefusedWithAReason) {
  TempFolder folder;
  const std::string read_only = folder / "ro.py";
  write_bytes(read_only, FIXABLE_CRLF);
  ::SetFileAttributesW(wide_of(read_only).c_str(), FILE_ATTRIBUTE_READONLY);
  const auto root = open_folder_root(folder.path);
  try {
    fix_file(read_only, in(root));
    FAIL() << "a read-only file was repaired";
  } catch (const FileError& e) {
    // The reason names the attribute, and the check below shows that the bytes were left as they
    // were.
    EXPECT_EQ(std::string(e.what()), "cannot write " + read_only + ": the file is read-only");
  }
  EXPECT_EQ(read_bytes(read_only), FIXABLE_CRLF);
  ::SetFileAttributesW(wide_of(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);

  const std::string held = folder / "held.py";
  write_bytes(held, FIXABLE_CRLF);
  // Share mode 0 refuses every other open, the repair's included, until this handle is closed.
  const HANDLE other =
      ::CreateFileW(wide_of(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(rows_of(held, {.roots = {root}}).size(), 1u);  // a scan says why it cannot read
  try {
    fix_file(held, in(root));
    FAIL() << "a file open without sharing was repaired";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("open in another program"), std::string::npos) << e.what();
  }
  ::CloseHandle(other);
  EXPECT_EQ(read_bytes(held), FIXABLE_CRLF);
  EXPECT_EQ(read_bytes(held + ".bak"), "<missing>");
  // With the handle closed, the same repair goes through, which shows that the refusal came from
  // the sharing.
  EXPECT_EQ(fix_file(held, in(root)), 1u);
}

// A folder holding in\link.py, a link to out\real.py, and in\linked, a link to the folder out:
// made by the test's runner where this system makes no links itself (Wine makes none, but
// shows the Unix links of a folder), else here.
std::string links_fixture(const TempFolder& made) {
  if (const char* given = std::getenv("OSTRIVANE_TEST_LINKS")) return given;
  make_folder(made / "in");
  make_folder(made / "out");
  write_bytes(made / "out\\real.py", FIXABLE_CRLF);
  ::CreateSymbolicLinkW(wide_of(made / "in\\link.py").c_str(),
                        wide_of(made / "out\\real.py").c_str(), 0);
  ::CreateSymbolicLinkW(wide_of(made / "in\\linked").c_str(), wide_of(made / "out").c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY);
  return made.path;
}

TEST(WindowsFiles, AHardLinkOutsideTheFolderIsRefusedAndAReadOnlyEarlierBackupReplaced) {
  TempFolder outside;
  TempFolder folder;
  const std::string file = folder / "m.py";
  write_bytes(file, FIXABLE_CRLF);
  // The second name, in another folder, shares the file's bytes, so a repair in place would also
  // change a file outside the folder.
  ASSERT_TRUE(
      ::CreateHardLinkW(wide_of(outside / "other.py").c_str(), wide_of(file).c_str(), nullptr));
  const auto root = open_folder_root(folder.path);
  try {
    fix_file(file, in(root));
    FAIL() << "a file with a name outside the folder was repaired";
  } catch (const FileError& e) {
    // The message gives the file's link count and how many of its names were found in the folder.
    EXPECT_EQ(std::string(e.what()), "cannot fix " + file +
                                         ": it has 2 hard links, and only 1 of them were found "
                                         "in the folder " +
                                         folder.path);
  }
  // The outside name still holds the original bytes, so nothing was written.
  EXPECT_EQ(read_bytes(outside / "other.py"), FIXABLE_CRLF);
  // With both names inside the folder the repair goes ahead; an earlier read-only backup is
  // replaced and leaves nothing behind.
  ::DeleteFileW(wide_of(outside / "other.py").c_str());
  ASSERT_TRUE(make_folder(folder / "sub"));
  ASSERT_TRUE(
      ::CreateHardLinkW(wide_of(folder / "sub\\same.py").c_str(), wide_of(file).c_str(), nullptr));
  // The repair must still replace this read-only earlier backup with the current original.
  write_bytes(file + ".bak", "earlier");
  ::SetFileAttributesW(wide_of(file + ".bak").c_str(), FILE_ATTRIBUTE_READONLY);
  // A new root is opened now that the folder holds both names.
  const auto again = open_folder_root(folder.path);
  EXPECT_EQ(fix_file(file, in(again)), 1u);
  // Repaired in place, so the other name shows the new text too.
  EXPECT_EQ(read_bytes(folder / "sub\\same.py"), REPAIRED_CRLF);
  EXPECT_EQ(read_bytes(file + ".bak"), FIXABLE_CRLF);
  // Only m.py is listed: the backup's name does not end in .py, and no temporary file remains.
  EXPECT_EQ(gather_py_files(again->fd.get(), folder.path, false).files,
            std::vector<std::string>{file});
  WIN32_FIND_DATAW entry;
  // Any temporary file that the repair left would match *.tmp in the folder.
  const HANDLE listing = ::FindFirstFileW(wide_of(folder / "*.tmp").c_str(), &entry);
  EXPECT_EQ(listing, INVALID_HANDLE_VALUE) << "a temporary file was left";
  if (listing != INVALID_HANDLE_VALUE) ::FindClose(listing);
}

TEST(WindowsFiles, ALinkLeadingOutOfTheFolderIsScannedButNotRepaired) {
  const TempFolder made;
  // made is filled only when OSTRIVANE_TEST_LINKS is unset; otherwise the given fixture is used as
  // it is.
  const std::string fixture = links_fixture(made);
  const std::string folder = fixture + "\\in";
  const std::string link = folder + "\\link.py";
  // The link is missing when this system could not make one, so the test is skipped rather than
  // failed.
  if (::GetFileAttributesW(wide_of(link).c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "this system makes no symbolic links, and OSTRIVANE_TEST_LINKS is not set";
  }
  const auto root = open_folder_root(folder);
  // The link to a folder is not walked into; the link to a file is listed and scanned.
  EXPECT_EQ(gather_py_files(root->fd.get(), folder, true).files, std::vector<std::string>{link});
  EXPECT_EQ(rows_of(link, {.roots = {root}}), std::vector<std::string>{"2:4 fixable"});
  // Both ways out are refused, the file link and a path through the folder link, each with the
  // folder named in the message.
  for (const std::string& file : {link, folder + "\\linked\\real.py"}) {
    try {
      fix_file(file, in(root));
      FAIL() << "a file outside the folder was repaired through " << file;
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(", outside the folder " + folder), std::string::npos)
          << e.what();
    }
  }
  // The file that the links lead to still holds its original bytes.
  EXPECT_EQ(read_bytes(fixture + "\\out\\real.py"), FIXABLE_CRLF);
  EXPECT_EQ(read_bytes(link + ".bak"), "<missing>");
}

TEST(WindowsFiles, LongPathsAndNamesOutsideTheBasicPlaneWork) {
  TempFolder folder;
  std::string deep = folder.path;
  // Twelve names of 30 characters add 12 × 31 = 372 characters, so the deepest path passes
  // MAX_PATH (260) whatever the length of the temporary folder itself.
  for (int level = 0; level < 12; ++level) {
    deep += "\\" + std::string(30, static_cast<char>('a' + level));
    ASSERT_TRUE(make_folder(deep));
  }
  ASSERT_GT(deep.size(), static_cast<std::size_t>(MAX_PATH));
  const std::string long_file = deep + "\\m.py";
  const std::string odd_name = folder / "\xF0\x9D\x94\x98\xC3\xA9.py";  // U+1D518 and e acute
  write_bytes(long_file, FIXABLE_CRLF);
  write_bytes(odd_name, FIXABLE_CRLF);
  const auto root = open_folder_root(folder.path);
  EXPECT_EQ(gather_py_files(root->fd.get(), folder.path, true).files,
            (std::vector<std::string>{long_file, odd_name}));
  for (const std::string& file : {long_file, odd_name}) {
    EXPECT_EQ(rows_of(file, {.roots = {root}}), std::vector<std::string>{"2:4 fixable"});
    // Scanned a second time with no root, so the file is found only through its whole path.
    EXPECT_EQ(rows_of(file), std::vector<std::string>{"2:4 fixable"}) << "by its whole path";
    EXPECT_EQ(fix_file(file, in(root)), 1u);
    EXPECT_EQ(read_bytes(file), REPAIRED_CRLF);
    EXPECT_EQ(read_bytes(file + ".bak"), FIXABLE_CRLF);
  }
  // A file named by itself, without its folder, is repaired by its whole path too.
  write_bytes(odd_name, FIXABLE_CRLF);
  // Default FixOptions carry no root.
  EXPECT_EQ(fix_file(odd_name, FixOptions()), 1u);
  EXPECT_EQ(read_bytes(odd_name), REPAIRED_CRLF);
}

TEST(WindowsFiles, NamesThatAreNotValidUtf16AreKeptAndShownEscaped) {
  // A high surrogate with no low one after it is not valid UTF-16, but it is still a name.
  const std::wstring lone_surrogate = {L'a', static_cast<wchar_t>(0xD800), L'.', L'p', L'y'};
  const std::string name = utf8_of(lone_surrogate);
  // utf8_of gives ED A0 80 for 0xD800, and wide_of turns those bytes back into the same lone
  // surrogate.
  EXPECT_EQ(wide_of(name), lone_surrogate);
  // The three bytes are shown as octal escapes: 0xED as \355, 0xA0 as \240 and 0x80 as \200.
  EXPECT_EQ(display_path(name), "\"a\\355\\240\\200.py\"");
  // A valid path is shown as it is, with its backslashes unescaped.
  EXPECT_EQ(display_path("C:\\work\\m.py"), "C:\\work\\m.py");
}

TEST(WindowsFiles, DeclaredEncodingsAreDecodedWithTheSystemsCodePages) {
  TempFolder folder;
  const std::string file = folder / "latin.py";
  // The byte 0x80 is read through the declared code page before the string with \d is judged.
  write_bytes(file, "# -*- coding: cp1252 -*-\r\ns = \"\"\"\x80 \\d\"\"\"\r\n");
  EXPECT_EQ(rows_of(file), std::vector<std::string>{"2:4 fixable"});
  write_bytes(file, "# coding: koi8-r\r\ns = \"\"\"\xC1 \\d\"\"\"\r\n");
  // The same shape of string under koi8-r must be reported as review, not as fixable.
  EXPECT_EQ(rows_of(file), std::vector<std::string>{"2:4 review"});
}

}  // namespace
}  // namespace ostrivane
