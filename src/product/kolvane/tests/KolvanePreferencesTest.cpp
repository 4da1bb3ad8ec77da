// The application's preference registry: its groups, how the three scopes
// combine when it is built, and which scope a failed save reports.

#include "product/kolvane/KolvanePreferences.h"
#include "product/kolvane/KolvaneViewerPrefs.h"
#include "product/kolvane/PhysicalMemory.h"

#include "KvVersion.h"
#include "prefs/CachePrefs.h"
#include "prefs/DevicePrefs.h"
#include "prefs/DiskIOPrefs.h"
#include "prefs/editors/AppPreferencesDialog.h"
#include "prefs/editors/ExportPrefsEditor.h"
#include "prefs/editors/PreferencesEditor.h"
#include "prefs/editors/PreferencesEditors.h"
#include "prefs/FavouritesPrefs.h"
#include "prefs/FileTranslationPrefs.h"
#include "prefs/GeneralPrefs.h"
#include "prefs/ImportEditPrefs.h"
#include "prefs/ViewerPrefs.h"
#include "testsupport/widgets/TestApplication.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SystemHardware.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

auto* const folder = FileTestFolder::install();

class KolvanePreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installPreferencesEditors();
        for (int scope : {Preferences::USER, Preferences::APPLICATION, Preferences::SYSTEM}) {
            ASSERT_FALSE(dir(scope).empty());
            std::filesystem::remove_all(trimmed(scope));
        }
    }
    void TearDown() override
    {
        for (int scope : {Preferences::USER, Preferences::APPLICATION, Preferences::SYSTEM})
            std::filesystem::remove_all(trimmed(scope));
    }

    static std::string dir(int scope) { return AppPreferences::preferencesFolder(scope); }
    // The folder without its trailing separator, so that a plain file can
    // take its place.
    static std::string trimmed(int scope)
    {
        std::string path = dir(scope);
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        return path;
    }
    static std::string prefsFile(int scope) { return trimmed(scope) + "/prefs.xml"; }

    static void writePrefs(int scope, const std::string& name, const std::string& groups)
    {
        std::filesystem::create_directories(trimmed(scope));
        FileTestFolder::writeFile(trimmed(scope) + "/" + name,
                                  "<?xml version=\"1.0\"?>\n<preferences>" + groups + "</preferences>\n");
    }

    // A plain file where the scope's preferences folder should be: the save
    // of that scope cannot create its file.
    static void blockScope(int scope)
    {
        std::filesystem::create_directories(std::filesystem::path(trimmed(scope)).parent_path());
        FileTestFolder::writeFile(trimmed(scope), "not a folder");
    }
};

TEST_F(KolvanePreferencesTest, TenGroupsInOrderWithTheirScopesAndOptions)
{
    KolvanePreferences registry;
    struct Expected {
        const char* key;
        const char* name;
    };
    const Expected expected[] = {
        {"general", "General"},           {"cache", "Cache"},
        {"device", "Input devices"},      {"diskio", "Disk I/O"},
        {"export", "Export"},             {"favourites", "Media bins"},
        {"filetranslations", "File Translations"}, {"keyboardMouse", "Keyboard/Mouse"},
        {"viewer", "Cinema"},             {"importedit", "Import edit"},
    };
    ASSERT_EQ(registry.getNumPreferences(), 10);
    for (int i = 0; i < 10; ++i) {
        const Preferences* group = registry.getPreferencesAt(i);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->getKey(), expected[i].key) << i;
        EXPECT_EQ(group->getName(), expected[i].name) << i;
        EXPECT_EQ(group->getScope(), Preferences::USER) << expected[i].key;
        EXPECT_EQ(registry.getPreferences(expected[i].key), group);
    }
    for (const char* key : {"grading", "batch"})
        EXPECT_EQ(registry.getPreferences(key), nullptr) << key;

    const auto* general = dynamic_cast<const GeneralPrefs*>(registry.getPreferences("general"));
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->getAppName(), KV_APP_NAME);
    EXPECT_EQ(general->getAppVersion(), KV_APP_VERSION);
    EXPECT_EQ(general->getEditorOptions(), 3793u);
    EXPECT_EQ(static_cast<const CachePrefs*>(registry.getPreferences("cache"))->getEditorOptions(), 0);
    const auto* diskio = static_cast<const DiskIOPrefs*>(registry.getPreferences("diskio"));
    EXPECT_EQ(diskio->defaultNumPreload_, 1);
    EXPECT_EQ(diskio->numPreload_, 1u);
    const auto* favourites = static_cast<const FavouritesPrefs*>(registry.getPreferences("favourites"));
    EXPECT_TRUE(favourites->showImmediateImport_);
    EXPECT_EQ(favourites->editorOptions_, 0x20);
    EXPECT_EQ(static_cast<const ImportEditPrefs*>(registry.getPreferences("importedit"))->editorOptions_, 0);

    const auto* viewer = dynamic_cast<const KolvaneViewerPrefs*>(registry.getPreferences("viewer"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->getEditorOptions(), ViewerPrefs::SHOW_TRACKER_DISPLAY);

    // The flag puts the file translations into the application scope.
    KolvanePreferences site(true);
    EXPECT_EQ(site.getPreferences("filetranslations")->getScope(), Preferences::APPLICATION);
}

