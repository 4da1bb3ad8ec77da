#pragma once

#include <QMenu>

// A menu whose entries the owner addresses by integer ids: entries are added,
// checked, enabled and hidden by id, and the chosen entry is reported by id
// through itemTriggered. Ids need not be unique; by-id operations act on the
// first entry added with the id. The menu never takes the keyboard focus
// from the widget that opened it.
class QkvPopupMenu : public QMenu
{
    Q_OBJECT

public:
    explicit QkvPopupMenu(QWidget* parent);
    QkvPopupMenu(const QString& title, QWidget* parent);

    void insertItem(const QString& text, int id, bool checkable);
    // Also connects the entry's triggered(bool) to receiver's member, given
    // in the form SLOT(...) produces.
    void insertItem(const QString& text, const QObject* receiver, const char* member, int id, bool checkable);

    void setItemChecked(int id, bool checked);
    void setItemEnabled(int id, bool enabled);
    void setItemVisible(int id, bool visible);
    // False when no entry has the id.
    bool isItemChecked(int id) const;

signals:
    void itemTriggered(int id);

private slots:
    void slotActionTriggered(QAction* action);

private:
    QAction* appendEntry(const QString& text, int id, bool checkable);
    QAction* findAction(int id) const;
};
