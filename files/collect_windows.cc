// Listing a folder's Python files through folder handles.
#include <memory>
#include <vector>

#include "files/collect.h"
#include "files/collect_parts.h"
#include "files/file_error.h"
#include "files/win32.h"

namespace ostrivane {

namespace {

// One entry of a folder's listing.
struct Entry {
  std::string name;
  std::uint32_t attributes = 0;
  std::uint32_t reparse_tag = 0;
};

// The entries of the folder open as dir, but "." and ".."; false with error set when it cannot
// be read to its end.
bool list_folder(NativeHandle dir, std::vector<Entry>& entries, DWORD& error) {
  constexpr std::size_t ROOM = 64 * 1024;
  auto room = std::make_unique<std::uint64_t[]>(ROOM / sizeof(std::uint64_t));
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(dir, kind, room.get(), ROOM)) {
      error = ::GetLastError();
      return error == ERROR_NO_MORE_FILES;
    }
    kind = FileIdBothDirectoryInfo;
    const char* at = reinterpret_cast<const char*>(room.get());
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      // The listing gives a reparse point's tag in place of the size of its extended attributes.
      if (name != L"." && name != L"..") {
        entries.push_back({utf8_of(name), info->FileAttributes, info->EaSize});
      }
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
}

Fd open_subfolder(NativeHandle dir, const std::string& name, DWORD& error) {
  return open_at(dir, name,
                 {.access = FILE_LIST_DIRECTORY | FILE_TRAVERSE, .folder = true, .follow = false},
                 error);
}

// What a link or junction named name in dir leads to: a folder (true), or anything else.
bool leads_to_folder(NativeHandle dir, const std::string& name) {
  DWORD error = 0;
  return open_at(dir, name, {.folder = true}, error).get() != NO_HANDLE;
}

// Walks the tree below the folder open as top (named path) depth first, each subfolder opened
// from its parent's handle without following links or junctions. on_entry(dir, entry,
// folder_path) sees every entry; for a folder, it says whether to walk into it.
// on_unlisted(path, error) hears of a folder that cannot be opened or read to its end.
template <class OnEntry, class OnUnlisted>
void walk_tree(Fd top, const std::string& path, OnEntry&& on_entry, OnUnlisted&& on_unlisted) {
  struct Level {
    Fd dir;
    std::string path;
  };
  std::vector<Level> todo;
  todo.push_back({std::move(top), path});
  while (!todo.empty()) {
    Level current = std::move(todo.back());
    todo.pop_back();
    std::vector<Entry> entries;
    DWORD error = 0;
    if (!list_folder(current.dir.get(), entries, error)) on_unlisted(current.path, error);
    for (const Entry& entry : entries) {
      if (!on_entry(current.dir.get(), entry, current.path)) continue;
      std::string below_path = join_path(current.path, entry.name);
      Fd below = open_subfolder(current.dir.get(), entry.name, error);
      if (below.get() == NO_HANDLE) {
        on_unlisted(below_path, error);
        continue;
      }
      todo.push_back({std::move(below), std::move(below_path)});
    }
  }
}

Fd open_top(NativeHandle dir, DWORD& error) {
  return open_at(dir, "", {.access = FILE_LIST_DIRECTORY | FILE_TRAVERSE, .folder = true}, error);
}

}  // namespace

PyFiles gather_py_files(NativeHandle dir, const std::string& folder, bool recurse) {
  PyFiles found;
  DWORD error = 0;
  Fd top = open_top(dir, error);
  if (top.get() == NO_HANDLE) {
    if (!recurse) fail_windows("cannot list", folder, error);
    add_unlisted(found, folder, system_error_text(error));
    return found;
  }
  walk_tree(
      std::move(top), folder,
      [&](NativeHandle at, const Entry& entry, const std::string& path) {
        const bool link = is_link(entry.attributes, entry.reparse_tag);
        if (is_folder(entry.attributes) && !link) return recurse && !is_ignored_dir(entry.name);
        note_recovery_copy(found, path, entry.name);
        if (!is_py_name(entry.name)) return false;
        // A link to a folder is neither walked nor listed; any other link is listed, even one
        // that leads nowhere when the tree is walked, so that the scan reports it.
        if (link && leads_to_folder(at, entry.name)) return false;
        if (link && !recurse) {
          DWORD open_error = 0;
          if (open_at(at, entry.name, {}, open_error).get() == NO_HANDLE) return false;
        }
        found.files.push_back(join_path(path, entry.name));
        return false;
      },
      [&](const std::string& path, DWORD list_error) {
        if (!recurse) fail_windows("cannot list", path, list_error);
        add_unlisted(found, path, system_error_text(list_error));
      });
  sort_collection(found);
  return found;
}

std::map<FileId, std::size_t> count_linked_names(NativeHandle dir) {
  std::map<FileId, std::size_t> names;
  DWORD error = 0;
  Fd top = open_top(dir, error);
  if (top.get() == NO_HANDLE) return names;
  walk_tree(
      std::move(top), "",
      [&](NativeHandle at, const Entry& entry, const std::string&) {
        if (is_link(entry.attributes, entry.reparse_tag)) return false;
        if (is_folder(entry.attributes)) return true;
        DWORD open_error = 0;
        const Fd file = open_at(at, entry.name, {.follow = false}, open_error);
        FileState state;
        if (file.get() != NO_HANDLE && handle_info(file.get(), state, open_error) &&
            state.links > 1) {
          ++names[state.id];
        }
        return false;
      },
      [](const std::string&, DWORD) {});
  return names;
}

std::optional<FileId> file_id_of(const std::string& path) {
  DWORD error = 0;
  const Fd file = open_at(CURRENT_FOLDER, path, {}, error);
  FileState state;
  if (file.get() == NO_HANDLE || !handle_info(file.get(), state, error)) return std::nullopt;
  return state.id;
}

}  // namespace ostrivane
