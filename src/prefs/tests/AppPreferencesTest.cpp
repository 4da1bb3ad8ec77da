#include "prefs/AppPreferences.h"
#include "prefs/GeneralPrefs.h"
#include "prefs/PreferencesStorage.h"
#include "prefs/PrefsXML.h"

#include "testsupport/AssertionCapture.h"
#include "testsupport/ConcurrentSaves.h"
#include "testsupport/FifoGuard.h"
#include "testsupport/FileTestFolder.h"
#include "utils/FileLocations.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

auto* const folder = FileTestFolder::install();

// A group whose single setting keeps its value when its child is absent,
// in whatever scope the test asks for.
class SampleGroup : public Preferences
{
public:
    explicit SampleGroup(int32_t scope) : Preferences("sample", "Sample", scope) {}
    QString getKey() const override { return "sample"; }
    Preferences* clone() const override { return new SampleGroup(*this); }
    bool operator==(const Preferences& other) const override { return !(*this != other); }
    bool operator!=(const Preferences& other) const override
    {
        const auto* o = dynamic_cast<const SampleGroup*>(&other);
        return !o || other.getKey() != getKey() || o->value_ != value_;
    }
    void setDefaults() override { value_ = 0; }
    XMLElement* getXML() const override
    {
        XMLElement* element = Preferences::getXML();
        PrefsXML::addChild(element, "value", PrefsXML::formatInt(value_));
        return element;
    }
    void setXML(const XMLElement* element) override
    {
        std::string text;
        if (element && element->getName() == "sample" && PrefsXML::childText(element, "value", text))
            PrefsXML::readInt(text, value_);
    }
    PreferencesEditor* createEditor(QWidget*) override { return nullptr; }

    int value_ = 0;
};

class TestRegistry : public AppPreferences
{
public:
    explicit TestRegistry(int32_t sampleScope = Preferences::USER)
    {
        addPreferences(new GeneralPrefs(Preferences::USER, "Kolvane", "2026.1", 3793));
        addPreferences(new SampleGroup(sampleScope));
    }
    bool savePreferences(int* failedScope) override
    {
        for (int scope : {Preferences::USER, Preferences::APPLICATION, Preferences::SYSTEM}) {
            const bool ok = scope == Preferences::USER          ? saveUserPreferences(false)
                            : scope == Preferences::APPLICATION ? saveApplicationPreferences(false)
                                                                : saveSystemPreferences(false);
            if (!ok) {
                if (failedScope)
                    *failedScope = scope;
                return false;
            }
        }
        return true;
    }
    GeneralPrefs& general() { return *static_cast<GeneralPrefs*>(getPreferences("general")); }
    SampleGroup& sample() { return *static_cast<SampleGroup*>(getPreferences("sample")); }
};

// Stands in for the project database in these tests.
class FakeDatabase : public PreferencesStorage
{
public:
    bool isConnected() const override { return connected_; }
    bool loadPreferences(XMLElement*& element, QString& error) override
    {
        ++loads_;
        element = nullptr;
        if (!loadError_.isEmpty()) {
            error = loadError_;
            return false;
        }
        if (!stored_.empty()) {
            XMLParser parser;
            element = parser.parseString(stored_.c_str());
        }
        return true;
    }
    bool savePreferences(const XMLElement& element, QString& error) override
    {
        ++saves_;
        if (!saveError_.isEmpty()) {
            error = saveError_;
            return false;
        }
        saved_.reset(new XMLElement(element));
        return true;
    }
    bool loadSettings(XMLElement*& element, QString&) override
    {
        element = nullptr;
        return true;
    }
    bool saveSettings(const XMLElement&, QString&) override { return true; }

    bool connected_ = true;
    QString loadError_;
    QString saveError_;
    std::string stored_;
    std::unique_ptr<XMLElement> saved_;
    int loads_ = 0;
    int saves_ = 0;
};

class AppPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int scope : {Preferences::USER, Preferences::APPLICATION, Preferences::SYSTEM}) {
            const std::string dir = AppPreferences::preferencesFolder(scope);
            ASSERT_FALSE(dir.empty());
            std::filesystem::remove_all(dir);
        }
        std::filesystem::remove(folder->logPath());
        ApplicationLog::openLogFile(folder->logPath());
    }
    void TearDown() override { PreferencesStorage::setDatabase(nullptr); }

    static std::string dir(int scope) { return AppPreferences::preferencesFolder(scope); }

    static void writePrefs(int scope, const std::string& name, const std::string& body)
    {
        std::filesystem::create_directories(dir(scope));
        FileTestFolder::writeFile(dir(scope) + name, body);
    }

    static std::string prefsDocument(const std::string& groups)
    {
        return "<?xml version=\"1.0\"?>\n<preferences>" + groups + "</preferences>\n";
    }

    static void loadAll(TestRegistry& registry)
    {
        registry.loadSystemPreferences();
        registry.loadApplicationPreferences();
        registry.loadUserPreferences();
    }

    // Parses a written file with Python's own XML reader: tag of the root,
    // then "tag=text" for each element below it in document order.
    static std::string pythonDump(const std::string& path)
    {
        const std::string command =
            "python3 -c \"import sys, xml.etree.ElementTree as E\n"
            "r = E.parse(sys.argv[1]).getroot()\n"
            "print(r.tag, len(r))\n"
            "[print(e.tag + '=' + (e.text or '').strip()) for e in r.iter() if e is not r]\" '" +
            path + "'";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof(buffer), pipe))
                out += buffer;
            pclose(pipe);
        }
        return out;
    }
};

TEST_F(AppPreferencesTest, ScopesApplySystemThenApplicationThenUser)
{
    writePrefs(Preferences::SYSTEM, "prefs.xml",
               prefsDocument("<general><undoLevel>5</undoLevel><units>ft</units></general>"
                             "<sample><value>1</value></sample>"));
    writePrefs(Preferences::APPLICATION, "prefs.xml", prefsDocument("<sample><value>2</value></sample>"));
    writePrefs(Preferences::USER, "prefs.xml", prefsDocument("<general><undoLevel>7</undoLevel></general>"));

    TestRegistry registry;
    EXPECT_TRUE(registry.loadSystemPreferences());
    EXPECT_EQ(registry.general().units_, "ft");
    EXPECT_EQ(registry.sample().value_, 1);
    EXPECT_TRUE(registry.loadApplicationPreferences());
    EXPECT_EQ(registry.sample().value_, 2);
    EXPECT_EQ(registry.general().undoLevel_, 5);
    EXPECT_TRUE(registry.loadUserPreferences());
    // The user's element replaces the whole general group: it restores its
    // defaults before reading, so the system's units are gone.
    EXPECT_EQ(registry.general().undoLevel_, 7);
    EXPECT_EQ(registry.general().units_, "m");
    // The sample group keeps what its elements do not mention.
    EXPECT_EQ(registry.sample().value_, 2);

    // The copies were loaded alongside: nothing to save.
    const std::string before = FileTestFolder::readFile(dir(Preferences::USER) + "prefs.xml");
    int failed = -1;
    EXPECT_TRUE(registry.savePreferences(&failed));
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(FileTestFolder::readFile(dir(Preferences::USER) + "prefs.xml"), before);
}

TEST_F(AppPreferencesTest, FolderReadingSkipsBackupsOtherRootsAndBrokenFiles)
{
    writePrefs(Preferences::SYSTEM, "a.xml", prefsDocument("<general><units>km</units></general>"));
    writePrefs(Preferences::SYSTEM, "a.xml~", prefsDocument("<general><units>mi</units></general>"));
    writePrefs(Preferences::SYSTEM, "b.xml", "<?xml version=\"1.0\"?>\n<settings><general><units>cm</units>"
                                             "</general></settings>\n");
    writePrefs(Preferences::SYSTEM, "c.xml", "<?xml version=\"1.0\"?>\n<preferences><general><units>mm</un");
    writePrefs(Preferences::SYSTEM, "d.xml", std::string("\0\xff\x01garbage", 10));
    std::filesystem::create_directories(dir(Preferences::SYSTEM) + "e.xml");

    TestRegistry registry;
    EXPECT_TRUE(registry.loadSystemPreferences());
    EXPECT_EQ(registry.general().units_, "km");

    // Later names override earlier ones, whatever the file is called.
    writePrefs(Preferences::SYSTEM, "z-site.xml", prefsDocument("<general><units>in</units></general>"));
    EXPECT_TRUE(registry.loadSystemPreferences());
    EXPECT_EQ(registry.general().units_, "in");
}

