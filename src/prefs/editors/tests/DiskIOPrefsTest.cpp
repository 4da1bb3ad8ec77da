#include "prefs/DiskIOPrefs.h"
#include "prefs/editors/DiskIOPrefsEditor.h"

#include "qkv/QkvCheckBox.h"
#include "qkv/QkvIntEditSlider.h"
#include "testsupport/widgets/TestApplication.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QValidator>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string elementText(const XMLElement& element)
{
    FILE* file = std::tmpfile();
    element.writeXML(file, 0);
    std::string text;
    std::rewind(file);
    char chunk[512];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, n);
    std::fclose(file);
    return text;
}

std::unique_ptr<XMLElement> parse(const std::string& text)
{
    XMLParser parser;
    return std::unique_ptr<XMLElement>(parser.parseString(text.c_str()));
}

std::string childText(const DiskIOPrefs& prefs, const char* name)
{
    std::unique_ptr<XMLElement> element(prefs.getXML());
    const XMLElement* child = element->findChild(name);
    return child ? child->getValue() : std::string("<missing>");
}

TEST(DiskIOPrefs, DefaultsAreWrittenInOrder)
{
    DiskIOPrefs prefs(Preferences::USER, 1);
    EXPECT_EQ(prefs.getKey(), QStringLiteral("diskio"));
    EXPECT_EQ(prefs.getName(), QStringLiteral("Disk I/O"));
    std::unique_ptr<XMLElement> element(prefs.getXML());
    EXPECT_EQ(elementText(*element),
              "<diskio>\n"
              "    <directIO>true</directIO>\n"
              "    <readChunkSize>4 Mb</readChunkSize>\n"
              "    <writeChunkSize>4 Mb</writeChunkSize>\n"
              "    <numPreload>1</numPreload>\n"
              "    <numReadThreads>1</numReadThreads>\n"
              "</diskio>\n");

    DiskIOPrefs eight(Preferences::USER, 8);
    EXPECT_EQ(eight.numPreload_, 8u);
    // The preload default is not a setting: groups of different defaults
    // with the same values are equal.
    eight.numPreload_ = 1;
    EXPECT_TRUE(eight == prefs);
}

TEST(DiskIOPrefs, ChunkSizesAreWrittenAsByteSizeText)
{
    const struct {
        uint32_t bytes;
        const char* text;
    } cases[] = {
        {1572864, "1.50 Mb"}, {1000, "1000 b"}, {0, "0 b"}, {1073741824, "1 Gb"}, {4294967295u, "4.00 Gb"},
    };
    for (const auto& c : cases) {
        DiskIOPrefs prefs(Preferences::USER, 1);
        prefs.writeChunkSize_ = c.bytes;
        EXPECT_EQ(childText(prefs, "writeChunkSize"), c.text) << c.bytes;
    }
}

TEST(DiskIOPrefs, StoredValuesThatDoNotReadKeepTheOldValue)
{
    const uint32_t old = 7 * 1048576;
    const struct {
        const char* text;
        uint32_t expected;
    } sizes[] = {
        {"4 Mb", 4194304}, {"4mb", 4194304}, {"4096 Kb", 4194304}, {"4194304", 4194304}, {" 1.5 Mb ", 1572864},
        {"0 b", 0},
        // Beyond the 32-bit field: held at its largest value, not wrapped.
        {"5 Gb", 4294967295u},
        {"4 B", old}, {"abc", old}, {"-1 Mb", old}, {"", old}, {"Mb", old},
    };
    for (const auto& c : sizes) {
        DiskIOPrefs prefs(Preferences::USER, 1);
        prefs.readChunkSize_ = old;
        auto element = parse(std::string("<diskio><readChunkSize>") + c.text + "</readChunkSize></diskio>");
        prefs.setXML(element.get());
        EXPECT_EQ(prefs.readChunkSize_, c.expected) << c.text;
    }

    const struct {
        const char* text;
        uint32_t expected;
    } counts[] = {
        {"12", 12}, {" +3 ", 3}, {"0", 0}, {"-1", 5}, {"12abc", 5}, {"", 5}, {"4294967296", 5}, {"1.5", 5},
    };
    for (const auto& c : counts) {
        DiskIOPrefs prefs(Preferences::USER, 1);
        prefs.numPreload_ = 5;
        auto element = parse(std::string("<diskio><numPreload>") + c.text + "</numPreload></diskio>");
        prefs.setXML(element.get());
        EXPECT_EQ(prefs.numPreload_, c.expected) << c.text;
    }
}

TEST(DiskIOPrefs, MissingChildrenKeepTheCurrentValues)
{
    DiskIOPrefs prefs(Preferences::USER, 1);
    prefs.directIO_ = false;
    prefs.readChunkSize_ = 2097152;
    prefs.numPreload_ = 9;
    auto element = parse("<diskio><numReadThreads>6</numReadThreads><numReadThreads>2</numReadThreads></diskio>");
    prefs.setXML(element.get());
    EXPECT_FALSE(prefs.directIO_);
    EXPECT_EQ(prefs.readChunkSize_, 2097152u);
    EXPECT_EQ(prefs.writeChunkSize_, 4194304u);
    EXPECT_EQ(prefs.numPreload_, 9u);
    // The first child of a name counts.
    EXPECT_EQ(prefs.numReadThreads_, 6u);

    auto other = parse("<cache><numReadThreads>3</numReadThreads></cache>");
    prefs.setXML(other.get());
    EXPECT_EQ(prefs.numReadThreads_, 6u);
}

