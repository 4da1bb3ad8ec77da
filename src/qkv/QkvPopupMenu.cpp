#include "qkv/QkvPopupMenu.h"

#include <QAction>

QkvPopupMenu::QkvPopupMenu(QWidget* parent) : QMenu(parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QMenu::triggered, this, &QkvPopupMenu::slotActionTriggered);
}

QkvPopupMenu::QkvPopupMenu(const QString& title, QWidget* parent) : QMenu(title, parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QMenu::triggered, this, &QkvPopupMenu::slotActionTriggered);
}

QAction* QkvPopupMenu::appendEntry(const QString& text, int id, bool checkable)
{
    auto* action = new QAction(text, this);
    action->setCheckable(checkable);
    action->setData(QVariant(id));
    addAction(action);
    return action;
}

void QkvPopupMenu::insertItem(const QString& text, int id, bool checkable)
{
    appendEntry(text, id, checkable);
}

void QkvPopupMenu::insertItem(const QString& text, const QObject* receiver, const char* member, int id,
                              bool checkable)
{
    QAction* action = appendEntry(text, id, checkable);
    connect(action, SIGNAL(triggered(bool)), receiver, member);
}

QAction* QkvPopupMenu::findAction(int id) const
{
    const QList<QAction*> entries = actions();
    for (QAction* action : entries) {
        bool ok = false;
        const int value = action->data().toInt(&ok);
        if (ok && value == id)
            return action;
    }
    return nullptr;
}

void QkvPopupMenu::setItemChecked(int id, bool checked)
{
    if (QAction* action = findAction(id))
        action->setChecked(checked);
}

void QkvPopupMenu::setItemEnabled(int id, bool enabled)
{
    if (QAction* action = findAction(id))
        action->setEnabled(enabled);
}

void QkvPopupMenu::setItemVisible(int id, bool visible)
{
    if (QAction* action = findAction(id))
        action->setVisible(visible);
}

bool QkvPopupMenu::isItemChecked(int id) const
{
    const QAction* action = findAction(id);
    return action && action->isChecked();
}

void QkvPopupMenu::slotActionTriggered(QAction* action)
{
    if (!action)
        return;
    bool ok = false;
    const int id = action->data().toInt(&ok);
    if (ok)
        emit itemTriggered(id);
}
