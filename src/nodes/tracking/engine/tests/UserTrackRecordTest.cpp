#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "nodes/tracking/engine/tests/FakeTrackClip.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/ReferencePython.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

auto* const folder = FileTestFolder::install();

const char* const kTrackId = "0b7e4c3a-1111-4a2b-9c3d-00000000beef";
const char* const kClipA = "7f6e5d4c-2222-4b3a-8d2c-0000000000aa";
const char* const kClipB = "7f6e5d4c-2222-4b3a-8d2c-0000000000bb";
const char* const kLayer = "7f6e5d4c-2222-4b3a-8d2c-0000000000cc";

UniqueId idOf(const char* text)
{
    UniqueId id;
    EXPECT_EQ(id.setFromString(text), 0);
    return id;
}

std::string codecPath()
{
    const char* data = std::getenv("KV_TEST_DATA_DIR");
    return std::string(data ? data : ".") + "/user_track_codec.py";
}

// The independent codec needs only the standard library.
bool runCodec(const QStringList& args)
{
    const ReferencePython::Result run =
        ReferencePython::run(ReferencePython::find(), QStringList{QString::fromStdString(codecPath())} + args);
    EXPECT_TRUE(run.succeeded()) << run.err;
    return run.succeeded();
}

// A data file as the nodes write it, without the text line: the version,
// then the record.
void writeRecordFile(const std::string& path, const UserTrack& track)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    {
        IOWriteBuffer buffer(file, 1 << 20);
        buffer.putInt(UserTrack::FILE_VERSION);
        track.write(buffer);
        EXPECT_TRUE(buffer.flush());
    }
    std::fclose(file);
}

struct ReadResult
{
    std::unique_ptr<UserTrack> track;
    std::string error;
    bool failed = false;
    bool consumedAll = false;
};

// Reads the version and one record; size < 0 reads the whole file, else only
// its first size bytes (a truncated file).
ReadResult readRecordFile(const std::string& path, int64_t size = -1)
{
    ReadResult result;
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (!file)
        return result;
    std::fseek(file, 0, SEEK_END);
    const int64_t whole = std::ftell(file);
    {
        IOReadBuffer buffer(file, size < 0 ? whole : size, 0);
        const int version = buffer.getInt();
        result.track = std::make_unique<UserTrack>(buffer, version, &result.error);
        result.failed = buffer.failed();
        result.consumedAll = buffer.remaining() == 0;
    }
    std::fclose(file);
    return result;
}

std::unique_ptr<UserTrack> richTrack(const FakeTrackClip& a, const FakeTrackClip& b)
{
    auto t = std::make_unique<UserTrack>(std::string(300, 'n'), false);
    t->selected_ = true;
    t->locked_ = true;
    t->hard_ = false;
    t->group_ = idOf(kLayer);
    t->solved_ = true;
    t->solvedPos_ = Vector3(1.5, -2.5, 3.25);
    t->solvedUncertainty_ = Vector3(0.01, 0.02, 0.03);
    t->active_ = false;
    t->weight_ = 0.3;
    t->distance_ = 12.5;
    t->distanceUncertainty_ = 0.7;
    t->baseFrame_ = 33;
    t->export_ = false;
    t->survey_ = true;
    t->surveyPos_ = Vector3(7, 8, 9);
    t->surveyUncertainty_ = 0.05;
    t->mocap_ = false; // the curve is stored anyway
    t->mocapPos_.setValue(5, Point3Param(1, 2, 3));
    t->rigid_ = true;
    t->setColour(QColor(10, 200, 30));
    t->pointColour_[0] = 0.25f;
    t->trackFailed_ = true;
    t->solverIndex_ = 4;
    t->setTrackPosition(a, 12, UserTrackData::TRACKED, Point2(100.25, 50.5), 0.75f);
    t->setTrackPosition(a, 13, UserTrackData::KEYED, Point2(101, 51), 1.0f);
    UserTrackData* d = t->getTrackData(a.id_);
    d->setKey(14, UserTrackData::TRACKED, Point2(102, 52), 0.5f, Vector3(0.1, 0.2, 0.3));
    d->addLayer(idOf(kLayer));
    d->trackingParams_.channels = 3;
    d->trackingParams_.deform = 6;
    d->offset_ = Point2(0.1, 1.0 / 3.0);
    d->setSearchWindow(FloatRectangle(-60.5f, 60.5f, -55, 55), false);
    d->hidden_ = {FramePair{-1, 4}, FramePair{30, -1}};
    d->trimmed_ = {FramePair{6, 7}};
    t->setTrackPosition(b, 3, UserTrackData::KEYED, Point2(1, 2), 1.0f);
    return t;
}

