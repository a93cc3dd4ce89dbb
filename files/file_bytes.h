// Reading all bytes of one regular file, the first step of reading it as text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "files/fd.h"
#include "files/text_file.h"

namespace ostrivane {

/// All bytes of the regular file name (a path relative to the folder open as dir) read into
/// buffer.bytes from its start; returns their number. The file is named shown in messages.
/// Throws FileError ("cannot open PATH: reason", "cannot read PATH: not a regular file"); a
/// FIFO or device is never opened for reading, so this never blocks.
std::size_t read_file_bytes(NativeHandle dir, const std::string& name,
                            const std::filesystem::path& shown, ReadBuffer& buffer);

}  // namespace ostrivane
