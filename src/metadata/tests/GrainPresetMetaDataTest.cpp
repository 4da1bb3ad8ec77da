#include "metadata/GrainPresetMetaData.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"

#include "testsupport/FileTestFolder.h"
#include "testsupport/GrainPreset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

FileTestFolder* const scratch = FileTestFolder::install();

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void savePreset(const GrainParams& p, const std::string& path)
{
    XMLDocument document;
    document.setRootElement(p.getXML());
    ASSERT_TRUE(document.writeFile(path));
}

std::string freshPresetFolder()
{
    const std::string folder = GrainParams::presetFolder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace

TEST(GrainPresetMetaData, LooksUpPresetsByIdentifier)
{
    GrainPresetMetaData layer;
    EXPECT_EQ(layer.typeString(), "GrainPreset");
    EXPECT_FALSE(layer.isChanged());

    const GrainParams a = grainPreset("A", false, 0.5f);
    const GrainParams b = grainPreset("B", true, 0.7f);
    layer.addGrainPreset(a);
    layer.addGrainPreset(b);
    EXPECT_TRUE(layer.isChanged());
    ASSERT_EQ(layer.getPresets().size(), 2u);
    EXPECT_EQ(layer.getPresets()[1].getName(), "B");

    EXPECT_TRUE(layer.hasGrainPreset(b.getId()));
    EXPECT_FALSE(layer.hasGrainPreset(UniqueId()));
    EXPECT_FALSE(layer.hasGrainPreset(UniqueId::createRandom()));

    GrainParams out;
    GrainParams& returned = layer.grainPresetParams(out, b.getId());
    EXPECT_EQ(&returned, &out);
    EXPECT_EQ(out.getId(), b.getId());
    EXPECT_EQ(out.getName(), "B");
    EXPECT_TRUE(out.equals(b));

    // Unknown identifier: default parameters, not a stored preset.
    layer.grainPresetParams(out, UniqueId::createRandom());
    EXPECT_EQ(out.getName(), "Untitled");
    EXPECT_FALSE(layer.hasGrainPreset(out.getId()));
    EXPECT_TRUE(out.equals(GrainParams()));
}

TEST(GrainPresetMetaData, ImportAddsNewReadablePresetsOnly)
{
    const std::string folder = freshPresetFolder();
    GrainPresetMetaData layer;
    const GrainParams held = grainPreset("Held", false, 0.1f);
    layer.addGrainPreset(held);
    layer.setChanged(false);

    const GrainParams coarse = grainPreset("Coarse", false, 0.9f);
    const GrainParams video = grainPreset("Video", true, 0.3f);
    savePreset(coarse, folder + "Coarse.xml");
    savePreset(video, folder + "Video.xml");
    GrainParams heldRenamed = held;
    heldRenamed.setName("Held copy");
    savePreset(heldRenamed, folder + "Held copy.xml");    // same identifier: skipped

    writeText(folder + "Truncated.xml", "<?xml version=\"1.0\"?>\n<grain type=\"grainParams\"><id>");
    writeText(folder + "Garbage.xml", std::string("\x00\xff\x13<<>>", 7));
    writeText(folder + "Empty.xml", "");
    writeText(folder + "WrongType.xml", "<?xml version=\"1.0\"?>\n<grain type=\"dirtParams\"><id>"
                                            + UniqueId::createRandom().toString() + "</id></grain>\n");
    // Without a valid, non-nil identifier each import would add these again.
    writeText(folder + "NoId.xml", "<?xml version=\"1.0\"?>\n<grain type=\"grainParams\"><name>NoId</name></grain>\n");
    writeText(folder + "BadId.xml", "<?xml version=\"1.0\"?>\n<grain type=\"grainParams\"><id>1234</id></grain>\n");
    writeText(folder + "NilId.xml", "<?xml version=\"1.0\"?>\n<grain type=\"grainParams\"><id>"
                                        + UniqueId().toString() + "</id></grain>\n");
    savePreset(grainPreset("Text", false, 0.4f), folder + "Text.txt");    // not a preset file
    std::filesystem::create_directories(folder + "Folder.xml");

    layer.importPresetFolder();
    ASSERT_EQ(layer.getPresets().size(), 3u);
    EXPECT_EQ(layer.getPresets()[0].getName(), "Held");
    EXPECT_EQ(layer.getPresets()[1].getId(), coarse.getId());
    EXPECT_EQ(layer.getPresets()[2].getId(), video.getId());
    EXPECT_TRUE(layer.getPresets()[2].isNoise());
    EXPECT_TRUE(layer.getPresets()[1].equals(coarse));
    EXPECT_TRUE(layer.getPresets()[1].compare(coarse));
    EXPECT_EQ(layer.getPresets()[1].getFileName().getPath(), "Coarse.xml");
    EXPECT_TRUE(layer.getPresets()[1].isInPresetFolder());
    EXPECT_TRUE(layer.isChanged());

    // A second import finds nothing new and leaves the layer unchanged.
    layer.setChanged(false);
    layer.importPresetFolder();
    EXPECT_EQ(layer.getPresets().size(), 3u);
    EXPECT_FALSE(layer.isChanged());
}

TEST(GrainPresetMetaData, ImportWithoutAFolderDoesNothing)
{
    std::filesystem::remove_all(GrainParams::presetFolder());
    GrainPresetMetaData layer;
    layer.importPresetFolder();
    EXPECT_TRUE(layer.getPresets().empty());
    EXPECT_FALSE(layer.isChanged());
}

TEST(GrainPresetMetaData, ImportReadsNumbersUnderAGermanLocale)
{
    const std::string folder = freshPresetFolder();
    const GrainParams fine = grainPreset("Fine", false, 0.375f);
    savePreset(fine, folder + "Fine.xml");

    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    GrainPresetMetaData layer;
    layer.importPresetFolder();
    std::setlocale(LC_ALL, saved.c_str());

    ASSERT_EQ(layer.getPresets().size(), 1u);
    EXPECT_TRUE(layer.getPresets()[0].equals(fine));
    EXPECT_FLOAT_EQ(layer.getPresets()[0].getRegrainStdDev()[0], 0.375f);
}
