#include "masks/DepthLayer.h"

#include "utils/ApplicationLog.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::string header = "#DepthLayer\n";

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DepthLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        logFile_ = dir_.filePath("test.log").toStdString();
        ApplicationLog::openLogFile(logFile_);
    }
    void TearDown() override { ApplicationLog::closeLogFile(); }

    std::string save(const DepthLayer& layer)
    {
        const std::string file = dir_.filePath("layer.dat").toStdString();
        FILE* f = std::fopen(file.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fputs(header.c_str(), f);
        IOWriteBuffer out(f, 1024);
        layer.write(out);
        EXPECT_TRUE(out.flush());
        std::fclose(f);
        return readAll(file);
    }

    // Reads `bytes` (text line included) into `layer`.
    bool load(const std::string& bytes, DepthLayer& layer)
    {
        const std::string file = dir_.filePath("load.dat").toStdString();
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
        FILE* f = std::fopen(file.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        IOReadBuffer in(f, int64_t(bytes.size()), int64_t(header.size()));
        const bool ok = layer.read(in) && in.remaining() == 0;
        std::fclose(f);
        return ok;
    }

    QTemporaryDir dir_;
    std::string logFile_;
};

std::string intBytes(int32_t v)
{
    std::string b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

} // namespace

TEST_F(DepthLayerTest, NewRecordsHaveFreshIdentifiersThatCopiesKeep)
{
    const DepthLayer::SuperPixelFrame a;
    const DepthLayer::SuperPixelFrame b;
    EXPECT_EQ(a.value_, -1);
    EXPECT_FALSE(a.firstId_.isNil());
    EXPECT_NE(a.firstId_, a.secondId_);
    EXPECT_NE(a.firstId_, b.firstId_);
    const DepthLayer::SuperPixelFrame copy = a;
    EXPECT_EQ(copy.firstId_, a.firstId_);
    EXPECT_EQ(copy.secondId_, a.secondId_);
}

// The count comes first, then each record as version 1, its value and its
// two identifiers as 36-character strings: 88 bytes; entries are not stored.
TEST_F(DepthLayerTest, RecordsAreStoredInTheirFixedLayout)
{
    DepthLayer layer;
    layer.superPixelFrames_.resize(2);
    layer.superPixelFrames_[1].value_ = 12;
    layer.superPixelFrames_[1].entries_.push_back({3, 1.0f, 2.0f});
    const std::string bytes = save(layer);

    ASSERT_EQ(bytes.size(), header.size() + 4 + 2 * 88);
    std::string expected = header + intBytes(2);
    for (const auto& frame : layer.superPixelFrames_)
        expected += intBytes(1) + intBytes(frame.value_) + intBytes(36) + frame.firstId_.toString() + intBytes(36) +
                    frame.secondId_.toString();
    EXPECT_EQ(bytes, expected);

    DepthLayer loaded;
    ASSERT_TRUE(load(bytes, loaded));
    ASSERT_EQ(loaded.superPixelFrames_.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.superPixelFrames_[i].value_, layer.superPixelFrames_[i].value_);
        EXPECT_EQ(loaded.superPixelFrames_[i].firstId_, layer.superPixelFrames_[i].firstId_);
        EXPECT_EQ(loaded.superPixelFrames_[i].secondId_, layer.superPixelFrames_[i].secondId_);
        EXPECT_TRUE(loaded.superPixelFrames_[i].entries_.empty());
    }
}

// A short or damaged file is refused and leaves the layer as it was; a
// damaged count never sizes an allocation.
TEST_F(DepthLayerTest, DamagedDataIsRefused)
{
    DepthLayer layer;
    layer.superPixelFrames_.resize(3);
    const std::string good = save(layer);

    DepthLayer previous;
    previous.superPixelFrames_.resize(1);
    const UniqueId keep = previous.superPixelFrames_[0].firstId_;
    for (size_t length = header.size(); length < good.size(); ++length) {
        DepthLayer loaded = previous;
        EXPECT_FALSE(load(good.substr(0, length), loaded)) << "length " << length;
        ASSERT_EQ(loaded.superPixelFrames_.size(), 1u);
        EXPECT_EQ(loaded.superPixelFrames_[0].firstId_, keep);
    }
    for (int32_t count : {-1, 4, 2147483647}) {
        SCOPED_TRACE(count);
        DepthLayer loaded;
        EXPECT_FALSE(load(header + intBytes(count) + good.substr(header.size() + 4), loaded));
        EXPECT_TRUE(loaded.superPixelFrames_.empty());
    }
}

TEST_F(DepthLayerTest, NewerRecordVersionIsReadWithAWarning)
{
    DepthLayer layer;
    layer.superPixelFrames_.resize(2);
    std::string bytes = save(layer);
    const std::string v2 = intBytes(2);
    bytes.replace(header.size() + 4, 4, v2);
    bytes.replace(header.size() + 4 + 88, 4, v2);

    DepthLayer loaded;
    ASSERT_TRUE(load(bytes, loaded));
    ASSERT_EQ(loaded.superPixelFrames_.size(), 2u);
    EXPECT_EQ(loaded.superPixelFrames_[1].secondId_, layer.superPixelFrames_[1].secondId_);
    const std::string log = readAll(logFile_);
    const std::string warning = "Warning: depth layer super-pixel frame of version 2 read as version 1";
    const auto first = log.find(warning);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << "one warning per layer";
}
