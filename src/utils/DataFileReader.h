#pragma once

#include "utils/IOReadBuffer.h"

#include <cstdio>
#include <memory>
#include <string>

// Opens one binary data file for reading: checks the text line that names
// the writer and maps the payload behind it for an IOReadBuffer.
//
//     DataFileReader reader;
//     if (!reader.open(path, "#TrackerMetaData\n"))
//         return false;                      // reader.errorString() says why
//     IOReadBuffer& in = reader.buffer();
//     const int count = in.getCount(16);     // never trust a stored count
//     ...
//     return reader.finish();                // false when the data ran short
class DataFileReader
{
public:
    DataFileReader() = default;
    ~DataFileReader();

    DataFileReader(const DataFileReader&) = delete;
    DataFileReader& operator=(const DataFileReader&) = delete;

    // `expectedHeader` is the whole text line with its "\n"; empty accepts
    // any line (the caller then looks at headerLine()). A line longer than
    // 255 characters, or one without its line feed, is refused.
    bool open(const std::string& path, const std::string& expectedHeader);

    // The payload; valid after a successful open().
    IOReadBuffer& buffer() { return *buffer_; }
    const std::string& headerLine() const { return header_; }

    // False, with the reason in errorString(), when a read ran past the end
    // of the file or met a damaged length. The buffer stays valid; the
    // mapping and the file are released by the destructor or the next
    // open().
    bool finish();

    const std::string& errorString() const { return error_; }

private:
    void close();

    std::string path_;
    FILE* file_ = nullptr;
    std::unique_ptr<IOReadBuffer> buffer_;
    std::string header_;
    std::string error_;
};
