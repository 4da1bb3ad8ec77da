// The movie clip: how it chooses among its readers, what it answers while
// no reader opens the movie, and its "clip" element.

#include "clips/ClipFactory.h"
#include "clips/CorvatMovieFile.h"
#include "clips/MovieRasterClip.h"
#include "clips/QuicktimeFile.h"
#include "raster/ErrorRaster.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/GermanLocale.h"
#include "testsupport/ScopedEnv.h"
#include "utils/FrameRate.h"
#include "utils/Timecode.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include "testsupport/ImageToolDump.h"
#include "IndependentXmlReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

auto* const folder = FileTestFolder::install();

std::unique_ptr<Raster> picture(int type, int width, int height, bool pixels)
{
    return std::unique_ptr<Raster>(createRaster("plate", type, 0, width - 1, 0, height - 1, pixels));
}

std::pair<int, int> rangeOf(const Clip& clip)
{
    int first = 0, last = 0;
    clip.getFrameRange(first, last);
    return {first, last};
}

std::unique_ptr<XMLElement> parseFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
    std::fclose(file);
    return root;
}

// Writes the clip's element, checks it with independent readers and builds
// a clip from the file again.
std::unique_ptr<RasterClip> roundTrip(const MovieRasterClip& clip, const std::string& name, std::string* outline)
{
    std::unique_ptr<XMLElement> element(clip.getXML());
    const std::string path = IndependentXmlReader::writeTemporary(*element, name);
    EXPECT_FALSE(path.empty());
    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");
    if (outline)
        *outline = IndependentXmlReader::etreeOutline(path, 1);
    std::unique_ptr<XMLElement> read(parseFile(path));
    std::remove(path.c_str());
    EXPECT_NE(read, nullptr);
    return std::unique_ptr<RasterClip>(read ? ClipFactory::createFromXML(read.get()) : nullptr);
}

// Exposes how a movie's reported rate becomes the clip's.
class RatedMovieClip : public MovieRasterClip
{
public:
    using MovieRasterClip::setRateFromMovie;
};

} // namespace

TEST(MovieRasterClip, KindAndFactory)
{
    MovieRasterClip clip;
    EXPECT_EQ(clip.typeName(), "MovieRasterClip");
    EXPECT_TRUE(MovieRasterClip::isType(&clip));
    EXPECT_FALSE(MovieRasterClip::isType(nullptr));
    std::unique_ptr<RasterClip> copy(clip.clone());
    EXPECT_TRUE(MovieRasterClip::isType(copy.get()));
    EXPECT_EQ(copy->getId(), clip.getId());
}

// Whether the movie server is asked depends on the extension, ignoring case,
// unless IGNORE_QUICKTIME_EXT_CHECK is set.
TEST(MovieRasterClip, ExtensionDecidesWhetherTheServerIsAsked)
{
    struct Case
    {
        const char* file;
        bool ignoreCheck;
        int asked;
    };
    const Case cases[] = {
        {"/nowhere/clip.MOV", false, 1}, {"/nowhere/clip.mp4", false, 1}, {"/nowhere/clip.3G2", false, 1},
        {"/nowhere/clip.Mpeg", false, 1}, {"/nowhere/clip.avi", false, 1}, {"/nowhere/clip.mxf", false, 0},
        {"/nowhere/clip.mxf", true, 1},   {"/nowhere/take.kvmv", false, 0}, {"/nowhere/clip", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.ignoreCheck ? " ignoring the check" : ""));
        ScopedEnv env("IGNORE_QUICKTIME_EXT_CHECK", c.ignoreCheck ? "1" : nullptr);
        const int before = QuicktimeFile::openCount();
        MovieRasterClip clip(SequenceFileName(c.file), nullptr, "clip", false);
        EXPECT_EQ(QuicktimeFile::openCount() - before, c.asked);
        EXPECT_FALSE(clip.valid());
        EXPECT_FALSE(clip.isQuicktime());
        EXPECT_FALSE(clip.isR3D());
        EXPECT_EQ(clip.getFileName().getPath(), c.file);
    }
}

