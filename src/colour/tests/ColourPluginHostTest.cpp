#include "colour/ColourPluginHost.h"
#include "colour/PluginColourLUT.h"
#include "geometry/FloatParam.h"
#include "geometry/IntParam.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// The host functions called directly, as a plug-in's Define would call them;
// the plug-in tests load real plug-ins that call them through the program.

namespace {

using LUTPtr = std::unique_ptr<PluginColourLUT>;

LUTPtr create(int groups, int params)
{
    return LUTPtr(kvColourPluginCreate("Host Test", groups, params));
}

std::string takeString(char* text)
{
    EXPECT_NE(text, nullptr);
    std::string value = text ? text : "";
    kvFree(text);
    return value;
}

const ParamRange& floatRange(const PluginColourLUT& lut, int index, bool defaultValue)
{
    const auto* param = lut.getParam(index);
    return static_cast<const FloatParam*>(defaultValue ? param->default_ : param->value_)->range();
}

} // namespace

TEST(ColourPluginHost, CreateRefusesBadArgumentsAndGivesAnEmptyUsableLUT)
{
    EXPECT_EQ(kvColourPluginHostFunctionCount(), 20);
    EXPECT_EQ(kvColourPluginCreate(nullptr, 1, 1), nullptr);
    EXPECT_EQ(kvColourPluginCreate("", 1, 1), nullptr);
    EXPECT_EQ(kvColourPluginCreate("Bad", -1, 1), nullptr);
    EXPECT_EQ(kvColourPluginCreate("Bad", 1, -1), nullptr);

    LUTPtr lut = create(0, 0);
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->type(), "Host Test");
    EXPECT_EQ(lut->getDescription(), "Host Test");
    EXPECT_EQ(lut->getFlags(), int32_t(ColourLUT::PLUGIN_));
    EXPECT_FALSE(lut->isInternal());
    EXPECT_TRUE(lut->is3D());
    EXPECT_EQ(kvColourPluginGetUserData(lut.get()), nullptr);
    EXPECT_FALSE(lut->isBound());
    // Without a plug-in bound, colours pass unchanged.
    const uint8_t* table = lut->table8();
    EXPECT_EQ(table[4 * 15], 255);
    EXPECT_EQ(table[4 * (ColourLUT3D::ENTRIES - 1) + 2], 255);
    std::unique_ptr<XMLElement> xml(lut->getXML());
    LUTPtr copy(lut->clone());
    EXPECT_TRUE(copy->setXML(xml.get()));
    EXPECT_TRUE(*copy == *lut);
    lut->reset();
}