std::vector<double> numbers(const QJsonValue& value)
{
    std::vector<double> out;
    for (const QJsonValue& v : value.toArray())
        out.push_back(v.toDouble());
    return out;
}

} // namespace

TEST(UserTrackRecord, WrittenRecordReadsBackAndMatchesAnIndependentReader)
{
    const FakeTrackClip a(0, 50, 1920, 1080), b(0, 10, 640, 480);
    const std::unique_ptr<UserTrack> source = richTrack(a, b);
    const std::string path = folder->freshFolder("roundtrip") + "/track.bin";
    writeRecordFile(path, *source);

    ReadResult read = readRecordFile(path);
    ASSERT_TRUE(read.track);
    EXPECT_FALSE(read.failed) << read.error;
    EXPECT_TRUE(read.consumedAll);
    EXPECT_TRUE(read.error.empty());
    const UserTrack& t = *read.track;
    EXPECT_EQ(t.name_, std::string(255, 'n')); // cut by the writer
    EXPECT_EQ(t.getId(), source->getId());
    EXPECT_TRUE(t.selected_);
    EXPECT_TRUE(t.locked_);
    EXPECT_FALSE(t.hard_);
    EXPECT_EQ(t.group_, idOf(kLayer));
    EXPECT_EQ(t.solvedPos_, source->solvedPos_);
    EXPECT_EQ(t.solvedUncertainty_, source->solvedUncertainty_);
    EXPECT_FALSE(t.active_);
    EXPECT_EQ(t.weight_, 0.3);
    EXPECT_EQ(t.distance_, 12.5);
    EXPECT_EQ(t.distanceUncertainty_, 0.7);
    EXPECT_EQ(t.baseFrame_, 33);
    EXPECT_FALSE(t.export_);
    EXPECT_TRUE(t.survey_);
    EXPECT_EQ(t.surveyPos_, Vector3(7, 8, 9));
    EXPECT_EQ(t.surveyUncertainty_, 0.05);
    EXPECT_FALSE(t.mocap_);
    EXPECT_EQ(t.mocapPos_.numKeys(2), 1);
    EXPECT_TRUE(t.rigid_);
    EXPECT_TRUE(t.hasColour_);
    EXPECT_EQ(t.getColour(), QColor(10, 200, 30));
    EXPECT_EQ(t.pointColour_[0], 0.25f);
    // Working state is not stored.
    EXPECT_FALSE(t.trackFailed_);
    EXPECT_EQ(t.solverIndex_, -1);

    ASSERT_EQ(t.data_.size(), 2u);
    const UserTrackData& d = *t.getTrackData(a.id_);
    const UserTrackData& s = *source->getTrackData(a.id_);
    EXPECT_EQ(d.inPoint_, 0);
    EXPECT_EQ(d.outPoint_, 50);
    EXPECT_EQ(d.positionCurve_, s.positionCurve_);
    EXPECT_EQ(d.scoreCurve_, s.scoreCurve_);
    EXPECT_EQ(d.adjustCurve_, s.adjustCurve_);
    EXPECT_TRUE(d.isTracked(12));
    EXPECT_TRUE(d.isKeyed(13));
    EXPECT_EQ(d.layers_, s.layers_);
    EXPECT_EQ(d.trackingParams_, s.trackingParams_);
    EXPECT_EQ(d.searchWindow_, s.searchWindow_);
    EXPECT_EQ(d.patternWindow_, s.patternWindow_);
    // The offset is stored in single precision.
    EXPECT_EQ(d.offset_, Point2(double(0.1f), double(float(1.0 / 3.0))));
    EXPECT_EQ(d.hidden_, s.hidden_);
    EXPECT_EQ(d.trimmed_, s.trimmed_);
    EXPECT_EQ(d.patternTransform_(0, 0), 1.0);

    // The independent reader sees the same record and nothing left over.
    const std::string json = folder->work() + "/roundtrip/track.json";
    ASSERT_TRUE(runCodec({"dump", QString::fromStdString(path), QString::fromStdString(json)}));
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(FileTestFolder::readFile(json))).object();
    EXPECT_EQ(o["unread"].toInt(), 0);
    EXPECT_EQ(o["version"].toInt(), 27);
    EXPECT_EQ(o["name"].toString().toStdString(), std::string(255, 'n'));
    EXPECT_EQ(o["id"].toString().toStdString(), source->getId().toString());
    EXPECT_EQ(o["group"].toString().toStdString(), kLayer);
    EXPECT_EQ(numbers(o["solvedPos"]), (std::vector<double>{1.5, -2.5, 3.25}));
    EXPECT_EQ(o["baseFrame"].toInt(), 33);
    EXPECT_EQ(o["weight"].toDouble(), 0.3);
    EXPECT_FALSE(o["mocap"].toBool());
    EXPECT_EQ(o["mocapPos"].toObject()["curves"].toArray().size(), 3);
    EXPECT_TRUE(o["hasColour"].toBool());
    const QJsonArray blocks = o["blocks"].toArray();
    ASSERT_EQ(blocks.size(), 2);
    const QJsonObject b0 = blocks[0].toObject();
    EXPECT_EQ(b0["clip"].toString().toStdString(), a.id_.toString());
    EXPECT_EQ(b0["out"].toInt(), 50);
    const QJsonArray xKeys = b0["position"].toObject()["curves"].toArray()[0].toObject()["keys"].toArray();
    ASSERT_EQ(xKeys.size(), 3);
    EXPECT_EQ(numbers(xKeys[0]), (std::vector<double>{12, 100.25, 4}));
    EXPECT_EQ(numbers(xKeys[1]), (std::vector<double>{13, 101, 2}));
    EXPECT_EQ(b0["layers"].toArray()[0].toString().toStdString(), kLayer);
    EXPECT_EQ(numbers(b0["params"])[0], 3);
    EXPECT_EQ(numbers(b0["search"]), (std::vector<double>{-60.5, 60.5, -55, 55}));
    EXPECT_EQ(numbers(b0["offset"])[0], double(0.1f));
    EXPECT_EQ(b0["hidden"].toArray().size(), 2);
    EXPECT_EQ(numbers(b0["trimmed"].toArray()[0]), (std::vector<double>{6, 7}));
}

