#include "effects/GrainParams.h"
#include "utils/FileLocations.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// HOME and the XDG folders inside a scratch folder, so the preset folder is
// too.
class ScratchFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/kv-grainparams-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        for (const char* sub : {"home", "config", "data", "cache", "system", "app"})
            std::filesystem::create_directories(root + "/" + sub);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("ORBELUND_SYS_DIR", (root + "/system").c_str(), 1);
        setenv("KOLVANE_APP_DIR", (root + "/app").c_str(), 1);
        setenv("KOLVANE_LOG_FILE", (root + "/test.log").c_str(), 1);
        FileLocations::clearCachedDirectories();
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
};

ScratchFolder* const scratch = static_cast<ScratchFolder*>(::testing::AddGlobalTestEnvironment(new ScratchFolder));

GrainParams makeParams(bool noise, bool temporal, std::vector<float> values)
{
    GrainParams p;
    p.setNoise(noise);
    p.setTemporal(temporal);
    p.setChannelValues(values);
    return p;
}

} // namespace

TEST(GrainParams, EqualsComparesSettingsOnly)
{
    const GrainParams base = makeParams(false, true, {0.5f, 0.25f, 1.0f});
    struct Case {
        const char* what;
        GrainParams other;
        bool equal;
    };
    GrainParams renamed = base;
    renamed.setName("Other name");
    renamed.createNewId();
    const Case cases[] = {
        {"copy", base, true},
        {"other name and id", renamed, true},
        {"within tolerance", makeParams(false, true, {0.5f + 4e-7f, 0.25f, 1.0f}), true},
        {"beyond tolerance", makeParams(false, true, {0.5f, 0.25f + 3e-6f, 1.0f}), false},
        {"noise flag", makeParams(true, true, {0.5f, 0.25f, 1.0f}), false},
        {"temporal flag", makeParams(false, false, {0.5f, 0.25f, 1.0f}), false},
        {"fewer channels", makeParams(false, true, {0.5f, 0.25f}), false},
        {"no channels", makeParams(false, true, {}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base.equals(c.other), c.equal) << c.what;
        EXPECT_EQ(c.other.equals(base), c.equal) << c.what;
    }
    // Copies keep the identity.
    const GrainParams copy(base);
    EXPECT_EQ(copy.getId(), base.getId());
}

TEST(GrainParams, XmlRoundTripIsLocaleIndependent)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";

    GrainParams params = makeParams(true, true, {0.25f, 1.5f, -2.125f});
    params.setName("Fine 35mm");
    std::unique_ptr<XMLElement> element(params.getXML());
    EXPECT_EQ(element->getName(), "GrainParams");
    EXPECT_EQ(element->getAttribute("id"), params.getIdString());
    EXPECT_EQ(element->getAttribute("noise"), "true");
    EXPECT_EQ(element->getAttribute("temporal"), "true");
    EXPECT_EQ(element->getAttribute("channels"), "0.25 1.5 -2.125");

    GrainParams read;
    ASSERT_TRUE(read.setXML(element.get()));
    EXPECT_EQ(read.getId(), params.getId());
    EXPECT_EQ(read.getName(), "Fine 35mm");
    EXPECT_TRUE(read.isNoise());
    EXPECT_TRUE(read.equals(params));
    std::setlocale(LC_ALL, saved.c_str());

    params.setNoise(false);
    element.reset(params.getXML());
    EXPECT_EQ(element->getAttribute("noise"), "false");
}

TEST(GrainParams, MalformedElementsAreRefusedAndLeaveTheParametersAlone)
{
    GrainParams good = makeParams(false, false, {1.0f});
    good.setName("Good");
    std::unique_ptr<XMLElement> valid(good.getXML());

    auto variant = [&](const char* attribute, const char* value) {
        auto* e = new XMLElement(*valid);
        e->setAttribute(attribute, value);
        return std::unique_ptr<XMLElement>(e);
    };
    std::vector<std::pair<const char*, std::unique_ptr<XMLElement>>> cases;
    cases.emplace_back("wrong element", std::make_unique<XMLElement>("NoiseParams"));
    cases.emplace_back("no id", std::make_unique<XMLElement>("GrainParams"));
    cases.emplace_back("bad id", variant("id", "not-an-id"));
    cases.emplace_back("nil id", variant("id", "00000000-0000-0000-0000-000000000000"));
    cases.emplace_back("comma decimal", variant("channels", "0,5"));
    cases.emplace_back("text value", variant("channels", "abc"));
    cases.emplace_back("not finite", variant("channels", "nan"));
    cases.emplace_back("trailing junk", variant("channels", "1.0x"));
    {
        std::string many;
        for (int i = 0; i < 100; ++i)
            many += "1 ";
        cases.emplace_back("hundred values", variant("channels", many.c_str()));
    }

    for (auto& [what, element] : cases) {
        GrainParams target = makeParams(true, true, {7.0f});
        target.setName("Kept");
        const UniqueId id = target.getId();
        EXPECT_FALSE(target.setXML(element.get())) << what;
        EXPECT_EQ(target.getId(), id) << what;
        EXPECT_EQ(target.getName(), "Kept") << what;
        EXPECT_TRUE(target.isNoise()) << what;
    }
    GrainParams target;
    EXPECT_FALSE(target.setXML(nullptr));
    EXPECT_TRUE(target.setXML(valid.get()));
}

TEST(GrainParams, PresetFileStaysInsideThePresetFolder)
{
    const std::string folder = GrainParams::presetFolder();
    ASSERT_EQ(folder, scratch->root + "/data/kolvane/presets/grain/");

    GrainParams params;
    params.setName("Fine 35mm");
    EXPECT_EQ(params.presetFileName(), folder + "Fine 35mm.xml");
    EXPECT_FALSE(params.isInPresetFolder());

    std::filesystem::create_directories(folder);
    std::ofstream(folder + "Fine 35mm.xml") << "<GrainParams/>";
    EXPECT_TRUE(params.isInPresetFolder());

    for (const char* name : {"", ".", "..", "../escape", "a/b", "/etc/passwd"}) {
        params.setName(name);
        EXPECT_EQ(params.presetFileName(), "") << name;
        EXPECT_FALSE(params.isInPresetFolder()) << name;
    }

    // A folder of that name is not a preset file.
    std::filesystem::create_directories(folder + "Dir.xml");
    params.setName("Dir");
    EXPECT_FALSE(params.isInPresetFolder());
}
