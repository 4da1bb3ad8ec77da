#pragma once

#include <string>

// Small path helpers used wherever the program lists or walks folders.

// The process's current working directory, or empty when it cannot be read.
std::string getCurrentDirectory();

// Whether the expanded path (FileLocations::expandPath) names a folder; a link
// to a folder counts.
bool isDirectory(const std::string& path);

// The text after the last "/"; empty when path is shorter than two
// characters or holds no "/".
std::string lastPathComponent(const std::string& path);

// The text before the last "/", under the same conditions as
// lastPathComponent. A drive ("C:") gets its "/" back, and the parent of an
// entry of the root folder ("/x") is "/".
std::string parentPath(const std::string& path);