TEST_F(AppPreferencesTest, DamagedFileIsKeptBeforeASaveReplacesIt)
{
    // One missing closing tag: the file does not load, yet holds the user's settings.
    const std::string damaged = "<?xml version=\"1.0\"?>\n<preferences><general><undoLevel>7</undoLevel>"
                                "</general><sample><value>5</value></sample>\n";
    writePrefs(Preferences::USER, "prefs.xml", damaged);
    const std::string file = dir(Preferences::USER) + "prefs.xml";

    TestRegistry registry;
    loadAll(registry);
    EXPECT_TRUE(folder->logText().find("Warning: preferences file " + file + " is damaged") != std::string::npos);
    registry.general().undoLevel_ = 9;
    EXPECT_TRUE(registry.saveUserPreferences(false));

    const auto keptCopies = [&] {
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(dir(Preferences::USER)))
            if (entry.path().filename().string().rfind("prefs.xml.damaged-", 0) == 0)
                kept.push_back(entry.path().string());
        return kept;
    };
    std::vector<std::string> kept = keptCopies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(FileTestFolder::readFile(kept[0]), damaged);
    EXPECT_NE(folder->logText().find("it is kept as " + kept[0]), std::string::npos) << folder->logText();
    const std::string dump = pythonDump(file);
    EXPECT_EQ(dump.substr(0, dump.find('\n')), "preferences 2") << dump;

    // The new file loads, so the next save keeps nothing more.
    registry.general().undoLevel_ = 10;
    EXPECT_TRUE(registry.saveUserPreferences(false));
    EXPECT_EQ(keptCopies().size(), 1u);

    // A kept copy is never read as preferences, even once mended.
    FileTestFolder::writeFile(kept[0], prefsDocument("<sample><value>42</value></sample>"));
    TestRegistry fresh;
    loadAll(fresh);
    EXPECT_EQ(fresh.general().undoLevel_, 10);
    EXPECT_EQ(fresh.sample().value_, 0);
}

TEST_F(AppPreferencesTest, NamedPipesInAPreferencesFolderAreNotRead)
{
    writePrefs(Preferences::SYSTEM, "prefs.xml", prefsDocument("<general><units>km</units></general>"));
    const std::string pipe = FifoGuard::make(dir(Preferences::SYSTEM) + "a-pipe.xml");
    writePrefs(Preferences::USER, "prefs.xml", prefsDocument("<sample><value>3</value></sample>"));
    const std::string userPipe = FifoGuard::make(dir(Preferences::USER) + "prefs.xml~pipe");

    TestRegistry registry;
    EXPECT_TRUE(FifoGuard::finishes([&] { loadAll(registry); }, {pipe, userPipe}));
    EXPECT_EQ(registry.general().units_, "km");
    EXPECT_EQ(registry.sample().value_, 3);
}

TEST_F(AppPreferencesTest, EmptyOrMissingFoldersLoadNothing)
{
    TestRegistry registry;
    EXPECT_FALSE(registry.loadApplicationPreferences()) << "missing folder";
    std::filesystem::create_directories(dir(Preferences::APPLICATION));
    EXPECT_FALSE(registry.loadApplicationPreferences()) << "empty folder";
    writePrefs(Preferences::APPLICATION, "only-settings.xml", "<settings><a>1</a></settings>");
    EXPECT_FALSE(registry.loadApplicationPreferences()) << "no preferences root";
    EXPECT_TRUE(registry.general() == GeneralPrefs(Preferences::USER, "", "", 0));
}

TEST_F(AppPreferencesTest, ScopeIsWrittenOnlyOnceSomethingChangedAndThenEveryTime)
{
    TestRegistry registry;
    loadAll(registry);
    const std::string file = dir(Preferences::USER) + "prefs.xml";
    EXPECT_TRUE(registry.saveUserPreferences(false));
    EXPECT_TRUE(registry.saveUserPreferences(false));
    EXPECT_FALSE(std::filesystem::exists(file));

    registry.general().undoLevel_ = 9;
    registry.sample().value_ = -4;
    EXPECT_TRUE(registry.saveUserPreferences(false));
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string dump = pythonDump(file);
    EXPECT_EQ(dump.substr(0, dump.find('\n')), "preferences 2");
    EXPECT_NE(dump.find("general=\nundoLevel=9\nmanipulatorScale=100\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("sample=\nvalue=-4\n"), std::string::npos) << dump;
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));

    // The copies still hold the loaded values, so the next save writes again.
    std::filesystem::remove(file);
    EXPECT_TRUE(registry.saveUserPreferences(false));
    EXPECT_TRUE(std::filesystem::exists(file));

    // What was written reads back into a fresh registry.
    TestRegistry second;
    loadAll(second);
    EXPECT_EQ(second.general().undoLevel_, 9);
    EXPECT_EQ(second.sample().value_, -4);
}

