#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

// Selects parts of a SequenceFileName for getPath, hasParts and compare.
enum SequenceFileNamePart {
    SFN_DIRECTORY = 1,
    SFN_BASE_NAME = 2,
    SFN_SEPARATOR = 4,
    SFN_FRAME = 8,           // frame number as zero-padded digits
    SFN_FRAME_PATTERN = 16,  // frame number as "#" placeholders
    SFN_EXTENSION = 32,
    SFN_FULL_PATH = 47,      // the file's own path
    SFN_PATTERN_PATH = 55    // the whole sequence, e.g. "dir/shot_####.dpx"
};

// The path of one file of a numbered image sequence, split into
// directory / base name / separator / frame digits / extension.
// "dir/shot_0001.dpx" is directory "dir", base "shot", separator "_",
// frame 1 with padding 4 and extension "dpx". A padding of 0 means the
// name carries no frame number. Texts are byte strings, directories use "/".
//
// Every file operation first passes the printed full path through
// FileLocations::expandPath, so a stored name may hold aliases such as
// "project:" and "$(NAME)" references.
class SequenceFileName {
public:
    SequenceFileName();
    SequenceFileName(const SequenceFileName& other) = default;
    // Parses like setPath.
    explicit SequenceFileName(const std::string& path, bool frameDigits = true);
    // "\" in the directory becomes "/", trailing "/" are dropped (a lone "/"
    // stays); the separator is left empty. The padding must not exceed 31.
    SequenceFileName(const std::string& directory, const std::string& baseName, const std::string& extension,
                     int32_t frame, uint16_t padding);
    SequenceFileName& operator=(const SequenceFileName& other) = default;

    // Replaces every part by the parse of path. With frameDigits false a
    // trailing run of digits is left in the base name ("#" runs still count).
    // Never fails: what does not fit stays in the base name.
    void setPath(const std::string& path, bool frameDigits = true);
    // Parses one name as a folder lists it, leaving the directory alone.
    // Every byte belongs to the name: on Linux "x\shot.dpx" is one file, not
    // a folder and a file.
    void setName(const std::string& name, bool frameDigits = true);
    void setDirectory(const std::string& directory);

    // Prints the parts selected by flags (SequenceFileNamePart values or'ed).
    std::string getPath(int flags = SFN_FULL_PATH) const;
    // True when every selected part is present (frame: padding non-zero).
    bool hasParts(int flags) const;
    // Three-way comparison of the selected parts: negative, zero or positive.
    // With SFN_FRAME numbered names sort before unnumbered ones.
    int compare(const SequenceFileName& other, int flags) const;

    bool exists() const;
    bool stat(struct stat& status) const;
    // The file's size in bytes, or -1 when it cannot be read.
    int64_t getFileSize() const;
    // Logs "Deleting file <path>" and removes the file.
    bool deleteFile() const;
    // Makes sure the directory part exists; with recursive, missing parents
    // are created first. An existing file of that name counts as success.
    bool makeDirectory(bool recursive) const;
    // Deletes the folder named by the full path; with recursive, everything
    // below it first, by the names each folder lists, relative to that folder
    // (so a name holding a backslash is just a name). Symbolic links are
    // removed, never followed; "/" and the home folder are refused, also when
    // mounted inside the tree. Reports through the application log.
    bool deleteDirectory(bool recursive) const;

    bool isNumbered() const { return padding_ != 0; }

    // A plain value: the parts are read and set directly.
    std::string directory_;
    std::string baseName_;
    std::string separator_;
    std::string extension_;
    int32_t frame_ = 0;
    uint16_t padding_ = 0;
};

// False for extensions of movie, audio, mesh, text and script files (and for
// "r3d" unless r3dIsImage), whose numbered files do not form image sequences;
// true for every other extension, the empty one included. Case-insensitive.
bool isImageSequenceExtension(const std::string& extension, bool r3dIsImage);

// A copy of text with every "\" turned into "/".
std::string toForwardSlashes(const std::string& text);