// With the create flag a name without extension becomes an own-format
// movie's; names with one, and opening without the flag, keep theirs.
TEST(MovieRasterClip, CreateFlagGivesTheOwnExtension)
{
    const auto plate = picture(Pix::RGB16_, 8, 6, false);
    struct Case
    {
        const char* given;
        bool create;
        const char* held;
    };
    const Case cases[] = {
        {"/nowhere/out", true, "/nowhere/out.kvmv"},
        {"/nowhere/out.mov", true, "/nowhere/out.mov"},
        {"/nowhere/out", false, "/nowhere/out"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.given) + (c.create ? " created" : ""));
        MovieRasterClip clip(SequenceFileName(c.given), plate.get(), "out", c.create);
        EXPECT_EQ(clip.getFileName().getPath(), c.held);
        // The template is kept while no movie supplies a picture.
        ASSERT_NE(clip.getRasterTemplate(), nullptr);
        EXPECT_EQ(clip.pixelType(), Pix::RGB16_);
        std::unique_ptr<Raster> description(clip.rasterTemplate(0));
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->extents(), Extents(0, 7, 0, 5));
        EXPECT_FALSE(description->hasMemory());
    }
}

// Without a reader in use nothing is read, written, reserved or removed.
TEST(MovieRasterClip, WithoutAReaderEveryTransferFailsSafely)
{
    const auto plate = picture(Pix::RGB8_, 4, 3, false);
    MovieRasterClip clip(SequenceFileName("/nowhere/clip.mov"), plate.get(), "clip", false);
    clip.setFrameRange(1, 10);
    EXPECT_FALSE(clip.valid());
    EXPECT_TRUE(clip.empty());
    EXPECT_EQ(clip.getQuicktimeCodec(), 0);
    for (int frame : {0, 1, 10, 11})
        EXPECT_FALSE(clip.frameValid(frame)) << frame;
    EXPECT_FALSE(clip.reserveFrames(1, 20));
    EXPECT_FALSE(clip.removeFrames(1, 5));
    EXPECT_EQ(rangeOf(clip), std::make_pair(1, 10));
    EXPECT_EQ(clip.accessTime(1), 0);
    EXPECT_EQ(clip.createTime(1), 0);
    EXPECT_EQ(clip.modifyTime(1), 0);

    // The read draws the media-missing picture.
    auto read = picture(Pix::RGB8_, 4, 3, true);
    auto expected = picture(Pix::RGB8_, 4, 3, true);
    ErrorRaster::render(*expected, ErrorRaster::MEDIA_MISSING_);
    EXPECT_FALSE(clip.readRaster(3, *read, 0));
    EXPECT_EQ(std::memcmp(read->data(), expected->data(), read->dataSize(false)), 0);

    // A write without a movie writes nothing, answers true and leaves the range.
    EXPECT_TRUE(clip.writeRaster(12, *read, 0, {}));
    EXPECT_EQ(rangeOf(clip), std::make_pair(1, 10));

    // Copies and assignments hold no reader either.
    MovieRasterClip copy(clip);
    EXPECT_FALSE(copy.valid());
    EXPECT_EQ(copy.getFileName().getPath(), "/nowhere/clip.mov");
    MovieRasterClip assigned;
    assigned = clip;
    EXPECT_EQ(assigned.getFileName().getPath(), "/nowhere/clip.mov");
    EXPECT_EQ(rangeOf(assigned), std::make_pair(1, 10));
    assigned = assigned;
    EXPECT_EQ(assigned.getFileName().getPath(), "/nowhere/clip.mov");
}

// An invalid clip makes its movie anew; the answer is true even when the
// new movie cannot hold the frames.
TEST(MovieRasterClip, RecreateOnlyWhenInvalid)
{
    const auto plate = picture(Pix::RGB16_, 8, 6, false);
    MovieRasterClip withTemplate(SequenceFileName("/nowhere/out"), plate.get(), "out", true);
    EXPECT_TRUE(withTemplate.recreate());
    MovieRasterClip bare;
    EXPECT_TRUE(bare.recreate());
    EXPECT_FALSE(bare.valid());
}

