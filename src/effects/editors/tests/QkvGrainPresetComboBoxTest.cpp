#include "effects/editors/QkvGrainPresetComboBox.h"

#include "clips/RasterClip.h"
#include "effects/GrainParams.h"
#include "metadata/GrainPresetMetaData.h"
#include "utils/KvAssert.h"
#include "utils/XMLDocument.h"

#include "testsupport/FileTestFolder.h"
#include "testsupport/GrainPreset.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/widgets/TestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

FileTestFolder* const scratch = FileTestFolder::install();

class GrainComboTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        std::filesystem::remove_all(GrainParams::presetFolder());
        layer = new GrainPresetMetaData;
        clip.addClipData(layer);
    }

    QStringList texts(const QComboBox& box) const
    {
        QStringList out;
        for (int i = 0; i < box.count(); ++i)
            out << box.itemText(i);
        return out;
    }

    RasterClip clip;
    GrainPresetMetaData* layer = nullptr;
};

QImage badgeImage(const QComboBox& box, int index)
{
    return box.itemIcon(index).pixmap(QSize(13, 12)).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_F(GrainComboTest, EmptyLayerGivesTheHeadingAlone)
{
    QkvGrainPresetComboBox box(3);
    EXPECT_EQ(box.count(), 0);
    box.build(&clip, nullptr);
    EXPECT_EQ(texts(box), QStringList{"Grain/Noise Preset"});
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_TRUE(box.itemIcon(0).isNull());
    EXPECT_EQ(box.itemData(0).toString().toStdString(), UniqueId().toString());
    EXPECT_TRUE(box.getId(0).isNil());
}

TEST_F(GrainComboTest, ModeSelectsTheKindsListedInLayerOrder)
{
    const GrainParams g1 = grainPreset("Fine", false, 0.1f);
    const GrainParams n1 = grainPreset("Video", true, 0.2f);
    const GrainParams g2 = grainPreset("Coarse", false, 0.3f);
    for (const GrainParams* p : {&g1, &n1, &g2})
        layer->addGrainPreset(*p);

    struct Case {
        int mode;
        QStringList entries;
    };
    const Case cases[] = {
        {2, {"Grain Preset", "Fine", "Coarse"}},
        {1, {"Noise Preset", "Video"}},
        {3, {"Grain/Noise Preset", "Fine", "Video", "Coarse"}},
        {0, {"Grain/Noise Preset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QkvGrainPresetComboBox box(c.mode);
        box.build(&clip, nullptr);
        EXPECT_EQ(texts(box), c.entries);
        EXPECT_EQ(box.currentIndex(), 0);
        for (int i = 1; i < box.count(); ++i) {
            const UniqueId id = box.getId(i);
            ASSERT_TRUE(layer->hasGrainPreset(id));
            GrainParams stored;
            EXPECT_EQ(layer->grainPresetParams(stored, id).getName(), box.itemText(i).toStdString());
            EXPECT_EQ(box.itemData(i).toString().toStdString(), id.toString());
        }
    }

    QkvGrainPresetComboBox box(3);
    box.build(&clip, nullptr);
    EXPECT_EQ(box.getId(2), n1.getId());
    for (int index : {-1, 0, box.count(), 100})
        EXPECT_TRUE(box.getId(index).isNil()) << index;
}

TEST_F(GrainComboTest, BadgesShowKindAndWhetherThePresetHasAFile)
{
    const GrainParams saved = grainPreset("Saved", false, 0.1f);
    const GrainParams unsaved = grainPreset("Unsaved", false, 0.2f);
    const GrainParams noise = grainPreset("Noise", true, 0.3f);
    for (const GrainParams* p : {&saved, &unsaved, &noise})
        layer->addGrainPreset(*p);
    const std::string folder = GrainParams::presetFolder();
    std::filesystem::create_directories(folder);
    XMLDocument document;
    document.setRootElement(saved.getXML());
    ASSERT_TRUE(document.writeFile(folder + "Saved.xml"));
    document.setRootElement(noise.getXML());
    ASSERT_TRUE(document.writeFile(folder + "Noise.xml"));

    QkvGrainPresetComboBox box(3);
    box.build(&clip, nullptr);
    ASSERT_EQ(box.count(), 4);

    const QImage grey = badgeImage(box, 1);
    const QImage red = badgeImage(box, 2);
    const QImage n = badgeImage(box, 3);
    ASSERT_EQ(grey.size(), QSize(13, 12));
    ASSERT_EQ(red.size(), QSize(13, 12));

    // Black frame; grey field; the red badge is the grey one with every
    // level v turned into (v, 0, 0).
    for (const QImage* image : {&grey, &red, &n}) {
        for (int x = 0; x < 13; ++x) {
            EXPECT_EQ(image->pixel(x, 0), qRgb(0, 0, 0));
            EXPECT_EQ(image->pixel(x, 11), qRgb(0, 0, 0));
        }
        for (int y = 0; y < 12; ++y) {
            EXPECT_EQ(image->pixel(0, y), qRgb(0, 0, 0));
            EXPECT_EQ(image->pixel(12, y), qRgb(0, 0, 0));
        }
    }
    EXPECT_EQ(grey.pixel(1, 1), qRgb(0x5E, 0x5E, 0x5E));
    int letterPixels = 0;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 13; ++x) {
            const QRgb g = grey.pixel(x, y);
            ASSERT_EQ(qRed(g), qGreen(g));
            ASSERT_EQ(qRed(g), qBlue(g));
            EXPECT_EQ(red.pixel(x, y), qRgb(qRed(g), 0, 0)) << x << "," << y;
            letterPixels += qRed(g) > 0x5E;
        }
    }
    EXPECT_GT(letterPixels, 8);
    // G and N differ; the noise preset's file makes its badge grey.
    EXPECT_NE(n, grey);
    EXPECT_EQ(qGreen(n.pixel(1, 1)), 0x5E);
}

TEST_F(GrainComboTest, BuildSelectsTheEntryWithTheSameSettings)
{
    const GrainParams g1 = grainPreset("Fine", false, 0.1f);
    const GrainParams n1 = grainPreset("Video", true, 0.2f);
    layer->addGrainPreset(g1);
    layer->addGrainPreset(n1);

    QkvGrainPresetComboBox box(3);
    QSignalSpy activated(&box, &QComboBox::activated);

    GrainParams current = grainPreset("Unsaved edit", true, 0.2f);    // other id, same settings as Video
    box.build(&clip, &current);
    EXPECT_EQ(box.currentIndex(), 2);
    EXPECT_EQ(box.getItem(&clip, &current), 2);

    current.setRegrainStdDev({0.5f, 0.5f, 0.5f, 0.5f});
    box.build(&clip, &current);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.getItem(&clip, &current), -1);

    box.build(&clip, &g1);
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_TRUE(activated.isEmpty());

    // A mode that does not list the matching kind falls back to the heading.
    QkvGrainPresetComboBox grainOnly(2);
    grainOnly.build(&clip, &n1);
    EXPECT_EQ(grainOnly.currentIndex(), 0);
}

