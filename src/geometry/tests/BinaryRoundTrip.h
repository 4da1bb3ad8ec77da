#pragma once

// A binary record written into a scratch file and read back, for the
// transform and corner-pin record tests.

#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <string>

class BinaryRoundTrip
{
public:
    // Writes with `write`, then reads the bytes back with `read`; false when
    // the scratch file could not be made.
    bool run(const std::function<void(IOWriteBuffer&)>& write, const std::function<void(IOReadBuffer&)>& read)
    {
        if (!dir_.isValid())
            return false;
        const std::string path = dir_.filePath("record.bin").toStdString();
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        {
            IOWriteBuffer buffer(file, 4096);
            write(buffer);
            buffer.flush();
        }
        std::fclose(file);
        file = std::fopen(path.c_str(), "rb");
        if (!file)
            return false;
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        {
            IOReadBuffer buffer(file, size, 0);
            read(buffer);
            failed_ = buffer.failed();
        }
        std::fclose(file);
        return true;
    }
    // Whether the read of the last run ran short.
    bool failed() const { return failed_; }

private:
    QTemporaryDir dir_;
    bool failed_ = false;
};

// One round trip in a scratch folder of its own.
inline bool binaryRoundTrip(const std::function<void(IOWriteBuffer&)>& write,
                            const std::function<void(IOReadBuffer&)>& read)
{
    return BinaryRoundTrip().run(write, read);
}