TEST_F(AppPreferencesTest, ScopeWithoutGroupsWritesOnlyWhenForced)
{
    TestRegistry registry;
    const std::string file = dir(Preferences::SYSTEM) + "prefs.xml";
    EXPECT_TRUE(registry.saveSystemPreferences(false));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(registry.saveSystemPreferences(true));
    EXPECT_EQ(pythonDump(file), "preferences 0\n");

    // Groups are written to their own scope only.
    TestRegistry systemSample(Preferences::SYSTEM);
    systemSample.sample().value_ = 3;
    systemSample.general().units_ = "mm";
    EXPECT_TRUE(systemSample.saveSystemPreferences(false));
    EXPECT_EQ(pythonDump(file), "preferences 1\nsample=\nvalue=3\n");
}

TEST_F(AppPreferencesTest, FailedWriteIsReported)
{
    // A plain file where the preferences folder should be.
    const std::string path = dir(Preferences::USER);
    std::filesystem::create_directories(std::filesystem::path(path.substr(0, path.size() - 1)).parent_path());
    FileTestFolder::writeFile(path.substr(0, path.size() - 1), "not a folder");

    TestRegistry registry;
    registry.general().nodeSort_ = true;
    int failed = -1;
    EXPECT_FALSE(registry.savePreferences(&failed));
    EXPECT_EQ(failed, Preferences::USER);
    std::filesystem::remove(path.substr(0, path.size() - 1));
}

TEST_F(AppPreferencesTest, LookupIsExactAndRegistrationOrdered)
{
    TestRegistry registry;
    ASSERT_EQ(registry.getNumPreferences(), 2);
    EXPECT_EQ(registry.getPreferencesAt(0), registry.getPreferences("general"));
    EXPECT_EQ(registry.getPreferencesAt(1)->getKey(), "sample");
    EXPECT_EQ(registry.getPreferencesAt(2), nullptr);
    for (const char* key : {"grading", "batch", "General", "general ", ""})
        EXPECT_EQ(registry.getPreferences(key), nullptr) << key;

    std::unique_ptr<XMLElement> user(registry.getXML(Preferences::USER));
    ASSERT_EQ(user->getNumChildren(), 2);
    EXPECT_EQ(user->getChild(0)->getName(), "general");
    EXPECT_EQ(user->getChild(1)->getName(), "sample");
}

// The dialog belongs to the editors library; the registry only hands itself
// and the requested key to whatever maker that library installed.
AppPreferences* dialogRegistry = nullptr;
QString dialogKey;

AppPreferencesDialog* recordingDialogMaker(AppPreferences& registry, QWidget*, const QString& key)
{
    dialogRegistry = &registry;
    dialogKey = key;
    return nullptr;
}

TEST_F(AppPreferencesTest, DialogComesFromTheInstalledMakerOnly)
{
    TestRegistry registry;
    EXPECT_EQ(registry.createDialog(nullptr, "general"), nullptr);
    EXPECT_EQ(dialogRegistry, nullptr);

    AppPreferences::setDialogMaker(recordingDialogMaker);
    registry.createDialog(nullptr, "sample");
    AppPreferences::setDialogMaker(nullptr);
    EXPECT_EQ(dialogRegistry, &registry);
    EXPECT_EQ(dialogKey, "sample");
}

TEST_F(AppPreferencesTest, ElementThatIsMissingOrWronglyTaggedIsReported)
{
    TestRegistry registry;
    {
        AssertionCapture capture;
        registry.setXML(nullptr);
        EXPECT_EQ(capture.reports(), 1);
    }
    // Another tag is reported and then applied as if it were the root.
    XMLElement other("settings");
    auto* sample = new XMLElement("sample");
    sample->addChild(new XMLElement("value", "12"));
    other.addChild(sample);
    AssertionCapture capture;
    registry.setXML(&other);
    EXPECT_EQ(capture.reports(), 1);
    EXPECT_NE(capture.text().find("Assertion 'prefElem && (prefElem->getTag() == \"preferences\")' failed"),
              std::string::npos)
        << capture.text();
    EXPECT_EQ(registry.sample().value_, 12);
    // Only direct children count.
    XMLElement root("preferences");
    auto* wrapper = new XMLElement("wrapper");
    auto* deep = new XMLElement("sample");
    deep->addChild(new XMLElement("value", "99"));
    wrapper->addChild(deep);
    root.addChild(wrapper);
    registry.setXML(&root);
    EXPECT_EQ(registry.sample().value_, 12);
}