// A rate from the movie: below 1 counts as 1, a standard rate (within 0.005)
// gives a time code at the first frame, whose rate the clip then takes (a
// drop-frame 24 reads as 23.98), any other only the rate.
TEST(MovieRasterClip, MovieRateBecomesTheClipsRate)
{
    struct Case
    {
        float reported;
        float rate;
        bool timecode;
    };
    // The rates the program lists wherever its table files are installed.
    for (const auto& [fps, drop] : {std::pair{25, false}, std::pair{24, true}, std::pair{30, true}}) {
        const float rate = FrameRate::effectiveRate(fps, drop);
        if (!FrameRate::instance().isStandardRate(rate))
            FrameRate::instance().addFrameRate({std::to_string(rate), fps, drop, rate});
    }
    const Case cases[] = {
        {0.5f, 1.0f, false},  {0.0f, 1.0f, false}, {std::nanf(""), 1.0f, false},
        {25.0f, 25.0f, true}, {23.976f, 23.98f, true}, {29.972f, 29.97f, true},
        {12.5f, 12.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        RatedMovieClip clip;
        clip.setFrameRange(100, 200);
        clip.setRateFromMovie(c.reported);
        EXPECT_NEAR(clip.frameRate(), c.rate, 0.001f);
        const Timecode start = clip.timecode();
        EXPECT_EQ(start.getFps() > 0, c.timecode);
        if (c.timecode) {
            EXPECT_EQ(start.getFrameNumber(), 100u);
        }
    }
}

// Renaming reopens the movie on the new file, unless the clip records
// pre-processing renders: then only the source material changes.
TEST(MovieRasterClip, RenamingKeepsTheMovieWhileRendersAreRecorded)
{
    for (bool renders : {false, true}) {
        SCOPED_TRACE(renders ? "with renders" : "without renders");
        MovieRasterClip clip(SequenceFileName("/nowhere/old.mov"), nullptr, "clip", false);
        if (renders) {
            RasterClip::PreProcInfo info;
            info.addRender("denoise", "/renders/old.0001.exr");
            clip.setPreProcInfo(info);
        }
        const int before = QuicktimeFile::openCount();
        // Renaming asks the server whatever the extension.
        EXPECT_TRUE(clip.setFileName(SequenceFileName("/nowhere/new.mxf")));
        EXPECT_EQ(clip.getSourceMaterial(), "/nowhere/new.mxf");
        EXPECT_EQ(clip.getFileName().getPath(), renders ? "/nowhere/old.mov" : "/nowhere/new.mxf");
        EXPECT_EQ(QuicktimeFile::openCount() - before, renders ? 0 : 1);
    }
}

// The element is the raster clip's with "filename" last; read back, range,
// template and rate come from the element, not from the movie.
TEST(MovieRasterClip, XmlRoundTrip)
{
    const auto plate = picture(Pix::RGB16_, 8, 6, false);
    MovieRasterClip clip(SequenceFileName("/plates/take_0012.mov"), plate.get(), "take", false);
    clip.setFrameRange(3, 40);
    clip.setFrameRate(23.976f);

    std::string outline;
    const int before = QuicktimeFile::openCount();
    std::unique_ptr<RasterClip> back(roundTrip(clip, "movie-clip.xml", &outline));
    EXPECT_EQ(outline.rfind("clip\n", 0), 0u) << outline;
    const std::string last = "  filename=/plates/take_0012.mov\n";
    ASSERT_GE(outline.size(), last.size()) << outline;
    EXPECT_EQ(outline.substr(outline.size() - last.size()), last) << outline;
    EXPECT_EQ(QuicktimeFile::openCount() - before, 1);

    ASSERT_TRUE(MovieRasterClip::isType(back.get()));
    EXPECT_EQ(back->getId(), clip.getId());
    EXPECT_EQ(back->name(), "take");
    EXPECT_EQ(rangeOf(*back), std::make_pair(3, 40));
    EXPECT_FLOAT_EQ(back->frameRate(), 23.976f);
    const SequenceFileName file = back->getFileName();
    EXPECT_EQ(file.getPath(), "/plates/take_0012.mov");
    EXPECT_EQ(file.frame_, 12);
    EXPECT_EQ(file.padding_, 4);
    ASSERT_NE(back->getRasterTemplate(), nullptr);
    EXPECT_EQ(back->getRasterTemplate()->extents(), Extents(0, 7, 0, 5));
    EXPECT_EQ(back->pixelType(), Pix::RGB16_);

    // The same element under a German locale.
    GermanLocale german;
    if (!german.active())
        GTEST_SKIP() << "no de_DE.UTF-8 locale installed";
    std::string localised;
    std::unique_ptr<RasterClip> again(roundTrip(clip, "movie-clip-german.xml", &localised));
    EXPECT_EQ(localised, outline);
    ASSERT_NE(again, nullptr);
    EXPECT_FLOAT_EQ(again->frameRate(), 23.976f);
}

TEST(MovieRasterClip, WithoutFilenameTheClipHasNoReader)
{
    MovieRasterClip clip(SequenceFileName("/nowhere/a.mov"), nullptr, "a", false);
    std::unique_ptr<XMLElement> element(clip.getXML());
    XMLElement* name = element->findChild("filename", 0);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(element->removeChild(name));
    delete name;
    const int before = QuicktimeFile::openCount();
    std::unique_ptr<RasterClip> built(ClipFactory::createFromXML(element.get()));
    ASSERT_TRUE(MovieRasterClip::isType(built.get()));
    EXPECT_EQ(QuicktimeFile::openCount(), before);
    EXPECT_FALSE(built->valid());
    EXPECT_EQ(built->getFileName().getPath(), "");
}

namespace {

std::string toRelative(const std::string& path)
{
    return path.rfind("/project/", 0) == 0 ? "./" + path.substr(9) : path;
}

std::string toAbsolute(const std::string& path)
{
    return "/project/" + path.substr(2);
}

} // namespace

// While the project writes names relative to itself, "filename" holds
// "./..." and reads back against the project, with either slash.
TEST(MovieRasterClip, ProjectRelativeNames)
{
    MovieRasterClip clip(SequenceFileName("/project/movies/a.mov"), nullptr, "a", false);
    RasterClip::setFileNameConverters(&toRelative, &toAbsolute);
    std::unique_ptr<XMLElement> element(clip.getXML());
    XMLElement* name = element->findChild("filename", 0);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getValue(), "./movies/a.mov");
    for (const char* stored : {"./movies/a.mov", ".\\movies\\a.mov"}) {
        SCOPED_TRACE(stored);
        name->setValue(stored);
        std::unique_ptr<RasterClip> built(ClipFactory::createFromXML(element.get()));
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->getFileName().getPath(), "/project/movies/a.mov");
    }
    RasterClip::setFileNameConverters(nullptr, nullptr);
}