TEST(ColourPluginHost, EveryFunctionRefusesNullLUTsAndInvalidIndices)
{
    EXPECT_FALSE(kvColourPluginParamGroupDefine(nullptr, 0, "g", "G"));
    EXPECT_FALSE(kvColourPluginParamDefine(nullptr, 0, 0, "p", "P", KV_PARAM_FLOAT));
    const char* items[] = {"a"};
    EXPECT_FALSE(kvColourPluginEnumParamDefine(nullptr, 0, 0, "e", "E", 1, items));
    EXPECT_FALSE(kvColourPluginSetParamLimits(nullptr, 0, 0, 1, 3));
    EXPECT_FALSE(kvColourPluginSetDefaultParamValue(nullptr, 0, 1));
    EXPECT_FALSE(kvColourPluginSetDefaultParamComponentValue(nullptr, 0, 0, 1));
    kvColourPluginSetDefaultParamStringValue(nullptr, 0, "x");
    kvColourPluginSetParamRowColumnHint(nullptr, 0, 1, 1);
    kvColourPluginSetParamValue(nullptr, 0, 1);
    kvColourPluginSetParamComponentValue(nullptr, 0, 0, 1);
    kvColourPluginSetParamStringValue(nullptr, 0, "x");
    EXPECT_EQ(kvColourPluginGetParamValue(nullptr, 0), 0.0f);
    EXPECT_EQ(kvColourPluginGetParamComponentValue(nullptr, 0, 0), 0.0f);
    EXPECT_EQ(takeString(kvColourPluginGetParamStringValue(nullptr, 0)), "");
    kvColourPluginSetUserData(nullptr, items);
    EXPECT_EQ(kvColourPluginGetUserData(nullptr), nullptr);

    LUTPtr lut = create(1, 1);
    ASSERT_TRUE(kvColourPluginParamDefine(lut.get(), 0, 0, "p", "P", KV_PARAM_RGB));
    for (int index : {1, -1, 1 << 30}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(kvColourPluginParamGroupDefine(lut.get(), index, "g", "G"));
        EXPECT_FALSE(kvColourPluginParamDefine(lut.get(), index, 0, "p", "P", KV_PARAM_FLOAT));
        EXPECT_FALSE(kvColourPluginEnumParamDefine(lut.get(), index, 0, "e", "E", 1, items));
        EXPECT_FALSE(kvColourPluginSetParamLimits(lut.get(), index, 0, 1, 3));
        EXPECT_FALSE(kvColourPluginSetDefaultParamValue(lut.get(), index, 1));
        EXPECT_FALSE(kvColourPluginSetDefaultParamComponentValue(lut.get(), index, 0, 1));
        kvColourPluginSetParamRowColumnHint(lut.get(), index, 7, 7);
        kvColourPluginSetParamValue(lut.get(), index, 1);
        kvColourPluginSetParamComponentValue(lut.get(), index, 0, 1);
        EXPECT_EQ(kvColourPluginGetParamValue(lut.get(), index), 0.0f);
        EXPECT_EQ(kvColourPluginGetParamComponentValue(lut.get(), index, 0), 0.0f);
        EXPECT_EQ(takeString(kvColourPluginGetParamStringValue(lut.get(), index)), "");
    }
    // Components the colour does not have.
    for (int component : {3, -1}) {
        EXPECT_FALSE(kvColourPluginSetDefaultParamComponentValue(lut.get(), 0, component, 1));
        kvColourPluginSetParamComponentValue(lut.get(), 0, component, 1);
        EXPECT_EQ(kvColourPluginGetParamComponentValue(lut.get(), 0, component), 0.0f);
    }
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(kvColourPluginGetParamComponentValue(lut.get(), 0, c), 0.0f);
    EXPECT_EQ(lut->getParam(0)->row_, 0);
    EXPECT_EQ(lut->getParam(0)->column_, 0);
}

