#include "fileio/SGIImage.h"

#include "fileio/ByteOrder.h"
#include "utils/SafeInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

std::atomic<SGIErrorHandler> errorHandler{nullptr};

// Formats a message of the library and hands it to the handler; the text is
// cut at 2048 bytes (only a long path can reach that).
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report(const char* format, ...)
{
    const SGIErrorHandler handler = errorHandler.load();
    if (!handler)
        return;
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    handler(text);
}

// Moves the file to offset unless the cached position is already there.
bool positionTo(SGIImage* image, int64_t offset)
{
    if (image->position == offset)
        return true;
    if (::lseek(image->file, off_t(offset), SEEK_SET) != off_t(offset)) {
        image->position = -1;
        return false;
    }
    image->position = offset;
    return true;
}

// Reads or writes everything or reports a short transfer; the cached
// position follows a whole transfer and is forgotten after a short one.
bool readBytes(SGIImage* image, void* buffer, size_t count)
{
    uint8_t* p = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(image->file, p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            image->position = -1;
            return false;
        }
        done += size_t(n);
    }
    if (image->position >= 0)
        image->position += int64_t(count);
    return true;
}

bool writeBytes(SGIImage* image, const void* buffer, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(image->file, p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            image->position = -1;
            return false;
        }
        done += size_t(n);
    }
    if (image->position >= 0)
        image->position += int64_t(count);
    return true;
}

void encodeHeader(const SGIImage* image, uint8_t* header)
{
    const bool big = image->swap;
    std::memset(header, 0, SGIImage::HEADER_SIZE);
    ByteOrder::store16(header + 0, image->magic, big);
    ByteOrder::store16(header + 2, uint16_t(image->storage << 8 | image->bytesPerChannel), big);
    ByteOrder::store16(header + 4, image->dimension, big);
    ByteOrder::store16(header + 6, image->xsize, big);
    ByteOrder::store16(header + 8, image->ysize, big);
    ByteOrder::store16(header + 10, image->zsize, big);
    ByteOrder::store32(header + 12, image->pixmin, big);
    ByteOrder::store32(header + 16, image->pixmax, big);
    ByteOrder::store32(header + 20, image->wastedBytes, big);
    std::memcpy(header + 24, image->name, SGIImage::NAME_SIZE);
    ByteOrder::store32(header + 104, image->colourMap, big);
}

bool writeTable(SGIImage* image, const uint32_t* values, size_t count)
{
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < count; ++i)
        ByteOrder::store32(bytes.data() + 4 * i, values[i], image->swap);
    return writeBytes(image, bytes.data(), bytes.size());
}

bool readTable(SGIImage* image, uint32_t* values, size_t count)
{
    std::vector<uint8_t> bytes(count * 4);
    if (!readBytes(image, bytes.data(), bytes.size()))
        return false;
    for (size_t i = 0; i < count; ++i)
        values[i] = ByteOrder::load32(bytes.data() + 4 * i, image->swap);
    return true;
}

// Frees a handle whose open failed, closing its file.
SGIImage* abandon(SGIImage* image)
{
    if (image->file >= 0)
        ::close(image->file);
    delete image;
    return nullptr;
}

size_t tableIndex(const SGIImage* image, unsigned y, unsigned z)
{
    switch (image->dimension) {
    case 1:
        return 0;
    case 2:
        return y;
    default:
        return y + size_t(z) * image->ysize;
    }
}

size_t tableEntries(const SGIImage* image)
{
    return size_t(image->ysize) * image->zsize;
}

void forceRowAndChannel(const SGIImage* image, unsigned& y, unsigned& z)
{
    if (image->dimension < 2)
        y = 0;
    if (image->dimension < 3)
        z = 0;
}

} // namespace

size_t SGIImage::rowBufferSize(uint16_t xsize)
{
    // The classic 4 x (xsize + xsize / 64) bytes cannot hold the encoded
    // row of a one- or two-sample image (a run code per sample and the
    // terminator); the few extra items cover the worst case of any width.
    return 4 * (size_t(xsize) + xsize / 64) + 16;
}

