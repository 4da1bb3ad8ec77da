#include "utils/Blowfish.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> fromHex(const char* hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::string toHex(const unsigned char* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).toHex().toUpper().toStdString();
}

// The context is 4 KB: keep it off the test's stack.
std::unique_ptr<BlowfishContext> keyed(const std::vector<unsigned char>& key)
{
    auto ctx = std::make_unique<BlowfishContext>();
    blowfishInit(ctx.get());
    blowfishSetKey(ctx.get(), key.data(), static_cast<unsigned>(key.size()));
    return ctx;
}

} // namespace

// Eric Young's published vectors, including the variable key lengths of
// F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677 over FEDCBA9876543210.
TEST(Blowfish, KnownAnswers)
{
    struct Case { const char* key; const char* plain; const char* cipher; };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
        {"F0E1", "FEDCBA9876543210", "E91D21C1D961A6D6"},
        {"F0E1D2", "FEDCBA9876543210", "E9C2B70A1BC65CF3"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FEDCBA9876543210", "93142887EE3BE15C"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto ctx = keyed(fromHex(c.key));
        std::vector<unsigned char> block = fromHex(c.plain);
        blowfishEncrypt(ctx.get(), block.data(), 1);
        EXPECT_EQ(toHex(block.data(), 8), c.cipher);
        blowfishDecrypt(ctx.get(), block.data(), 1);
        EXPECT_EQ(toHex(block.data(), 8), c.plain);
    }
}

TEST(Blowfish, BlockFunctionsWorkOnBigEndianHalves)
{
    auto ctx = keyed(fromHex("0000000000000000"));
    uint32_t left = 0, right = 0;
    blowfishEncipher(ctx.get(), &left, &right);
    EXPECT_EQ(left, 0x4EF99745u);
    EXPECT_EQ(right, 0x6198DD78u);
    blowfishDecipher(ctx.get(), &left, &right);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(right, 0u);
}

TEST(Blowfish, RoundTripOfSeveralBlocksLeavesTheRestAlone)
{
    std::mt19937 random(3);
    std::vector<unsigned char> key(16), data(8 * 7 + 1);
    for (auto& b : key) b = static_cast<unsigned char>(random());
    for (auto& b : data) b = static_cast<unsigned char>(random());
    const std::vector<unsigned char> original = data;

    auto ctx = keyed(key);
    blowfishEncrypt(ctx.get(), data.data(), 7);
    EXPECT_EQ(data.back(), original.back());
    EXPECT_NE(std::memcmp(data.data(), original.data(), 56), 0);
    blowfishDecrypt(ctx.get(), data.data(), 7);
    EXPECT_EQ(data, original);

    std::vector<unsigned char> untouched = original;
    blowfishEncrypt(ctx.get(), untouched.data(), 0);
    blowfishDecrypt(ctx.get(), untouched.data(), -2);
    EXPECT_EQ(untouched, original);
}

TEST(Blowfish, KeyBytesAreUsedCyclicallyUpTo72)
{
    // A one-byte key is the same as that byte four times.
    auto one = keyed({0xA7});
    auto four = keyed({0xA7, 0xA7, 0xA7, 0xA7});
    EXPECT_EQ(std::memcmp(one.get(), four.get(), sizeof(BlowfishContext)), 0);

    std::vector<unsigned char> longKey(80);
    for (size_t i = 0; i < longKey.size(); ++i) longKey[i] = static_cast<unsigned char>(i * 37 + 1);
    auto full = keyed(longKey);
    auto first72 = keyed(std::vector<unsigned char>(longKey.begin(), longKey.begin() + 72));
    EXPECT_EQ(std::memcmp(full.get(), first72.get(), sizeof(BlowfishContext)), 0);
    auto first71 = keyed(std::vector<unsigned char>(longKey.begin(), longKey.begin() + 71));
    EXPECT_NE(std::memcmp(full.get(), first71.get(), sizeof(BlowfishContext)), 0);
}

TEST(Blowfish, ClearAndInitZeroTheContext)
{
    auto ctx = keyed(fromHex("0123456789ABCDEF"));
    blowfishClear(ctx.get());
    const BlowfishContext zero{};
    EXPECT_EQ(std::memcmp(ctx.get(), &zero, sizeof(BlowfishContext)), 0);

    std::memset(ctx.get(), 0x5C, sizeof(BlowfishContext));
    EXPECT_EQ(blowfishInit(ctx.get()), ctx.get());
    EXPECT_EQ(std::memcmp(ctx.get(), &zero, sizeof(BlowfishContext)), 0);
}

TEST(Blowfish, EmptyKeyDoesNotHang)
{
    auto empty = std::make_unique<BlowfishContext>();
    blowfishInit(empty.get());
    blowfishSetKey(empty.get(), nullptr, 0);
    // The tables are set up from pi alone, and still cipher reversibly.
    std::vector<unsigned char> block = fromHex("0011223344556677");
    blowfishEncrypt(empty.get(), block.data(), 1);
    EXPECT_NE(toHex(block.data(), 8), "0011223344556677");
    blowfishDecrypt(empty.get(), block.data(), 1);
    EXPECT_EQ(toHex(block.data(), 8), "0011223344556677");
}
