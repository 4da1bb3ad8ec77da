#include "nodes/tracking/engine/TrackingParams.h"

#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> childTexts(const XMLElement& element)
{
    std::vector<std::string> texts;
    for (int i = 0; i < element.getNumChildren(); ++i)
        texts.push_back(element.getChild(i)->getName() + "=" + element.getChild(i)->getValue());
    return texts;
}

TrackingParams unusual()
{
    TrackingParams p;
    p.channels = 5;
    p.illum = true;
    p.blur = false;
    p.refMode = 2;
    p.refThreshold = 0.875f;
    p.failMode = 1;
    p.failThreshold = 0.55f;
    p.blend = 12;
    p.consistency = true;
    p.mode = 1;
    p.deform = 7;
    return p;
}

} // namespace

TEST(TrackingParams, DefaultXMLTexts)
{
    std::unique_ptr<XMLElement> xml(TrackingParams().getXML());
    EXPECT_EQ(xml->getName(), "trackingParams");
    const std::vector<std::string> expected = {"channels=7", "illum=0",       "blur=1", "ref=0 0.95", "fail=0 0.7",
                                               "blend=5",    "consistency=0", "mode=0", "deform=0"};
    EXPECT_EQ(childTexts(*xml), expected);
}

// Numbers are written and read the same whatever the C library's locale.
TEST(TrackingParams, XMLRoundTripUnderACommaLocale)
{
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::unique_ptr<XMLElement> xml(unusual().getXML());
    EXPECT_EQ(xml->getChild(3)->getValue(), "2 0.875");
    TrackingParams back;
    EXPECT_TRUE(back.setXML(*xml));
    EXPECT_EQ(back, unusual());
    if (german)
        std::setlocale(LC_ALL, "C");
}

TEST(TrackingParams, SetXMLStartsFromTheDefaults)
{
    struct Row
    {
        const char* name;
        const char* text;
        TrackingParams expected;
    };
    auto with = [](auto change) {
        TrackingParams p;
        change(p);
        return p;
    };
    const Row rows[] = {
        {"illum", "true", TrackingParams()},
        {"illum", "1", with([](TrackingParams& p) { p.illum = true; })},
        {"blur", "0", with([](TrackingParams& p) { p.blur = false; })},
        {"channels", "abc", TrackingParams()},
        {"channels", " 3", with([](TrackingParams& p) { p.channels = 3; })},
        {"ref", "1", with([](TrackingParams& p) { p.refMode = 1; })},
        {"fail", "2 0.25", with([](TrackingParams& p) {
             p.failMode = 2;
             p.failThreshold = 0.25f;
         })},
        {"fail", "x 0.25", TrackingParams()},
        {"deform", "-4", with([](TrackingParams& p) { p.deform = -4; })},
        {"unknown", "9", TrackingParams()},
    };
    for (const Row& row : rows) {
        XMLElement element("trackingParams");
        element.addChild(new XMLElement(row.name, row.text));
        TrackingParams p = unusual();
        EXPECT_TRUE(p.setXML(element));
        EXPECT_EQ(p, row.expected) << row.name << " \"" << row.text << "\"";
    }
    TrackingParams empty = unusual();
    EXPECT_TRUE(empty.setXML(XMLElement("trackingParams")));
    EXPECT_EQ(empty, TrackingParams());
}

// The record in a data file: all eleven fields written; older versions
// read only what they had and default the rest.
TEST(TrackingParams, DataFileFormAcrossVersions)
{
    char pattern[] = "/tmp/kv-params-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/params.bin";

    struct Row
    {
        int version;
        int fields; // of the eleven, the leading ones that version holds
        bool blend, consistency, mode, deform;
    };
    const Row rows[] = {{4, 7, false, false, false, false},  {5, 8, true, false, false, false},
                        {9, 8, true, false, false, false},    {10, 9, true, true, false, false},
                        {11, 10, true, true, true, false},    {13, 11, true, true, true, true},
                        {27, 11, true, true, true, true}};
    const TrackingParams written = unusual();
    for (const Row& row : rows) {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        {
            IOWriteBuffer buffer(out, 1024);
            if (row.fields == 11) {
                written.write(buffer);
            } else {
                // An older writer: the leading fields only.
                buffer.putInt(written.channels);
                buffer.putBool(written.illum);
                buffer.putBool(written.blur);
                buffer.putInt(written.refMode);
                buffer.putFloat(written.refThreshold);
                buffer.putInt(written.failMode);
                buffer.putFloat(written.failThreshold);
                if (row.fields > 7)
                    buffer.putInt(written.blend);
                if (row.fields > 8)
                    buffer.putBool(written.consistency);
                if (row.fields > 9)
                    buffer.putInt(written.mode);
            }
            buffer.putInt(0x5eed);
            ASSERT_TRUE(buffer.flush());
        }
        std::fclose(out);

        FILE* in = std::fopen(path.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        std::fseek(in, 0, SEEK_END);
        const long size = std::ftell(in);
        if (row.fields == 11) {
            EXPECT_EQ(size, 4 + 1 + 1 + 4 + 4 + 4 + 4 + 4 + 1 + 4 + 4 + 4);
        }
        {
            IOReadBuffer buffer(in, size, 0);
            TrackingParams read;
            read.read(buffer, row.version);
            EXPECT_EQ(buffer.getInt(), 0x5eed) << "version " << row.version;
            EXPECT_FALSE(buffer.failed());
            TrackingParams expected = written;
            if (!row.blend)
                expected.blend = 5;
            if (!row.consistency)
                expected.consistency = false;
            if (!row.mode)
                expected.mode = 0;
            if (!row.deform)
                expected.deform = 0;
            EXPECT_EQ(read, expected) << "version " << row.version;
        }
        std::fclose(in);
    }
    std::remove(path.c_str());
    rmdir(pattern);
}
