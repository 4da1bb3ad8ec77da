#pragma once

#include "utils/FileReplacement.h"

#include <string>

// FileReplacement begun at once, for format writers whose library wants a
// path or a stream: the writer writes tempPath() (a fresh name beside the
// target, empty when it could not be created, so that opening it fails) or
// a stream from openStream(), and commit() replaces NAME in one step. Until
// then, and after a failed commit, NAME is left as it was; an uncommitted
// temporary is removed when the object goes.
//
//     SafeFileReplace save(path);
//     if (!library.write(save.tempPath()) || !save.commit())
//         return false;
class SafeFileReplace
{
public:
    // path: an operating-system path (already expanded).
    explicit SafeFileReplace(const std::string& path);

    SafeFileReplace(const SafeFileReplace&) = delete;
    SafeFileReplace& operator=(const SafeFileReplace&) = delete;

    const std::string& path() const { return replacement_.path(); }
    const std::string& tempPath() const { return replacement_.tempPath(); }
    int descriptor() const { return replacement_.descriptor(); }
    // See FileReplacement::openStream.
    FILE* openStream() { return replacement_.openStream(); }

    // See FileReplacement::commit.
    bool commit() { return replacement_.commit(); }
    // Removes the temporary without touching NAME.
    void abandon() { replacement_.abandon(); }

private:
    FileReplacement replacement_;
};