void img_seterrorhandler(SGIErrorHandler handler)
{
    errorHandler.store(handler);
}

int img_seek(SGIImage* image, unsigned y, unsigned z)
{
    if (y >= image->ysize || z >= image->zsize) {
        report("img_seek: row number out of range\n");
        return -1;
    }
    image->row = y;
    image->channel = z;
    const int64_t rowBytes = int64_t(image->xsize) * image->bytesPerChannel;
    switch (image->storage) {
    case SGIImage::VERBATIM:
        switch (image->dimension) {
        case 1:
            return positionTo(image, SGIImage::HEADER_SIZE) ? 0 : -1;
        case 2:
            return positionTo(image, SGIImage::HEADER_SIZE + int64_t(y) * rowBytes) ? 0 : -1;
        case 3:
            return positionTo(image, SGIImage::HEADER_SIZE + (int64_t(y) + int64_t(z) * image->ysize) * rowBytes)
                       ? 0
                       : -1;
        default:
            report("img_seek: weird dim\n");
            return -1;
        }
    case SGIImage::RLE:
        if (image->dimension < 1 || image->dimension > 3) {
            report("img_seek: weird dim\n");
            return -1;
        }
        return positionTo(image, image->rowStart[tableIndex(image, y, z)]) ? 0 : -1;
    default:
        report("img_seek: weird image type\n");
        return -1;
    }
}

