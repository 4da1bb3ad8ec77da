#include "prefs/AppSettings.h"
#include "prefs/PreferencesStorage.h"

#include "testsupport/FifoGuard.h"
#include "testsupport/FileTestFolder.h"
#include "utils/FileLocations.h"
#include "utils/XMLElement.h"

#include <clocale>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

auto* const folder = FileTestFolder::install();

class FakeDatabase : public PreferencesStorage
{
public:
    bool isConnected() const override { return true; }
    bool loadPreferences(XMLElement*& element, QString&) override
    {
        element = nullptr;
        return true;
    }
    bool savePreferences(const XMLElement&, QString&) override { return true; }
    bool loadSettings(XMLElement*& element, QString& error) override
    {
        element = stored_ ? new XMLElement(*stored_) : nullptr;
        error = loadError_;
        return loadError_.isEmpty();
    }
    bool saveSettings(const XMLElement& element, QString& error) override
    {
        ++saves_;
        error = saveError_;
        if (!saveError_.isEmpty())
            return false;
        stored_.reset(new XMLElement(element));
        return true;
    }

    std::unique_ptr<XMLElement> stored_;
    QString loadError_;
    QString saveError_;
    int saves_ = 0;
};

class AppSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::remove_all(prefsDir());
        std::filesystem::remove(folder->logPath());
        ApplicationLog::openLogFile(folder->logPath());
    }
    void TearDown() override { PreferencesStorage::setDatabase(nullptr); }

    static std::string prefsDir() { return FileLocations::getDirectory(FileLocations::LOC_USER_PREFERENCES); }
    static std::string settingsFile() { return prefsDir() + "settings.xml"; }
};

TEST_F(AppSettingsTest, PathsBuildOneTreeOfElements)
{
    AppSettings settings;
    EXPECT_EQ(settings.root(), nullptr);
    settings.setInt("geometry/width", 800);
    settings.setInt("geometry/height", 600);
    settings.setBool("fullScreen", true);
    settings.setString("login/user", "anna");
    settings.setString("geometry", "inner text");

    const XMLElement* root = settings.root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "settings");
    ASSERT_EQ(root->getNumChildren(), 3) << "geometry is reused";
    const XMLElement* geometry = root->getChild(0);
    EXPECT_EQ(geometry->getName(), "geometry");
    EXPECT_EQ(geometry->getValue(), "inner text");
    ASSERT_EQ(geometry->getNumChildren(), 2);
    EXPECT_EQ(geometry->getChild(0)->getName(), "width");
    EXPECT_EQ(geometry->getChild(0)->getValue(), "800");
    EXPECT_EQ(geometry->getChild(1)->getValue(), "600");
    EXPECT_EQ(root->getChild(1)->getValue(), "true");

    EXPECT_EQ(settings.getInt("geometry/width", 1), 800);
    EXPECT_EQ(settings.getString("login/user", "nobody"), "anna");
    EXPECT_EQ(settings.getString("geometry", ""), "inner text");
    settings.setString("", "top");
    EXPECT_EQ(settings.getString("", "x"), "top");
}

TEST_F(AppSettingsTest, TypedReadsFallBackToTheDefault)
{
    AppSettings empty;
    EXPECT_EQ(empty.getString("a/b", "dflt"), "dflt");
    EXPECT_EQ(empty.getInt("a", 5), 5);

    AppSettings settings;
    const struct { const char* text; int intValue; int boolValue; } cases[] = {
        // boolValue: 1 true, 0 false, -1 the default
        {"abc", 42, -1}, {"-5", -5, -1}, {"12abc", 12, -1}, {"", 42, -1},
        {"1", 1, 1},     {"0", 0, 0},    {"true", 42, 1},   {"false", 42, 0},
        {"TRUE", 42, -1}, {" 1", 1, -1}, {"99999999999", 42, -1},
    };
    for (const auto& c : cases) {
        settings.setString("value", c.text);
        EXPECT_EQ(settings.getInt("value", 42), c.intValue) << c.text;
        EXPECT_EQ(settings.getBool("value", true), c.boolValue == -1 ? true : c.boolValue == 1) << c.text;
        EXPECT_EQ(settings.getBool("value", false), c.boolValue == -1 ? false : c.boolValue == 1) << c.text;
    }
    EXPECT_EQ(settings.getString("value/deeper", "absent"), "absent");
    EXPECT_EQ(settings.getString("other", "absent"), "absent");
}

TEST_F(AppSettingsTest, FileRoundTripUnderAGermanLocale)
{
    const std::string old = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    {
        AppSettings settings;
        settings.setInt("geometry/x", -1250);
        settings.setString("lastProject", "/work/shots/a & b <1>.kvp");
        settings.save();
    }
    ASSERT_TRUE(std::filesystem::exists(settingsFile()));
    AppSettings loaded;
    loaded.load();
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(loaded.getInt("geometry/x", 0), -1250);
    EXPECT_EQ(loaded.getString("lastProject", ""), "/work/shots/a & b <1>.kvp");

    // Saving keeps the object's own tree.
    loaded.save();
    EXPECT_EQ(loaded.getInt("geometry/x", 0), -1250);
}