TEST_F(AppPreferencesTest, DatabaseWithNothingStoredKeepsTheFolderValuesSilently)
{
    writePrefs(Preferences::SYSTEM, "prefs.xml", prefsDocument("<general><units>ft</units></general>"));
    writePrefs(Preferences::USER, "prefs.xml", prefsDocument("<general><units>km</units></general>"));
    FakeDatabase database;
    PreferencesStorage::setDatabase(&database);

    TestRegistry registry;
    registry.loadSystemPreferences();
    registry.loadApplicationPreferences();
    EXPECT_FALSE(registry.loadUserPreferences());
    EXPECT_EQ(database.loads_, 1);
    EXPECT_EQ(registry.general().units_, "ft") << "the user folder is not read while connected";
    EXPECT_EQ(folder->logText().find("KVPG"), std::string::npos);

    // Saving goes to the database, not to the user's file.
    registry.general().undoLevel_ = 3;
    EXPECT_TRUE(registry.saveUserPreferences(false));
    ASSERT_TRUE(database.saved_);
    EXPECT_EQ(database.saved_->getName(), "preferences");
    EXPECT_EQ(database.saved_->findChild("general", 1)->findChild("undoLevel", 0)->getValue(), "3");
    EXPECT_EQ(FileTestFolder::readFile(dir(Preferences::USER) + "prefs.xml"),
              prefsDocument("<general><units>km</units></general>"));
}

TEST_F(AppPreferencesTest, DatabaseElementIsAppliedWhenItIsPreferences)
{
    FakeDatabase database;
    PreferencesStorage::setDatabase(&database);
    TestRegistry registry;
    database.stored_ = "<preferences><sample><value>8</value></sample></preferences>";
    EXPECT_TRUE(registry.loadUserPreferences());
    EXPECT_EQ(registry.sample().value_, 8);
    database.stored_ = "<settings><sample><value>6</value></sample></settings>";
    EXPECT_FALSE(registry.loadUserPreferences());
    EXPECT_EQ(registry.sample().value_, 8);

    // Disconnected: the user's folder again.
    database.connected_ = false;
    writePrefs(Preferences::USER, "prefs.xml", prefsDocument("<sample><value>5</value></sample>"));
    EXPECT_TRUE(registry.loadUserPreferences());
    EXPECT_EQ(registry.sample().value_, 5);
}

TEST_F(AppPreferencesTest, SaveAfterFailedDatabaseLoadIsRefused)
{
    FakeDatabase database;
    database.loadError_ = "connection reset";
    PreferencesStorage::setDatabase(&database);

    TestRegistry registry;
    EXPECT_FALSE(registry.loadUserPreferences());
    EXPECT_NE(folder->logText().find("Failed to load preferences from KVPG: connection reset"), std::string::npos);

    registry.general().undoLevel_ = 11;
    EXPECT_FALSE(registry.saveUserPreferences(false));
    EXPECT_FALSE(registry.saveUserPreferences(true));
    EXPECT_EQ(database.saves_, 0) << "what is stored was never read and must not be replaced";
    EXPECT_NE(folder->logText().find("Failed to save preferences to KVPG: "), std::string::npos);
    int failed = -1;
    EXPECT_FALSE(registry.savePreferences(&failed));
    EXPECT_EQ(failed, Preferences::USER);

    // Once a load succeeds the saves go through again.
    database.loadError_.clear();
    database.stored_ = "<preferences/>";
    EXPECT_TRUE(registry.loadUserPreferences());
    EXPECT_TRUE(registry.saveUserPreferences(false));
    EXPECT_EQ(database.saves_, 1);
}

TEST_F(AppPreferencesTest, DatabaseSaveFailureIsLogged)
{
    FakeDatabase database;
    database.saveError_ = "disk full";
    PreferencesStorage::setDatabase(&database);
    TestRegistry registry;
    registry.loadUserPreferences();
    registry.sample().value_ = 1;
    EXPECT_FALSE(registry.saveUserPreferences(false));
    EXPECT_NE(folder->logText().find("Failed to save preferences to KVPG: disk full"), std::string::npos);
    EXPECT_EQ(registry.sample().value_, 1);
}