// An own-format movie made from image files describes a frame with the
// attributes of the matching file, over the ones the clip stores.
TEST(MovieRasterClip, SourceAttributesComeFromTheMatchingSourceFile)
{
    if (imagetool::oiiotool().isEmpty())
        GTEST_SKIP() << "oiiotool not found";
    const std::string dir = folder->freshFolder("sources");
    ASSERT_TRUE(imagetool::run({"--pattern", "constant:color=0.2,0.4,0.6", "8x6", "3", "-d", "uint10",
                                "--attrib:type=timecode", "smpte:TimeCode", "10:00:02:09", "-o",
                                QString::fromStdString(dir + "/a.0057.dpx")}));
    MovieRasterClip clip(SequenceFileName(dir + "/a.kvmv"), nullptr, "a", false);
    clip.setSourceAttributes({{"filename", "stored"}, {"note", "kept"}});

    // Without source material only the stored map answers.
    EXPECT_EQ(clip.getSourceAttributes(57), (RasterClip::AttributeMap{{"filename", "stored"}, {"note", "kept"}}));

    clip.setSourceMaterial(dir + "/a.0001.dpx");
    const RasterClip::AttributeMap attributes = clip.getSourceAttributes(57);
    EXPECT_EQ(attributes.at("filename"), dir + "/a.0057.dpx");
    EXPECT_EQ(attributes.at("smpteTimecode"), "10:00:02:09");
    EXPECT_EQ(attributes.at("note"), "kept");
}