TEST_F(AppSettingsTest, NothingHeldMeansNothingWritten)
{
    AppSettings settings;
    settings.save();
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    settings.load();
    settings.save();
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

TEST_F(AppSettingsTest, FilesThatAreNotSettingsLeaveNoElement)
{
    std::filesystem::create_directories(prefsDir());
    const std::string bodies[] = {
        "<?xml version=\"1.0\"?>\n<preferences><a>1</a></preferences>\n",
        "<?xml version=\"1.0\"?>\n<settings><a>1</a",
        std::string("\x00\x01\xfe", 3),
        "",
    };
    for (const std::string& body : bodies) {
        FileTestFolder::writeFile(settingsFile(), body);
        AppSettings settings;
        settings.setString("a", "kept until load");
        settings.load();
        EXPECT_EQ(settings.root(), nullptr);
        EXPECT_EQ(settings.getString("a", "default"), "default");
    }
}

TEST_F(AppSettingsTest, DamagedFileIsKeptBeforeASaveReplacesIt)
{
    std::filesystem::create_directories(prefsDir());
    const std::string damaged = "<?xml version=\"1.0\"?>\n<settings><window><width>800</width></window>\n";
    FileTestFolder::writeFile(settingsFile(), damaged);

    AppSettings settings;
    settings.load();
    settings.setInt("window/height", 600);
    settings.save();

    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(prefsDir()))
        if (entry.path().filename().string().rfind("settings.xml.damaged-", 0) == 0)
            kept.push_back(entry.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(FileTestFolder::readFile(kept[0]), damaged);
    AppSettings reread;
    reread.load();
    EXPECT_EQ(reread.getInt("window/height", 0), 600);
}

TEST_F(AppSettingsTest, NamedPipeInPlaceOfTheFileIsNotRead)
{
    std::filesystem::create_directories(prefsDir());
    const std::string pipe = FifoGuard::make(settingsFile());
    AppSettings settings;
    EXPECT_TRUE(FifoGuard::finishes([&] { settings.load(); }, {pipe}));
    EXPECT_EQ(settings.root(), nullptr);
    EXPECT_NE(folder->logText().find("Warning: settings file not read: " + pipe + ": is a named pipe"),
              std::string::npos);
    // Saving replaces the pipe, which holds nothing to keep.
    settings.setInt("a", 1);
    EXPECT_TRUE(FifoGuard::finishes([&] { settings.save(); }, {pipe}));
    AppSettings reread;
    reread.load();
    EXPECT_EQ(reread.getInt("a", 0), 1);
}

TEST_F(AppSettingsTest, DatabaseHoldsTheSettingsWhileConnected)
{
    FakeDatabase database;
    PreferencesStorage::setDatabase(&database);

    AppSettings settings;
    settings.load();
    EXPECT_EQ(settings.root(), nullptr) << "nothing stored yet";
    settings.setString("login/user", "anna");
    settings.save();
    EXPECT_EQ(database.saves_, 1);
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));

    AppSettings again;
    again.load();
    EXPECT_EQ(again.getString("login/user", ""), "anna");

    database.saveError_ = "read-only";
    again.setInt("geometry/width", 3);
    again.save();
    EXPECT_NE(folder->logText().find("Failed to save settings to KVPG: read-only"), std::string::npos);
    EXPECT_EQ(again.getInt("geometry/width", 0), 3) << "the element stays after a failed save";
}

TEST_F(AppSettingsTest, SaveAfterFailedDatabaseLoadIsRefused)
{
    FakeDatabase database;
    database.stored_.reset(new XMLElement("settings"));
    database.stored_->addChild(new XMLElement("lastProject", "/shots/a.kvp"));
    database.loadError_ = "timeout";
    PreferencesStorage::setDatabase(&database);

    AppSettings settings;
    settings.load();
    EXPECT_EQ(settings.root(), nullptr);
    EXPECT_NE(folder->logText().find("Failed to load settings from KVPG: timeout"), std::string::npos);
    settings.setInt("geometry/width", 640);
    settings.save();
    EXPECT_EQ(database.saves_, 0);
    EXPECT_EQ(database.stored_->findChild("lastProject", 0)->getValue(), "/shots/a.kvp");
    EXPECT_NE(folder->logText().find("Failed to save settings to KVPG: "), std::string::npos);

    database.loadError_.clear();
    settings.load();
    settings.setInt("geometry/width", 640);
    settings.save();
    EXPECT_EQ(database.saves_, 1);
    EXPECT_EQ(database.stored_->findChild("lastProject", 0)->getValue(), "/shots/a.kvp");
}

} // namespace
