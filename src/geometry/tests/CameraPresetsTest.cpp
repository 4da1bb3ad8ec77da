#include "geometry/CameraPresets.h"

#include "utils/ApplicationLog.h"
#include "utils/FileLocations.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One scratch root for the whole program: HOME, the XDG folders, the
// program's folder variables and the log all point into it. The pixel-aspect
// list is program-wide and read once, so its file is written here once.
class ScratchFolders : public ::testing::Environment
{
public:
    static inline std::string root;

    void SetUp() override
    {
        char pattern[] = "/tmp/kv-camera-presets-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        for (const char* sub : {"home", "data", "config", "cache", "system", "app"})
            fs::create_directories(root + "/" + sub);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("ORBELUND_SYS_DIR", (root + "/system").c_str(), 1);
        setenv("KOLVANE_APP_DIR", (root + "/app").c_str(), 1);
        setenv("KOLVANE_LOG_FILE", (root + "/kolvane.log").c_str(), 1);
        FileLocations::clearCachedDirectories();

        // Square pixels, 10/11 and 4/3; no 1.5.
        std::ofstream(root + "/system/formatStandards.xml")
            << "<?xml version=\"1.0\"?>\n<root><pixelAspectRatios>"
               "<pixelAspectRatio><name>Square</name><ratio>1:1</ratio></pixelAspectRatio>"
               "<pixelAspectRatio><name>NTSC</name><ratio>11:10</ratio></pixelAspectRatio>"
               "<pixelAspectRatio><name>HDV</name><ratio>3:4</ratio></pixelAspectRatio>"
               "</pixelAspectRatios></root>\n";
    }

    void TearDown() override
    {
        ApplicationLog::closeLogFile();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

const auto* const scratch = ::testing::AddGlobalTestEnvironment(new ScratchFolders);

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string presetXML(const std::string& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cameraPreset>" + children + "</cameraPreset>\n";
}

class CameraPresetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string root = ScratchFolders::root;
        systemDir_ = root + "/system/camera_presets/";
        appDir_ = root + "/app/camera_presets/";
        userDir_ = root + "/data/kolvane/camera_presets/";
        ASSERT_EQ(FileLocations::getDirectory(FileLocations::LOC_SYSTEM_CAMERA_PRESETS), systemDir_);
        ASSERT_EQ(FileLocations::getDirectory(FileLocations::LOC_APPLICATION_CAMERA_PRESETS), appDir_);
        ASSERT_EQ(FileLocations::getDirectory(FileLocations::LOC_USER_CAMERA_PRESETS), userDir_);
        for (const std::string& dir : {systemDir_, appDir_, userDir_}) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
        // A fresh log per test, so its lines can be checked.
        logPath_ = root + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        ApplicationLog::openLogFile(logPath_);

        QObject::connect(&presets_, &CameraPresets::newCameraPreset,
                         [this](const Camera::Preset& preset) { announced_.push_back(preset.name); });
    }

    void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    std::string log() const { return readFile(logPath_); }

    // Whether the log holds a line ending in exactly this text.
    bool logged(const std::string& text) const { return log().find(" " + text + "\n") != std::string::npos; }

    std::vector<std::string> names()
    {
        std::vector<std::string> result;
        for (const Camera::Preset& p : presets_.readPresets())
            result.push_back(p.name);
        return result;
    }

    CameraPresets presets_;
    std::vector<std::string> announced_;
    std::string systemDir_, appDir_, userDir_, logPath_;
};

} // namespace

TEST_F(CameraPresetsTest, EmptyFoldersGiveOnlyAuto)
{
    const QList<Camera::Preset>& list = presets_.readPresets();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name, "Auto");
    EXPECT_EQ(list[0].frameAspect, -1.0);
    EXPECT_EQ(list[0].filmBackHeight, 18.672);
    EXPECT_EQ(list[0].pixelAspect, 1.0);
    EXPECT_EQ(list[0].frameAspectNumerator, -1.0);
    EXPECT_EQ(list[0].frameAspectDenominator, -1.0);
    EXPECT_EQ(presets_.indexOf(std::string("Auto")), 0);
    EXPECT_EQ(announced_, std::vector<std::string>{"Auto"});
    EXPECT_EQ(log().find("camera preset"), std::string::npos);
}

