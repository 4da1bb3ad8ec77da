#include "prefs/Preferences.h"

#include "utils/XMLElement.h"

Preferences::Preferences(const QString& key, const QString& name, int32_t scope)
    : key_(key), name_(name), scope_(scope)
{
}

Preferences::~Preferences() = default;

XMLElement* Preferences::getXML() const
{
    return new XMLElement(getKey().toStdString());
}
