#pragma once

#include <string>

// Whether a file name taken from a project, a data file or the network lies
// strictly below one of the program's own folders, so that it may be
// written or deleted. Both texts are operating-system paths (expand stored
// names first). "." and ".." are resolved before comparing, and so are
// symbolic links of the parts that exist: "folder/../x" and a link inside
// the folder that leads out of it are both outside. The folder itself is not
// inside itself. A text holding a NUL byte is outside.
bool isInsideFolder(const std::string& path, const std::string& folder);
