// Removes a folder with everything in it.
#pragma once

// Removes every file and folder under `path`, then the folder itself. Read-only files are
// made writable first; symbolic links are removed as links, never followed, so nothing
// outside the tree is touched. Paths of 1024 characters or more are refused. Any failure
// ends the walk; true when the folder is gone.
bool DeleteFolderTree(const char* path);
