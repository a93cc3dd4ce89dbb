// The text and GitHub Actions forms of one scan row.
#pragma once

#include <string>
#include <string_view>

#include "analysis/hit.h"

namespace ostrivane {

/// "PATH:LINE:COLUMN: STATUS: REASON" with PATH (a name's bytes) in its quoted form
/// (quote_name), LINE and COLUMN counted from 1 as GNU tools count them (a row of a whole file,
/// at line 0, has column 0).
std::string text_row(std::string_view path, const Hit& hit);

/// One GitHub Actions workflow command: "::warning file=PATH,line=L,col=C,endLine=EL,
/// endColumn=EC,title=Ostrivane STATUS::REASON", "::error" for a read-error row, columns
/// counted from 1 (the end just after the closing quotes), the places left out for a row at
/// line 0 and the end for a tokenizer's failure. PATH is given as it is, with only the escaping of
/// the workflow-command syntax: %, CR and LF in every part, and : and , in properties.
std::string github_row(std::string_view path, const Hit& hit);

/// The path as rows, messages and diffs show it, and --exclude reads it: relative to the
/// working directory when it lies below it, else as given; "." parts and repeated slashes are
/// left out, ".." parts kept. Never fails; an absolute path stays absolute when the working
/// directory cannot be read.
std::string path_from_cwd(std::string_view path);

}  // namespace ostrivane
