#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
};
