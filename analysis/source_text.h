// The decoded text of one source file: Unicode code points, every line end a single line feed.
#pragma once

#include <string>
#include <string_view>

namespace ostrivane {

using SourceText = std::u32string;
using SourceView = std::u32string_view;

}  // namespace ostrivane
