#pragma once

#include "clips/FrameTable.h"
#include "geometry/types/Extents.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class SharedFile;

// A movie file of the program's own format ("kvmv"): a header (frame range,
// pixel type, window) and a frame table indexing fixed-size frame records.
// Reading and writing the format belongs to clip reading; until that is in
// place every file answers "cannot open" and the movie clip falls through
// to its other readers.
class CorvatMovieFile
{
public:
    // Opens the file at path and reads its header; with a window and a pixel
    // type other than ANY a missing file is created with a fresh header.
    CorvatMovieFile(const std::string& path, const Extents* window, int pixelType, int mode);

    bool isOpen() const { return open_; }
    bool isModified() const { return modified_; }
    const std::string& path() const { return path_; }
    int firstFrame() const { return first_; }
    int lastFrame() const { return last_; }
    int pixelType() const { return pixelType_; }
    const Extents& extents() const { return extents_; }
    FrameTable& frameTable() { return table_; }
    const FrameTable& frameTable() const { return table_; }

    // Opens a handle on the movie's file, read-write with creation or
    // read-only as flags (SharedFile's) say.
    bool openHandle(SharedFile& file, int flags, int mode) const;
    // The frame lies in the header's range and is marked written.
    bool frameValid(int frame) const;
    // No frame of the header's range is marked written.
    bool isEmpty() const;
    // The stored size of one frame (mode 0: full frame).
    int frameBytes(int mode) const;
    // 0 on success, an error code otherwise.
    int readFrame(int frame, int mode, void* pixels, SharedFile& file);
    int writeFrame(int frame, int mode, const void* pixels, SharedFile& file);
    int reserveFrames(int first, int last, SharedFile& file);
    int removeFrames(int first, int last);
    void syncHeader(SharedFile& file);
    void refreshHeader();

    enum Error { OK_ = 0, NOT_OPEN_ = -1, BAD_RANGE_ = -2, NOT_WRITTEN_ = -3, WRITE_FAILED_ = -4 };

    // Tests only: movies held in memory by path stand in for files of the
    // format (their handles still open the real path); null returns to none.
    struct TestMovie
    {
        int first = 0;
        int last = -1;
        int pixelType = 0;
        Extents extents;
        bool writable = true;   // false: handles open read-only
        bool failWrites = false;
        std::map<int, std::vector<uint8_t>> frames;
    };
    static void setTestMovies(std::map<std::string, TestMovie>* movies);

private:
    void refreshFromTest();

    TestMovie* test_ = nullptr;
    std::string path_;
    bool open_ = false;
    bool modified_ = false;
    int first_ = 0;
    int last_ = -1;
    int pixelType_ = 0;
    Extents extents_;
    FrameTable table_;
};