TEST_F(CameraPresetsTest, ReadsTheThreeFoldersInOrder)
{
    write(systemDir_ + "b_super35.xml",
          presetXML("<name>Super 35</name><pixelAspect>1</pixelAspect><frameAspect>16/9</frameAspect>"
                    "<filmBackHeight>13.9</filmBackHeight>"));
    // Any root name; unknown children are ignored.
    write(systemDir_ + "a_academy.xml",
          "<preset><comment>flat</comment><name>Academy</name><frameAspect> 1.85</frameAspect>"
          "<filmBackHeight>11.33</filmBackHeight><pixelAspect>1.0</pixelAspect></preset>");
    write(appDir_ + "dv01.xml",
          presetXML("<name>DV</name><pixelAspect>0.909091</pixelAspect><frameAspect>4/3</frameAspect>"
                    "<filmBackHeight>3.6</filmBackHeight>"));
    write(userDir_ + "mine.xml",
          presetXML("<name>My Camera</name><pixelAspect>1.333333</pixelAspect><frameAspect>2.39</frameAspect>"
                    "<filmBackHeight>24</filmBackHeight>"));

    EXPECT_EQ(names(), (std::vector<std::string>{"Auto", "Academy", "Super 35", "DV", "My Camera"}));
    EXPECT_EQ(announced_, names());

    const QList<Camera::Preset>& list = presets_.readPresets();
    EXPECT_DOUBLE_EQ(list[1].frameAspect, 1.85);
    EXPECT_EQ(list[1].frameAspectNumerator, -1.0);
    EXPECT_EQ(list[1].frameAspectDenominator, -1.0);
    EXPECT_DOUBLE_EQ(list[1].filmBackHeight, 11.33);
    EXPECT_DOUBLE_EQ(list[2].frameAspect, 16.0 / 9.0);
    EXPECT_EQ(list[2].frameAspectNumerator, 16.0);
    EXPECT_EQ(list[2].frameAspectDenominator, 9.0);
    EXPECT_DOUBLE_EQ(list[3].pixelAspect, 0.909091);

    // Only presets of the user's folder are announced in the log; all four
    // pixel aspects are known.
    EXPECT_TRUE(logged("Loaded user-defined camera preset My Camera"));
    EXPECT_EQ(log().find("Loaded user-defined camera preset Academy"), std::string::npos);
    EXPECT_EQ(log().find("Loaded user-defined camera preset DV"), std::string::npos);
    EXPECT_EQ(log().find("not supported"), std::string::npos);
    EXPECT_EQ(log().find("Failed"), std::string::npos);
}