TEST(UserTrackRecord, OlderVersionsReadWithDefaults)
{
    const std::string dir = folder->freshFolder("older");
    for (const char* name : {"v8", "v15", "v20", "v27"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name + ".bin";
        ASSERT_TRUE(runCodec({"make", name, QString::fromStdString(path)}));
        const ReadResult read = readRecordFile(path);
        ASSERT_TRUE(read.track);
        EXPECT_FALSE(read.failed) << read.error;
        EXPECT_TRUE(read.consumedAll);
        const UserTrack& t = *read.track;
        const int v = std::atoi(name + 1);
        EXPECT_EQ(t.name_, "old track");
        EXPECT_EQ(t.getId(), idOf(kTrackId));
        EXPECT_TRUE(t.selected_);
        EXPECT_TRUE(t.survey_);
        EXPECT_EQ(t.surveyUncertainty_, 0.125);
        EXPECT_EQ(t.hard_, v < 9);
        EXPECT_EQ(t.group_, v < 18 ? UniqueId() : idOf(kLayer));
        EXPECT_EQ(t.solvedUncertainty_, v < 21 ? Vector3() : Vector3(0.1, 0.2, 0.3));
        EXPECT_EQ(t.export_, v < 19);
        EXPECT_EQ(t.baseFrame_, v < 22 ? -1 : 17);
        EXPECT_EQ(t.mocap_, v >= 24);
        EXPECT_EQ(t.mocapPos_.numKeys(0), v >= 24 ? 1 : 0);
        EXPECT_EQ(t.rigid_, v >= 25);
        EXPECT_EQ(t.hasColour_, v >= 27);
        EXPECT_EQ(t.pointColour_[0], v < 26 ? 1.0f : 0.0f);
        EXPECT_EQ(t.colour_[1], 0.5f);

        ASSERT_FALSE(t.data_.empty());
        const UserTrackData& d = *t.data_[0];
        EXPECT_EQ(d.clipId_, idOf(kClipA));
        EXPECT_EQ(d.inPoint_, 2);
        EXPECT_EQ(d.outPoint_, 40);
        EXPECT_EQ(d.getPosition(12), Point2(100, 50));
        EXPECT_EQ(d.layers_, std::vector<UniqueId>{idOf(kLayer)});
        EXPECT_EQ(d.trackingParams_.channels, 3);
        EXPECT_EQ(d.trackingParams_.deform, v < 13 ? 0 : 6);
        EXPECT_EQ(d.trackingParams_.blend, 9);
        EXPECT_EQ(d.searchWindow_, FloatRectangle(-40, 40, -30, 30));
        EXPECT_EQ(d.offset_, Point2(1.5, -2.25));
        EXPECT_EQ(d.hidden_.size(), 2u);
        EXPECT_EQ(d.trimmed_.size(), v < 20 ? 0u : 1u);
        EXPECT_EQ(d.patternTransform_(1, 1), 1.0);
    }
}

// Records of version 15 and older carry scores, illumination and flags in a
// frame list ahead of the curves; a flag of 0 meant tracked.
TEST(UserTrackRecord, LegacyFrameListGivesScoresAndFlags)
{
    const std::string path = folder->freshFolder("legacy") + "/v15.bin";
    ASSERT_TRUE(runCodec({"make", "v15", QString::fromStdString(path)}));
    const ReadResult read = readRecordFile(path);
    ASSERT_TRUE(read.track && read.track->data_.size() == 1u);
    const UserTrackData& d = *read.track->data_[0];
    EXPECT_TRUE(d.isTracked(12));
    EXPECT_FLOAT_EQ(d.getScore(12), 0.9f);
    EXPECT_TRUE(d.isKeyed(14));
    EXPECT_FLOAT_EQ(d.getScore(14), 0.8f);
    EXPECT_FLOAT_EQ(float(d.getAdjust(14).z), 0.3f);
    EXPECT_EQ(d.getPosition(14), Point2(102, 52));
}

TEST(UserTrackRecord, BlocksWithoutARangeAreSkippedAndTheNextOneRead)
{
    const std::string path = folder->freshFolder("skip") + "/skip.bin";
    ASSERT_TRUE(runCodec({"make", "skip", QString::fromStdString(path)}));
    const ReadResult read = readRecordFile(path);
    ASSERT_TRUE(read.track);
    EXPECT_FALSE(read.failed);
    EXPECT_TRUE(read.error.empty());
    ASSERT_EQ(read.track->data_.size(), 2u);
    EXPECT_EQ(read.track->data_[1]->clipId_, idOf(kClipB));
    EXPECT_EQ(read.track->data_[1]->getPosition(13), Point2(101, 51));
}

// A damaged record is reported (returned and logged), fails the buffer so
// the file's reader stops, and keeps what was read before the damage.
TEST(UserTrackRecord, DamagedRecordsKeepWhatWasRead)
{
    struct Case
    {
        const char* name;
        bool failed;
        size_t blocks;
        const char* error;
        const char* trackName;
    };
    const Case cases[] = {
        {"bad-block-count", true, 0, "is damaged", "old track"},
        {"bad-layer-count", true, 2, "is damaged", "old track"},
        {"bad-hidden-count", true, 2, "is damaged", "old track"},
        {"truncated", true, 2, "is damaged", "old track"},
        {"long-name", true, 0, "is damaged", ""},
        {"v28", true, 0, "version 28 not read", ""},
        {"absurd-range", false, 1, "is out of bounds", "old track"},
        {"absurd-truncated", true, 1, "is damaged", "old track"},
    };
    const std::string dir = folder->freshFolder("damaged");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name + ".bin";
        ASSERT_TRUE(runCodec({"make", c.name, QString::fromStdString(path)}));
        AssertionCapture capture;
        const ReadResult read = readRecordFile(path);
        ASSERT_TRUE(read.track);
        EXPECT_EQ(read.failed, c.failed);
        EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
        EXPECT_NE(folder->logText().find(read.error), std::string::npos);
        EXPECT_EQ(read.track->name_, c.trackName);
        ASSERT_EQ(read.track->data_.size(), c.blocks);
        if (c.blocks > 0) {
            const UserTrackData& first = *read.track->data_[0];
            EXPECT_EQ(first.getPosition(12), Point2(100, 50));
            EXPECT_EQ(first.hidden_.size(), 2u);
            EXPECT_EQ(first.trimmed_.size(), 1u);
        }
        if (std::string(c.name) == "long-name") {
            EXPECT_NE(capture.text().find("len <= (int)(sizeof(str) - 1)"), std::string::npos);
        }
    }
}

