// The application object installs the hook through which applied
// preferences reach the help launcher: the registry read at start-up and
// every later apply set the launcher's browser command.

#include "product/kolvane/KolvanePreferences.h"
#include "product/kolvane/KvApplication.h"

#include "geometry/HelpPageLauncher.h"
#include "prefs/GeneralPrefs.h"
#include "prefs/Preferences.h"
#include "testsupport/FileTestFolder.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>

namespace {

auto* const folder = FileTestFolder::install();

KvApplication& app()
{
    static QTemporaryDir runtime;
    static bool env = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        return true;
    }();
    (void)env;
    static int argc = 1;
    static char name[] = "KvApplicationPreferencesTest";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own globals are gone by the time static objects
    // are destroyed at exit.
    static KvApplication* application = new KvApplication(argc, argv);
    return *application;
}

void writeUserPrefs(const std::string& groups)
{
    std::string dir = AppPreferences::preferencesFolder(Preferences::USER);
    ASSERT_FALSE(dir.empty());
    std::filesystem::create_directories(dir);
    if (dir.back() != '/')
        dir += '/';
    FileTestFolder::writeFile(dir + "prefs.xml",
                              "<?xml version=\"1.0\"?>\n<preferences>" + groups + "</preferences>\n");
}

// An application registry without the general group.
class BareRegistry : public AppPreferences
{
public:
    bool savePreferences(int*) override { return true; }
};

TEST(KvApplicationPreferences, BrowserCommandFollowsTheAppliedPreferences)
{
    app();
    HelpPageLauncher::setBrowserCommand("stale");

    // Start-up: the registry's first load hands its value over.
    writeUserPrefs("<general><browserPath>firefox --new-window %s</browserPath></general>");
    KolvanePreferences preferences;
    EXPECT_EQ(HelpPageLauncher::browserCommand(), "firefox --new-window %s");

    // A later apply.
    XMLParser parser;
    std::unique_ptr<XMLElement> element(
        parser.parseString("<preferences><general><browserPath>opera %s</browserPath></general></preferences>"));
    preferences.setXML(element.get());
    EXPECT_EQ(HelpPageLauncher::browserCommand(), "opera %s");

    // Cleared in the preferences, cleared in the launcher.
    static_cast<GeneralPrefs*>(preferences.getPreferences(GeneralPrefs::KEY))->browserPath_.clear();
    preferences.preferencesApplied();
    EXPECT_EQ(HelpPageLauncher::browserCommand(), "");

    // A registry without the general group leaves the command alone.
    HelpPageLauncher::setBrowserCommand("kept");
    BareRegistry bare;
    bare.loadUserPreferences();
    EXPECT_EQ(HelpPageLauncher::browserCommand(), "kept");
}

// With no preferences file at all the launcher still learns the default:
// no command, the desktop's own handler.
TEST(KvApplicationPreferences, StartUpWithoutPreferencesClearsTheCommand)
{
    app();
    std::filesystem::remove_all(AppPreferences::preferencesFolder(Preferences::USER));
    HelpPageLauncher::setBrowserCommand("stale");
    KolvanePreferences preferences;
    EXPECT_EQ(HelpPageLauncher::browserCommand(), "");
}

} // namespace