TEST(DiskIOPrefs, SettersStoreWholeMegabytesWithinTheTransferLimit)
{
    const struct {
        uint64_t bytes;
        uint32_t expected;
    } cases[] = {
        {0, 1048576},
        {100 * 1024, 1048576},
        {1048576, 1048576},
        {1537 * 1024, 2097152},
        {4194304, 4194304},
        // Rounding up in 32 bits would wrap these to 0 (unset).
        {4294967000u, DiskIOPrefs::kMaxChunkSize},
        {5ull << 30, DiskIOPrefs::kMaxChunkSize},
        {2047ull << 20, 2047u << 20},
    };
    for (const auto& c : cases) {
        DiskIOPrefs prefs(Preferences::USER, 1);
        prefs.setReadChunkSize(c.bytes);
        prefs.setWriteChunkSize(c.bytes);
        EXPECT_EQ(prefs.readChunkSize_, c.expected) << c.bytes;
        EXPECT_EQ(prefs.writeChunkSize_, c.expected) << c.bytes;
        EXPECT_LT(prefs.readChunkSize_, 1u << 31);
    }
}

TEST(DiskIOPrefs, RoundTripIsLocaleIndependent)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    DiskIOPrefs prefs(Preferences::USER, 1);
    prefs.directIO_ = false;
    prefs.readChunkSize_ = 1572864;
    prefs.writeChunkSize_ = 3u << 29;
    prefs.numPreload_ = 1234567;
    prefs.numReadThreads_ = 3;
    std::unique_ptr<XMLElement> element(prefs.getXML());
    const std::string text = elementText(*element);
    EXPECT_NE(text.find("<readChunkSize>1.50 Mb</readChunkSize>"), std::string::npos) << text;
    EXPECT_NE(text.find("<writeChunkSize>1.50 Gb</writeChunkSize>"), std::string::npos) << text;
    EXPECT_NE(text.find("<numPreload>1234567</numPreload>"), std::string::npos) << text;

    DiskIOPrefs reread(Preferences::USER, 1);
    auto parsed = parse(text);
    reread.setXML(parsed.get());
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(reread == prefs);
}

class DiskIOPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        messages = 0;
        DiskIOPrefsEditor::informationHook_ = [](QWidget*, const QString& title, const QString& text) {
            ++messages;
            lastTitle = title;
            lastText = text;
        };
        page_ = new DiskIOPrefsEditor(&live_, nullptr);
        edits_ = page_->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        sliders_ = page_->findChildren<QkvIntEditSlider*>();
    }
    void TearDown() override
    {
        delete page_;
        DiskIOPrefsEditor::informationHook_ = nullptr;
    }

    // The two chunk-size fields are the plain line edits of the page.
    QLineEdit* readField() const { return edits_[0]; }
    QLineEdit* writeField() const { return edits_[1]; }

    static void commitWithReturn(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    static inline int messages = 0;
    static inline QString lastTitle;
    static inline QString lastText;

    DiskIOPrefs live_{Preferences::USER, 1};
    DiskIOPrefsEditor* page_ = nullptr;
    QList<QLineEdit*> edits_;
    QList<QkvIntEditSlider*> sliders_;
};

TEST_F(DiskIOPageTest, TypedChunkSizesAreRoundedAndShownAsStored)
{
    ASSERT_GE(edits_.size(), 2);
    ASSERT_EQ(sliders_.size(), 2);
    EXPECT_EQ(readField()->text(), QStringLiteral("4 Mb"));

    commitWithReturn(readField(), QStringLiteral("100 Kb"));
    EXPECT_EQ(page_->editCopy().readChunkSize_, 1048576u);
    EXPECT_EQ(readField()->text(), QStringLiteral("1 Mb"));

    // Leaving the field commits too.
    writeField()->setText(QStringLiteral("1537 Kb"));
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(writeField(), &focusOut);
    EXPECT_EQ(page_->editCopy().writeChunkSize_, 2097152u);
    EXPECT_EQ(writeField()->text(), QStringLiteral("2 Mb"));

    // Whole numbers only.
    QString fraction = QStringLiteral("1.5 Mb");
    int pos = 0;
    EXPECT_EQ(readField()->validator()->validate(fraction, pos), QValidator::Invalid);

    // Nothing reached the live group yet.
    EXPECT_EQ(live_.readChunkSize_, 4194304u);
}

TEST_F(DiskIOPageTest, RestartNoticeOnlyWhenDirectIOChanged)
{
    sliders_[0]->setText(QStringLiteral("12"));
    EXPECT_EQ(page_->editCopy().numPreload_, 12u);
    page_->apply();
    EXPECT_EQ(messages, 0);
    EXPECT_EQ(live_.numPreload_, 12u);

    page_->findChild<QkvCheckBox*>()->click();
    EXPECT_FALSE(page_->editCopy().directIO_);
    page_->apply();
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(lastTitle, QStringLiteral("Information"));
    EXPECT_EQ(lastText, QStringLiteral("Changing the Direct I/O setting requires a restart of the application"));
    EXPECT_FALSE(live_.directIO_);
    page_->apply();
    EXPECT_EQ(messages, 1);

    // Revert shows the live values again.
    sliders_[1]->setText(QStringLiteral("7"));
    page_->revert();
    EXPECT_EQ(sliders_[1]->text(), QStringLiteral("1"));
    EXPECT_EQ(page_->editCopy().numReadThreads_, 1u);
}

} // namespace