// Cut anywhere, a record gives an error and never more than it holds.
TEST(UserTrackRecord, EveryTruncationIsReported)
{
    const FakeTrackClip a(0, 50, 1920, 1080), b(0, 10, 640, 480);
    const std::string path = folder->freshFolder("cuts") + "/track.bin";
    writeRecordFile(path, *richTrack(a, b));
    const int64_t size = int64_t(FileTestFolder::readFile(path).size());
    for (int64_t cut = 4; cut < size; ++cut) {
        const ReadResult read = readRecordFile(path, cut);
        ASSERT_TRUE(read.failed) << cut;
        ASSERT_FALSE(read.error.empty()) << cut;
        ASSERT_LE(read.track->data_.size(), 2u) << cut;
    }
}

namespace
{

std::unique_ptr<XMLElement> parseXML(const std::string& text)
{
    XMLParser parser;
    return std::unique_ptr<XMLElement>(parser.parseString(text.c_str()));
}

const char* const kTrackXML = R"(<userTrack type="userTrack">
  <id>0b7e4c3a-1111-4a2b-9c3d-00000000beef</id>
  <name>corner</name>
  <selected>1</selected>
  <hard>0</hard>
  <pos>1.5 2.5 -3</pos>
  <elip>1 2</elip>
  <weight>0.25</weight>
  <baseFrame>12</baseFrame>
  <rgb>0.5 0.25 1</rgb>
  <hasRGB>1</hasRGB>
  <group>not an id</group>
  <utd>
    <id>7f6e5d4c-2222-4b3a-8d2c-0000000000aa</id>
    <inOut>5 30</inOut>
    <layer>7f6e5d4c-2222-4b3a-8d2c-0000000000cc</layer>
    <search>-50.5 50.5 -40 40</search>
    <window>-10 10 -10</window>
    <offset>0.5 -0.25</offset>
    <hide>3 5</hide>
    <hide>-1 1</hide>
    <trim>20 -1</trim>
    <trackingParams><channels>2</channels></trackingParams>
    <utpos>7 10.5 20.25 0.75 0.125</utpos>
    <utpos>8 11 21 0.5</utpos>
    <utp>7 0.9 0.1 0.2 0.3 2</utp>
    <utp>9 0.6 0 0 0</utp>
  </utd>
  <utd><inOut>0 3</inOut></utd>
</userTrack>)";

} // namespace

