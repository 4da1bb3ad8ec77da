#include "prefs/Preferences.h"

#include "utils/ApplicationLog.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace {

struct EditorMakerEntry
{
    std::type_index type;
    Preferences::EditorMaker maker;
    Preferences::GroupTest isGroup;
};

// Registration order is kept so that the fallback for derived classes is
// the same from run to run.
struct EditorMakers
{
    std::mutex mutex;
    std::vector<EditorMakerEntry> entries;
};

EditorMakers& editorMakers()
{
    static EditorMakers table;
    return table;
}

} // namespace

Preferences::Preferences(const QString& key, const QString& name, int32_t scope)
    : key_(key), name_(name), scope_(scope)
{
}

Preferences::~Preferences() = default;

XMLElement* Preferences::getXML() const
{
    return new XMLElement(getKey().toStdString());
}

PreferencesEditor* Preferences::createEditor(QWidget* parent)
{
    const std::type_index type(typeid(*this));
    EditorMaker maker = nullptr;
    {
        EditorMakers& table = editorMakers();
        std::lock_guard<std::mutex> lock(table.mutex);
        for (const EditorMakerEntry& entry : table.entries) {
            if (entry.type == type) {
                maker = entry.maker;
                break;
            }
        }
        if (!maker) {
            for (const EditorMakerEntry& entry : table.entries) {
                if (entry.isGroup && entry.isGroup(*this)) {
                    maker = entry.maker;
                    break;
                }
            }
        }
    }
    if (!maker) {
        ApplicationLog::log("No editor page is installed for the preferences \"" + getKey().toStdString() + "\"");
        return nullptr;
    }
    return maker(*this, parent);
}

void Preferences::setEditorMaker(std::type_index groupType, EditorMaker maker, GroupTest isGroup)
{
    EditorMakers& table = editorMakers();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = std::find_if(table.entries.begin(), table.entries.end(),
                              [&](const EditorMakerEntry& entry) { return entry.type == groupType; });
    if (!maker) {
        if (found != table.entries.end())
            table.entries.erase(found);
    } else if (found != table.entries.end()) {
        found->maker = maker;
        found->isGroup = isGroup;
    } else {
        table.entries.push_back({groupType, maker, isGroup});
    }
}
