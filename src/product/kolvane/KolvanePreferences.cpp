#include "product/kolvane/KolvanePreferences.h"

#include "KvVersion.h"
#include "prefs/CachePrefs.h"
#include "prefs/DevicePrefs.h"
#include "prefs/DiskIOPrefs.h"
#include "prefs/ExportPrefs.h"
#include "prefs/FavouritesPrefs.h"
#include "prefs/FileTranslationPrefs.h"
#include "prefs/GeneralPrefs.h"
#include "prefs/ImportEditPrefs.h"
#include "prefs/KeyboardMousePrefs.h"
#include "prefs/Preferences.h"
#include "product/kolvane/KolvaneViewerPrefs.h"

namespace {

// The optional rows of the general page this application shows.
const uint32_t kGeneralEditorOptions = 3793;
// The media-bins page shows what deleting a clip is prevented by.
const int32_t kFavouritesEditorOptions = 0x20;

} // namespace

KolvanePreferences::KolvanePreferences(bool applicationFileTranslations)
{
    addPreferences(new GeneralPrefs(Preferences::USER, QStringLiteral(KV_APP_NAME), QStringLiteral(KV_APP_VERSION),
                                    kGeneralEditorOptions));
    addPreferences(new CachePrefs(Preferences::USER, 0));
    addPreferences(new DevicePrefs(Preferences::USER));
    addPreferences(new DiskIOPrefs(Preferences::USER, 1));
    addPreferences(new ExportPrefs(Preferences::USER));
    addPreferences(new FavouritesPrefs(Preferences::USER, true, kFavouritesEditorOptions));
    addPreferences(new FileTranslationPrefs(applicationFileTranslations ? Preferences::APPLICATION
                                                                         : Preferences::USER));
    addPreferences(new KeyboardMousePrefs(Preferences::USER));
    addPreferences(new KolvaneViewerPrefs(Preferences::USER, ViewerPrefs::SHOW_TRACKER_DISPLAY));
    addPreferences(new ImportEditPrefs(Preferences::USER, 0));

    // A scope that holds nothing is not a failure here: the groups keep
    // their defaults or the values of the scopes read before it.
    loadSystemPreferences();
    loadApplicationPreferences();
    loadUserPreferences();
}

KolvanePreferences::~KolvanePreferences() = default;

bool KolvanePreferences::savePreferences(int* failedScope)
{
    int failed = -1;
    if (!saveUserPreferences(false))
        failed = Preferences::USER;
    else if (!saveApplicationPreferences(false))
        failed = Preferences::APPLICATION;
    else if (!saveSystemPreferences(false))
        failed = Preferences::SYSTEM;
    if (failed < 0)
        return true;
    if (failedScope)
        *failedScope = failed;
    return false;
}