TEST(UserTrackXML, ReadsTracksOfOlderProjectFiles)
{
    // Numbers are read the same under a locale with a decimal comma.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const std::unique_ptr<XMLElement> xml = parseXML(kTrackXML);
    ASSERT_TRUE(xml);
    UserTrack t;
    t.active_ = true;
    EXPECT_TRUE(t.setXML(*xml));
    if (german)
        std::setlocale(LC_ALL, "C");

    EXPECT_EQ(t.getId(), idOf(kTrackId));
    EXPECT_EQ(t.name_, "corner");
    EXPECT_TRUE(t.selected_);
    EXPECT_FALSE(t.hard_);
    EXPECT_FALSE(t.active_); // no "active" child
    EXPECT_TRUE(t.export_);
    EXPECT_EQ(t.solvedPos_, Vector3(1.5, 2.5, -3));
    EXPECT_EQ(t.solvedUncertainty_, Vector3()); // two of three values: default kept
    EXPECT_EQ(t.weight_, 0.25);
    EXPECT_EQ(t.baseFrame_, 12);
    EXPECT_EQ(t.getColour(), QColor(127, 63, 255));
    EXPECT_TRUE(t.group_.isNil());

    ASSERT_EQ(t.data_.size(), 1u); // the block without a clip id is dropped
    const UserTrackData& d = *t.data_[0];
    EXPECT_EQ(d.clipId_, idOf(kClipA));
    EXPECT_EQ(d.inPoint_, 5);
    EXPECT_EQ(d.outPoint_, 30);
    EXPECT_EQ(d.layers_, std::vector<UniqueId>{idOf(kLayer)});
    EXPECT_EQ(d.searchWindow_, FloatRectangle(-50.5f, 50.5f, -40, 40));
    EXPECT_EQ(d.patternWindow_, FloatRectangle(-51.2f, 51.2f, -51.2f, 51.2f));
    EXPECT_EQ(d.offset_, Point2(0.5, -0.25));
    EXPECT_EQ(d.hidden_, (std::vector<FramePair>{{3, 5}, {-1, 1}}));
    EXPECT_EQ(d.trimmed_, (std::vector<FramePair>{{20, -1}}));
    EXPECT_EQ(d.trackingParams_.channels, 2);
    EXPECT_EQ(d.getPosition(7), Point2(10.5, 20.25));
    EXPECT_FLOAT_EQ(d.getScore(7), 0.9f); // the later "utp" wins
    EXPECT_FLOAT_EQ(float(d.getAdjust(7).x), 0.1f);
    // Marks apply in order: tracked by "utpos", then keyed by "utp".
    EXPECT_TRUE(d.isKeyed(7));
    EXPECT_EQ(d.positionCurve_.numKeys(0), 1); // the four-value "utpos" is ignored
    EXPECT_FLOAT_EQ(d.getScore(9), 0.6f);
    EXPECT_FALSE(d.isKeyed(9) || d.isTracked(9)); // no position key there
}

