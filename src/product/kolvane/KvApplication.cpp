#include "product/kolvane/KvApplication.h"

#include "KvVersion.h"
#include "qkv/KvAppEventFilter.h"
#include "geometry/editors/ParamEditors.h"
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

    // Sees every event of the process first, for the armed delete button.
    eventFilter_ = new KvAppEventFilter(this);
    installEventFilter(eventFilter_);
}

KvApplication::~KvApplication() = default;

void KvApplication::setArmedDeleteButton(QObject* object)
{
    if (!eventFilter_)
        return;
    eventFilter_->setTarget(nullptr);
    if (qobject_cast<QkvDeleteButton*>(object))
        eventFilter_->setTarget(object);
}
