#pragma once

#include "geometry/types/Extents.h"

#include <cstdint>
#include <string>
#include <vector>

class Raster;

// One compressor that the movie server offers.
struct QuicktimeCodec {
    // Four characters, the first in the high byte.
    int32_t id = 0;
    std::string name;
    // The pixel type the codec takes.
    int32_t pixelType = 0;
};

// Movie files, read and written by the separate movie-server process that
// the program starts and drives through shared memory. Until the connection
// to that server exists, movie support reports itself unavailable (no
// codecs), and callers keep to image sequences.
class QuicktimeFile
{
public:
    // Opens a movie through the server: for reading without a description
    // (the other values are then the server's open options), for writing
    // with one. Without a server connection the movie is never valid.
    QuicktimeFile(const std::string& path, const Raster* description, int codec, float quality, int mode);
    // Opens the same movie as another handle.
    QuicktimeFile(const QuicktimeFile& other);
    QuicktimeFile& operator=(const QuicktimeFile&) = delete;

    // False also when a frame would not fit the server's shared memory.
    bool valid() const { return valid_; }
    const std::string& path() const { return path_; }
    void getFrameRange(int& first, int& last) const;
    const Extents& extents() const { return extents_; }
    int pixelType() const { return pixelType_; }
    int codec() const { return codec_; }
    float frameRate() const { return rate_; }
    void refresh();
    bool frameValid(int frame) const;
    bool readRaster(int frame, Raster& raster);
    bool writeRaster(int frame, const Raster& raster);
    int64_t accessTime() const;
    int64_t createTime() const;
    int64_t modifyTime() const;

    // Tests only: how many movies were offered to the server so far.
    static int openCount();

    // Whether movie files can be handled: false while no movie-server
    // connection works.
    static bool supported();
    // The server's codec list, asked for once and kept; empty without a
    // working connection. Callers ask supported() first.
    static const std::vector<QuicktimeCodec>& getCodecList();

    // Tests only: stands in for a working server that offers these codecs
    // (the list stays the caller's and must outlive its use); null returns
    // to no server.
    static void setTestCodecList(const std::vector<QuicktimeCodec>* codecs);

private:
    std::string path_;
    const Raster* description_ = nullptr;
    int openCodec_ = -1;
    float quality_ = 0.0f;
    int mode_ = 0;
    bool valid_ = false;
    int first_ = 0;
    int last_ = -1;
    Extents extents_;
    int pixelType_ = 0;
    int codec_ = 0;
    float rate_ = 0.0f;
};
