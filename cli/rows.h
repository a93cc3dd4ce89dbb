// The text and GitHub Actions forms of one scan row.
#pragma once

#include <string>
#include <string_view>

#include "analysis/hit.h"

namespace ostrivane {

/// "REL:LINE:COL: STATUS: REASON" with REL (a name's bytes) in its quoted form (quote_name).
std::string text_row(std::string_view rel, const Hit& hit);

/// One GitHub Actions workflow command: "::warning file=PATH,line=L,col=C,title=Ostrivane
/// STATUS::REASON", "::error" for a read-error row, col counted from 1, line and col left out
/// for a row at line 0. PATH is given as it is, with only the escaping of the workflow-command
/// syntax: %, CR and LF in every part, and : and , in properties.
std::string github_row(std::string_view path, const Hit& hit);

/// The path relative to the working directory, for places that read it as such (GitHub's
/// annotations, --exclude): lexically normal, an absolute path made relative when it lies
/// below the working directory. Never fails; the path is given unchanged when the working
/// directory cannot be read.
std::string path_from_cwd(std::string_view path);

}  // namespace ostrivane
