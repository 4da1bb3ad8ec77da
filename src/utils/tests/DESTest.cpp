#include "utils/DES.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>

#include <cstring>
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

bool allZero(const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(DES, KnownAnswers)
{
    struct Case { const char* key; const char* plain; const char* cipher; };
    const Case cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},  // "Now is t"
        {"0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},
        {"0123456789ABCDEF", "666F7220616C6C20", "893D51EC4B563B53"},
        {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
        {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
        {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        DESContext ctx;
        desInit(&ctx);
        desSetKey(&ctx, fromHex(c.key).data());
        std::vector<unsigned char> block = fromHex(c.plain);
        EXPECT_EQ(desEncrypt(&ctx, block.data(), 1), 1);
        EXPECT_EQ(toHex(block.data(), 8), c.cipher);
        desDecrypt(&ctx, block.data(), 1);
        EXPECT_EQ(toHex(block.data(), 8), c.plain);
    }
}

// Rivest's test: X(i+1) is X(i) enciphered (even i) or deciphered (odd i)
// with X(i) as its own key; sixteen steps from 9474B8E8C73BCA7D exercise every
// S-box entry path broadly.
TEST(DES, IteratedSelfKeyedTest)
{
    std::vector<unsigned char> x = fromHex("9474B8E8C73BCA7D");
    for (int i = 0; i < 16; ++i) {
        DESContext ctx;
        desInit(&ctx);
        desSetKey(&ctx, x.data());
        if (i % 2 == 0)
            desEncrypt(&ctx, x.data(), 1);
        else
            desDecrypt(&ctx, x.data(), 1);
    }
    EXPECT_EQ(toHex(x.data(), 8), "1B1A2DDB4C642438");
}

TEST(DES, RoundTripOfSeveralBlocksLeavesTheRestAlone)
{
    std::mt19937 random(7);
    std::vector<unsigned char> key(8), data(8 * 5 + 1);
    for (auto& b : key) b = static_cast<unsigned char>(random());
    for (auto& b : data) b = static_cast<unsigned char>(random());
    const std::vector<unsigned char> original = data;

    DESContext ctx;
    desInit(&ctx);
    desSetKey(&ctx, key.data());
    EXPECT_EQ(desEncrypt(&ctx, data.data(), 5), 5);
    EXPECT_EQ(data.back(), original.back());
    for (int block = 0; block < 5; ++block)
        EXPECT_NE(std::memcmp(&data[8 * block], &original[8 * block], 8), 0) << block;
    desDecrypt(&ctx, data.data(), 5);
    EXPECT_EQ(data, original);

    // ECB: equal plaintext blocks give equal ciphertext blocks.
    std::vector<unsigned char> twice(16, 0x5A);
    desEncrypt(&ctx, twice.data(), 2);
    EXPECT_EQ(std::memcmp(twice.data(), twice.data() + 8, 8), 0);

    // Counts of zero or less touch nothing.
    std::vector<unsigned char> untouched = original;
    EXPECT_EQ(desEncrypt(&ctx, untouched.data(), 0), 0);
    desEncrypt(&ctx, untouched.data(), -3);
    desDecrypt(&ctx, untouched.data(), -1);
    EXPECT_EQ(untouched, original);
}

TEST(DES, ScheduleLayoutAndParityBits)
{
    DESContext a, b;
    desInit(&a);
    desInit(&b);
    const std::vector<unsigned char> key = fromHex("133457799BBCDFF1");
    std::vector<unsigned char> flipped = key;
    for (auto& byte : flipped) byte ^= 1;  // only the parity bits differ
    desSetKey(&a, key.data());
    desSetKey(&b, flipped.data());
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(DESContext)), 0);

    // Round key 1 of this key is 000110 110000 001011 101111 111111 000111 000001 110010:
    // groups 1, 3, 5, 7 in the first word, 2, 4, 6, 8 in the second.
    EXPECT_EQ(a.encryptKeys[0], 0x060B3F01u);
    EXPECT_EQ(a.encryptKeys[1], 0x302F0732u);
    for (int round = 0; round < 16; ++round) {
        EXPECT_EQ(a.decryptKeys[2 * round], a.encryptKeys[2 * (15 - round)]);
        EXPECT_EQ(a.decryptKeys[2 * round + 1], a.encryptKeys[2 * (15 - round) + 1]);
        for (int word = 0; word < 2; ++word)
            EXPECT_EQ(a.encryptKeys[2 * round + word] & 0xC0C0C0C0u, 0u);
    }

    desClear(&a);
    EXPECT_TRUE(allZero(&a, sizeof(a)));
    std::memset(&b, 0xAB, sizeof(b));
    EXPECT_EQ(desInit(&b), &b);
    EXPECT_TRUE(allZero(&b, sizeof(b)));
}

// Compares with the openssl command-line tool over random keys and blocks,
// when it is installed with its legacy provider.
TEST(DES, AgreesWithOpenSSL)
{
    std::mt19937 random(11);
    for (int trial = 0; trial < 4; ++trial) {
        std::vector<unsigned char> key(8), data(64);
        for (auto& b : key) b = static_cast<unsigned char>(random());
        for (auto& b : data) b = static_cast<unsigned char>(random());

        QProcess openssl;
        openssl.start("openssl", {"enc", "-des-ecb", "-nopad", "-provider", "legacy", "-provider", "default",
                                  "-K", QString::fromStdString(toHex(key.data(), 8))});
        if (!openssl.waitForStarted())
            GTEST_SKIP() << "openssl is not installed";
        openssl.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
        openssl.closeWriteChannel();
        openssl.waitForFinished();
        const QByteArray expected = openssl.readAllStandardOutput();
        if (openssl.exitCode() != 0 || expected.size() != 64)
            GTEST_SKIP() << "openssl has no DES: " << openssl.readAllStandardError().toStdString();

        DESContext ctx;
        desInit(&ctx);
        desSetKey(&ctx, key.data());
        desEncrypt(&ctx, data.data(), 8);
        EXPECT_EQ(toHex(data.data(), 64), expected.toHex().toUpper().toStdString());
    }
}
