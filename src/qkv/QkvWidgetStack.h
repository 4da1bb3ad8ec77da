#pragma once

#include <QHash>
#include <QStackedWidget>

// A stacked widget whose pages the owner addresses by ids of its own
// choosing (the main window uses its panel ids) rather than by position.
// Misuse (an id added twice, raising an id never added, ...) is reported as
// a failed check and the stack carries on.
class QkvWidgetStack : public QStackedWidget
{
    Q_OBJECT

public:
    // Returned by the lookups when nothing matches; never a user id.
    static constexpr int DEFAULT_KEY = -999;

    explicit QkvWidgetStack(QWidget* parent);

    void addWidgetIndex(QWidget* widget, int userId);
    // Makes the page of userId current; an unknown id leaves the current page.
    void raiseWidgetIndex(int userId);
    // The user id of the current page; -1 when there is none, 0 for a page
    // that was not added through addWidgetIndex.
    int visibleWidgetIndex() const;

private:
    // The stack position of the page registered under userId, or DEFAULT_KEY.
    int internalIndex(int userId) const;

    // Stack position at the time of adding -> user id.
    QHash<int, int> idMap_;
};
