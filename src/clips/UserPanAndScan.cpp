#include "clips/UserPanAndScan.h"

#include "geometry/TextNumbers.h"
#include "utils/ApplicationLog.h"
#include "utils/XMLElement.h"

#include <cmath>

namespace {

bool readFloat(const XMLElement& element, float& value)
{
    float parsed = 0.0f;
    if (cScan(element.getValue(), "%f", &parsed) != 1 || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

} // namespace

UserPanAndScan::UserPanAndScan() : id_(UniqueId::createRandom()), name_(QStringLiteral("UNKNOWN")) {}

bool UserPanAndScan::isValidName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool UserPanAndScan::setName(const QString& name)
{
    if (!isValidName(name))
        return false;
    name_ = name;
    return true;
}

XMLElement* UserPanAndScan::getXML() const
{
    auto* element = new XMLElement("panAndScan");
    element->addChild(new XMLElement("id", id_.toString()));
    element->addChild(new XMLElement("name", name_.toStdString()));
    element->addChild(new XMLElement("x", cFormat("%f", double(x_))));
    element->addChild(new XMLElement("y", cFormat("%f", double(y_))));
    element->addChild(new XMLElement("scale", cFormat("%f", double(scale_))));
    element->addChild(new XMLElement("aspect", cFormat("%f", double(aspect_))));
    element->addChild(new XMLElement("rotate", cFormat("%f", double(rotate_))));
    return element;
}

bool UserPanAndScan::setXML(const XMLElement& element)
{
    static const char* const names[] = {"id", "name", "x", "y", "scale", "aspect", "rotate"};
    const XMLElement* children[7];
    for (int i = 0; i < 7; ++i) {
        children[i] = element.findChild(names[i], 0);
        if (!children[i]) {
            ApplicationLog::log(std::string("Warning: pan and scan preset without \"") + names[i] +
                                "\" ignored");
            return false;
        }
    }
    UniqueId id;
    const QString name = QString::fromStdString(children[1]->getValue());
    float values[5];
    bool ok = id.setFromString(children[0]->getValue()) == 0 && isValidName(name);
    for (int i = 0; i < 5 && ok; ++i)
        ok = readFloat(*children[i + 2], values[i]);
    if (!ok) {
        ApplicationLog::log("Warning: damaged pan and scan preset \"" + children[1]->getValue() + "\" ignored");
        return false;
    }
    id_ = id;
    name_ = name;
    x_ = values[0];
    y_ = values[1];
    scale_ = values[2];
    aspect_ = values[3];
    rotate_ = values[4];
    return true;
}

bool UserPanAndScan::applyTo(float time, ClipFrameMap::PanAndScan& record) const
{
    if (!std::isfinite(time))
        return false;
    using Record = ClipFrameMap::PanAndScan;
    Record::AnimValue* values[] = {&record.xTranslate_, &record.yTranslate_, &record.scale_, &record.aspect_,
                                   &record.rotate_};
    const float keys[] = {x_, y_, scale_, aspect_, rotate_};
    for (Record::AnimValue* value : values)
        value->removeAllKeys();
    for (int i = 0; i < 5; ++i) {
        // A preset made in code may still hold a value that is not a finite
        // number; such a value becomes constant 0 rather than no key at all.
        if (!Record::setPanAndScanKey(*values[i], time, keys[i]))
            Record::setPanAndScanKey(*values[i], time, 0.0f);
    }
    record.transferable_ = id_;
    return true;
}

bool UserPanAndScan::setFrom(float time, const ClipFrameMap::PanAndScan& record)
{
    return record.evaluate(time, x_, y_, scale_, aspect_, rotate_);
}
