#include "colour/ColourLUTManager.h"
#include "colour/ColourPluginHost.h"
#include "colour/PluginColourLUT.h"
#include "testsupport/FifoGuard.h"
#include "testsupport/FileTestFolder.h"
#include "utils/FileLocations.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

// The sample plug-ins and LUT modules are built beside this program (see the
// folder's CMakeLists.txt) and copied into the plug-in folders before the
// manager first loads them; they reach the host functions and the manager
// through the symbols this program exports.

namespace {

auto* const testFolder = FileTestFolder::install();

// What the sample plug-in counts (tests/plugins/SampleColourPlugin.c).
struct SampleCounters
{
    int defines;
    int paramsChangedCalls;
    int lastCount;
    int lastIndices[8];
    int copies;
    int deletes;
    int liveUserData;
    int refusedCalls;
};

enum { P_GAIN, P_INVERT, P_OFFSET, P_STEPS, P_MODE, P_NOTE, P_FILE, P_COUNT };

struct Loaded
{
    ColourLUTManager* manager = nullptr;
    std::string out;
    std::string err;
    std::string system;
    std::string application;
    SampleCounters* counters = nullptr;
};

void copyPlugin(const std::string& name, const std::string& folder, const std::string& as, mode_t mode = 0755)
{
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/" + as;
    std::filesystem::copy_file(std::string(KV_TEST_PLUGIN_DIR) + "/" + name, target,
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(target.c_str(), mode);
}

// Fills the plug-in folders and makes the manager, once per test program.
const Loaded& loaded()
{
    static Loaded state;
    if (state.manager)
        return state;
    state.system = FileLocations::getDirectory(FileLocations::LOC_SYSTEM_PLUGINS);
    state.application = FileLocations::getDirectory(FileLocations::LOC_APPLICATION_PLUGINS);
    EXPECT_EQ(state.system, testFolder->root() + "/system/plugins/");
    copyPlugin("libkvtest_colour_sample.so", state.system, "sample.so");
    copyPlugin("libkvtest_colour_nolookup.so", state.system, "nolookup.so");
    copyPlugin("libkvtest_colour_undefined.so", state.system, "undefined.so");
    copyPlugin("libkvtest_colour_nulldefine.so", state.system, "nulldefine.so");
    copyPlugin("libkvtest_colour_module11.so", state.system, "module11.so");
    // Only "*.so" files that nobody else may write are loaded.
    copyPlugin("libkvtest_colour_minimal.so", state.system, "minimal.so.off");
    copyPlugin("libkvtest_colour_minimal.so", state.system, "shared.so", 0775);
    copyPlugin("libkvtest_colour_minimal.so", state.application + "lower", "minimal.so");
    copyPlugin("libkvtest_colour_module.so", state.application, "module.so");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    state.manager = ColourLUTManager::instance();
    state.err = testing::internal::GetCapturedStderr();
    state.out = testing::internal::GetCapturedStdout();

    void* handle = dlopen((state.system + "sample.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << "the sample plug-in stays loaded";
    if (handle)
        state.counters = reinterpret_cast<SampleCounters* (*)()>(dlsym(handle, "sampleColourPluginCounters"))();
    return state;
}

std::unique_ptr<PluginColourLUT> sampleLUT(const char* type = "Sample Tint")
{
    ColourLUT* prototype = loaded().manager->findType(type);
    EXPECT_NE(prototype, nullptr) << type;
    if (!prototype)
        return nullptr;
    auto* lut = dynamic_cast<PluginColourLUT*>(prototype->clone());
    EXPECT_NE(lut, nullptr);
    return std::unique_ptr<PluginColourLUT>(lut);
}

void expectLookup(const ColourLUT& lut, float r, float g, float b, float er, float eg, float eb)
{
    lut.lookup(r, g, b);
    EXPECT_NEAR(r, er, 1e-6f);
    EXPECT_NEAR(g, eg, 1e-6f);
    EXPECT_NEAR(b, eb, 1e-6f);
}

} // namespace

TEST(PluginColourLUT, PluginsAndModulesLoadFromThePluginFoldersOnly)
{
    const Loaded& state = loaded();
    ASSERT_NE(state.manager, nullptr);
    ASSERT_NE(state.counters, nullptr);

    EXPECT_NE(state.out.find("Loaded Colour plugin for Sample Tint\n"), std::string::npos) << state.out;
    EXPECT_NE(state.out.find("Loaded Colour plugin for Sample Minimal\n"), std::string::npos) << state.out;
    // Without Lookup the plug-in's Define is never called.
    EXPECT_EQ(state.out.find("Sample No Lookup"), std::string::npos) << state.out;
    EXPECT_EQ(state.out.find("define of a plug-in without lookup"), std::string::npos) << state.out;
    EXPECT_EQ(state.manager->findType("Sample No Lookup"), nullptr);
    // A parameter left undefined keeps the plug-in out, with the reason.
    EXPECT_EQ(state.manager->findType("Sample Undefined"), nullptr);
    EXPECT_NE(state.err.find("Colour plugin \"" + state.system + "undefined.so\" leaves parameter 5 undefined"),
              std::string::npos)
        << state.err;
    EXPECT_EQ(state.manager->findType("Sample Null"), nullptr);
    EXPECT_EQ(state.err.find("nulldefine"), std::string::npos) << "a define without a LUT is dropped silently";
    EXPECT_NE(state.err.find("\"" + state.system + "shared.so\" is writable by others"), std::string::npos)
        << state.err;
    EXPECT_EQ(state.err.find("minimal.so.off"), std::string::npos) << state.err;
    EXPECT_EQ(dlopen((state.system + "shared.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);

    // The LUT module registered its kind; the incompatible one did not.
    EXPECT_NE(state.err.find("ColourLUT module \"" + state.application + "module.so\" loaded\n"), std::string::npos)
        << state.err;
    EXPECT_NE(state.err.find("ColourLUT module \"" + state.system + "module11.so\" has incompatible version: 1.1.3\n"),
              std::string::npos)
        << state.err;
    ColourLUT* module = state.manager->findType("sample module");
    ASSERT_NE(module, nullptr);
    float r = 0.25f, g = 0.5f, b = 1.0f;
    module->lookup(r, g, b);
    EXPECT_FLOAT_EQ(r, 0.75f);
    EXPECT_FLOAT_EQ(b, 0.0f);

    // Plug-in kinds come after the built-in ones and carry the plug-in bit.
    ColourLUT* tint = state.manager->findType("sample tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->getFlags(), int32_t(ColourLUT::PLUGIN_));
    EXPECT_FALSE(tint->isInternal());
    EXPECT_TRUE(tint->is3D());
    int tintIndex = -1, lastBuiltin = -1;
    for (int i = 0; i < state.manager->getNumTypes(); ++i) {
        if (state.manager->getType(i) == tint)
            tintIndex = i;
        if (state.manager->getType(i)->type() == "SimpleColourCorrector")
            lastBuiltin = i;
    }
    EXPECT_GE(lastBuiltin, 0);
    EXPECT_GT(tintIndex, lastBuiltin);

    // Define ran once and saw every refused call refused; the LUT it gave
    // was copied into the prototype and then destroyed.
    EXPECT_EQ(state.counters->defines, 1);
    EXPECT_EQ(state.counters->refusedCalls, 2);
    EXPECT_GE(state.counters->copies, 1);
    EXPECT_EQ(state.counters->liveUserData, 1) << "only the prototype's";
}

TEST(PluginColourLUT, ModulesThatOthersCouldHavePutThereAreRefused)
{
    ASSERT_NE(loaded().manager, nullptr);
    const std::string root = testFolder->freshFolder("hostile");
    ::chmod(root.c_str(), 0755);
    // The manager walks into sub-folders: one that others may write is no
    // safer than the plug-ins folder itself.
    const std::string shared = root + "/shared";
    copyPlugin("libkvtest_colour_minimal.so", shared, "minimal.so");
    ::chmod(shared.c_str(), 0777);
    const std::string pipe = FifoGuard::make(root + "/wait.so");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FifoGuard::finishes([&] { loaded().manager->loadModules(root + "/"); }, {pipe}));
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(err.find("ColourLUT module \"" + shared + "/minimal.so\" lies in folder \"" + shared +
                       "\", which is writable by others; not loaded\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(dlopen((shared + "/minimal.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(PluginColourLUT, DefinitionAndLookupThroughTheHostFunctions)
{
    auto lut = sampleLUT();
    ASSERT_TRUE(lut);
    ASSERT_EQ(lut->getNumParams(), P_COUNT);
    ASSERT_EQ(lut->getNumGroups(), 2);
    EXPECT_EQ(lut->getGroup(0)->name_, "main") << "texts are copied";
    EXPECT_EQ(lut->getGroup(1)->label_, "Extra");
    EXPECT_EQ(lut->getParam(P_MODE)->type_, KV_PARAM_ENUM);
    EXPECT_EQ(lut->getParam(P_OFFSET)->row_, 0);
    EXPECT_EQ(lut->getParam(P_OFFSET)->column_, 1);
    EXPECT_EQ(lut->getParam(P_STEPS)->row_, P_STEPS);
    EXPECT_EQ(lut->getParamStringValue(P_NOTE), "hello");
    EXPECT_NE(lut->getUserData(), nullptr);

    // Defaults: gain 1, red offset 0.25.
    EXPECT_TRUE(lut->computeHasEffect());
    expectLookup(*lut, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f);
    lut->setParamValue(P_GAIN, 2.0f);
    lut->setParamComponentValue(P_OFFSET, 0, 0.0f);
    expectLookup(*lut, 0.25f, 0.125f, 0.5f, 0.5f, 0.25f, 1.0f);
    lut->setParamValue(P_MODE, 1.0f); // add the gain - 1
    lut->setParamValue(P_INVERT, 1.0f);
    expectLookup(*lut, 0.25f, 0.125f, 0.0f, -0.25f, -0.125f, 0.0f);
    lut->setParamValue(P_INVERT, 0.0f);
    lut->setParamValue(P_MODE, 0.0f);
    lut->setParamValue(P_STEPS, 4.0f);
    expectLookup(*lut, 0.3f, 0.1f, 0.0f, 0.5f, 0.25f, 0.0f);

    // The tables sample the plug-in and clamp only when they quantise.
    lut->setParamValue(P_STEPS, 0.0f);
    const float* table = lut->tableFloat();
    EXPECT_FLOAT_EQ(table[3 * 15], 2.0f);
    EXPECT_EQ(lut->table8()[4 * 15], 255);
    EXPECT_EQ(lut->table8()[4 * 7], 238); // 2 * 7 / 15 * 255

    // Neutral settings: the plug-in says the LUT changes nothing.
    lut->setParamValue(P_GAIN, 1.0f);
    EXPECT_FALSE(lut->computeHasEffect());
    EXPECT_TRUE(lut->hasEffect()) << "the base flag is left alone";
    auto plain = sampleLUT("Sample Minimal");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->computeHasEffect()) << "no HasEffect entry point";
}

TEST(PluginColourLUT, ResetAndChangesAreReportedToThePlugin)
{
    auto lut = sampleLUT();
    ASSERT_TRUE(lut);
    SampleCounters* counters = loaded().counters;
    const int calls = counters->paramsChangedCalls;

    // Nothing changed: nothing called, tables kept.
    lut->table8();
    lut->reset();
    EXPECT_EQ(counters->paramsChangedCalls, calls);
    EXPECT_TRUE(lut->isTable8Built());

    // A float and a colour changed: only the float comes back.
    lut->setParamValue(P_GAIN, 1.5f);
    lut->setParamComponentValue(P_OFFSET, 1, 0.4f);
    lut->table8();
    lut->reset();
    EXPECT_EQ(counters->paramsChangedCalls, calls + 1);
    EXPECT_EQ(counters->lastCount, 1);
    EXPECT_EQ(counters->lastIndices[0], P_GAIN);
    EXPECT_EQ(lut->getParamValue(P_GAIN), 1.0f);
    EXPECT_FLOAT_EQ(lut->getParamComponentValue(P_OFFSET, 1), 0.4f);
    EXPECT_FALSE(lut->isTable8Built());

    // Several kinds at once, in index order.
    lut->setParamValue(P_INVERT, 1.0f);
    lut->setParamValue(P_STEPS, 3.0f);
    lut->setParamValue(P_MODE, 2.0f);
    lut->reset();
    EXPECT_EQ(counters->lastCount, 3);
    EXPECT_EQ(counters->lastIndices[0], P_INVERT);
    EXPECT_EQ(counters->lastIndices[1], P_STEPS);
    EXPECT_EQ(counters->lastIndices[2], P_MODE);
    EXPECT_EQ(lut->getParamValue(P_MODE), 0.0f);

    // The plug-in answers changes with the setters and the text functions.
    lut->setParamStringValue(P_NOTE, "grade");
    lut->setParamValue(P_STEPS, 90.0f);
    lut->setParamValue(P_GAIN, 3.0f);
    lut->paramsChanged({P_NOTE, P_STEPS, P_GAIN});
    EXPECT_EQ(lut->getParamStringValue(P_FILE), "grade.cube");
    EXPECT_EQ(lut->getParamValue(P_STEPS), 64.0f);
    EXPECT_FLOAT_EQ(lut->getParamComponentValue(P_OFFSET, 2), 0.5f);

    // Without the entry point nothing is called.
    auto plain = sampleLUT("Sample Minimal");
    plain->setParamValue(P_GAIN, 2.0f);
    plain->reset();
    EXPECT_EQ(plain->getParamValue(P_GAIN), 1.0f);
}

TEST(PluginColourLUT, CopiesGetTheirOwnUserData)
{
    auto lut = sampleLUT();
    ASSERT_TRUE(lut);
    SampleCounters* counters = loaded().counters;
    const int live = counters->liveUserData;
    {
        std::unique_ptr<PluginColourLUT> copy(lut->clone());
        EXPECT_EQ(counters->liveUserData, live + 1);
        EXPECT_NE(copy->getUserData(), lut->getUserData());
        auto other = sampleLUT();
        other->setParamValue(P_GAIN, 0.5f);
        const int deletes = counters->deletes;
        *copy = *other;
        EXPECT_EQ(counters->deletes, deletes + 1) << "the old user data is released";
        EXPECT_EQ(counters->liveUserData, live + 2);
        EXPECT_EQ(copy->getParamValue(P_GAIN), 0.5f);
        EXPECT_TRUE(*copy == *other);
        EXPECT_TRUE(copy->copyFrom(*lut));
        EXPECT_TRUE(*copy == *lut);
        auto module = std::unique_ptr<ColourLUT>(loaded().manager->findType("Sample Module")->clone());
        EXPECT_FALSE(copy->copyFrom(*module));
    }
    EXPECT_EQ(counters->liveUserData, live);

    // A plug-in without CopyUserData leaves copies without user data.
    auto plain = sampleLUT("Sample Minimal");
    EXPECT_EQ(plain->getUserData(), nullptr);
}

TEST(PluginColourLUT, EqualityLooksAtValuesAndTheEnabledState)
{
    auto a = sampleLUT();
    auto b = sampleLUT();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(*a == *b);
    a->setParamStringValue(P_NOTE, "other");
    EXPECT_FALSE(*a == *b);
    EXPECT_TRUE(*a != *b);
    a->setParamStringValue(P_NOTE, "hello");
    a->setEnabled(false);
    EXPECT_FALSE(*a == *b);
    a->setEnabled(true);
    // Hints, labels and defaults are not compared.
    a->setParamRowColumnHint(P_GAIN, 5, 5);
    EXPECT_TRUE(*a == *b);
    auto minimal = sampleLUT("Sample Minimal");
    EXPECT_FALSE(*a == *minimal);
}

TEST(PluginColourLUT, XMLKeepsEveryValueUnderItsName)
{
    auto lut = sampleLUT();
    ASSERT_TRUE(lut);
    lut->setName("Look");
    lut->setParamValue(P_GAIN, 2.0f);
    lut->setParamValue(P_INVERT, 1.0f);
    lut->setParamComponentValue(P_OFFSET, 0, 0.1f);
    lut->setParamComponentValue(P_OFFSET, 1, 0.2f);
    lut->setParamComponentValue(P_OFFSET, 2, 0.3f);
    lut->setParamValue(P_STEPS, 5.0f);
    lut->setParamValue(P_MODE, 2.0f);
    lut->setParamStringValue(P_NOTE, "abc");
    lut->setParamStringValue(P_FILE, "/looks/a b.cube");
    std::unique_ptr<XMLElement> xml(lut->getXML());
    ASSERT_EQ(xml->getAttribute("type"), "Sample Tint");

    // The "param" children in parameter order, each under its name.
    std::vector<XMLElement*> params;
    for (int i = 0; i < xml->getNumChildren(); ++i)
        if (xml->getChild(i)->getName() == "param")
            params.push_back(xml->getChild(i));
    ASSERT_EQ(params.size(), size_t(P_COUNT));
    EXPECT_EQ(params[0]->getAttribute("paramId"), "gain");
    EXPECT_EQ(params[6]->getAttribute("paramId"), "lutFile");

    // Another order and an unknown id read the same.
    std::unique_ptr<XMLElement> shuffled(new XMLElement("lut"));
    shuffled->setAttribute("type", "Sample Tint");
    for (int i = xml->getNumChildren() - 1; i >= 0; --i)
        shuffled->addChild(new XMLElement(*xml->getChild(i)));
    XMLElement* unknown = new XMLElement(*params[0]);
    unknown->setAttribute("paramId", "nothing");
    shuffled->addChild(unknown);

    auto fresh = sampleLUT();
    fresh->table8();
    const int calls = loaded().counters->paramsChangedCalls;
    EXPECT_TRUE(fresh->setXML(shuffled.get()));
    EXPECT_EQ(loaded().counters->paramsChangedCalls, calls) << "the plug-in is not told";
    EXPECT_TRUE(*fresh == *lut);
    EXPECT_EQ(fresh->getName(), "Look");
    EXPECT_EQ(fresh->getParamStringValue(P_FILE), "/looks/a b.cube");
    // The enumeration's element holds its value, so the choice comes back.
    EXPECT_EQ(fresh->getParamValue(P_MODE), 2.0f);
    EXPECT_FALSE(fresh->isTable8Built()) << "tables sampled before the read are stale";
    EXPECT_FLOAT_EQ(fresh->tableFloat()[0], lut->tableFloat()[0]);
    // Defaults are never read.
    fresh->reset();
    EXPECT_EQ(fresh->getParamValue(P_GAIN), 1.0f);

    // Another type's element is refused and changes nothing.
    xml->setAttribute("type", "Sample Minimal");
    auto untouched = sampleLUT();
    EXPECT_FALSE(untouched->setXML(xml.get()));
    EXPECT_EQ(untouched->getParamValue(P_GAIN), 1.0f);
    // The registry makes plug-in LUTs from their elements.
    xml->setAttribute("type", "Sample Tint");
    std::unique_ptr<ColourLUT> made(loaded().manager->createFromXML(xml.get()));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(*made == *lut);
}

TEST(PluginColourLUT, LUTsOutliveTheManagerAndKeepTheirPlugin)
{
    auto lut = sampleLUT();
    ASSERT_TRUE(lut);
    SampleCounters* counters = loaded().counters;
    const int deletes = counters->deletes;
    ColourLUTManager::destroyColourLUTManager();
    EXPECT_EQ(counters->deletes, deletes + 1) << "the prototype's user data";
    // The module is still there for the LUTs that remain.
    expectLookup(*lut, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f);
    lut.reset();
    EXPECT_EQ(counters->deletes, deletes + 2);
    EXPECT_EQ(counters->liveUserData, 0);
}
