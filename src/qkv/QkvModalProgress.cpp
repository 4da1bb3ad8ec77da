#include "qkv/QkvModalProgress.h"

#include "qkv/QkvProgressDialog.h"

#include <QApplication>

QkvModalProgress::QkvModalProgress(const Options& options)
{
    const QByteArray name = options.objectName.toUtf8();
    dialog_ = new QkvProgressDialog(options.label, options.cancelText, options.totalSteps, QApplication::activeWindow(),
                                    name.isEmpty() ? nullptr : name.constData(), true);
    dialog_->setMinimumDuration(options.minimumDurationMs);
}

QkvModalProgress::~QkvModalProgress()
{
    delete dialog_;
}

void QkvModalProgress::setProgress(int value, int maxEventTimeMs, bool quiet)
{
    dialog_->setProgress(value, maxEventTimeMs, quiet);
}

bool QkvModalProgress::wasCancelled() const
{
    return dialog_->wasCancelled();
}

void QkvModalProgress::install()
{
    ModalProgress::setFactory([](const Options& options) -> std::unique_ptr<ModalProgress> {
        return std::make_unique<QkvModalProgress>(options);
    });
}