TEST(UserTrackXML, AbsurdFrameRangesAreRefused)
{
    const std::unique_ptr<XMLElement> xml = parseXML(
        "<userTrack type=\"userTrack\"><utd><id>7f6e5d4c-2222-4b3a-8d2c-0000000000aa</id>"
        "<inOut>0 2000000000</inOut></utd></userTrack>");
    ASSERT_TRUE(xml);
    UserTrack t;
    EXPECT_TRUE(t.setXML(*xml));
    ASSERT_EQ(t.data_.size(), 1u);
    EXPECT_EQ(t.data_[0]->inPoint_, -1);
    EXPECT_EQ(t.data_[0]->outPoint_, -1);
    EXPECT_NE(folder->logText().find("frame range 0 to 2000000000 is out of bounds"), std::string::npos);
}

TEST(UserTrackXML, ElementsOfAnotherTypeAreRefused)
{
    for (const char* text : {"<userTrack type=\"track\"><utd><id>7f6e5d4c-2222-4b3a-8d2c-0000000000aa</id></utd>"
                             "<name>x</name></userTrack>",
                             "<userTrack><name>x</name></userTrack>"}) {
        const std::unique_ptr<XMLElement> xml = parseXML(text);
        ASSERT_TRUE(xml);
        const FakeTrackClip clip(0, 5, 10, 10);
        UserTrack t("kept?", false);
        t.createTrackData(clip, 1.0f, 1.0f);
        EXPECT_FALSE(t.setXML(*xml));
        EXPECT_EQ(t.name_, "Unknown");
        EXPECT_TRUE(t.data_.empty());
    }
}

TEST(UserTrackData, MergeJoinsRangesKeysAndStretches)
{
    UserTrackData a, b;
    a.clipId_ = b.clipId_ = idOf(kClipA);
    a.setStartFrame(0);
    a.setEndFrame(10);
    b.setStartFrame(8);
    b.setEndFrame(20);
    a.hidden_ = {FramePair{5, 5}};
    a.trimmed_ = {FramePair{2, 9}};
    b.trimmed_ = {FramePair{8, 8}, FramePair{15, 16}};
    b.hidden_ = {FramePair{12, 12}};
    a.setKey(9, UserTrackData::KEYED, Point2(1, 1), 1.0f, Vector3());
    b.setKey(18, UserTrackData::TRACKED, Point2(3, 3), 0.5f, Vector3());
    a.addLayer(idOf(kLayer));
    b.addLayer(idOf(kLayer));
    b.addLayer(idOf(kClipB));

    AssertionCapture capture;
    a.merge(b);
    EXPECT_EQ(capture.reports(), 0);
    EXPECT_EQ(a.inPoint_, 0);
    EXPECT_EQ(a.outPoint_, 20);
    // Outside a block's range it counts as hiding; only both hide a frame.
    EXPECT_EQ(a.hidden_, (std::vector<FramePair>{{5, 5}, {12, 12}}));
    EXPECT_EQ(a.trimmed_, (std::vector<FramePair>{{8, 8}}));
    EXPECT_EQ(a.layers_, (std::vector<UniqueId>{idOf(kLayer), idOf(kClipB)}));
    EXPECT_EQ(a.getPosition(9), Point2(1, 1));
    EXPECT_TRUE(a.isKeyed(9));
    EXPECT_EQ(a.getPosition(18), Point2(3, 3));
    EXPECT_TRUE(a.isTracked(18));
    EXPECT_FLOAT_EQ(a.getScore(18), 0.5f);
    EXPECT_EQ(a.positionCurve_.outPoint(), 20.0);

    UserTrackData other;
    other.clipId_ = idOf(kClipB);
    a.merge(other);
    EXPECT_NE(capture.text().find("clipId_ == other.clipId_"), std::string::npos);
}