// The applied hook sees the registry once per load, with the values that
// load left in force, including a load that found nothing.
TEST_F(AppPreferencesTest, AppliedHookSeesEveryLoadAndApplyOnce)
{
    struct Seen
    {
        const AppPreferences* registry;
        QString browser;
        int sample;
    };
    std::vector<Seen> seen;
    AppPreferences::setAppliedHook([&seen](const AppPreferences& registry) {
        const auto* general = static_cast<const GeneralPrefs*>(registry.getPreferences("general"));
        const auto* sample = static_cast<const SampleGroup*>(registry.getPreferences("sample"));
        seen.push_back({&registry, general->getBrowserPath(), sample->value_});
    });

    writePrefs(Preferences::USER, "a.xml", prefsDocument("<sample><value>2</value></sample>"));
    writePrefs(Preferences::USER, "b.xml",
               prefsDocument("<general><browserPath>firefox %s</browserPath></general>"));
    TestRegistry registry;
    EXPECT_FALSE(registry.loadSystemPreferences());
    ASSERT_EQ(seen.size(), 1u) << "a scope without files still shows the registry's values";
    EXPECT_EQ(seen[0].registry, &registry);
    EXPECT_EQ(seen[0].browser, "");

    EXPECT_TRUE(registry.loadUserPreferences());
    ASSERT_EQ(seen.size(), 2u) << "two files, one call after both";
    EXPECT_EQ(seen[1].browser, "firefox %s");
    EXPECT_EQ(seen[1].sample, 2);

    XMLParser parser;
    std::unique_ptr<XMLElement> element(
        parser.parseString("<preferences><general><browserPath>opera</browserPath></general></preferences>"));
    registry.setXML(element.get());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].browser, "opera");

    FakeDatabase database;
    database.stored_ = "<preferences><sample><value>9</value></sample></preferences>";
    PreferencesStorage::setDatabase(&database);
    EXPECT_TRUE(registry.loadUserPreferences());
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].sample, 9);
    database.loadError_ = "gone";
    EXPECT_FALSE(registry.loadUserPreferences());
    ASSERT_EQ(seen.size(), 5u) << "a failed load leaves the values as they were, and says so";
    EXPECT_EQ(seen[4].sample, 9);

    registry.preferencesApplied();
    EXPECT_EQ(seen.size(), 6u);

    AppPreferences::setAppliedHook(nullptr);
    registry.loadApplicationPreferences();
    registry.preferencesApplied();
    EXPECT_EQ(seen.size(), 6u);
}

} // namespace

// Two programs saving their preferences at once: whoever reads the file
// meanwhile finds one program's preferences whole.
TEST_F(AppPreferencesTest, SavesFromTwoProcessesLeaveOneWholeFile)
{
    std::unique_ptr<TestRegistry> registries[2];
    for (int w = 0; w < 2; ++w) {
        registries[w] = std::make_unique<TestRegistry>();
        loadAll(*registries[w]);
        registries[w]->sample().value_ = 1000 + w;
        // Lengths that differ, so that a mix of the two would show.
        registries[w]->general().units_ = QString(3 + 200 * w, QLatin1Char('u'));
    }
    ASSERT_TRUE(registries[0]->saveUserPreferences(true));
    const std::string file = dir(Preferences::USER) + "prefs.xml";

    const auto check = [&]() -> std::string {
        std::string text = FileTestFolder::readFile(file);
        XMLParser parser;
        std::unique_ptr<XMLElement> root(parser.parseString(text.c_str()));
        if (!root)
            return "not well-formed: " + parser.getError();
        const XMLElement* sample = root->findChild("sample");
        const XMLElement* value = sample ? sample->findChild("value") : nullptr;
        if (!value || (value->getValue() != "1000" && value->getValue() != "1001"))
            return "no value of either program";
        return std::string();
    };
    const ConcurrentSaves result = ConcurrentSaves::run(
        ConcurrentSaves::PROCESSES, 150, [&](int writer, int) { return registries[writer]->saveUserPreferences(true); },
        check);
    EXPECT_EQ(result.failedSaves, 0);
    EXPECT_EQ(result.badReads, 0) << result.firstBad << " (" << result.reads << " reads)";
}
