// Menu entries of the installation: freedesktop desktop entries. A program's entry
// (Type=Application) stands where a shell link would, the lobby's (Type=Link) where an
// internet shortcut would; each file is named like that shortcut with ".desktop" in place
// of its extension.
#pragma once

#include <string>

namespace setup {

// The lobby's launch address: the host is a build setting (VORTREK_LOBBY_HOST).
std::string LobbyUrl();

// The menu folder on disk: an absolute "Folder" as it stands, a relative one below the
// XDG applications folder ($XDG_DATA_HOME/applications). Empty for an empty value. Ends in
// a separator.
std::string MenuFolderPath(const std::string& folder);

// Writes a Type=Link entry to `file` (its Name is the file name without ".desktop"). The
// icon index has no place in a desktop entry and is not written. False when the file
// cannot be created or written.
bool WriteInternetShortcut(const char* url, const char* file, const char* iconFile, unsigned iconIndex);

// Writes a Type=Application entry to `linkFile` for the program `target` run in
// `workingFolder` (paths the Windows way; written as their paths on disk). Description and
// icon file are optional (null or empty). True when saved.
bool CreateShellLink(const char* target, const char* linkFile, const char* description, const char* iconFile,
                     int iconIndex, const char* workingFolder);

// True when the file opens for reading.
bool FileExists(const char* path);

}  // namespace setup