namespace {

// Own-format movies held in memory for one test.
class OwnMovies
{
public:
    OwnMovies() { CorvatMovieFile::setTestMovies(&movies); }
    ~OwnMovies() { CorvatMovieFile::setTestMovies(nullptr); }
    std::map<std::string, CorvatMovieFile::TestMovie> movies;
};

std::vector<uint8_t> filled(int type, const Extents& window, uint8_t seed)
{
    std::vector<uint8_t> bytes(Raster::dataSize(type, window, false));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(seed + i);
    return bytes;
}

std::vector<uint8_t> pixelsOf(const Raster& raster)
{
    return std::vector<uint8_t>(raster.data(), raster.data() + raster.dataSize(false));
}

} // namespace

// take.kvmv opened without the create flag takes range and template from
// its header; the movie server is not asked.
TEST(MovieRasterClip, OwnFormatMovieGivesRangeAndTemplate)
{
    OwnMovies own;
    const std::string path = folder->freshFolder("own") + "/take.kvmv";
    const Extents window(0, 3, 0, 2);
    CorvatMovieFile::TestMovie& movie = own.movies[path];
    movie.first = 3;
    movie.last = 7;
    movie.pixelType = Pix::RGB8_;
    movie.extents = window;
    movie.frames[3] = filled(Pix::RGB8_, window, 1);
    movie.frames[5] = filled(Pix::RGB8_, window, 9);

    const auto other = picture(Pix::RGB16_, 8, 6, false);
    const int asked = QuicktimeFile::openCount();
    MovieRasterClip clip(SequenceFileName(path), other.get(), "take", false);
    EXPECT_EQ(QuicktimeFile::openCount(), asked);
    ASSERT_TRUE(clip.valid());
    EXPECT_FALSE(clip.empty());
    EXPECT_EQ(rangeOf(clip), std::make_pair(3, 7));
    ASSERT_NE(clip.getRasterTemplate(), nullptr);
    EXPECT_EQ(clip.getRasterTemplate()->pixelType(), Pix::RGB8_);
    EXPECT_EQ(clip.getRasterTemplate()->extents(), window);
    EXPECT_EQ(clip.pixelType(), Pix::RGB8_);
    int bytes = 0;
    EXPECT_TRUE(clip.rasterMemorySize(*other, bytes));
    EXPECT_EQ(bytes, int(Raster::dataSize(Pix::RGB8_, window, false)));
    const std::pair<int, bool> valid[] = {{2, false}, {3, true}, {4, false}, {5, true}, {7, false}, {8, false}};
    for (const auto& [frame, want] : valid)
        EXPECT_EQ(clip.frameValid(frame), want) << frame;

    // Frames read as stored; a frame never written draws the
    // frame-missing picture.
    auto read = picture(Pix::RGB8_, 4, 3, true);
    ASSERT_TRUE(clip.readRaster(5, *read, 0));
    EXPECT_EQ(pixelsOf(*read), movie.frames[5]);
    auto missing = picture(Pix::RGB8_, 4, 3, true);
    ErrorRaster::render(*missing, ErrorRaster::FRAME_MISSING_);
    EXPECT_FALSE(clip.readRaster(4, *read, 0));
    EXPECT_EQ(pixelsOf(*read), pixelsOf(*missing));

    // A copy opens the movie on its own and reads the same frames.
    MovieRasterClip copy(clip);
    ASSERT_TRUE(copy.valid());
    auto copied = picture(Pix::RGB8_, 4, 3, true);
    ASSERT_TRUE(copy.readRaster(3, *copied, 0));
    EXPECT_EQ(pixelsOf(*copied), movie.frames[3]);
}