SGIImage* iopen(const char* path, const char* mode, unsigned type, unsigned dimension, unsigned xsize,
                unsigned ysize, unsigned zsize)
{
    if (!mode || (mode[0] != 'r' && mode[0] != 'w'))
        return nullptr;
    if (mode[1] == '+') {
        report("iopen: read/write mode not supported\n");
        return nullptr;
    }
    SGIImage* image = new (std::nothrow) SGIImage;
    if (!image) {
        report("iopen: error on image struct alloc\n");
        return nullptr;
    }

    if (mode[0] == 'w') {
        image->file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (image->file < 0) {
            report("iopen: can't open output file %s\n", path);
            return abandon(image);
        }
        image->magic = SGIImage::MAGIC;
        image->storage = uint8_t(type >> 8);
        image->bytesPerChannel = uint8_t(type);
        image->xsize = uint16_t(xsize);
        image->ysize = dimension < 2 ? 1 : uint16_t(ysize);
        image->zsize = dimension < 3 ? 1 : uint16_t(zsize);
        image->dimension = image->zsize != 1 ? 3 : image->ysize != 1 ? 2 : 1;
        image->pixmin = 10000000;
        image->pixmax = 0;
        image->wastedBytes = 0;
        std::strncpy(image->name, "no name", SGIImage::NAME_SIZE);
        image->colourMap = 0;
        image->swap = true; // written big-endian
        uint8_t header[SGIImage::HEADER_SIZE];
        encodeHeader(image, header);
        image->position = 0;
        if (!writeBytes(image, header, sizeof header)) {
            report("iopen: error on write of image header\n");
            return abandon(image);
        }
        image->mode = SGIImage::WRITING;
    } else {
        // Opened without blocking and refused unless a regular file: a
        // named pipe would wait for a writer forever.
        SafeInputFile opened;
        if (!opened.open(path))
            return abandon(image);
        const int64_t size = opened.size();
        image->file = opened.release();
        uint8_t header[SGIImage::HEADER_SIZE];
        image->position = 0;
        if (!readBytes(image, header, sizeof header)) {
            report("iopen: error on read of image header\n");
            return abandon(image);
        }
        const uint16_t magic = ByteOrder::load16(header, false);
        if (magic == SGIImage::MAGIC)
            image->swap = false;
        else if (ByteOrder::load16(header, true) == SGIImage::MAGIC)
            image->swap = true;
        else {
            report("iopen: bad magic in image file %x\n", unsigned(magic));
            return abandon(image);
        }
        const bool big = image->swap;
        image->magic = SGIImage::MAGIC;
        const uint16_t storedType = ByteOrder::load16(header + 2, big);
        image->storage = uint8_t(storedType >> 8);
        image->bytesPerChannel = uint8_t(storedType);
        image->dimension = ByteOrder::load16(header + 4, big);
        image->xsize = ByteOrder::load16(header + 6, big);
        image->ysize = ByteOrder::load16(header + 8, big);
        image->zsize = ByteOrder::load16(header + 10, big);
        image->pixmin = ByteOrder::load32(header + 12, big);
        image->pixmax = ByteOrder::load32(header + 16, big);
        image->wastedBytes = ByteOrder::load32(header + 20, big);
        std::memcpy(image->name, header + 24, SGIImage::NAME_SIZE);
        image->colourMap = ByteOrder::load32(header + 104, big);
        image->mode = SGIImage::READING;

        if (image->storage == SGIImage::RLE) {
            // Both tables must lie in the file before they are allocated.
            const uint64_t entries = tableEntries(image);
            const uint64_t tableBytes = entries * 4;
            const uint64_t fileSize = uint64_t(size);
            if (fileSize < SGIImage::HEADER_SIZE + tableBytes) {
                report("iopen: error on read of rowstart\n");
                return abandon(image);
            }
            if (fileSize < SGIImage::HEADER_SIZE + 2 * tableBytes) {
                report("iopen: error on read of rowsize\n");
                return abandon(image);
            }
            try {
                image->rowStart.resize(entries);
                image->rowSize.resize(entries);
            } catch (const std::bad_alloc&) {
                report("iopen: error on table alloc\n");
                return abandon(image);
            }
            image->appendOffset = uint32_t(SGIImage::HEADER_SIZE + 2 * tableBytes);
            if (!positionTo(image, SGIImage::HEADER_SIZE) ||
                !readTable(image, image->rowStart.data(), entries)) {
                report("iopen: error on read of rowstart\n");
                return abandon(image);
            }
            if (!readTable(image, reinterpret_cast<uint32_t*>(image->rowSize.data()), entries)) {
                report("iopen: error on read of rowsize\n");
                return abandon(image);
            }
        }
    }

    if (image->mode == SGIImage::WRITING && image->storage == SGIImage::RLE) {
        const uint64_t entries = tableEntries(image);
        // Row offsets are 32-bit: the tables alone must leave room for rows.
        if (SGIImage::HEADER_SIZE + 2 * entries * 4 >= UINT32_MAX) {
            report("iopen: error on table alloc\n");
            return abandon(image);
        }
        try {
            image->rowStart.assign(entries, 0);
            image->rowSize.assign(entries, -1);
        } catch (const std::bad_alloc&) {
            report("iopen: error on table alloc\n");
            return abandon(image);
        }
        image->appendOffset = uint32_t(SGIImage::HEADER_SIZE + 2 * entries * 4);
    }

    try {
        image->rowBuffer.resize(SGIImage::rowBufferSize(image->xsize));
    } catch (const std::bad_alloc&) {
        report("iopen: error on tmpbuf alloc %d\n", int(image->xsize));
        return abandon(image);
    }
    image->row = 0;
    image->channel = 0;
    positionTo(image, SGIImage::HEADER_SIZE);
    return image;
}

int iclose(SGIImage* image)
{
    if (!image)
        return -1;
    int result = 0;
    if (image->mode == SGIImage::WRITING) {
        uint8_t header[SGIImage::HEADER_SIZE];
        encodeHeader(image, header);
        if (!positionTo(image, 0) || !writeBytes(image, header, sizeof header)) {
            report("iclose: error on write of image header\n");
            result = -1;
        } else if (image->storage == SGIImage::RLE) {
            if (!positionTo(image, SGIImage::HEADER_SIZE) ||
                !writeTable(image, image->rowStart.data(), image->rowStart.size())) {
                report("iclose: error on write of rowstart\n");
                result = -1;
            } else if (!writeTable(image, reinterpret_cast<const uint32_t*>(image->rowSize.data()),
                                   image->rowSize.size())) {
                report("iclose: error on write of rowsize\n");
                result = -1;
            }
        }
        // A full disk may only show when the data reach it.
        if (result == 0 && ::fsync(image->file) != 0) {
            report("iclose: error on write of image header\n");
            result = -1;
        }
    }
    if (::close(image->file) != 0) {
        report("iclose: error on close of file\n");
        result = -1;
    }
    delete image;
    return result;
}

