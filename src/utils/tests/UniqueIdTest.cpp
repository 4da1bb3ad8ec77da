#include "utils/UniqueId.h"
#include "utils/UniqueLabel.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <QUuid>
#include <QVariant>

namespace {

UniqueId idOf(const std::string& text)
{
    UniqueId id;
    EXPECT_EQ(id.setFromString(text), 0) << text;
    return id;
}

} // namespace

TEST(UniqueId, DefaultIsNil)
{
    UniqueId id;
    EXPECT_TRUE(id.isNil());
    EXPECT_EQ(id.toString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(idOf("00000000-0000-0000-0000-000000000001").isNil());
}

TEST(UniqueId, TextFormMatchesTheStandardLayout)
{
    const std::string text = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
    const UniqueId id = idOf(text);
    EXPECT_EQ(id.toString(), text);

    // The fields agree with Qt's own reading of the same text.
    const QUuid reference(QString::fromLatin1(text.c_str()));
    EXPECT_EQ(id.data1(), reference.data1);
    EXPECT_EQ(id.data2(), reference.data2);
    EXPECT_EQ(id.data3(), reference.data3);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(id.data4()[i], reference.data4[i]) << i;

    const UniqueId upper = idOf("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    EXPECT_EQ(upper, id);
    EXPECT_EQ(upper.toString(), text);
    EXPECT_TRUE(UniqueId::isUuidString("6BA7B810-9dad-11D1-80b4-00c04fd430c8"));
}

TEST(UniqueId, InvalidTextLeavesTheIdentifierUnchanged)
{
    const std::string valid = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
    const char* invalid[] = {
        "",
        "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}",
        "6ba7b810-9dad-11d1-80b4-00c04fd430c",
        "6ba7b810-9dad-11d1-80b4-00c04fd430c81",
        "6ba7b8109dad-11d1-80b4-00c04fd430c8-",
        "6ba7b810-9dad-11d1-80b400c04fd430c8",
        "6ba7b810-9dad-11d1-80b4-00c04fd430cg",
        "6ba7b810 9dad 11d1 80b4 00c04fd430c8",
        "+ba7b810-9dad-11d1-80b4-00c04fd430c8",
        " 6ba7b810-9dad-11d1-80b4-00c04fd430c",
    };
    for (const char* text : invalid) {
        UniqueId id = idOf(valid);
        EXPECT_EQ(id.setFromString(text), -1) << text;
        EXPECT_EQ(id.toString(), valid) << text;
        EXPECT_FALSE(UniqueId::isUuidString(text)) << text;
    }
}

TEST(UniqueId, OrdersFieldByFieldAsUnsignedNumbers)
{
    // Each pair: the first orders before the second.
    const std::pair<const char*, const char*> ordered[] = {
        {"00000001-ffff-ffff-ffff-ffffffffffff", "00000002-0000-0000-0000-000000000000"},
        {"7fffffff-0000-0000-0000-000000000000", "80000000-0000-0000-0000-000000000000"},
        {"00000001-7fff-ffff-ffff-ffffffffffff", "00000001-8000-0000-0000-000000000000"},
        {"00000001-0001-fffe-ffff-ffffffffffff", "00000001-0001-ffff-0000-000000000000"},
        {"00000001-0001-0001-7f00-000000000000", "00000001-0001-0001-8000-000000000000"},
        {"00000001-0001-0001-0000-00000000007f", "00000001-0001-0001-0000-000000000080"},
        {"00000001-0001-0001-00ff-ffffffffffff", "00000001-0001-0001-0100-000000000000"},
        // Qt orders by variant first; the platform order ignores it.
        {"00000001-0000-0000-c000-000000000000", "00000002-0000-0000-8000-000000000000"},
    };
    for (const auto& [a, b] : ordered) {
        const UniqueId first = idOf(a);
        const UniqueId second = idOf(b);
        EXPECT_TRUE(first < second) << first.toString() << " < " << second.toString();
        EXPECT_FALSE(second < first) << first.toString();
        EXPECT_FALSE(first < first);
        EXPECT_NE(first, second);
    }
}

TEST(UniqueId, BytesInMemoryOrder)
{
    const unsigned char bytes[16] = {0x10, 0xb8, 0xa7, 0x6b, 0xad, 0x9d, 0xd1, 0x11,
                                     0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    UniqueId id;
    EXPECT_EQ(id.setFromBytes(bytes), 16);
    EXPECT_EQ(id, idOf("6ba7b810-9dad-11d1-80b4-00c04fd430c8")); // little-endian fields
    unsigned char out[16] = {};
    id.getBytes(out);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 16), std::vector<unsigned char>(bytes, bytes + 16));
}

TEST(UniqueId, RandomIdentifiersAreVersionFourAndDistinct)
{
    std::set<UniqueId> seen;
    for (int i = 0; i < 1000; ++i) {
        const UniqueId id = UniqueId::createRandom();
        EXPECT_FALSE(id.isNil());
        EXPECT_EQ(id.data3() >> 12, 4);
        EXPECT_EQ(id.data4()[0] & 0xc0, 0x80);
        EXPECT_TRUE(UniqueId::isUuidString(id.toString()));
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(UniqueId, TravelsInQVariant)
{
    const UniqueId id = UniqueId::createRandom();
    const QVariant variant = QVariant::fromValue(id);
    EXPECT_EQ(variant.value<UniqueId>(), id);
}

TEST(UniqueLabel, CopiesShareTheIdentity)
{
    UniqueLabel a;
    UniqueLabel b;
    EXPECT_NE(a.getId(), b.getId());
    EXPECT_FALSE(a.getId().isNil());

    UniqueLabel copy(a);
    EXPECT_EQ(copy.getId(), a.getId());
    EXPECT_EQ(copy, a);
    b = a;
    EXPECT_EQ(b.getId(), a.getId());
    b.createNewId();
    EXPECT_NE(b.getId(), a.getId());
    EXPECT_EQ(b.getIdString(), b.getId().toString());
}

TEST(UniqueLabel, SettersKeepTheIdentifierOnBadText)
{
    UniqueLabel label;
    label.setIdFromString("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    EXPECT_EQ(label.getIdString(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    label.setIdFromString("not an id");
    EXPECT_EQ(label.getIdString(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    label.setId(UniqueId());
    EXPECT_TRUE(label.getId().isNil());

    // Labels order like their identifiers, so they can key maps.
    UniqueLabel low;
    low.setIdFromString("00000001-0000-0000-0000-000000000000");
    UniqueLabel high;
    high.setIdFromString("00000002-0000-0000-0000-000000000000");
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
}
