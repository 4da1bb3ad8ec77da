#pragma once

#include "clips/ClipFrameMapPanAndScan.h"
#include "utils/UniqueId.h"

#include <QString>

class XMLElement;

// A framing the user stored under a name to apply to other edits: the five
// pan-and-scan values at one moment. The project keeps the list.
class UserPanAndScan
{
public:
    // A new id, the name "UNKNOWN" and the identity framing (no translation,
    // scale and aspect 1, no rotation).
    UserPanAndScan();
    UserPanAndScan(const UserPanAndScan& other) = default;
    UserPanAndScan& operator=(const UserPanAndScan& other) = default;
    ~UserPanAndScan() = default;

    // Preset names are single path components, like every name the user
    // types for a preset: not empty, not "." or "..", without "/", "\" or
    // NUL.
    static bool isValidName(const QString& name);
    // False, changing nothing, for a name isValidName refuses.
    bool setName(const QString& name);
    const QString& name() const { return name_; }
    const UniqueId& id() const { return id_; }

    // "panAndScan" with "id", "name", "x", "y", "scale", "aspect" and
    // "rotate" (the caller owns it).
    XMLElement* getXML() const;
    // All seven children must be there and readable (an id, a valid name,
    // finite numbers); otherwise false, logged, and nothing is set.
    bool setXML(const XMLElement& element);

    // Makes the preset the record's framing at the source time: every key of
    // the five values goes, each gets one key at the time, and the record
    // remembers the preset in transferable_. False, changing nothing, for a
    // time that is not a finite number.
    bool applyTo(float time, ClipFrameMap::PanAndScan& record) const;
    // Takes the record's five values at the source time. False, changing
    // nothing, for a time that is not a finite number.
    bool setFrom(float time, const ClipFrameMap::PanAndScan& record);

    UniqueId id_;
    QString name_;
    float x_ = 0.0f;
    float y_ = 0.0f;
    float scale_ = 1.0f;
    float aspect_ = 1.0f;
    float rotate_ = 0.0f;
};
