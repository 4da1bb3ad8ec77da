#include "nodes/tracking/TrackerTextFile.h"

#include "testsupport/FileSizeLimit.h"
#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

static auto* const folder = FileTestFolder::install();

namespace
{

std::vector<TrackerTextBlock> sampleBlocks()
{
    TrackerTextBlock a;
    a.name = "Auto000001";
    a.clipNumber = 1;
    a.frames = {{10, 12.5, 7.25, 0.9375}, {12, -3.125, 1024.0, -1.0}};
    TrackerTextBlock b;
    b.name = "left \"eye\" corner";
    b.clipNumber = 2;
    b.frames = {{0, 1919.999, 0.000001, 1.0}};
    return {a, b};
}

const char* const kSampleText = "# \"Name\"\n"
                                "# clipNumber\n"
                                "# frameCount\n"
                                "# frame, xpos, ypos, similarity\n"
                                "\n\"Auto000001\"\n1\n2\n"
                                "10 12.500000 7.250000 0.937500\n"
                                "12 -3.125000 1024.000000 -1.000000\n"
                                "\n\"left \"eye\" corner\"\n2\n1\n"
                                "0 1919.999000 0.000001 1.000000\n";

bool anyInput(int32_t)
{
    return true;
}

bool firstInputOnly(int32_t number)
{
    return number == 1;
}

// Blocks written as "name/clip/complete: frame x y score; ..." with the
// values as read (single precision), for comparing whole reads at once.
std::string describe(const std::vector<TrackerTextBlock>& blocks)
{
    std::string text;
    for (const TrackerTextBlock& b : blocks) {
        text += b.name + "/" + std::to_string(b.clipNumber) + (b.complete ? "" : "/incomplete") + ":";
        for (const TrackerTextBlock::Frame& f : b.frames) {
            char line[160];
            std::snprintf(line, sizeof line, " %d %g %g %g;", f.frame, f.x, f.y, f.score);
            text += line;
        }
        text += "\n";
    }
    return text;
}

} // namespace

TEST(TrackerTextFile, WritesTheHeaderAndOneBlockPerTrackerAndInput)
{
    EXPECT_EQ(TrackerTextFile::format(sampleBlocks()), kSampleText);
    EXPECT_EQ(TrackerTextFile::format({}), "# \"Name\"\n# clipNumber\n# frameCount\n# frame, xpos, ypos, similarity\n");

    const std::string path = folder->freshFolder("write") + "/points.txt";
    std::string error;
    ASSERT_TRUE(TrackerTextFile::write(path, sampleBlocks(), error)) << error;
    EXPECT_EQ(FileTestFolder::readFile(path), kSampleText);
}

TEST(TrackerTextFile, ReadsBackWhatItWritesWithLineFeedsOrCarriageReturns)
{
    const std::string text = kSampleText;
    std::string crlf;
    for (const char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The last line may lack its line end.
    const std::string unterminated = text.substr(0, text.size() - 1);
    for (const std::string& variant : {text, crlf, unterminated}) {
        const auto blocks = TrackerTextFile::parse(variant, anyInput);
        EXPECT_EQ(describe(blocks), "Auto000001/1: 10 12.5 7.25 0.9375; 12 -3.125 1024 -1;\n"
                                    "left \"eye\" corner/2: 0 1920 1e-06 1;\n");
    }

    const std::string path = folder->freshFolder("crlf") + "/points.txt";
    FileTestFolder::writeFile(path, crlf);
    std::vector<TrackerTextBlock> blocks;
    std::string error;
    ASSERT_TRUE(TrackerTextFile::read(path, anyInput, blocks, error)) << error;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].name, "left \"eye\" corner");
    // Six decimals read back in single precision.
    EXPECT_FLOAT_EQ(float(blocks[1].frames[0].x), 1919.999f);
}