TEST_F(CameraPresetsTest, UnusableFilesAreLoggedAndSkipped)
{
    const std::string good = "<filmBackHeight>18</filmBackHeight><pixelAspect>1</pixelAspect>";
    struct Case { const char* file; std::string text; };
    const Case cases[] = {
        {"no_name.xml", presetXML("<frameAspect>1.85</frameAspect>" + good)},
        {"empty_name.xml", presetXML("<name></name><frameAspect>1.85</frameAspect>" + good)},
        {"no_aspect.xml", presetXML("<name>a</name>" + good)},
        {"zero_aspect.xml", presetXML("<name>b</name><frameAspect>0</frameAspect>" + good)},
        {"zero_denominator.xml", presetXML("<name>c</name><frameAspect>16/0</frameAspect>" + good)},
        {"text_aspect.xml", presetXML("<name>d</name><frameAspect>wide</frameAspect>" + good)},
        {"nan_aspect.xml", presetXML("<name>e</name><frameAspect>nan</frameAspect>" + good)},
        {"inf_height.xml", presetXML("<name>f</name><frameAspect>2</frameAspect><filmBackHeight>inf</filmBackHeight>"
                                     "<pixelAspect>1</pixelAspect>")},
        {"negative_height.xml", presetXML("<name>g</name><frameAspect>2</frameAspect><filmBackHeight>-18</filmBackHeight>"
                                          "<pixelAspect>1</pixelAspect>")},
        {"no_pixel_aspect.xml", presetXML("<name>h</name><frameAspect>2</frameAspect><filmBackHeight>18</filmBackHeight>")},
        {"truncated.xml", presetXML("<name>i</name><frameAspect>2</frameAspect>" + good).substr(0, 70)},
        {"empty.xml", ""},
        {"binary.dat", std::string("\x00\x01\xff<\x7f\x00garbage", 13)},
    };
    for (const Case& c : cases)
        write(userDir_ + c.file, c.text);
    // Skipped without a word: back-up copies, hidden files and folders.
    const std::string valid = presetXML("<name>Hidden</name><frameAspect>2</frameAspect>" + good);
    write(userDir_ + "wide.xml~", valid);
    write(userDir_ + ".hidden.xml", valid);
    fs::create_directories(userDir_ + "folder.xml");

    EXPECT_EQ(names(), std::vector<std::string>{"Auto"});
    for (const Case& c : cases)
        EXPECT_TRUE(logged("Failed to parse camera preset file " + userDir_ + c.file)) << c.file;
    const std::string text = log();
    EXPECT_EQ(text.find("wide.xml~"), std::string::npos);
    EXPECT_EQ(text.find(".hidden.xml"), std::string::npos);
    EXPECT_EQ(text.find("folder.xml"), std::string::npos);
    EXPECT_EQ(text.find("Loaded user-defined"), std::string::npos);
}

