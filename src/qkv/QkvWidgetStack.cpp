#include "qkv/QkvWidgetStack.h"

#include "utils/KvAssert.h"

QkvWidgetStack::QkvWidgetStack(QWidget* parent) : QStackedWidget(parent)
{
}

int QkvWidgetStack::internalIndex(int userId) const
{
    for (auto it = idMap_.cbegin(); it != idMap_.cend(); ++it) {
        if (it.value() == userId)
            return it.key();
    }
    return DEFAULT_KEY;
}

void QkvWidgetStack::addWidgetIndex(QWidget* widget, int userId)
{
    const int defaultKey = DEFAULT_KEY;
    KV_ASSERT(userId != DEFAULT_KEY);
    const int iid = internalIndex(userId);
    KV_ASSERT(iid == defaultKey);
    const int internalId = addWidget(widget);
    idMap_.insert(internalId, userId);
}

void QkvWidgetStack::raiseWidgetIndex(int userId)
{
    const int defaultKey = DEFAULT_KEY;
    const int internalId = internalIndex(userId);
    KV_ASSERT(internalId != defaultKey);
    // No page sits at DEFAULT_KEY, so the current page then stays.
    setCurrentIndex(internalId);
}

int QkvWidgetStack::visibleWidgetIndex() const
{
    const int internalId = currentIndex();
    if (internalId < 0)
        return -1;
    KV_ASSERT(idMap_.contains(internalId));
    return idMap_.value(internalId, 0);
}