// A created movie reserves, writes, reads and removes frames; a frame
// written outside the range joins it even when the write fails.
TEST(MovieRasterClip, CreatedMovieWritesAndRemovesFrames)
{
    OwnMovies own;
    const std::string dir = folder->freshFolder("created");
    const auto plate = picture(Pix::RGB8_, 4, 3, false);
    MovieRasterClip clip(SequenceFileName(dir + "/out"), plate.get(), "out", true);
    ASSERT_EQ(own.movies.count(dir + "/out.kvmv"), 1u);
    ASSERT_TRUE(clip.valid());
    EXPECT_TRUE(clip.empty());

    ASSERT_TRUE(clip.reserveFrames(1, 10));
    EXPECT_EQ(rangeOf(clip), std::make_pair(1, 10));
    auto frame = picture(Pix::RGB8_, 4, 3, true);
    const std::vector<uint8_t> pattern = filled(Pix::RGB8_, frame->extents(), 40);
    std::memcpy(frame->data(), pattern.data(), pattern.size());
    ASSERT_TRUE(clip.writeRaster(4, *frame, 0, {}));
    EXPECT_TRUE(clip.frameValid(4));
    EXPECT_FALSE(clip.empty());
    auto back = picture(Pix::RGB8_, 4, 3, true);
    ASSERT_TRUE(clip.readRaster(4, *back, 0));
    EXPECT_EQ(pixelsOf(*back), pattern);
    EXPECT_GT(clip.modifyTime(4), 0);

    own.movies[dir + "/out.kvmv"].failWrites = true;
    EXPECT_FALSE(clip.writeRaster(12, *frame, 0, {}));
    EXPECT_EQ(rangeOf(clip), std::make_pair(1, 12));

    ASSERT_TRUE(clip.removeFrames(4, 4));
    EXPECT_FALSE(clip.frameValid(4));
    EXPECT_EQ(rangeOf(clip), std::make_pair(1, 10));
}

// A movie whose file opens only read-only makes the clip write-protected at
// the first transfer; it still reads.
TEST(MovieRasterClip, ReadOnlyMovieRefusesChanges)
{
    OwnMovies own;
    const std::string path = folder->freshFolder("readonly") + "/take.kvmv";
    const Extents window(0, 3, 0, 2);
    CorvatMovieFile::TestMovie& movie = own.movies[path];
    movie.first = movie.last = 1;
    movie.pixelType = Pix::RGB8_;
    movie.extents = window;
    movie.writable = false;
    movie.frames[1] = filled(Pix::RGB8_, window, 3);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);

    MovieRasterClip clip(SequenceFileName(path), nullptr, "take", false);
    ASSERT_TRUE(clip.valid());
    auto frame = picture(Pix::RGB8_, 4, 3, true);
    ASSERT_TRUE(clip.readRaster(1, *frame, 0));
    EXPECT_TRUE(clip.readOnly());
    EXPECT_FALSE(clip.reserveFrames(1, 5));
    EXPECT_FALSE(clip.writeRaster(2, *frame, 0, {}));
    EXPECT_FALSE(clip.removeFrames(1, 1));
    EXPECT_EQ(rangeOf(clip), std::make_pair(1, 1));
    EXPECT_TRUE(clip.frameValid(1));
}

// Read back from XML the movie opens again with the element's range.
TEST(MovieRasterClip, XmlReopensTheOwnFormatMovie)
{
    OwnMovies own;
    const std::string path = folder->freshFolder("xml-own") + "/take.kvmv";
    const Extents window(0, 3, 0, 2);
    CorvatMovieFile::TestMovie& movie = own.movies[path];
    movie.first = 1;
    movie.last = 4;
    movie.pixelType = Pix::RGB8_;
    movie.extents = window;
    movie.frames[2] = filled(Pix::RGB8_, window, 7);
    MovieRasterClip clip(SequenceFileName(path), nullptr, "take", false);
    clip.setFrameRange(2, 3);
    const int asked = QuicktimeFile::openCount();
    std::unique_ptr<RasterClip> back(roundTrip(clip, "movie-own.xml", nullptr));
    EXPECT_EQ(QuicktimeFile::openCount(), asked);
    ASSERT_TRUE(MovieRasterClip::isType(back.get()));
    ASSERT_TRUE(back->valid());
    EXPECT_EQ(rangeOf(*back), std::make_pair(2, 3));
    auto frame = picture(Pix::RGB8_, 4, 3, true);
    ASSERT_TRUE(back->readRaster(2, *frame, 0));
    EXPECT_EQ(pixelsOf(*frame), movie.frames[2]);
}

