#pragma once

#include "geometry/ParamRange.h"

#include <QColor>

#include <string>

class ParamEditor;
class QWidget;
class XMLElement;

// A small typed value with a fixed number of numeric components (a float, a
// choice, a colour, a point...). Generic code (animated parameters, curve
// editors, plug-in panels) reads and writes component i as a double through
// this interface without knowing the kind.
class Param
{
public:
    Param() = default;
    Param(const Param&) = default;
    Param& operator=(const Param&) = default;
    virtual ~Param();

    // A new parameter of the same kind holding a copy of this one.
    virtual Param* clone() const = 0;
    // Copies the value (never ranges or colours) of a parameter of the same
    // kind; another kind is reported and copied as far as it goes.
    virtual void set(const Param& param) = 0;
    virtual std::string typeString() const = 0;
    virtual unsigned numComponents() const = 0;

    // Parameters of different kinds are neither equal nor unequal.
    virtual bool operator==(const Param& other) const = 0;
    virtual bool operator!=(const Param& other) const;

    virtual std::string componentName(unsigned idx) const = 0;
    // Whether the curve editors show the component as a curve.
    virtual bool componentHasCurve(unsigned idx) const = 0;
    // Opaque white unless the kind stores colours.
    virtual QColor componentColour(unsigned idx) const;
    virtual void setComponentColour(unsigned idx, const QColor& colour);

    virtual double getComponent(unsigned idx) const = 0;
    virtual void setComponent(unsigned idx, double value) = 0;
    virtual ParamRange& componentRange(unsigned idx) = 0;

    // The interpolation mode a new key curve of the component starts with:
    // 0 smooth, anything else held.
    virtual int defaultInterpMode(unsigned idx) const;

    // A new element "param" with the attribute "type"; the caller owns it.
    virtual XMLElement* getXML() const;
    // True when the element is a "param" element of this kind's type.
    virtual bool setXML(const XMLElement& element);

    // The kind's editor widget, owned through its Qt parent.
    virtual ParamEditor* createEditor(QWidget* parent) = 0;

    // Whether both parameters have the same type string.
    bool sameType(const Param& other) const;

    // The editor widgets live in a library above the parameters, so that
    // batch runs and engines never reach a widget: that library installs
    // one maker per editor kind at start-up (installParamEditors), and
    // createEditor asks it. Kinds derived from another kind share its
    // editor.
    enum class EditorKind { COLOUR, ENUM, FILENAME, FLOAT, INT, POINT2, POINT3, STRING, TOGGLE, COUNT };
    using EditorMaker = ParamEditor* (*)(Param& param, QWidget* parent);
    static void setEditorMaker(EditorKind kind, EditorMaker maker);

protected:
    // The installed maker's editor; null, and a failed check, when no maker
    // was installed for the kind.
    ParamEditor* makeEditor(EditorKind kind, QWidget* parent);
};