TEST(ColourPluginHost, DefiningParametersAndGroups)
{
    LUTPtr lut = create(2, 5);
    char buffer[16];
    std::strcpy(buffer, "grade");
    EXPECT_TRUE(kvColourPluginParamGroupDefine(lut.get(), 1, buffer, nullptr));
    std::strcpy(buffer, "XXXX");
    EXPECT_EQ(lut->getGroup(1)->name_, "grade");
    EXPECT_EQ(lut->getGroup(1)->label_, "");
    EXPECT_EQ(lut->getGroup(0)->name_, "");

    // A fresh parameter is undefined: kind 0, no values, hints -1.
    EXPECT_EQ(lut->getParam(4)->type_, 0);
    EXPECT_EQ(lut->getParam(4)->value_, nullptr);
    EXPECT_EQ(lut->getParam(4)->row_, -1);

    EXPECT_FALSE(kvColourPluginParamDefine(lut.get(), 5, 0, "p", "P", KV_PARAM_FLOAT)) << "index equal to the count";
    for (int kind : {0, 8, -3})
        EXPECT_FALSE(kvColourPluginParamDefine(lut.get(), 0, 0, "p", "P", kind)) << kind;
    EXPECT_EQ(lut->getParam(0)->type_, 0);

    ASSERT_TRUE(kvColourPluginParamDefine(lut.get(), 3, 1, nullptr, "Amount", KV_PARAM_FLOAT));
    const auto* param = lut->getParam(3);
    EXPECT_EQ(param->type_, KV_PARAM_FLOAT);
    EXPECT_EQ(param->group_, 1);
    EXPECT_EQ(param->name_, "");
    EXPECT_EQ(param->label_, "Amount");
    EXPECT_EQ(param->row_, 3);
    EXPECT_EQ(param->column_, 0);
    kvColourPluginSetParamRowColumnHint(lut.get(), 3, 2, 1);
    EXPECT_EQ(param->row_, 2);
    EXPECT_EQ(param->column_, 1);
    // Defining again replaces the whole parameter, hints included.
    kvColourPluginSetDefaultParamValue(lut.get(), 3, 0.5f);
    ASSERT_TRUE(kvColourPluginParamDefine(lut.get(), 3, 0, "amount", "Amount", KV_PARAM_INT));
    EXPECT_EQ(lut->getParam(3)->row_, 3);
    EXPECT_EQ(kvColourPluginGetParamValue(lut.get(), 3), 0.0f);

    // Enumerations: labels in order, a bad count or list refused.
    const char* labels[] = {"Low", nullptr, "High"};
    EXPECT_FALSE(kvColourPluginEnumParamDefine(lut.get(), 1, 0, "e", "E", -1, labels));
    EXPECT_FALSE(kvColourPluginEnumParamDefine(lut.get(), 1, 0, "e", "E", 2, nullptr));
    ASSERT_TRUE(kvColourPluginEnumParamDefine(lut.get(), 1, 0, "e", "E", 3, labels));
    kvColourPluginSetParamValue(lut.get(), 1, 1.6f);
    EXPECT_EQ(kvColourPluginGetParamValue(lut.get(), 1), 2.0f);
    // Kind 7 without labels is an enumeration without items.
    EXPECT_TRUE(kvColourPluginParamDefine(lut.get(), 2, 0, "e2", "E2", KV_PARAM_ENUM));
    EXPECT_EQ(lut->getParam(2)->type_, KV_PARAM_ENUM);
}