// A raster of another window or pixel type reads through a temporary: the
// part of the frame under its window, converted.
TEST(MovieRasterClip, ReadsIntoAnotherWindowAndType)
{
    OwnMovies own;
    const std::string path = folder->freshFolder("window") + "/take.kvmv";
    const Extents window(0, 3, 0, 2);
    CorvatMovieFile::TestMovie& movie = own.movies[path];
    movie.first = movie.last = 1;
    movie.pixelType = Pix::RGB8_;
    movie.extents = window;
    movie.frames[1] = filled(Pix::RGB8_, window, 0);
    MovieRasterClip clip(SequenceFileName(path), nullptr, "take", false);
    ASSERT_TRUE(clip.valid());

    auto whole = picture(Pix::RGB8_, 4, 3, true);
    ASSERT_TRUE(clip.readRaster(1, *whole, 0));
    std::unique_ptr<Raster> part(createRaster("part", Pix::RGB8_, 1, 2, 1, 2, true));
    ASSERT_TRUE(clip.readRaster(1, *part, 0));
    std::unique_ptr<Raster> expected(createRaster("expected", Pix::RGB8_, 1, 2, 1, 2, true));
    expected->copyRect(*whole, part->extents(), part->extents());
    EXPECT_EQ(pixelsOf(*part), pixelsOf(*expected));

    auto wide = picture(Pix::RGB16_, 4, 3, true);
    ASSERT_TRUE(clip.readRaster(1, *wide, 0));
    auto converted = picture(Pix::RGB16_, 4, 3, true);
    converted->copyFrom(*whole);
    EXPECT_EQ(pixelsOf(*wide), pixelsOf(*converted));
}

// A clip without a reader looks for its movie again when refreshed.
TEST(MovieRasterClip, RefreshFindsAMovieThatAppeared)
{
    OwnMovies own;
    const std::string path = folder->freshFolder("refresh") + "/late.kvmv";
    MovieRasterClip clip(SequenceFileName(path), nullptr, "late", false);
    EXPECT_FALSE(clip.valid());
    CorvatMovieFile::TestMovie& movie = own.movies[path];
    movie.first = 5;
    movie.last = 9;
    movie.pixelType = Pix::RGB8_;
    movie.extents = Extents(0, 3, 0, 2);
    clip.refresh();
    ASSERT_TRUE(clip.valid());
    EXPECT_EQ(rangeOf(clip), std::make_pair(5, 9));
    ASSERT_NE(clip.getRasterTemplate(), nullptr);
    EXPECT_EQ(clip.getRasterTemplate()->extents(), Extents(0, 3, 0, 2));
}

// Assignment drops the clip's own movie and opens the other's; a valid clip
// is not recreated, an invalid one gets its movie back from its template.
TEST(MovieRasterClip, AssignmentAndRecreateWithAMovie)
{
    OwnMovies own;
    const std::string dir = folder->freshFolder("assign");
    const Extents window(0, 3, 0, 2);
    CorvatMovieFile::TestMovie& movie = own.movies[dir + "/a.kvmv"];
    movie.first = 1;
    movie.last = 2;
    movie.pixelType = Pix::RGB8_;
    movie.extents = window;
    movie.frames[2] = filled(Pix::RGB8_, window, 5);
    MovieRasterClip source(SequenceFileName(dir + "/a.kvmv"), nullptr, "a", false);
    ASSERT_TRUE(source.valid());
    EXPECT_FALSE(source.recreate());

    MovieRasterClip target(SequenceFileName(dir + "/missing.mov"), nullptr, "b", false);
    ASSERT_FALSE(target.valid());
    target = source;
    ASSERT_TRUE(target.valid());
    EXPECT_EQ(target.getFileName().getPath(), dir + "/a.kvmv");
    auto frame = picture(Pix::RGB8_, 4, 3, true);
    ASSERT_TRUE(target.readRaster(2, *frame, 0));
    EXPECT_EQ(pixelsOf(*frame), movie.frames[2]);

    const auto plate = picture(Pix::RGB8_, 4, 3, false);
    MovieRasterClip lost(SequenceFileName(dir + "/lost.kvmv"), plate.get(), "lost", false);
    lost.setFrameRange(3, 6);
    ASSERT_FALSE(lost.valid());
    EXPECT_TRUE(lost.recreate());
    ASSERT_TRUE(lost.valid());
    ASSERT_EQ(own.movies.count(dir + "/lost.kvmv"), 1u);
    EXPECT_EQ(own.movies[dir + "/lost.kvmv"].first, 3);
    EXPECT_EQ(own.movies[dir + "/lost.kvmv"].last, 6);
    EXPECT_TRUE(lost.empty());
}
