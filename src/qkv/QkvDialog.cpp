#include "qkv/QkvDialog.h"

#include "qkv/BlockSignalsRecursive.h"

#include <QCloseEvent>

std::string QkvDialog::defaultTitle;
int (*QkvDialog::execHook_)(QkvDialog* dialog) = nullptr;

QkvDialog::QkvDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    if (!defaultTitle.empty())
        setWindowTitle(QString::fromLatin1(defaultTitle.c_str()));
}

QkvDialog::~QkvDialog() = default;

int QkvDialog::exec()
{
    if (execHook_) {
        const int result = execHook_(this);
        setResult(result);
        return result;
    }
    return QDialog::exec();
}

void QkvDialog::setSignalsBlocked(bool block)
{
    blockSignalsRecursive(this, block);
}

void QkvDialog::closeEvent(QCloseEvent* event)
{
    emit dialogClosed();
    QDialog::closeEvent(event);
}
