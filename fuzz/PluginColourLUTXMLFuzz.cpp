// A colour plug-in LUT's "lut" element as the program reads it from clips,
// projects and trees: every parameter kind under its "paramId". What reads
// must keep each parameter's kind, map colours without failing and write an
// element that reads again.

#include "FuzzSupport.h"

#include "colour/ColourPluginHost.h"
#include "colour/PluginColourLUT.h"
#include "geometry/Param.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

namespace {

std::unique_ptr<PluginColourLUT> makeLUT()
{
    std::unique_ptr<PluginColourLUT> lut(kvColourPluginCreate("Fuzz Plugin", 1, 7));
    const char* items[] = {"One", "Two", "Three"};
    kvColourPluginParamDefine(lut.get(), 0, 0, "gain", "Gain", KV_PARAM_FLOAT);
    kvColourPluginParamDefine(lut.get(), 1, 0, "on", "On", KV_PARAM_TOGGLE);
    kvColourPluginParamDefine(lut.get(), 2, 0, "steps", "Steps", KV_PARAM_INT);
    kvColourPluginParamDefine(lut.get(), 3, 0, "note", "Note", KV_PARAM_STRING);
    kvColourPluginParamDefine(lut.get(), 4, 0, "file", "File", KV_PARAM_FILENAME);
    kvColourPluginParamDefine(lut.get(), 5, 0, "tint", "Tint", KV_PARAM_RGB);
    kvColourPluginEnumParamDefine(lut.get(), 6, 0, "mode", "Mode", 3, items);
    kvColourPluginSetParamLimits(lut.get(), 0, 0.0f, 4.0f, KV_LIMIT_BOTH);
    return lut;
}

std::string elementText(const PluginColourLUT& lut)
{
    std::unique_ptr<XMLElement> element(lut.getXML());
    QByteArray bytes;
    QString error;
    if (!xmlToByteArray(*element, bytes, error))
        return {};
    return bytes.toStdString();
}

} // namespace

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    auto plain = makeLUT();
    seeds.push_back(elementText(*plain));
    auto busy = makeLUT();
    busy->setName("busy");
    busy->setParamValue(0, 2.5f);
    busy->setParamValue(1, 1.0f);
    busy->setParamValue(2, -7.0f);
    busy->setParamStringValue(3, "a <note> & more");
    busy->setParamStringValue(4, "/looks/grade 1.cube");
    busy->setParamComponentValue(5, 2, 0.75f);
    busy->setParamValue(6, 2.0f);
    seeds.push_back(elementText(*busy));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;
    auto lut = makeLUT();
    const auto reference = makeLUT();
    lut->setXML(root.get());
    for (int i = 0; i < lut->getNumParams(); ++i) {
        const Param* value = lut->getParam(i)->value_;
        if (!value || !value->sameType(*reference->getParam(i)->value_))
            kvfuzz::fail("a parameter changed its kind while reading");
    }
    float r = 0.25f, g = 0.5f, b = 0.75f;
    lut->lookup(r, g, b);
    lut->table8();
    lut->reset();

    std::unique_ptr<XMLElement> written(lut->getXML());
    auto back = makeLUT();
    if (!back->setXML(written.get()))
        kvfuzz::fail("a plug-in LUT's element does not read back");
    return 0;
}
