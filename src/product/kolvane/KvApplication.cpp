#include "product/kolvane/KvApplication.h"

#include "KvVersion.h"
#include "qkv/KvAppEventFilter.h"
#include "geometry/HelpPageLauncher.h"
#include "geometry/editors/ParamEditors.h"
#include "prefs/AppPreferences.h"
#include "prefs/GeneralPrefs.h"
#include "prefs/editors/PreferencesEditors.h"
#include "project/Project.h"
#include "qkv/QkvDeleteButton.h"
#include "qkv/QkvDialog.h"
#include "qkv/QkvFrameScroll.h"
#include "qkv/QkvItemTree.h"
#include "qkv/QkvModalProgress.h"

KvApplication::KvApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Before any dialog exists.
    QkvDialog::defaultTitle = KV_APP_NAME;
    // The frame scrolls are drawn in the current look; set before any window
    // exists so every scroll lays itself out the same way.
    QkvFrameScroll::newLook_ = true;

    // The lower layers ask the higher ones through hooks installed here,
    // before any window exists.
    installParamEditors();
    installPreferencesEditors();
    QkvItemTree::setClipFreeQuery(&Project::isClipFree);
    QkvModalProgress::install();
    // The help launcher keeps its own copy of the browser command; every
    // registry that is loaded or applied, the one read at start-up first,
    // refreshes it.
    AppPreferences::setAppliedHook(&KvApplication::publishPreferences);

    // Sees every event of the process first, for the armed delete button.
    eventFilter_ = new KvAppEventFilter(this);
    installEventFilter(eventFilter_);
}

KvApplication::~KvApplication()
{
    AppPreferences::setAppliedHook(nullptr);
}

void KvApplication::publishPreferences(const AppPreferences& registry)
{
    const auto* general = dynamic_cast<const GeneralPrefs*>(registry.getPreferences(QString::fromLatin1(GeneralPrefs::KEY)));
    if (general)
        HelpPageLauncher::setBrowserCommand(general->getBrowserPath());
}

void KvApplication::setArmedDeleteButton(QObject* object)
{
    if (!eventFilter_)
        return;
    eventFilter_->setTarget(nullptr);
    if (qobject_cast<QkvDeleteButton*>(object))
        eventFilter_->setTarget(object);
}
