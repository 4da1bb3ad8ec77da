// The file clip's element: its "filename" child as independent readers see
// it, the clip the factory rebuilds from it, and project-relative names.

#include "clips/ClipFactory.h"
#include "clips/FileRasterClip.h"
#include "fileio/RasterFileIO.h"
#include "raster/Raster.h"
#include "testsupport/FileTestFolder.h"
#include "utils/XMLElement.h"

#include "testsupport/ImageToolDump.h"
#include "IndependentXmlReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

static auto* const folder = FileTestFolder::install();

namespace {

std::string projectFolder;

std::string toRelative(const std::string& path)
{
    const std::string prefix = projectFolder + "/";
    return path.rfind(prefix, 0) == 0 ? "./" + path.substr(prefix.size()) : path;
}

std::string toAbsolute(const std::string& path)
{
    return projectFolder + "/" + path.substr(2);
}

// Frames 7 to 9 of shot.####.dpx, labelled from 10:00:00:00 at 24 frames.
std::string makeShot(const std::string& dir)
{
    for (const char* frame : {"0007", "0008", "0009"}) {
        const std::string label = std::string("10:00:00:0") + char('0' + (frame[3] - '7'));
        EXPECT_TRUE(imagetool::run({"--pattern", "constant:color=0.2,0.4,0.6", "8x6", "3", "-d", "uint10",
                                    "--attrib:type=timecode", "smpte:TimeCode", QString::fromStdString(label), "-o",
                                    QString::fromStdString(dir + "/shot." + frame + ".dpx")}));
    }
    return dir + "/shot.0001.dpx";
}

} // namespace

TEST(FileRasterClipXml, FilenameNamesTheFirstFrameAndReadsBack)
{
    if (imagetool::oiiotool().isEmpty())
        GTEST_SKIP() << "oiiotool not found";
    const std::string dir = folder->freshFolder("xml");
    FileRasterClip clip(SequenceFileName(makeShot(dir)), 7, 9, "Shot");
    ASSERT_TRUE(clip.valid());
    clip.setTimecode(Timecode("01:02:03:04", 25.0f));

    std::unique_ptr<XMLElement> element(clip.getXML());
    EXPECT_EQ(element->getAttribute("type"), "FileRasterClip");
    const std::string path = IndependentXmlReader::writeTemporary(*element, "file-clip.xml");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");
    const std::string outline = IndependentXmlReader::etreeOutline(path, 1);
    std::remove(path.c_str());
    // The kind's child comes after the raster clip's.
    const std::string last = "  filename=" + dir + "/shot.0007.dpx\n";
    ASSERT_GE(outline.size(), last.size()) << outline;
    EXPECT_EQ(outline.substr(outline.size() - last.size()), last) << outline;
    EXPECT_EQ(outline.rfind("clip\n", 0), 0u) << outline;

    std::unique_ptr<RasterClip> built(ClipFactory::createFromXML(element.get()));
    ASSERT_TRUE(FileRasterClip::isType(built.get()));
    auto* file = static_cast<FileRasterClip*>(built.get());
    int first = 0, last9 = 0;
    file->getFrameRange(first, last9);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last9, 9);
    EXPECT_EQ(file->getId(), clip.getId());
    EXPECT_EQ(file->name(), "Shot");
    EXPECT_EQ(file->getFileName().getPath(), dir + "/shot.0007.dpx");
    EXPECT_EQ(file->getFileName().padding_, 4);
    ASSERT_TRUE(file->valid());
    EXPECT_EQ(file->fileFormat()->getName(), "DPX");
    ASSERT_NE(file->getRasterTemplate(), nullptr);
    EXPECT_EQ(file->getRasterTemplate()->extents(), Extents(0, 7, 0, 5));
    EXPECT_TRUE(file->frameValid(9));
    // The codes come from the element, not from the files' labels.
    EXPECT_EQ(file->timecode().toString(), "01:02:03:04");
    EXPECT_EQ(file->timecodeAt(8, true).toString(), "10:00:00:01");

    std::unique_ptr<XMLElement> again(file->getXML());
    const XMLElement* name = again->findChild("filename", 0);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getValue(), dir + "/shot.0007.dpx");
}

TEST(FileRasterClipXml, WithoutFilenameTheClipHasNoFiles)
{
    FileRasterClip clip(SequenceFileName("/nowhere/a.0001.dpx"), 1, 3, "a");
    std::unique_ptr<XMLElement> element(clip.getXML());
    XMLElement* name = element->findChild("filename", 0);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(element->removeChild(name));
    delete name;
    std::unique_ptr<RasterClip> built(ClipFactory::createFromXML(element.get()));
    ASSERT_TRUE(FileRasterClip::isType(built.get()));
    EXPECT_FALSE(built->valid());
    EXPECT_EQ(built->getFileName().getPath(), "");
    EXPECT_FALSE(built->frameValid(1));
}

// While the project writes names relative to itself, "filename" holds
// "./..." and reads back against the project, with either slash.
TEST(FileRasterClipXml, ProjectRelativeNames)
{
    if (imagetool::oiiotool().isEmpty())
        GTEST_SKIP() << "oiiotool not found";
    projectFolder = folder->freshFolder("project");
    std::filesystem::create_directories(projectFolder + "/plates");
    FileRasterClip clip(SequenceFileName(makeShot(projectFolder + "/plates")), 7, 9);
    RasterClip::setFileNameConverters(&toRelative, &toAbsolute);
    std::unique_ptr<XMLElement> element(clip.getXML());
    RasterClip::setFileNameConverters(nullptr, nullptr);
    XMLElement* name = element->findChild("filename", 0);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getValue(), "./plates/shot.0007.dpx");

    for (const char* stored : {"./plates/shot.0007.dpx", ".\\plates\\shot.0007.dpx"}) {
        SCOPED_TRACE(stored);
        name->setValue(stored);
        RasterClip::setFileNameConverters(&toRelative, &toAbsolute);
        std::unique_ptr<RasterClip> built(ClipFactory::createFromXML(element.get()));
        RasterClip::setFileNameConverters(nullptr, nullptr);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->getFileName().getPath(), projectFolder + "/plates/shot.0007.dpx");
        EXPECT_TRUE(built->valid());
    }
}

// "filename" holds the first frame's file, negative frames with their sign,
// and reads back to the same sequence.
TEST(FileRasterClipXml, FirstFrameFileReadsBackToTheSameSequence)
{
    struct Case {
        std::string given;
        int first;
        std::string written;
    };
    const Case cases[] = {
        {"shot.0001.dpx", 7, "shot.0007.dpx"},
        {"shot_0001.dpx", -3, "shot_-003.dpx"},
        {"shot-####.dpx", -12, "shot--012.dpx"},
        {"take0001.exr", -5, "take-005.exr"},
        {"still.tif", -2, "still.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        FileRasterClip clip(SequenceFileName("/nowhere/" + c.given), c.first, c.first + 4);
        std::unique_ptr<XMLElement> element(clip.getXML());
        const XMLElement* name = element->findChild("filename", 0);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->getValue(), "/nowhere/" + c.written);
        std::unique_ptr<RasterClip> built(ClipFactory::createFromXML(element.get()));
        ASSERT_NE(built, nullptr);
        const SequenceFileName back = built->getFileName();
        const SequenceFileName original = clip.getFileName();
        EXPECT_EQ(back.baseName_, original.baseName_);
        EXPECT_EQ(back.separator_, original.separator_);
        EXPECT_EQ(back.padding_, original.padding_);
        EXPECT_EQ(back.frame_, c.first);
        EXPECT_EQ(back.getPath(), original.getPath());
    }
}
