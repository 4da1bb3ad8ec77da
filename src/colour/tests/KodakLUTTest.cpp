#include "colour/KodakLUT.h"
#include "testsupport/FifoGuard.h"
#include "utils/DES.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const unsigned char kTestKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

// The system folder (where the key file lives) is read once per process, so
// this program points it at one folder of its own before anything asks.
class KodakLUTTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        system_ = new QTemporaryDir;
        setenv("ORBELUND_SYS_DIR", system_->path().toUtf8().constData(), 1);
    }
    static void TearDownTestSuite()
    {
        delete system_;
        system_ = nullptr;
    }
    void TearDown() override { QFile::remove(QString::fromStdString(KodakLUT::keyFilePath())); }

    std::string path(const char* name) const { return (dir_.path() + "/" + name).toStdString(); }
    std::string write(const char* name, const std::string& text) const
    {
        QFile file(QString::fromStdString(path(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
        return path(name);
    }
    static void writeKey(const char* text, mode_t mode)
    {
        const std::string keyFile = KodakLUT::keyFilePath();
        QFile file(QString::fromStdString(keyFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << keyFile;
        file.write(text);
        file.close();
        ::chmod(keyFile.c_str(), mode);
    }
    // N input values 0, 1023 / (N - 1) * i; the rows are (r, g, b) index * 10.
    static std::string table(int n, int rowsLess = 0, const char* eol = "\n")
    {
        std::string text = "#IDENTIFICATION: 3DMODEL-3DLUT";
        text += eol;
        for (int i = 0; i < n; ++i)
            text += std::to_string(i * 1023 / (n - 1)) + " ";
        text += eol;
        int rows = n * n * n - rowsLess;
        for (int r = 0; r < n && rows > 0; ++r)
            for (int g = 0; g < n && rows > 0; ++g)
                for (int b = 0; b < n && rows > 0; ++b, --rows)
                    text += std::to_string(r * 10) + " " + std::to_string(g * 10) + " " + std::to_string(b * 10) + eol;
        return text;
    }

    QTemporaryDir dir_;
    static QTemporaryDir* system_;
};

QTemporaryDir* KodakLUTTest::system_ = nullptr;

} // namespace

TEST_F(KodakLUTTest, WrittenTablesReadBackWithRangesFromTheData)
{
    KodakLUT lut;
    ASSERT_TRUE(lut.readFile(SequenceFileName(write("a.txt", table(3)), false), false));
    EXPECT_EQ(lut.inputValues(), (std::vector<uint16_t>{0, 511, 1023}));
    EXPECT_EQ(lut.rows().size(), 27u);
    EXPECT_EQ(lut.inputRange(), 1023);
    EXPECT_EQ(lut.outputRange(), 20);
    EXPECT_TRUE(lut.hasEffect());

    ASSERT_TRUE(lut.writeFile(SequenceFileName(path("b.txt"), false)));
    QFile written(QString::fromStdString(path("b.txt")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.startsWith("#IDENTIFICATION: 3DMODEL-3DLUT\n#DATE: "));
    EXPECT_TRUE(text.contains("#NUMBER OF ROWS: 27\n#INPUT RANGE: (0 -> 1023)\n#OUTPUT RANGE: (0 -> 20)\n"));
    EXPECT_TRUE(text.contains("\n0           511         1023        \n0           0           0           \n"));
    EXPECT_TRUE(text.endsWith("20          20          20          \n\n"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("b.txt.new"))));

    KodakLUT back;
    ASSERT_TRUE(back.readFile(SequenceFileName(path("b.txt"), false), false));
    EXPECT_EQ(back.inputValues(), lut.inputValues());
    EXPECT_EQ(back.rows(), lut.rows());

    // The XML names the file and reads it again.
    std::unique_ptr<XMLElement> element(back.getXML());
    EXPECT_EQ(element->findChild("encrypted")->getValue(), "false");
    KodakLUT fromXML;
    EXPECT_TRUE(fromXML.setXML(element.get()));
    EXPECT_TRUE(fromXML == back);
}

TEST_F(KodakLUTTest, ReaderToleratesLayoutsAndRefusesWrongRowCounts)
{
    KodakLUT lut;
    // No header, CR LF endings.
    std::string crlf = table(2, 0, "\r\n");
    crlf = crlf.substr(crlf.find("\r\n") + 2);
    EXPECT_TRUE(lut.readFile(SequenceFileName(write("crlf.txt", crlf), false), false));
    EXPECT_EQ(lut.rows().size(), 8u);

    // An input line far longer than 1023 characters.
    std::string longLine = std::string(3000, ' ') + "0 1023\n";
    for (int i = 0; i < 8; ++i)
        longLine += "1 2 3\n";
    EXPECT_TRUE(lut.readFile(SequenceFileName(write("long.txt", longLine), false), false));

    EXPECT_TRUE(lut.readFile(SequenceFileName(write("17.txt", table(17)), false), false));
    EXPECT_EQ(lut.rows().size(), 4913u);
    EXPECT_FALSE(lut.readFile(SequenceFileName(write("short.txt", table(17, 1)), false), false));
    EXPECT_TRUE(lut.rows().empty());
    EXPECT_FALSE(lut.hasEffect());
    EXPECT_FALSE(lut.readFile(SequenceFileName(write("extra.txt", table(2) + "1 1 1\n"), false), false));
    EXPECT_FALSE(lut.readFile(SequenceFileName(write("empty.txt", "#only a header\n"), false), false));
    EXPECT_FALSE(lut.readFile(SequenceFileName(path("missing.txt"), false), false));
    EXPECT_FALSE(lut.readFile(SequenceFileName(write("big.txt", "0 70000\n"), false), false))
        << "numbers beyond 16 bits are not wrapped";
}

TEST_F(KodakLUTTest, LookupFindsTheIntervalOfAnUnevenGrid)
{
    // Input grid 0, 100, 1000; output rows equal the red input code.
    std::string text = "0 100 1000\n";
    const int codes[3] = {0, 100, 1000};
    for (int r = 0; r < 3; ++r)
        for (int g = 0; g < 3; ++g)
            for (int b = 0; b < 3; ++b)
                text += std::to_string(codes[r]) + " " + std::to_string(codes[g]) + " " + std::to_string(codes[b]) + "\n";
    KodakLUT lut;
    ASSERT_TRUE(lut.readFile(SequenceFileName(write("u.txt", text), false), false));
    float r = 1.0f, g = 0.55f, b = 0.05f;
    lut.lookup(r, g, b);
    EXPECT_NEAR(r, 1.0f, 1e-6f) << "1.0 lands on the last grid point";
    EXPECT_NEAR(g, 0.55f, 1e-6f);
    EXPECT_NEAR(b, 0.05f, 1e-6f);
    r = -0.5f;
    g = std::nanf("");
    b = 2.0f;
    lut.lookup(r, g, b);
    EXPECT_EQ(r, 0.0f) << "below the first value: first grid point";
    EXPECT_EQ(g, 0.0f);
    EXPECT_NEAR(b, 1.0f, 1e-6f);

    // Repeated input values and an all-black table stay finite.
    std::string repeated = "0 0 1000\n";
    for (int i = 0; i < 27; ++i)
        repeated += "0 0 0\n";
    ASSERT_TRUE(lut.readFile(SequenceFileName(write("rep.txt", repeated), false), false));
    r = 0.0f, g = 0.5f, b = 1.0f;
    lut.lookup(r, g, b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 0.0f);
}

TEST_F(KodakLUTTest, EncipheredFilesNeedTheInstalledKey)
{
    std::string plain = table(2);
    std::vector<unsigned char> data((plain.size() + 7) / 8 * 8, 0);
    std::memcpy(data.data(), plain.data(), plain.size());
    DESContext context;
    desInit(&context);
    desSetKey(&context, kTestKey);
    desEncrypt(&context, data.data(), int(data.size() / 8));
    desClear(&context);
    const std::string file = write("secret.txt", std::string(data.begin(), data.end()));

    KodakLUT lut;
    EXPECT_FALSE(lut.readFile(SequenceFileName(file, false), true)) << "no key installed";
    writeKey("133457799BBCDFF1\n", 0644);
    EXPECT_FALSE(lut.readFile(SequenceFileName(file, false), true)) << "a key others can read is refused";
    writeKey("133457799BBCDFF1\n", 0600);
    ASSERT_TRUE(lut.readFile(SequenceFileName(file, false), true));
    EXPECT_EQ(lut.rows().size(), 8u);
    EXPECT_TRUE(lut.isEncrypted());
    EXPECT_FALSE(lut.isExportable());
    EXPECT_FALSE(lut.exportLUT(path("never.kvl")));

    writeKey("0000000000000000", 0600);
    EXPECT_FALSE(lut.readFile(SequenceFileName(file, false), true)) << "another key gives text that does not parse";

    writeKey("133457799BBCDFF1", 0600);
    ASSERT_TRUE(lut.readFile(SequenceFileName(file, false), true));
    ASSERT_TRUE(lut.writeFile(SequenceFileName(path("plain.txt"), false)));
    EXPECT_FALSE(lut.isEncrypted());
    EXPECT_TRUE(lut.isExportable());
}

TEST_F(KodakLUTTest, NamedPipesAreRefusedWithoutWaiting)
{
    // The key's kind is checked before anything could wait on it.
    const std::string key = FifoGuard::make(KodakLUT::keyFilePath());
    unsigned char bytes[8];
    EXPECT_TRUE(FifoGuard::finishes([&] { EXPECT_FALSE(KodakLUT::loadKey(bytes)); }, {key}));
    const std::string table = FifoGuard::make(path("table.txt"));
    KodakLUT lut;
    EXPECT_TRUE(FifoGuard::finishes([&] { EXPECT_FALSE(lut.readFile(SequenceFileName(table, false), false)); },
                                    {table}));
}
