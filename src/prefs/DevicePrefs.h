#pragma once

#include "prefs/Preferences.h"

// The preferences of the jog and shuttle controllers: the sensitivity that
// the device handler passes to every loaded device module. A value read
// from a file is kept as read; the page offers 1 to 360.
class DevicePrefs : public Preferences
{
public:
    static constexpr const char* KEY = "device";

    explicit DevicePrefs(int32_t scope);
    DevicePrefs(const DevicePrefs& other);
    DevicePrefs& operator=(const DevicePrefs& other);

    QString getKey() const override;
    ~DevicePrefs() override;
    Preferences* clone() const override;
    bool operator==(const Preferences& other) const override;
    bool operator!=(const Preferences& other) const override;
    void setDefaults() override;
    XMLElement* getXML() const override;
    void setXML(const XMLElement* element) override;

    int32_t sensitivity_;
};
