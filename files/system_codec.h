// Decoding a file's bytes with the system's own converters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/source_encoding.h"

namespace ostrivane {

/// The whole of bytes, in the encoding Python calls codec, as UTF-8, through the system's
/// converters (iconv; on Windows its code pages). Throws EncodingError ("encoding CODEC cannot
/// be decoded here") when the system has no converter for it that reads backslash and tilde as
/// themselves, and invalid_byte's error for bytes not valid in it.
std::string decode_with_system(std::string_view bytes, const std::string& codec);

/// Throws EncodingError "its bytes are not valid CODEC (byte 0xNN at offset N)".
[[noreturn]] void invalid_byte(const std::string& codec, std::string_view bytes,
                               std::size_t offset);

}  // namespace ostrivane
