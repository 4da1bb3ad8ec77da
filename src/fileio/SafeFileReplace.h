#pragma once

#include <string>

// Replaces a file only once its new contents are safely on disk: the writer
// (often a library that wants a path) writes tempPath(), NAME.new, and
// commit() syncs it and renames it over NAME. Until then, and after a failed
// commit, NAME is left as it was; an uncommitted NAME.new is removed when
// the object goes.
//
//     SafeFileReplace save(path);
//     if (!library.write(save.tempPath()) || !save.commit())
//         return false;
class SafeFileReplace
{
public:
    // path: an operating-system path (already expanded).
    explicit SafeFileReplace(const std::string& path);
    ~SafeFileReplace();

    SafeFileReplace(const SafeFileReplace&) = delete;
    SafeFileReplace& operator=(const SafeFileReplace&) = delete;

    const std::string& path() const { return path_; }
    const std::string& tempPath() const { return tempPath_; }

    // Syncs NAME.new, renames it over NAME and syncs the folder. False when
    // any step fails; NAME.new is then removed and NAME untouched.
    bool commit();
    // Removes NAME.new without touching NAME.
    void abandon();

private:
    std::string path_;
    std::string tempPath_;
    bool done_ = false;
};