TEST(ColourPluginHost, ValuesDefaultsAndLimits)
{
    LUTPtr lut = create(1, 7);
    auto* h = lut.get();
    ASSERT_TRUE(kvColourPluginParamDefine(h, 0, 0, "f", "F", KV_PARAM_FLOAT));
    ASSERT_TRUE(kvColourPluginParamDefine(h, 1, 0, "t", "T", KV_PARAM_TOGGLE));
    ASSERT_TRUE(kvColourPluginParamDefine(h, 2, 0, "i", "I", KV_PARAM_INT));
    ASSERT_TRUE(kvColourPluginParamDefine(h, 3, 0, "c", "C", KV_PARAM_RGB));
    ASSERT_TRUE(kvColourPluginParamDefine(h, 4, 0, "s", "S", KV_PARAM_STRING));
    ASSERT_TRUE(kvColourPluginParamDefine(h, 5, 0, "n", "N", KV_PARAM_FILENAME));
    ASSERT_TRUE(kvColourPluginParamDefine(h, 6, 0, "e", "E", KV_PARAM_ENUM));

    EXPECT_EQ(kvColourPluginGetParamValue(h, 0), 0.0f);
    EXPECT_TRUE(kvColourPluginSetDefaultParamValue(h, 0, 0.5f));
    EXPECT_EQ(kvColourPluginGetParamValue(h, 0), 0.5f);
    kvColourPluginSetParamValue(h, 0, 0.75f);
    EXPECT_EQ(kvColourPluginGetParamValue(h, 0), 0.75f);
    lut->reset();
    EXPECT_EQ(kvColourPluginGetParamValue(h, 0), 0.5f);

    // Rounding of the kinds: toggle and integer round half up.
    kvColourPluginSetParamValue(h, 1, 0.6f);
    EXPECT_EQ(kvColourPluginGetParamValue(h, 1), 1.0f);
    kvColourPluginSetParamValue(h, 1, 0.4f);
    EXPECT_EQ(kvColourPluginGetParamValue(h, 1), 0.0f);
    kvColourPluginSetParamValue(h, 2, 2.5f);
    EXPECT_EQ(kvColourPluginGetParamValue(h, 2), 3.0f);
    kvColourPluginSetParamValue(h, 2, -2.6f);
    EXPECT_EQ(kvColourPluginGetParamValue(h, 2), -3.0f);

    // Colour: every component, or one.
    EXPECT_TRUE(kvColourPluginSetDefaultParamValue(h, 3, 0.5f));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(kvColourPluginGetParamComponentValue(h, 3, c), 0.5f);
    EXPECT_EQ(lut->getParam(3)->default_->getComponent(2), 0.5);
    EXPECT_TRUE(kvColourPluginSetDefaultParamComponentValue(h, 3, 1, 0.25f));
    kvColourPluginSetParamComponentValue(h, 3, 2, 0.125f);
    EXPECT_EQ(kvColourPluginGetParamComponentValue(h, 3, 1), 0.25f);
    EXPECT_EQ(kvColourPluginGetParamComponentValue(h, 3, 2), 0.125f);
    EXPECT_EQ(lut->getParam(3)->default_->getComponent(2), 0.5) << "only the current value";
    EXPECT_EQ(kvColourPluginGetParamValue(h, 3), 0.5f) << "component 0";

    // Texts: numbers refused, texts copied.
    for (int text : {4, 5}) {
        EXPECT_FALSE(kvColourPluginSetDefaultParamValue(h, text, 0.5f));
        EXPECT_FALSE(kvColourPluginSetDefaultParamComponentValue(h, text, 0, 0.5f));
        EXPECT_EQ(kvColourPluginGetParamValue(h, text), 0.0f);
        EXPECT_EQ(kvColourPluginGetParamComponentValue(h, text, 0), 0.0f);
        EXPECT_FALSE(kvColourPluginSetParamLimits(h, text, 0, 1, 3));
    }
    char buffer[16];
    std::strcpy(buffer, "default");
    kvColourPluginSetDefaultParamStringValue(h, 4, buffer);
    std::strcpy(buffer, "changed");
    EXPECT_EQ(takeString(kvColourPluginGetParamStringValue(h, 4)), "default");
    kvColourPluginSetParamStringValue(h, 5, "/tmp/a.cube");
    EXPECT_EQ(takeString(kvColourPluginGetParamStringValue(h, 5)), "/tmp/a.cube");
    kvColourPluginSetParamStringValue(h, 5, nullptr);
    EXPECT_EQ(takeString(kvColourPluginGetParamStringValue(h, 5)), "");
    // Text setters leave numeric kinds alone; the text of a number is empty
    // but still a buffer to free.
    kvColourPluginSetParamStringValue(h, 0, "9");
    kvColourPluginSetDefaultParamStringValue(h, 0, "9");
    EXPECT_EQ(kvColourPluginGetParamValue(h, 0), 0.5f);
    char* empty = kvColourPluginGetParamStringValue(h, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    kvFree(empty);

    // Limits: integer and float only; unknown modes mean no clamping; the
    // values themselves are not clamped.
    kvColourPluginSetParamValue(h, 0, 9.0f);
    EXPECT_TRUE(kvColourPluginSetParamLimits(h, 0, -1.0f, 2.0f, 7));
    EXPECT_EQ(floatRange(*lut, 0, true), ParamRange(-1.0, 2.0, 0));
    EXPECT_EQ(floatRange(*lut, 0, false), ParamRange(-1.0, 2.0, 0));
    EXPECT_EQ(kvColourPluginGetParamValue(h, 0), 9.0f);
    EXPECT_TRUE(kvColourPluginSetParamLimits(h, 0, 0.0f, 1.0f, KV_LIMIT_MAX));
    EXPECT_EQ(floatRange(*lut, 0, false), ParamRange(0.0, 1.0, 2));
    EXPECT_TRUE(kvColourPluginSetParamLimits(h, 2, 0.0f, 10.0f, KV_LIMIT_BOTH));
    EXPECT_EQ(static_cast<const IntParam*>(lut->getParam(2)->value_)->range(), ParamRange(0.0, 10.0, 3));
    for (int other : {1, 3, 6})
        EXPECT_FALSE(kvColourPluginSetParamLimits(h, other, 0, 1, 3)) << other;

    // Reset: numbers of kinds 1, 2, 3 and 7 only; colours and texts stay.
    lut->reset();
    EXPECT_EQ(kvColourPluginGetParamValue(h, 0), 0.5f);
    EXPECT_EQ(kvColourPluginGetParamValue(h, 2), 0.0f);
    EXPECT_EQ(kvColourPluginGetParamComponentValue(h, 3, 2), 0.125f);
    EXPECT_EQ(takeString(kvColourPluginGetParamStringValue(h, 5)), "");

    int data = 0;
    kvColourPluginSetUserData(h, &data);
    EXPECT_EQ(kvColourPluginGetUserData(h), &data);
    kvColourPluginSetUserData(h, nullptr);
}

TEST(ColourPluginHost, ValueChangesMarkTheTablesStale)
{
    LUTPtr lut = create(0, 2);
    ASSERT_TRUE(kvColourPluginParamDefine(lut.get(), 0, 0, "f", "F", KV_PARAM_FLOAT));
    ASSERT_TRUE(kvColourPluginParamDefine(lut.get(), 1, 0, "s", "S", KV_PARAM_STRING));
    lut->table8();
    lut->table16();
    kvColourPluginSetParamValue(lut.get(), 0, 0.0f);
    EXPECT_TRUE(lut->isTable8Built()) << "an unchanged value keeps the tables";
    kvColourPluginSetParamValue(lut.get(), 0, 0.3f);
    EXPECT_FALSE(lut->isTable8Built());
    EXPECT_FALSE(lut->isTable16Built());
    lut->table8();
    kvColourPluginSetParamStringValue(lut.get(), 1, "other");
    EXPECT_FALSE(lut->isTable8Built());
    lut->table8();
    std::unique_ptr<XMLElement> xml(lut->getXML());
    EXPECT_TRUE(lut->setXML(xml.get()));
    EXPECT_FALSE(lut->isTable8Built()) << "values read from XML";
}

TEST(ColourPluginHost, ParameterAssignmentOfAnotherKindIsReported)
{
    char path[] = "/tmp/kv-plugin-assert-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* stream = fdopen(fd, "w+");
    kvSetAssertionStream(&stream);

    PluginColourLUT::PluginParam a;
    a.type_ = KV_PARAM_FLOAT;
    a.value_ = new FloatParam(0.5);
    a.default_ = new FloatParam(0.25);
    PluginColourLUT::PluginParam b;
    b.type_ = KV_PARAM_INT;
    b.value_ = new IntParam(3);
    b.default_ = new IntParam(1);
    b = a;
    // The assignment goes on with copies of the other's values.
    EXPECT_EQ(b.type_, KV_PARAM_FLOAT);
    EXPECT_EQ(b.value_->typeString(), a.value_->typeString());
    EXPECT_EQ(b.value_->getComponent(0), 0.5);

    LUTPtr one = create(0, 0);
    std::unique_ptr<PluginColourLUT> other(kvColourPluginCreate("Another", 0, 0));
    EXPECT_FALSE(one->copyFrom(*other));
    EXPECT_EQ(one->type(), "Host Test");
    *one = static_cast<const ColourLUT&>(*other);

    kvSetAssertionStream(nullptr);
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char line[512];
    while (std::fgets(line, sizeof line, stream))
        text += line;
    std::fclose(stream);
    std::remove(path);
    EXPECT_NE(text.find("PluginColourLUT::PluginParam::operator =: Assertion 'type_ == other.type_' failed."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("PluginColourLUT::operator =: Assertion 'this->type() == other.type()' failed."),
              std::string::npos)
        << text;
}
