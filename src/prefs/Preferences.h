#pragma once

#include <QString>

#include <cstdint>
#include <typeindex>
#include <typeinfo>

class PreferencesEditor;
class QWidget;
class XMLElement;

// One group of preferences (general, cache, viewer, ...). A group knows its
// key (the tag of its XML element and the lookup key of the registry), its
// display name (the category of the preferences dialog) and its scope, which
// decides where it is saved. Subclasses hold the settings, their defaults and
// their XML form. Their editor pages live in a library above this one, which
// registers a maker per group class (setEditorMaker): the groups are used by
// batch runs and tests that have no widgets at all.
class Preferences
{
public:
    enum Scope { USER = 0, APPLICATION = 1, SYSTEM = 2 };

    Preferences(const QString& key, const QString& name, int32_t scope);
    Preferences(const Preferences& other) = default;
    Preferences& operator=(const Preferences& other) = default;

    // The subclass's fixed key, the same for every instance.
    virtual QString getKey() const = 0;
    virtual ~Preferences();
    // A new group of the same class equal to this one; the caller owns it.
    virtual Preferences* clone() const = 0;
    // Same key (through both groups' getKey) and every stored setting equal;
    // float settings compare with the subclass's tolerance.
    virtual bool operator==(const Preferences& other) const = 0;
    // The registry decides whether a scope needs saving through this one only.
    virtual bool operator!=(const Preferences& other) const = 0;
    virtual void setDefaults() = 0;
    // A new element tagged with the key, owned by the caller. Subclasses call
    // this and append one child per setting (tag = setting name, text = value).
    virtual XMLElement* getXML() const;
    // Does nothing unless the element's tag equals the key; then takes the
    // children that are present. Settings whose child is absent follow the
    // subclass's own rule.
    virtual void setXML(const XMLElement* element) = 0;
    // The group's editor page bound to this group, made by the maker
    // registered for the group's class; null (and a log line) when none is.
    virtual PreferencesEditor* createEditor(QWidget* parent);

    using EditorMaker = PreferencesEditor* (*)(Preferences& group, QWidget* parent);
    // True when the group is of the registered class or derives from it.
    using GroupTest = bool (*)(const Preferences& group);
    // Registers (or, with a null maker, removes) the page maker of one group
    // class, keyed by typeid of that class; a second call replaces. A group
    // whose own class has no maker uses the first registered maker whose
    // test accepts it, so an application's variant of a group (its own
    // defaults) keeps the page of the group it derives from.
    static void setEditorMaker(std::type_index groupType, EditorMaker maker, GroupTest isGroup = nullptr);
    template <class Group>
    static void setEditorMaker(EditorMaker maker)
    {
        setEditorMaker(typeid(Group), maker,
                       [](const Preferences& group) { return dynamic_cast<const Group*>(&group) != nullptr; });
    }

    const QString& getName() const { return name_; }
    int32_t getScope() const { return scope_; }
    void setScope(int32_t scope) { scope_ = scope; }

protected:
    QString key_;
    QString name_;
    int32_t scope_;
};
