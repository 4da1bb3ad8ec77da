#include "prefs/DevicePrefs.h"

#include "prefs/PrefsNumbers.h"
#include "utils/XMLElement.h"

DevicePrefs::DevicePrefs(int32_t scope) : Preferences(QString::fromLatin1(KEY), QStringLiteral("Input devices"), scope)
{
    DevicePrefs::setDefaults();
}

DevicePrefs::DevicePrefs(const DevicePrefs& other) = default;

DevicePrefs& DevicePrefs::operator=(const DevicePrefs& other)
{
    if (this == &other)
        return *this;
    Preferences::operator=(other);
    sensitivity_ = other.sensitivity_;
    return *this;
}

QString DevicePrefs::getKey() const
{
    return QString::fromLatin1(KEY);
}

DevicePrefs::~DevicePrefs() = default;

Preferences* DevicePrefs::clone() const
{
    return new DevicePrefs(*this);
}

bool DevicePrefs::operator==(const Preferences& other) const
{
    const auto* o = dynamic_cast<const DevicePrefs*>(&other);
    return other.getKey() == getKey() && o && o->sensitivity_ == sensitivity_;
}

bool DevicePrefs::operator!=(const Preferences& other) const
{
    return !(*this == other);
}

void DevicePrefs::setDefaults()
{
    sensitivity_ = 20;
}

XMLElement* DevicePrefs::getXML() const
{
    XMLElement* element = Preferences::getXML();
    element->addChild(new XMLElement("sensitivity", PrefsNumbers::formatInt(sensitivity_)));
    return element;
}

void DevicePrefs::setXML(const XMLElement* element)
{
    if (!element || element->getName() != KEY)
        return;
    if (const XMLElement* child = element->findChild("sensitivity"))
        PrefsNumbers::readIntAnyBase(child->getValue(), sensitivity_);
}