TEST_F(CameraPresetsTest, UnknownPixelAspectIsLoggedButAdded)
{
    write(systemDir_ + "anamorphic.xml",
          presetXML("<name>Anamorphic</name><pixelAspect>1.5</pixelAspect><frameAspect>2.39</frameAspect>"
                    "<filmBackHeight>18.6</filmBackHeight>"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Auto", "Anamorphic"}));
    EXPECT_TRUE(logged("Camera preset [Anamorphic] pixel aspect 1.5 not supported"));

    presets_.addPreset(Camera::Preset("Odd", 1.5, 10.0, 1.2345678, -1, -1));
    presets_.addPreset(Camera::Preset("Tall", 1.5, 10.0, 4.0 / 3.0, -1, -1));
    EXPECT_TRUE(logged("Camera preset [Odd] pixel aspect 1.23457 not supported"));
    EXPECT_EQ(log().find("[Tall]"), std::string::npos);
    EXPECT_EQ(announced_, (std::vector<std::string>{"Auto", "Anamorphic", "Odd", "Tall"}));
}

TEST_F(CameraPresetsTest, TheListIsBuiltOnceAndAddedTo)
{
    write(systemDir_ + "one.xml", presetXML("<name>One</name><pixelAspect>1</pixelAspect><frameAspect>1.5</frameAspect>"
                                            "<filmBackHeight>20</filmBackHeight>"));
    // The first call of any operation builds the list.
    EXPECT_EQ(presets_.indexOf(std::string("One")), 1);
    write(systemDir_ + "two.xml", presetXML("<name>Two</name><pixelAspect>1</pixelAspect><frameAspect>1.5</frameAspect>"
                                            "<filmBackHeight>20</filmBackHeight>"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Auto", "One"}));

    presets_.addPreset(Camera::Preset("Added", 2.0, 12.0, 1.0, 2.0, 1.0));
    EXPECT_EQ(names(), (std::vector<std::string>{"Auto", "One", "Added"}));
    EXPECT_EQ(announced_, names());
}

TEST_F(CameraPresetsTest, IndexOfFindsTheFirstMatch)
{
    // The same name in two folders: both are kept.
    write(systemDir_ + "hd.xml", presetXML("<name>HD</name><pixelAspect>1</pixelAspect><frameAspect>16/9</frameAspect>"
                                           "<filmBackHeight>18.672</filmBackHeight>"));
    write(userDir_ + "hd.xml", presetXML("<name>HD</name><pixelAspect>1</pixelAspect><frameAspect>16/9</frameAspect>"
                                         "<filmBackHeight>12</filmBackHeight>"));
    EXPECT_EQ(presets_.readPresets().size(), 3);

    EXPECT_EQ(presets_.indexOf(std::string("HD")), 1);
    EXPECT_EQ(presets_.indexOf(std::string("hd")), -1);
    EXPECT_EQ(presets_.indexOf(std::string("")), -1);
    EXPECT_EQ(presets_.indexOf(Camera::Preset("HD", 16.0 / 9.0, 12.0 + 5e-6, 1.0, -1, -1)), 2);
    EXPECT_EQ(presets_.indexOf(Camera::Preset("HD", 16.0 / 9.0, 12.5, 1.0, 16, 9)), -1);
    EXPECT_EQ(presets_.indexOf(Camera::Preset("Auto", -1.0, 18.672, 1.0, -1, -1)), 0);
}

TEST_F(CameraPresetsTest, NumbersAreReadWhateverTheLocale)
{
    write(systemDir_ + "academy.xml", presetXML("<name>Academy</name><pixelAspect>1.0</pixelAspect>"
                                                "<frameAspect>1.85</frameAspect><filmBackHeight>11.33</filmBackHeight>"));
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QList<Camera::Preset> list = presets_.readPresets();
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_EQ(list.size(), 2);
    EXPECT_DOUBLE_EQ(list[1].frameAspect, 1.85);
    EXPECT_DOUBLE_EQ(list[1].filmBackHeight, 11.33);
}

TEST_F(CameraPresetsTest, SavedUserPresetsReadBack)
{
    fs::remove_all(userDir_);  // the folder is made when needed
    const Camera::Preset preset("Alexa 4:3", 4.0 / 3.0, 18.66, 2.0, 4.0, 3.0);
    ASSERT_TRUE(presets_.saveUserPreset(preset));
    EXPECT_EQ(names(), (std::vector<std::string>{"Auto", "Alexa 4:3"}));
    EXPECT_EQ(announced_, names());

    const std::string path = userDir_ + "Alexa 4:3.xml";
    ASSERT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".new"));

    // An independent reader sees the element of a preset file.
    QProcess python;
    python.start("python3", {"-c",
                             "import sys, xml.etree.ElementTree as ET\n"
                             "root = ET.parse(sys.argv[1]).getroot()\n"
                             "print(root.tag + '|' + '|'.join(c.tag + '=' + (c.text or '') for c in root))\n",
                             QString::fromStdString(path)});
    if (python.waitForStarted() && python.waitForFinished()) {
        EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(),
                  "cameraPreset|name=Alexa 4:3|pixelAspect=2|frameAspect=4/3|filmBackHeight=18.66");
    }

    // A fresh list finds it in the user's folder.
    CameraPresets again;
    const QList<Camera::Preset>& list = again.readPresets();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1], preset);
    EXPECT_EQ(list[1].frameAspectNumerator, 4.0);
    EXPECT_EQ(list[1].frameAspectDenominator, 3.0);
    EXPECT_TRUE(logged("Loaded user-defined camera preset Alexa 4:3"));
}

TEST_F(CameraPresetsTest, PresetNamesMustBeSingleFileNames)
{
    const std::string root = ScratchFolders::root;
    for (const std::string& name : {std::string(""), std::string("../escaped"), std::string("a/b"),
                                    std::string(".."), std::string(".hidden"), std::string("nul\0x", 5),
                                    std::string("$(HOME)")}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CameraPresets::isValidPresetName(name));
        EXPECT_FALSE(presets_.saveUserPreset(Camera::Preset(name, 1.5, 18.0, 1.0, -1, -1)));
    }
    EXPECT_FALSE(fs::exists(root + "/data/kolvane/escaped.xml"));
    EXPECT_TRUE(fs::is_empty(userDir_));
    EXPECT_EQ(names(), std::vector<std::string>{"Auto"});
    EXPECT_TRUE(logged("Invalid camera preset name [../escaped]"));
    EXPECT_TRUE(CameraPresets::isValidPresetName("Super 35 (3-perf) v2.1"));
}
