// Keeping paths inside a folder: whether a path below a folder stays below it on disk once
// the symbolic links on the way are followed. Used wherever names from outside input
// (archive entries, manifest lines) are joined to a folder before files are written or
// deleted.
#pragma once

#include <string>

namespace os {

// True when `relative` (components separated by "\" or "/", with no ".." and not absolute;
// the caller checks that) below `folder` keeps inside `folder` on disk: every component
// that exists and is a symbolic link leads, followed to the end, inside the folder's real
// path. The last component may be a link wherever it points when `finalMayBeLink` (the
// caller then acts on the link itself), and may be no link at all otherwise. Components
// that do not exist yet are fine, and so is everything below a folder that does not exist.
bool PathStaysInside(const char* folder, const char* relative, bool finalMayBeLink);

// The real path of a folder or file (links and "." / ".." resolved, no trailing "/"),
// empty when it cannot be resolved.
std::string RealPath(const char* gamePath);

}  // namespace os