int getrow(SGIImage* image, uint16_t* buffer, unsigned y, unsigned z)
{
    if (!(image->mode & SGIImage::READING))
        return -1;
    forceRowAndChannel(image, y, z);
    if (image->bytesPerChannel != 1 && image->bytesPerChannel != 2) {
        report("getrow: weird bpp\n");
        return 0;
    }
    if (image->storage != SGIImage::VERBATIM && image->storage != SGIImage::RLE) {
        report("getrow: weird image type\n");
        return 0;
    }
    if (img_seek(image, y, z) != 0)
        return -1;
    const size_t xsize = image->xsize;
    if (image->storage == SGIImage::VERBATIM) {
        const size_t bytes = xsize * image->bytesPerChannel;
        if (!readBytes(image, image->rowBuffer.data(), bytes)) {
            report("getrow: error on read of row\n");
            return -1;
        }
        const uint8_t* p = image->rowBuffer.data();
        if (image->bytesPerChannel == 1)
            for (size_t x = 0; x < xsize; ++x)
                buffer[x] = p[x];
        else
            for (size_t x = 0; x < xsize; ++x)
                buffer[x] = ByteOrder::load16(p + 2 * x, image->swap);
        return int(xsize);
    }

    const int32_t length = image->rowSize[tableIndex(image, y, z)];
    if (length == -1)
        return -1;
    if (length < 0 || size_t(length) > image->rowBuffer.size()) {
        report("getrow: error on read of row\n");
        return -1;
    }
    if (!readBytes(image, image->rowBuffer.data(), size_t(length))) {
        report("getrow: error on read of row\n");
        return -1;
    }
    const long produced =
        rle_expand(image->rowBuffer.data(), size_t(length), image->bytesPerChannel, image->swap, buffer, xsize);
    if (produced < 0) {
        report("getrow: error on read of row\n");
        return -1;
    }
    // A row that ends early leaves its remaining samples black.
    for (size_t x = size_t(produced); x < xsize; ++x)
        buffer[x] = 0;
    return int(xsize);
}

int putrow(SGIImage* image, const uint16_t* buffer, unsigned y, unsigned z)
{
    if (!(image->mode & SGIImage::WRITING))
        return -1;
    forceRowAndChannel(image, y, z);
    const size_t xsize = image->xsize;
    if (image->bytesPerChannel != 1 && image->bytesPerChannel != 2) {
        report("putrow: weird bpp\n");
        return -1;
    }
    if (image->storage != SGIImage::VERBATIM && image->storage != SGIImage::RLE) {
        report("putrow: weird image type\n");
        return -1;
    }
    for (size_t x = 0; x < xsize; ++x) {
        const uint32_t v = (image->storage == SGIImage::VERBATIM && image->bytesPerChannel == 1)
                               ? uint32_t(buffer[x] & 0xFF)
                               : uint32_t(buffer[x]);
        if (v < image->pixmin)
            image->pixmin = v;
        if (v > image->pixmax)
            image->pixmax = v;
    }

    uint8_t* out = image->rowBuffer.data();
    if (image->storage == SGIImage::VERBATIM) {
        const size_t bytes = xsize * image->bytesPerChannel;
        if (image->bytesPerChannel == 1)
            for (size_t x = 0; x < xsize; ++x)
                out[x] = uint8_t(buffer[x]);
        else
            for (size_t x = 0; x < xsize; ++x)
                ByteOrder::store16(out + 2 * x, buffer[x], image->swap);
        if (img_seek(image, y, z) != 0 || !writeBytes(image, out, bytes)) {
            report("putrow: error on write of row\n");
            return -1;
        }
        return int(xsize);
    }

    const size_t items =
        rle_compact(buffer, 2, out, image->bytesPerChannel, xsize, image->rowBuffer.size(), image->swap);
    const uint64_t length = uint64_t(items) * image->bytesPerChannel;
    if (y >= image->ysize || z >= image->zsize || items == 0 ||
        uint64_t(image->appendOffset) + length > UINT32_MAX) {
        report("putrow: error on write of row\n");
        return -1;
    }
    const size_t index = tableIndex(image, y, z);
    image->rowStart[index] = image->appendOffset;
    if (image->rowSize[index] != -1)
        image->wastedBytes += uint32_t(image->rowSize[index]);
    image->rowSize[index] = int32_t(length);
    image->appendOffset += uint32_t(length);
    if (img_seek(image, y, z) != 0 || !writeBytes(image, out, size_t(length))) {
        report("putrow: error on write of row\n");
        return -1;
    }
    return int(xsize);
}