TEST_F(GrainComboTest, RebuildWithAnUnchangedLayerKeepsTheEntries)
{
    layer->addGrainPreset(grainPreset("Fine", false, 0.1f));
    layer->addGrainPreset(grainPreset("Video", true, 0.2f));
    QkvGrainPresetComboBox box(3);
    box.build(&clip, nullptr);
    const QStringList before = texts(box);

    QSignalSpy removed(box.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(box.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(box.model(), &QAbstractItemModel::modelReset);
    const GrainParams video = layer->getPresets()[1];
    box.build(&clip, &video);
    EXPECT_EQ(texts(box), before);
    EXPECT_EQ(box.currentIndex(), 2);
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_TRUE(reset.isEmpty());

    // A new preset in the layer leads to a refill that lists it.
    layer->addGrainPreset(grainPreset("Coarse", false, 0.3f));
    box.build(&clip, &video);
    EXPECT_EQ(texts(box), (QStringList{"Grain/Noise Preset", "Fine", "Video", "Coarse"}));
    EXPECT_EQ(box.currentIndex(), 2);
}

TEST_F(GrainComboTest, PresetsWithEqualSettingsAreAllListedAndTheFirstIsFound)
{
    const GrainParams first = grainPreset("First", false, 0.4f);
    layer->addGrainPreset(first);
    QkvGrainPresetComboBox box(3);
    box.build(&clip, nullptr);

    // The twin is added later; it has settings equal to an entry's, yet it
    // needs an entry of its own.
    const GrainParams twin = grainPreset("Twin", false, 0.4f);
    layer->addGrainPreset(twin);
    box.build(&clip, &twin);
    EXPECT_EQ(texts(box), (QStringList{"Grain/Noise Preset", "First", "Twin"}));
    EXPECT_EQ(box.getItem(&clip, &twin), 1);
    EXPECT_EQ(box.currentIndex(), 1);
}

TEST_F(GrainComboTest, PresetsOfTheUserFolderAreImported)
{
    const std::string folder = GrainParams::presetFolder();
    std::filesystem::create_directories(folder);
    const GrainParams stored = grainPreset("Stored", true, 0.6f);
    XMLDocument document;
    document.setRootElement(stored.getXML());
    ASSERT_TRUE(document.writeFile(folder + "Stored.xml"));

    QkvGrainPresetComboBox box(1);
    box.build(&clip, nullptr);
    EXPECT_EQ(texts(box), (QStringList{"Noise Preset", "Stored"}));
    EXPECT_TRUE(layer->hasGrainPreset(stored.getId()));
    EXPECT_EQ(qGreen(badgeImage(box, 1).pixel(1, 1)), 0x5E);
}

TEST_F(GrainComboTest, MissingClipOrLayer)
{
    QkvGrainPresetComboBox box(3);
    layer->addGrainPreset(grainPreset("Fine", false, 0.1f));
    box.build(&clip, nullptr);
    const QStringList before = texts(box);
    const GrainParams params = grainPreset("x", false, 0.1f);

    {
        AssertionCapture capture;
        box.build(nullptr, &params);
        EXPECT_EQ(box.getItem(nullptr, &params), -1);
        EXPECT_EQ(texts(box), before);
        EXPECT_TRUE(capture.text().empty());
    }

    RasterClip bare;
    AssertionCapture capture;
    box.build(&bare, &params);
    EXPECT_EQ(texts(box), before);
    EXPECT_EQ(box.getItem(&bare, &params), -1);
    const std::string reports = capture.text();
    EXPECT_NE(reports.find("QkvGrainPresetComboBox::build"), std::string::npos) << reports;
    EXPECT_NE(reports.find("QkvGrainPresetComboBox::getItem"), std::string::npos) << reports;
    EXPECT_NE(reports.find("Assertion 'data' failed."), std::string::npos) << reports;
}

TEST_F(GrainComboTest, EntryDataThatIsNotTextIsReported)
{
    layer->addGrainPreset(grainPreset("Fine", false, 0.1f));
    QkvGrainPresetComboBox box(3);
    box.build(&clip, nullptr);
    box.setItemData(1, 42, Qt::UserRole);
    AssertionCapture capture;
    EXPECT_TRUE(box.getId(1).isNil());
    EXPECT_NE(capture.text().find("QkvGrainPresetComboBox::getId"), std::string::npos) << capture.text();

    box.setItemData(1, QString("not an identifier"), Qt::UserRole);
    EXPECT_TRUE(box.getId(1).isNil());
}
