#include "clips/QuicktimeFile.h"

#include <atomic>

namespace {

std::atomic<const std::vector<QuicktimeCodec>*> testCodecs{nullptr};

} // namespace

bool QuicktimeFile::supported()
{
    // No movie-server connection exists yet; only a test stands in for one.
    return testCodecs.load() != nullptr;
}

const std::vector<QuicktimeCodec>& QuicktimeFile::getCodecList()
{
    static const std::vector<QuicktimeCodec> none;
    const std::vector<QuicktimeCodec>* codecs = testCodecs.load();
    return codecs ? *codecs : none;
}

void QuicktimeFile::setTestCodecList(const std::vector<QuicktimeCodec>* codecs)
{
    testCodecs.store(codecs);
}