size_t rle_compact(const uint16_t* in, int inWidth, uint8_t* out, int outWidth, size_t count, size_t outCapacity,
                   bool bigEndian)
{
    if (inWidth != 2 || (outWidth != 1 && outWidth != 2)) {
        report("rle_compact: bad bpp: %d %d\n", inWidth, outWidth);
        return 0;
    }
    const size_t width = size_t(outWidth);
    size_t items = 0;
    bool overflow = false;
    auto emit = [&](uint16_t value) {
        if ((items + 1) * width > outCapacity) {
            overflow = true;
            return;
        }
        if (width == 1)
            out[items] = uint8_t(value);
        else
            ByteOrder::store16(out + 2 * items, value, bigEndian);
        ++items;
    };

    size_t i = 0;
    while (i < count) {
        // Literal stretch: up to the first item that begins three equal
        // items, or two items before the end.
        const size_t start = i;
        size_t end = start;
        if (count - start > 2) {
            size_t p = start;
            while (p + 2 < count && !(in[p] == in[p + 1] && in[p + 1] == in[p + 2]))
                ++p;
            end = (p + 2 < count) ? p : count - 2;
        }
        for (size_t done = start; done < end;) {
            const size_t n = end - done > 126 ? 126 : end - done;
            emit(uint16_t(0x80 | n));
            for (size_t k = 0; k < n; ++k)
                emit(in[done + k]);
            done += n;
        }
        i = end;
        if (i >= count)
            break;
        // Run: the current item and every equal item after it.
        const uint16_t value = in[i];
        size_t runEnd = i + 1;
        while (runEnd < count && in[runEnd] == value)
            ++runEnd;
        for (size_t left = runEnd - i; left > 0;) {
            const size_t n = left > 126 ? 126 : left;
            emit(uint16_t(n));
            emit(value);
            left -= n;
        }
        i = runEnd;
    }
    emit(0);
    return overflow ? 0 : items;
}

long rle_expand(const uint8_t* in, size_t inBytes, int inWidth, bool bigEndian, uint16_t* out, size_t outCount)
{
    if (inWidth != 1 && inWidth != 2) {
        report("rle_expand: bad bpp: %d %d\n", inWidth, 2);
        return -1;
    }
    const size_t width = size_t(inWidth);
    const size_t available = inBytes / width;
    auto item = [&](size_t index) -> uint16_t {
        return width == 1 ? in[index] : ByteOrder::load16(in + 2 * index, bigEndian);
    };
    size_t position = 0;
    size_t produced = 0;
    while (position < available) {
        const uint16_t code = item(position++);
        const size_t n = code & 0x7F;
        if (n == 0)
            break;
        if (produced + n > outCount)
            return -1;
        if (code & 0x80) {
            if (position + n > available)
                return -1;
            for (size_t k = 0; k < n; ++k)
                out[produced++] = item(position++);
        } else {
            if (position >= available)
                return -1;
            const uint16_t value = item(position++);
            for (size_t k = 0; k < n; ++k)
                out[produced++] = value;
        }
    }
    return long(produced);
}
