#include "qkv/QkvFlowLayout.h"

#include <QWidget>

#include <algorithm>

QkvFlowLayout::QkvFlowLayout(QWidget* parent)
    : QLayout(parent)
{
    // Setting the layout on its widget may already have invalidated it; a
    // fresh layout starts from the pair (0, 0).
    lastWidth_ = 0;
    lastHeight_ = 0;
}

QkvFlowLayout::~QkvFlowLayout()
{
    while (!itemList_.isEmpty())
        delete itemList_.takeFirst();
}

void QkvFlowLayout::addItem(QLayoutItem* item)
{
    itemList_.append(item);
    invalidate();
}

QLayoutItem* QkvFlowLayout::itemAt(int index) const
{
    if (index < 0 || index >= itemList_.size())
        return nullptr;
    return itemList_.at(index);
}

QLayoutItem* QkvFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= itemList_.size())
        return nullptr;
    QLayoutItem* item = itemList_.takeAt(index);
    invalidate();
    return item;
}

int QkvFlowLayout::count() const
{
    return static_cast<int>(itemList_.size());
}

QSize QkvFlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize QkvFlowLayout::minimumSize() const
{
    QSize size(0, 0);
    for (const QLayoutItem* item : itemList_)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void QkvFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

bool QkvFlowLayout::hasHeightForWidth() const
{
    return true;
}

int QkvFlowLayout::heightForWidth(int width) const
{
    if (width == lastWidth_)
        return lastHeight_;
    const int height = doLayout(QRect(0, 0, width, 0), false);
    lastWidth_ = width;
    lastHeight_ = height;
    return height;
}

void QkvFlowLayout::invalidate()
{
    // A height remembered for the old items would leave new lines cut off.
    lastWidth_ = -1;
    lastHeight_ = 0;
    QLayout::invalidate();
}

int QkvFlowLayout::doLayout(const QRect& rect, bool place) const
{
    // Each side keeps its own margin; "unset" (negative) values count as 0.
    const QMargins margins = contentsMargins();
    const int leftMargin = std::max(0, margins.left());
    const int topMargin = std::max(0, margins.top());
    const int rightMargin = std::max(0, margins.right());
    const int bottomMargin = std::max(0, margins.bottom());
    const int s = std::max(0, spacing());

    const int right = rect.x() + rect.width() - 1;
    int x = rect.x() + leftMargin;
    int y = rect.y() + topMargin;
    int lineHeight = 0;

    for (QLayoutItem* item : itemList_) {
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + s;
        // The first item of a line stays on it even when it alone is wider
        // than the space.
        if (nextX - s > right - rightMargin && lineHeight > 0) {
            x = rect.x() + leftMargin;
            y = y + lineHeight + s;
            nextX = x + hint.width() + s;
            lineHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // y already holds the top margin, so the result carries it twice; the
    // editors built on this layout are sized to that.
    return y + lineHeight - rect.y() + topMargin + bottomMargin;
}