TEST(TrackerTextFile, LinesThatFormNoBlockArePassedOver)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* blocks;
    };
    const Case cases[] = {
        {"comments, blank lines and stray numbers", "# x\n\n12\n3 4 5 6\n\"a\"\n1\n1\n5 1 2 3\n", "a/1: 5 1 2 3;\n"},
        {"an empty name is no name", "\"\"\n1\n1\n5 1 2 3\n", ""},
        {"the name must fill the line", " \"a\"\n1\n1\n5 1 2 3\n\"a\" \n1\n1\n5 1 2 3\n", ""},
        {"a one-letter name", "\"x\"\n1\n1\n5 1 2 3\n", "x/1: 5 1 2 3;\n"},
        {"three numbers give the score 1", "\"a\"\n1\n2\n5 1 2\n6 1.5 2.5 0.25\n",
         "a/1: 5 1 2 1; 6 1.5 2.5 0.25;\n"},
        {"numbers with signs and spaces", "\"a\"\n +1\n\t2 \n-5 +1 -2e1 .5 trailing\n7 1 2 3\n",
         "a/1: -5 1 -20 0.5; 7 1 2 3;\n"},
        {"a clip that is no number, then the next block", "\"a\"\nx\n1\n5 1 2 3\n\"b\"\n1\n1\n6 1 2 3\n",
         "b/1: 6 1 2 3;\n"},
        {"a clip of no input: its frame lines are passed over",
         "\"a\"\n2\n2\n5 1 2 3\n6 1 2 3\n\"b\"\n1\n1\n7 1 2 3\n", "b/1: 7 1 2 3;\n"},
        {"the line after a refused clip may start a block", "\"a\"\n2\n\"b\"\n1\n1\n7 1 2 3\n", "b/1: 7 1 2 3;\n"},
        {"counts of 0, below 0 or no number", "\"a\"\n1\n0\n\"b\"\n1\n-3\n\"c\"\n1\nmany\n\"d\"\n1\n1\n5 1 2 3\n",
         "d/1: 5 1 2 3;\n"},
        {"a number beyond 32 bits is none", "\"a\"\n1\n99999999999\n5 1 2 3\n\"b\"\n1\n1\n99999999999 1 2 3\n",
         "b/1/incomplete:\n"},
        {"a broken frame line ends the reading", "\"a\"\n1\n3\n5 1 2 3\n6 1\n7 1 2 3\n\"b\"\n1\n1\n8 1 2 3\n",
         "a/1/incomplete: 5 1 2 3;\n"},
        {"numbers that are not finite are no numbers", "\"a\"\n1\n2\n5 1 2 3\n6 nan 2 3\n", "a/1/incomplete: 5 1 2 3;\n"},
        {"a count beyond the frame lines ends at the blank line",
         "\"a\"\n1\n5\n5 1 2 3\n6 1 2 3\n\n\"b\"\n1\n1\n8 1 2 3\n", "a/1/incomplete: 5 1 2 3; 6 1 2 3;\n"},
        {"the file ends in the frame lines", "\"a\"\n1\n3\n5 1 2 3\n", "a/1/incomplete: 5 1 2 3;\n"},
        {"the file ends after the name or the clip", "\"a\"\n1\n1\n5 1 2 3\n\"b\"\n1\n", "a/1: 5 1 2 3;\n"},
        {"huge frame numbers", "\"a\"\n1\n2\n0 1 2 3\n2000000000 4 5 6\n", "a/1: 0 1 2 3; 2000000000 4 5 6;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(TrackerTextFile::parse(c.text, firstInputOnly)), c.blocks);
    }
}

TEST(TrackerTextFile, LongNamesAreCutAndLongLinesEnd)
{
    const std::string longName(300, 'n');
    auto blocks = TrackerTextFile::parse("\"" + longName + "\"\n1\n1\n5 1 2 3\n", anyInput);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].name, std::string(TrackerTextFile::MAX_NAME, 'n'));

    // A cut never splits a character: 206 bytes, then a two-byte one.
    const std::string accented = std::string(206, 'a') + "\xC3\xA9" + "tail";
    blocks = TrackerTextFile::parse("\"" + accented + "\"\n1\n1\n5 1 2 3\n", anyInput);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].name, std::string(206, 'a'));

    // A line longer than the reader keeps loses its end: this one's closing
    // quote, so it starts no block, and the following block still reads.
    const std::string huge = "\"" + std::string(TrackerTextFile::MAX_LINE + 10, 'h') + "\"";
    blocks = TrackerTextFile::parse(huge + "\n1\n1\n5 1 2 3\n\"b\"\n1\n1\n6 1 2 3\n", anyInput);
    EXPECT_EQ(describe(blocks), "b/1: 6 1 2 3;\n");
}

TEST(TrackerTextFile, NamesWithLineBreaksAreWrittenOnOneLine)
{
    TrackerTextBlock block;
    block.name = "two\nlines\r";
    block.frames = {{1, 2, 3, 4}};
    const auto back = TrackerTextFile::parse(TrackerTextFile::format({block}), anyInput);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, "two lines\r");
}

TEST(TrackerTextFile, ATextExtensionIsAddedUnlessPresentInLowerCase)
{
    EXPECT_EQ(TrackerTextFile::withTextExtension("/a/points"), "/a/points.txt");
    EXPECT_EQ(TrackerTextFile::withTextExtension("/a/points.txt"), "/a/points.txt");
    EXPECT_EQ(TrackerTextFile::withTextExtension("/a/POINTS.TXT"), "/a/POINTS.TXT.txt");
    EXPECT_EQ(TrackerTextFile::withTextExtension("/a/.txt.bak"), "/a/.txt.bak.txt");
}

TEST(TrackerTextFile, FailedWritesSaySoAndLeaveTheOldFile)
{
    const std::string dir = folder->freshFolder("failures");
    std::string error;
    const std::string missing = dir + "/no/such/folder/points.txt";
    EXPECT_FALSE(TrackerTextFile::write(missing, sampleBlocks(), error));
    EXPECT_EQ(error, "Failed to write file:\n" + missing);
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A write that runs out of room midway: the old file stays whole.
    const std::string path = dir + "/points.txt";
    FileTestFolder::writeFile(path, "old contents\n");
    std::vector<TrackerTextBlock> many = sampleBlocks();
    many[0].frames.resize(5000, many[0].frames[0]);
    error.clear();
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(TrackerTextFile::write(path, many, error));
    }
    EXPECT_EQ(error, "Failed to write file:\n" + path);
    EXPECT_EQ(FileTestFolder::readFile(path), "old contents\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "points.txt");
}

TEST(TrackerTextFile, FilesThatCannotBeReadSaySo)
{
    const std::string dir = folder->freshFolder("unreadable");
    std::vector<TrackerTextBlock> blocks;
    std::string error;
    for (const std::string& path : {dir + "/missing.txt", dir}) {
        error.clear();
        EXPECT_FALSE(TrackerTextFile::read(path, anyInput, blocks, error));
        EXPECT_EQ(error, "Failed to open file:\n" + path);
    }
}
