// Byte sizes as text: any text parsed (as UTF-8 and as Latin-1), and the
// text of any 64-bit count, which must read back close to the count (two
// decimals of the unit).

#include "FuzzSupport.h"

#include "utils/ByteSize.h"

#include <QString>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const char* text = reinterpret_cast<const char*>(data);
    (void)parseByteSize(QString::fromUtf8(text, qsizetype(size)));
    (void)parseByteSize(QString::fromLatin1(text, qsizetype(size)));

    uint64_t bytes = 0;
    std::memcpy(&bytes, data, size < sizeof bytes ? size : sizeof bytes);
    for (uint64_t count : {bytes, bytes >> 11, bytes >> 33, bytes >> 54}) {
        const uint64_t back = parseByteSize(formatByteSize(count));
        const double error = back > count ? double(back - count) : double(count - back);
        if (error > double(count) * 0.01)
            kvfuzz::fail("the text of a byte count does not read back close to it");
    }
    return 0;
}