TEST_F(KolvanePreferencesTest, ViewerGroupHasTheApplicationsBackground)
{
    KolvaneViewerPrefs viewer(Preferences::USER, 4);
    EXPECT_EQ(viewer.backgroundColour_, QColor(40, 40, 40, 255));
    EXPECT_EQ(viewer.getKey(), "viewer");

    // Restoring the defaults keeps to the application's background; the
    // rest is the viewer group's own.
    ViewerPrefs plain(Preferences::USER, 4);
    viewer.backgroundColour_ = QColor(1, 2, 3);
    viewer.xTileSize_ = plain.xTileSize_ + 1;
    viewer.setDefaults();
    EXPECT_EQ(viewer.backgroundColour_, QColor(40, 40, 40));
    plain.backgroundColour_ = QColor(40, 40, 40);
    EXPECT_TRUE(viewer == plain);

    // Its copies are plain viewer groups with the same values, and a stored
    // element reads into it as into the plain group.
    std::unique_ptr<Preferences> copy(viewer.clone());
    EXPECT_EQ(typeid(*copy), typeid(ViewerPrefs));
    EXPECT_TRUE(*copy == viewer);
    std::unique_ptr<XMLElement> element(viewer.getXML());
    ViewerPrefs reread(Preferences::USER, 0);
    reread.setXML(element.get());
    EXPECT_EQ(reread.backgroundColour_, QColor(40, 40, 40));
}

TEST_F(KolvanePreferencesTest, ScopesAreReadSystemThenApplicationThenUser)
{
    writePrefs(Preferences::SYSTEM, "prefs.xml",
               "<device><sensitivity>50</sensitivity></device>"
               "<viewer><xTileSize>7</xTileSize><yTileSize>7</yTileSize></viewer>"
               "<general><units>ft</units><undoLevel>4</undoLevel></general>");
    writePrefs(Preferences::APPLICATION, "site.xml",
               "<viewer><yTileSize>8</yTileSize></viewer><device><sensitivity>60</sensitivity></device>");
    writePrefs(Preferences::USER, "prefs.xml", "<general><undoLevel>9</undoLevel></general>"
                                              "<device><sensitivity>70</sensitivity></device>");

    KolvanePreferences registry;
    const auto& viewer = *static_cast<const ViewerPrefs*>(registry.getPreferences("viewer"));
    // Setting by setting for the viewer: the system's width, the
    // application's height.
    EXPECT_EQ(viewer.xTileSize_, 7);
    EXPECT_EQ(viewer.yTileSize_, 8);
    EXPECT_EQ(viewer.backgroundColour_, QColor(40, 40, 40)) << "not stored anywhere";
    EXPECT_EQ(static_cast<const DevicePrefs*>(registry.getPreferences("device"))->sensitivity_, 70);
    // The general group restores its defaults before each read: the user's
    // element replaces the system's entirely.
    const auto& general = *static_cast<const GeneralPrefs*>(registry.getPreferences("general"));
    EXPECT_EQ(general.undoLevel_, 9);
    EXPECT_EQ(general.units_, "m");

    // What was read is what was loaded: nothing to save.
    int failed = -1;
    EXPECT_TRUE(registry.savePreferences(&failed));
    EXPECT_EQ(failed, -1);
    EXPECT_FALSE(std::filesystem::exists(prefsFile(Preferences::APPLICATION)));
}

