#pragma once

#include <string>

// Whether a text may be handed to the operating system as a file name. The
// system reads a name only up to its first NUL byte, so a text holding one
// names another file than the text says (and its apparent extension comes
// from after the NUL). Such a text is refused: false, errno EINVAL and a
// logged error naming it (the NUL shown as "\0"). Every other text is true.
bool checkPathName(const std::string& path);
