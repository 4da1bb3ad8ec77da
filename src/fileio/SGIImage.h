#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The small image library behind the SGI format: one open SGI image file
// (header, run-length tables, row buffer) and the C-style calls that read
// and write it row by row. Used by SGIRasterFileIO alone.
//
// Files are written big-endian, as the format and every other reader
// expect; both byte orders are read, the order learnt from the magic.
// Every message goes to the handler installed with img_seterrorhandler.
// A handle is used by one thread; the calls keep no state outside it but
// the process-wide handler.
struct SGIImage
{
    static constexpr uint16_t MAGIC = 474;
    static constexpr int HEADER_SIZE = 512;
    static constexpr int NAME_SIZE = 80;
    // Storage codes (high byte of type).
    static constexpr int VERBATIM = 0;
    static constexpr int RLE = 1;
    // Mode flags.
    static constexpr int READING = 1;
    static constexpr int WRITING = 2;

    // Header fields.
    uint16_t magic = 0;
    uint8_t storage = 0;
    uint8_t bytesPerChannel = 0;
    uint16_t dimension = 0;
    uint16_t xsize = 0;
    uint16_t ysize = 0;
    uint16_t zsize = 0;
    uint32_t pixmin = 0;
    uint32_t pixmax = 0;
    uint32_t wastedBytes = 0;
    char name[NAME_SIZE] = {};
    uint32_t colourMap = 0;

    int file = -1;
    int mode = 0;
    // The file's byte order differs from little-endian.
    bool swap = false;
    // Current row and channel (img_seek).
    uint32_t row = 0;
    uint32_t channel = 0;
    // One encoded row of either width, with room for the terminator and the
    // codes of the shortest rows.
    std::vector<uint8_t> rowBuffer;
    // Cached file position; -1 after a short read or write.
    int64_t position = -1;
    // Where the next encoded row is appended.
    uint32_t appendOffset = 0;
    // Run-length files: file offset and byte length of each encoded row,
    // indexed by y + z * ysize.
    std::vector<uint32_t> rowStart;
    std::vector<int32_t> rowSize;

    // Largest byte length of one encoded row the handle reads or writes.
    static size_t rowBufferSize(uint16_t xsize);
};

using SGIErrorHandler = void (*)(const char* message);

// Installs the process-wide message handler (null drops the messages).
void img_seterrorhandler(SGIErrorHandler handler);

// Opens a file: mode "r" reads (the other arguments are ignored), "w"
// creates or truncates it with the given type (storage << 8 | bytes per
// channel) and sizes; below 2 dimensions ysize is 1, below 3 zsize is 1.
// Null after a failure.
SGIImage* iopen(const char* path, const char* mode, unsigned type = 0, unsigned dimension = 0,
                unsigned xsize = 0, unsigned ysize = 0, unsigned zsize = 0);
// Writes the header (and tables) when writing, flushes to disk, closes and
// frees the handle: 0, or -1 when any of it failed.
int iclose(SGIImage* image);
// Row y of channel z as xsize 16-bit samples: xsize, -1 after a read
// failure, a missing or damaged row, 0 for an unknown storage or width.
int getrow(SGIImage* image, uint16_t* buffer, unsigned y, unsigned z);
// Writes xsize samples as row y of channel z: xsize or -1.
int putrow(SGIImage* image, const uint16_t* buffer, unsigned y, unsigned z);
// Positions the file at row y of channel z: 0 or -1.
int img_seek(SGIImage* image, unsigned y, unsigned z);

// Encodes count 16-bit items into codes and items outWidth (1 or 2) bytes
// wide, in big-endian order when bigEndian, into out of outCapacity bytes.
// Answers the number of output items, terminator included; 0 for a bad
// width or when out is too small.
size_t rle_compact(const uint16_t* in, int inWidth, uint8_t* out, int outWidth, size_t count, size_t outCapacity,
                   bool bigEndian);
// Decodes one row of inBytes bytes with items inWidth (1 or 2) bytes wide
// into at most outCount 16-bit samples. Answers the samples produced; -1
// for a bad width or codes that would write past outCount.
long rle_expand(const uint8_t* in, size_t inBytes, int inWidth, bool bigEndian, uint16_t* out, size_t outCount);
