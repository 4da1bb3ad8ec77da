#include "clips/AudioRasterClip.h"
#include "clips/BatchImportList.h"
#include "clips/MovieRasterClip.h"
#include "clips/FileRasterClip.h"
#include "fileio/DPXRasterFileIO.h"
#include "utils/FrameRate.h"
#include "utils/KvAssert.h"
#include "utils/SequenceFileName.h"
#include "utils/Timecode.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include "FootageClip.h"
#include "IndependentXmlReader.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A movie as the list sees it: the movie type word and a file.
class MovieFootage : public FootageClip
{
public:
    explicit MovieFootage(const std::string& path)
        : FootageClip("MovieRasterClip", 0, 9, 0.5f), file_(path)
    {
    }
    MovieFootage* clone() const override { return new MovieFootage(*this); }
    SequenceFileName getFileName() const override { return file_; }

private:
    SequenceFileName file_;
};

using Item = BatchImportList::ImportItem;

// Collects what the model tester and failed checks report, so a broken
// notification fails the test that caused it.
struct Reports
{
    static std::vector<std::string>& warnings()
    {
        static std::vector<std::string> list;
        return list;
    }
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            warnings().push_back(message.toStdString());
    }
};

std::string assertionsOf(FILE* stream)
{
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, stream))
        text.append(buffer, n);
    std::fseek(stream, 0, SEEK_END); // later reports are appended, not written over a read
    return text;
}

class BatchImportListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Reports::warnings().clear();
        previous_ = qInstallMessageHandler(Reports::handler);
        assertions_ = std::tmpfile();
        kvSetAssertionStream(&assertions_);
        tester_ = std::make_unique<QAbstractItemModelTester>(&list_,
                                                             QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override
    {
        tester_.reset();
        kvSetAssertionStream(nullptr);
        std::fclose(assertions_);
        qInstallMessageHandler(previous_);
        EXPECT_TRUE(Reports::warnings().empty()) << Reports::warnings().front();
    }

    // The application log takes the assertion stream over when it first
    // writes (as a missing sound file makes it do); the test takes it back.
    std::string assertions()
    {
        kvSetAssertionStream(&assertions_);
        return assertionsOf(assertions_);
    }

    static Item plainItem(const std::string& name, int in, int out)
    {
        Item item;
        item.setName(name);
        item.setFrameRange(in, out);
        return item;
    }
    void fill(int count)
    {
        for (int i = 0; i < count; ++i)
            list_.addItem(plainItem("item" + std::to_string(i), i, i + 10));
    }
    QString text(int row, int column) { return list_.data(list_.index(row, column)).toString(); }

    BatchImportList list_;
    FILE* assertions_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(BatchImportListTest, HeadersFlagsAndIndexBounds)
{
    const char* headers[] = {"Clip Name", "Type", "In", "Out", "Duration", "Location", "Status"};
    const bool editable[] = {true, false, true, true, true, false, false};
    fill(2);
    EXPECT_EQ(list_.columnCount(), 7);
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(list_.headerData(c, Qt::Horizontal).toString().toStdString(), headers[c]);
        EXPECT_EQ(bool(list_.flags(list_.index(0, c)) & Qt::ItemIsEditable), editable[c]) << c;
    }
    EXPECT_EQ(list_.headerData(1, Qt::Vertical).toInt(), 2);
    struct Case { int row, column; bool valid; };
    for (const Case& c : {Case{0, 0, true}, Case{1, 6, true}, Case{2, 0, false}, Case{0, 7, false},
                          Case{-1, 0, false}, Case{0, -1, false}})
        EXPECT_EQ(list_.index(c.row, c.column).isValid(), c.valid) << c.row << "," << c.column;
    EXPECT_FALSE(list_.index(0, 0, list_.index(0, 0)).isValid());
    EXPECT_FALSE(list_.parent(list_.index(1, 1)).isValid());
    EXPECT_FALSE(list_.data(list_.index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_EQ(list_.data(list_.index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(list_.data(list_.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignLeft | Qt::AlignVCenter);
}

TEST_F(BatchImportListTest, FrameEditsWithoutClipKeepTheRangeOrdered)
{
    struct Case { int column; const char* text; int in, out; };
    const Case cases[] = {
        {BatchImportList::COLUMN_IN_, "30", 30, 30},       // In above Out moves Out up
        {BatchImportList::COLUMN_OUT_, "2", 2, 2},         // Out below In moves In down
        {BatchImportList::COLUMN_DURATION_, "10", 5, 14},
        {BatchImportList::COLUMN_DURATION_, "0", 5, 4},    // below 1 leaves Out under In
        {BatchImportList::COLUMN_IN_, "abc", 5, 20},       // no number: unchanged
        {BatchImportList::COLUMN_OUT_, " 12xyz", 5, 12},   // as "%d" reads it
        {BatchImportList::COLUMN_IN_, "99999999999", 5, 20},
        {BatchImportList::COLUMN_DURATION_, "2147483647", 5, 2147483647}, // the end does not wrap
        {BatchImportList::COLUMN_DURATION_, "-2147483647", 5, -2147483643},
    };
    for (const Case& c : cases) {
        list_.clear(true);
        list_.addItem(plainItem("a", 5, 20));
        QSignalSpy changed(&list_, &QAbstractItemModel::dataChanged);
        EXPECT_TRUE(list_.setData(list_.index(0, c.column), QString::fromLatin1(c.text)));
        EXPECT_EQ(list_.item(0)->in(), c.in) << c.text;
        EXPECT_EQ(list_.item(0)->out(), c.out) << c.text;
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_EQ(changed.last().at(0).value<QModelIndex>().column(), 2);
        EXPECT_EQ(changed.last().at(1).value<QModelIndex>().column(), 4);
    }
    list_.clear(true);
    list_.addItem(plainItem("a", 5, 20));
    list_.addItem(plainItem("whole range", INT32_MIN, INT32_MAX));
    EXPECT_EQ(text(0, BatchImportList::COLUMN_DURATION_), "16");
    EXPECT_EQ(text(1, BatchImportList::COLUMN_DURATION_), "4294967296");
    // An unreadable duration leaves a range too long to count as it was.
    EXPECT_TRUE(list_.setData(list_.index(1, BatchImportList::COLUMN_DURATION_), QStringLiteral("?")));
    EXPECT_EQ(list_.item(1)->in(), INT32_MIN);
    EXPECT_EQ(list_.item(1)->out(), INT32_MAX);
}

TEST_F(BatchImportListTest, FrameEditsWithClipStayInsideItsRange)
{
    FootageClip clip("AudioRasterClip", 1, 50, 0.5f);
    struct Case { int column; const char* text; int in, out; };
    const Case cases[] = {
        {BatchImportList::COLUMN_OUT_, "80", 5, 50},
        {BatchImportList::COLUMN_IN_, "0", 1, 40},
        {BatchImportList::COLUMN_OUT_, "0", 1, 1},
        {BatchImportList::COLUMN_DURATION_, "100", 5, 50},
    };
    for (const Case& c : cases) {
        list_.clear(true);
        Item item;
        item.setClip(&clip);
        item.setFrameRange(5, 40);
        list_.addItem(item);
        EXPECT_TRUE(list_.setData(list_.index(0, c.column), QString::fromLatin1(c.text)));
        EXPECT_EQ(list_.item(0)->in(), c.in) << c.text;
        EXPECT_EQ(list_.item(0)->out(), c.out) << c.text;
    }
}

TEST_F(BatchImportListTest, NameTapeAndReadOnlyColumns)
{
    fill(1);
    EXPECT_TRUE(list_.setData(list_.index(0, 0), QStringLiteral("renamed")));
    EXPECT_EQ(text(0, 0), "renamed");
    EXPECT_FALSE(list_.setData(list_.index(0, 0), QStringLiteral("x"), Qt::DisplayRole));
    EXPECT_EQ(assertions(), "");
    // The tape name is taken, though the column is not one a view edits.
    EXPECT_TRUE(list_.setData(list_.index(0, BatchImportList::COLUMN_LOCATION_), QStringLiteral("TAPE7")));
    EXPECT_EQ(text(0, BatchImportList::COLUMN_LOCATION_), "TAPE7");
    EXPECT_FALSE(list_.setData(list_.index(0, BatchImportList::COLUMN_TYPE_), QStringLiteral("x")));
    EXPECT_FALSE(list_.setData(list_.index(0, BatchImportList::COLUMN_STATUS_), QStringLiteral("x")));
    EXPECT_NE(assertions().find("BatchImportList::setData"), std::string::npos);

    // The Location of an item with a clip is its file, not editable.
    FootageClip clip("AudioRasterClip", 1, 5, 0.5f);
    Item item;
    item.setClip(&clip);
    list_.addItem(item);
    EXPECT_FALSE(list_.setData(list_.index(1, BatchImportList::COLUMN_LOCATION_), QStringLiteral("TAPE")));
}

TEST_F(BatchImportListTest, ItemBeingImportedRefusesEditsButTakesProgress)
{
    fill(1);
    const UniqueId a = UniqueId::createRandom();
    const UniqueId b = UniqueId::createRandom();
    struct Step { UniqueId id; bool accepted; };
    for (const Step& s : {Step{UniqueId(), false}, Step{a, true}, Step{b, false}, Step{a, false},
                          Step{UniqueId(), true}, Step{a, true}})
        EXPECT_EQ(list_.setItemImportId(0, s.id), s.accepted);
    EXPECT_EQ(list_.item(0)->importId(), a);

    EXPECT_FALSE(list_.setItemFrameRange(0, 3, 4));
    EXPECT_FALSE(list_.setItemName(0, "other"));
    EXPECT_FALSE(list_.setItemTapeName(0, "tape"));
    // The view's edit is answered true though nothing changed.
    EXPECT_TRUE(list_.setData(list_.index(0, BatchImportList::COLUMN_IN_), QStringLiteral("7")));
    EXPECT_TRUE(list_.setData(list_.index(0, 0), QStringLiteral("other")));
    EXPECT_EQ(list_.item(0)->in(), 0);
    EXPECT_EQ(list_.item(0)->out(), 10);
    EXPECT_EQ(list_.item(0)->name(), "item0");

    EXPECT_TRUE(list_.setItemImportStatus(0, "Importing: 50% complete"));
    EXPECT_FALSE(list_.setItemImportStatus(0, "Importing: 50% complete"));
    EXPECT_EQ(text(0, BatchImportList::COLUMN_STATUS_), "Importing: 50% complete");
    EXPECT_TRUE(list_.setItemImportProgress(0, 5, 0, 10));
    EXPECT_FALSE(list_.setItemImportProgress(0, 5, 0, 10));
    EXPECT_TRUE(list_.setItemFrameRange(0, 0, 0) == false);
}

TEST_F(BatchImportListTest, TimecodeDisplayReadsAndWritesLabels)
{
    Item item = plainItem("tc", 24, 47);
    item.setFrameRate(25.0f);
    list_.addItem(item);
    list_.addItem(plainItem("project rate", 24, 47));
    QSignalSpy changed(&list_, &QAbstractItemModel::dataChanged);
    list_.setTimecodeDisplay(true);
    list_.setTimecodeDisplay(true);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(text(0, BatchImportList::COLUMN_IN_), "00:00:00:24");
    EXPECT_EQ(text(1, BatchImportList::COLUMN_IN_), "00:00:01:00");
    EXPECT_EQ(text(1, BatchImportList::COLUMN_DURATION_), "00:00:01:00");
    EXPECT_EQ(list_.data(list_.index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);

    EXPECT_TRUE(list_.setData(list_.index(0, BatchImportList::COLUMN_OUT_), QStringLiteral("00:00:02:00")));
    EXPECT_EQ(list_.item(0)->out(), 50);
    changed.clear();
    for (const char* bad : {"48", "00:00:00:30", "00:61:00:00", ""}) {
        EXPECT_TRUE(list_.setData(list_.index(0, BatchImportList::COLUMN_OUT_), QString::fromLatin1(bad)));
        EXPECT_EQ(list_.item(0)->out(), 50) << bad;
    }
    EXPECT_EQ(changed.size(), 4 * 2);

    // A rate read from a damaged file counts no whole frame per second: the
    // labels stay readable and no edit takes.
    Item slow = plainItem("slow", 5, 6);
    slow.setFrameRate(0.2f);
    list_.addItem(slow);
    EXPECT_EQ(text(2, BatchImportList::COLUMN_IN_), "00:00:00:00");
    EXPECT_TRUE(list_.setData(list_.index(2, BatchImportList::COLUMN_IN_), QStringLiteral("00:00:00:00")));
    EXPECT_EQ(list_.item(2)->in(), 5);
}

TEST_F(BatchImportListTest, MovesAndRemovalsKeepTheRightItems)
{
    fill(5);
    EXPECT_TRUE(list_.removeItems({1, 3}));
    ASSERT_EQ(list_.rowCount(), 3);
    EXPECT_EQ(text(0, 0), "item0");
    EXPECT_EQ(text(1, 0), "item2");
    EXPECT_EQ(text(2, 0), "item4");

    EXPECT_TRUE(list_.moveItemUp(2));
    EXPECT_EQ(text(1, 0), "item4");
    EXPECT_TRUE(list_.moveItemDown(0));
    EXPECT_EQ(text(0, 0), "item4");
    EXPECT_EQ(text(1, 0), "item0");
    EXPECT_EQ(assertions(), "");

    // Rows that do not exist are reported and nothing moves.
    for (int row : {0, 3, -1})
        list_.moveItemUp(row);
    for (int row : {2, 5, -1})
        list_.moveItemDown(row);
    list_.removeItem(3);
    EXPECT_EQ(list_.item(7), nullptr);
    EXPECT_FALSE(list_.setItemName(9, "x"));
    EXPECT_EQ(list_.rowCount(), 3);
    EXPECT_EQ(text(0, 0), "item4");
    const std::string reported = assertions();
    EXPECT_NE(reported.find("(idx > 0) && (idx < importList_.size())"), std::string::npos);
    EXPECT_NE(reported.find("idx < importList_.size() - 1"), std::string::npos);

    list_.setItemImportId(0, UniqueId::createRandom());
    EXPECT_TRUE(list_.removeItem(0));
    EXPECT_NE(assertions().find("importList_[idx].importId().isNull()"), std::string::npos);
    EXPECT_EQ(list_.rowCount(), 2);
    EXPECT_TRUE(list_.clear(false));
    EXPECT_EQ(list_.rowCount(), 0);
    EXPECT_TRUE(list_.addItems({}));
}

// Copies of an item share its clip: freeing it through one copy would leave
// the others pointing at freed memory.
TEST_F(BatchImportListTest, CopiesOfAnItemShareTheirClipSafely)
{
    FootageClip source("AudioRasterClip", 1, 9, 0.5f);
    Item caller;
    caller.setClip(&source);
    list_.addItem(caller);
    RasterClip* shared = list_.item(0)->clip();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, caller.clip());
    EXPECT_NE(shared, &source);

    caller.setClip(nullptr);
    EXPECT_EQ(list_.item(0)->clip()->typeName(), "AudioRasterClip");
    Item other = *list_.item(0);
    list_.clear(true);
    EXPECT_EQ(other.clip(), shared);
    int first = 0, last = 0;
    other.clip()->getFrameRange(first, last);
    EXPECT_EQ(last, 9);

    XMLElement empty("importItem");
    Item copy = other;
    other.setXML(empty);
    EXPECT_EQ(other.clip(), nullptr);
    EXPECT_EQ(copy.clip(), shared);
}

TEST_F(BatchImportListTest, TypeAndLocationColumnsFollowTheClipKind)
{
    const std::string dir = ::testing::TempDir() + std::to_string(::getpid()) + "-import";
    DPXRasterFileIO dpx;
    FootageClip plate("FileRasterClip", 0, 0, 0.5f);
    FileRasterClip files(SequenceFileName(dir + "/shot_0001.dpx"), plate.getRasterTemplate(), &dpx, "shot");
    files.setFrameRange(1, 50);
    AudioRasterClip audio("sound", SequenceFileName(dir + "/take_007.wav"));
    MovieFootage movie(dir + "/reel_0012.mov");
    FootageClip other("SlugRasterClip", 0, 9, 0.5f);

    for (const RasterClip* clip : std::vector<const RasterClip*>{&files, &audio, &movie}) {
        Item item;
        item.setClip(clip);
        list_.addItem(item);
    }
    EXPECT_EQ(text(0, BatchImportList::COLUMN_TYPE_), "DPX");
    EXPECT_EQ(text(0, BatchImportList::COLUMN_LOCATION_).toStdString(), dir + "/shot.dpx");
    EXPECT_EQ(text(0, 0), "shot");
    EXPECT_EQ(text(1, BatchImportList::COLUMN_TYPE_), "AUD");
    EXPECT_EQ(text(1, BatchImportList::COLUMN_LOCATION_).toStdString(), dir + "/take_007.wav");
    EXPECT_EQ(text(1, 0), "take");
    EXPECT_EQ(text(2, BatchImportList::COLUMN_LOCATION_).toStdString(), dir + "/reel_0012.mov");

    // The Type column asks the movie clip which reader holds it; a clip that
    // only carries the movie kind's word has none to ask.
    EXPECT_EQ(text(2, BatchImportList::COLUMN_TYPE_), "");
    MovieRasterClip own(SequenceFileName(dir + "/reel_0013.kvmv"), plate.getRasterTemplate(), "reel", false);
    Item ownItem;
    ownItem.setClip(&own);
    list_.addItem(ownItem);
    EXPECT_EQ(text(3, BatchImportList::COLUMN_TYPE_), "CRV");
    list_.removeItems({3});
    struct Case { bool quicktime, r3d; const char* text; };
    for (const Case& c : {Case{true, true, "MOV"}, Case{false, true, "RED"}, Case{false, false, "CRV"}})
        EXPECT_EQ(BatchImportList::movieTypeText(c.quicktime, c.r3d), c.text);

    EXPECT_EQ(assertions(), "");
    Item slug;
    slug.setClip(&other);
    EXPECT_EQ(slug.name(), "");
    EXPECT_NE(assertions().find("BatchImportList::ImportItem::setClip"), std::string::npos);
    list_.addItem(slug);
    EXPECT_EQ(text(3, BatchImportList::COLUMN_TYPE_), "");
    EXPECT_EQ(text(3, BatchImportList::COLUMN_LOCATION_), "");
    EXPECT_NE(assertions().find("BatchImportList::data"), std::string::npos);
}

TEST_F(BatchImportListTest, ClipAtAnUnlistedRateTakesTheProjectRate)
{
    FrameRate::instance().addFrameRate(FrameRate::Info{"25", 25, false, 25.0f});
    struct Case { float rate; float expected; };
    for (const Case& c : {Case{25.0f, 25.0f}, Case{17.0f, 24.0f}}) {
        FootageClip clip("AudioRasterClip", 10, 20, 0.5f);
        clip.setTimecode(Timecode(100, c.rate));
        Item item;
        item.setScene("Shots");
        item.setExternalDestination(1);
        item.setClip(&clip);
        EXPECT_FLOAT_EQ(item.clip()->frameRate(), c.expected) << c.rate;
        // Without its timecode the clip labels frames by number.
        EXPECT_EQ(item.clip()->timecodeAt(10, false).getFrameNumber(), c.rate == 17.0f ? 10u : 100u);
        EXPECT_EQ(item.in(), 10);
        EXPECT_EQ(item.out(), 20);
        EXPECT_EQ(item.destination(), 0);
        EXPECT_EQ(item.scene(), "Shots");
        EXPECT_FLOAT_EQ(clip.frameRate(), c.rate) << "the caller's clip is left alone";
    }
}

TEST_F(BatchImportListTest, ItemXmlKeepsSettingsAndFillsDefaults)
{
    setlocale(LC_ALL, "de_DE.UTF-8");
    Item item = plainItem("plate", 3, 40);
    item.setScene("Act 2");
    item.setExternalDestination(1);
    item.setFrameRate(2.5f);
    item.setTapeName("T01");
    item.setImportStatus("Queued");
    item.setImportId(UniqueId::createRandom());
    std::unique_ptr<XMLElement> element(item.getXML());
    setlocale(LC_ALL, "C");
    const std::string path = IndependentXmlReader::writeTemporary(*element, "item.xml");
    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");
    EXPECT_EQ(IndependentXmlReader::etreeOutline(path),
              "importItem\n  name=plate\n  scene=Act 2\n  destination=external\n  in=3\n  out=40\n"
              "  frameRate=2.5\n  tapeName=T01\n");

    Item back;
    back.setImportStatus("keep");
    EXPECT_TRUE(back.setXML(*element));
    EXPECT_EQ(back.name(), "plate");
    EXPECT_EQ(back.scene(), "Act 2");
    EXPECT_EQ(back.destination(), 1);
    EXPECT_EQ(back.in(), 3);
    EXPECT_EQ(back.out(), 40);
    EXPECT_FLOAT_EQ(back.frameRate(), 2.5f);
    EXPECT_EQ(back.tapeName(), "T01");
    EXPECT_TRUE(back.importId().isNil());
    EXPECT_NE(back.id(), item.id());
    EXPECT_EQ(back.importStatus(), "keep");

    XMLParser parser;
    struct Case { const char* xml; const char* name; const char* scene; int destination; int in; float rate; };
    const Case cases[] = {
        {"<importItem><in>x</in><destination>External</destination></importItem>", "", "Default", 0, 0, 0.0f},
        {"<importItem><scene/><frameRate>nan</frameRate><in>-4</in></importItem>", "", "", 0, -4, 0.0f},
    };
    for (const Case& c : cases) {
        std::unique_ptr<XMLElement> e(parser.parseString(c.xml));
        ASSERT_TRUE(e) << c.xml;
        Item read;
        EXPECT_TRUE(read.setXML(*e));
        EXPECT_EQ(read.name(), c.name) << c.xml;
        EXPECT_EQ(read.scene(), c.scene) << c.xml;
        EXPECT_EQ(read.destination(), c.destination) << c.xml;
        EXPECT_EQ(read.in(), c.in) << c.xml;
        EXPECT_FLOAT_EQ(read.frameRate(), c.rate) << c.xml;
    }
    // Without "name" a clip's file gives the name; its range gives in and out.
    // At a listed rate the clip keeps its rate, and a sound clip its range.
    FrameRate::instance().addFrameRate(FrameRate::Info{"24", 24, false, 24.0f});
    AudioRasterClip voice("voice clip", SequenceFileName("/nowhere/voice_01.wav"));
    voice.setFrameRange(2, 8);
    Item withClip;
    withClip.setClip(&voice);
    std::unique_ptr<XMLElement> clipItem(withClip.getXML());
    for (const char* child : {"name", "in"}) {
        std::unique_ptr<XMLElement> removed(clipItem->findChild(child, 0));
        clipItem->removeChild(removed.get());
    }
    Item read;
    EXPECT_TRUE(read.setXML(*clipItem));
    ASSERT_NE(read.clip(), nullptr);
    EXPECT_EQ(read.name(), "voice");
    EXPECT_EQ(read.in(), 2);
    EXPECT_EQ(read.out(), 8);

    XMLElement wrong("importList");
    EXPECT_FALSE(back.setXML(wrong));
    EXPECT_EQ(back.name(), "plate");
}

TEST_F(BatchImportListTest, SaveAndLoadThroughTheListFile)
{
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-importList.xml";
    list_.setFileName(path);
    fill(3);
    FootageClip clip("AudioRasterClip", 1, 5, 0.5f);
    Item withClip;
    withClip.setClip(&clip);
    list_.addItem(withClip);
    ASSERT_TRUE(list_.save(false));
    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");
    const std::string outline = IndependentXmlReader::etreeOutline(path, 2);
    EXPECT_EQ(outline.rfind("importList\n  importItem\n    name=item0\n    scene=Default\n    destination=vault\n"
                            "    in=0\n    out=10\n  importItem\n    name=item1\n",
                            0),
              0u)
        << outline;
    EXPECT_NE(outline.find("  importItem\n    clip\n    name\n    scene=Default\n    destination=vault\n    in=1\n    out=5\n"), std::string::npos) << outline;

    BatchImportList other;
    QAbstractItemModelTester otherTester(&other, QAbstractItemModelTester::FailureReportingMode::Warning);
    other.setFileName(path);
    other.addItem(plainItem("gone", 0, 0));
    QSignalSpy removed(&other, &QAbstractItemModel::rowsRemoved);
    EXPECT_TRUE(other.load());
    EXPECT_EQ(removed.size(), 1);
    ASSERT_EQ(other.rowCount(), 4);
    EXPECT_EQ(other.data(other.index(2, 0)).toString(), "item2");
    EXPECT_EQ(other.data(other.index(3, 1)).toString(), "AUD");

    list_.clear(true);
    EXPECT_TRUE(list_.save(true));
    EXPECT_EQ(IndependentXmlReader::etreeOutline(path), "importList\n");
    EXPECT_TRUE(list_.save(false));
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    EXPECT_TRUE(list_.save(false));

    EXPECT_TRUE(other.load());
    EXPECT_EQ(other.rowCount(), 0);
    FILE* junk = std::fopen(path.c_str(), "wb");
    std::fputs("<importList><importItem>", junk);
    std::fclose(junk);
    EXPECT_TRUE(other.load());
    EXPECT_EQ(other.rowCount(), 0);
    XMLElement wrong("importItems");
    EXPECT_FALSE(other.setXML(&wrong));
    EXPECT_FALSE(other.setXML(nullptr));
}

} // namespace