TEST_F(KolvanePreferencesTest, FailedUserSaveStopsBeforeTheOtherScopes)
{
    KolvanePreferences registry(true);
    static_cast<DevicePrefs*>(registry.getPreferences("device"))->sensitivity_ = 33;
    auto* translations = static_cast<FileTranslationPrefs*>(registry.getPreferences("filetranslations"));
    translations->translations_.push_back({"/global", "/local"});
    blockScope(Preferences::USER);

    int failed = -1;
    EXPECT_FALSE(registry.savePreferences(&failed));
    EXPECT_EQ(failed, Preferences::USER);
    EXPECT_FALSE(std::filesystem::exists(prefsFile(Preferences::APPLICATION)))
        << "the application scope is not tried after the user scope failed";
    EXPECT_FALSE(registry.savePreferences(nullptr)) << "no pointer given";

    // Once the user's folder can be made, both scopes are written.
    std::filesystem::remove(trimmed(Preferences::USER));
    failed = -1;
    EXPECT_TRUE(registry.savePreferences(&failed));
    EXPECT_EQ(failed, -1);
    EXPECT_TRUE(std::filesystem::exists(prefsFile(Preferences::USER)));
    EXPECT_TRUE(std::filesystem::exists(prefsFile(Preferences::APPLICATION)));
}

TEST_F(KolvanePreferencesTest, FailureOfALaterScopeIsReportedAfterTheEarlierAreSaved)
{
    {
        KolvanePreferences registry(true);
        static_cast<DevicePrefs*>(registry.getPreferences("device"))->sensitivity_ = 34;
        static_cast<FileTranslationPrefs*>(registry.getPreferences("filetranslations"))
            ->translations_.push_back({"/g", "/l"});
        blockScope(Preferences::APPLICATION);
        int failed = -1;
        EXPECT_FALSE(registry.savePreferences(&failed));
        EXPECT_EQ(failed, Preferences::APPLICATION);
        EXPECT_TRUE(std::filesystem::exists(prefsFile(Preferences::USER)));
        std::filesystem::remove(trimmed(Preferences::APPLICATION));
    }
    {
        // No group lives in the system scope unless one is moved there.
        KolvanePreferences registry;
        registry.getPreferences("device")->setScope(Preferences::SYSTEM);
        static_cast<DevicePrefs*>(registry.getPreferences("device"))->sensitivity_ = 35;
        static_cast<GeneralPrefs*>(registry.getPreferences("general"))->undoLevel_ = 6;
        blockScope(Preferences::SYSTEM);
        std::filesystem::remove(prefsFile(Preferences::USER));
        int failed = -1;
        EXPECT_FALSE(registry.savePreferences(&failed));
        EXPECT_EQ(failed, Preferences::SYSTEM);
        EXPECT_TRUE(std::filesystem::exists(prefsFile(Preferences::USER)));
    }
}

TEST_F(KolvanePreferencesTest, DialogShowsEveryGroupSortedWithCacheFirst)
{
    testApplication();
    KolvanePreferences registry;
    std::unique_ptr<AppPreferencesDialog> dialog(registry.createDialog(nullptr, QString()));
    QTreeWidget* tree = dialog->categoryTree();
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(names, (QStringList{"Cache", "Cinema", "Disk I/O", "Export", "File Translations", "General",
                                  "Import edit", "Input devices", "Keyboard/Mouse", "Media bins"}));
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), "Cache");
    ASSERT_EQ(dialog->pages().size(), 10u);
    EXPECT_NE(dynamic_cast<ExportPrefsEditor*>(dialog->pages()[4]), nullptr) << "pages in registration order";

    std::unique_ptr<AppPreferencesDialog> general(registry.createDialog(nullptr, "general"));
    EXPECT_EQ(general->categoryTree()->currentItem()->text(0), "General");
}

TEST_F(KolvanePreferencesTest, PhysicalMemoryIsThatOfTheSharedRecord)
{
    const SystemHardware& hardware = SystemHardware::instance();
    EXPECT_EQ(getPhysicalMemory(), hardware.getNumPhysicalPages() * uint64_t(hardware.getPageSize()));
    EXPECT_GT(getPhysicalMemory(), 0u);
}

} // namespace
