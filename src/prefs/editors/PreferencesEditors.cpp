#include "prefs/editors/PreferencesEditors.h"

#include "prefs/AppPreferences.h"
#include "prefs/CachePrefs.h"
#include "prefs/DevicePrefs.h"
#include "prefs/DiskIOPrefs.h"
#include "prefs/editors/AppPreferencesDialog.h"
#include "prefs/editors/CachePrefsEditor.h"
#include "prefs/editors/DevicePrefsEditor.h"
#include "prefs/editors/DiskIOPrefsEditor.h"
#include "prefs/editors/ExportPrefsEditor.h"
#include "prefs/editors/FavouritesPrefsEditor.h"
#include "prefs/editors/FileTranslationPrefsEditor.h"
#include "prefs/editors/GeneralPrefsEditor.h"
#include "prefs/editors/ImportEditPrefsEditor.h"
#include "prefs/editors/KeyboardMousePrefsEditor.h"
#include "prefs/editors/ViewerPrefsEditor.h"
#include "prefs/ExportPrefs.h"
#include "prefs/FavouritesPrefs.h"
#include "prefs/FileTranslationPrefs.h"
#include "prefs/GeneralPrefs.h"
#include "prefs/ImportEditPrefs.h"
#include "prefs/KeyboardMousePrefs.h"
#include "prefs/ViewerPrefs.h"

#include <mutex>

namespace {

// The registry hands over only groups that passed the test registered with
// the maker, so the downcast cannot miss.
template <class Group, class Page>
PreferencesEditor* makePage(Preferences& group, QWidget* parent)
{
    return new Page(static_cast<Group*>(&group), parent);
}

template <class Group, class Page>
void installPage()
{
    Preferences::setEditorMaker<Group>(&makePage<Group, Page>);
}

AppPreferencesDialog* makeDialog(AppPreferences& registry, QWidget* parent, const QString& key)
{
    return new AppPreferencesDialog(parent, &registry, key);
}

} // namespace

void installPreferencesEditors()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        installPage<CachePrefs, CachePrefsEditor>();
        installPage<DevicePrefs, DevicePrefsEditor>();
        installPage<DiskIOPrefs, DiskIOPrefsEditor>();
        installPage<ExportPrefs, ExportPrefsEditor>();
        installPage<FavouritesPrefs, FavouritesPrefsEditor>();
        installPage<FileTranslationPrefs, FileTranslationPrefsEditor>();
        installPage<GeneralPrefs, GeneralPrefsEditor>();
        installPage<ImportEditPrefs, ImportEditPrefsEditor>();
        installPage<KeyboardMousePrefs, KeyboardMousePrefsEditor>();
        installPage<ViewerPrefs, ViewerPrefsEditor>();
        AppPreferences::setDialogMaker(&makeDialog);
    });
}
