#pragma once

#include <QLayout>
#include <QList>

// Places its items left to right at their preferred sizes and starts a new
// line when the next item would pass the right edge, like words in a
// paragraph. Items are never stretched; lines are top- and left-aligned.
// Its height depends on its width, and it says so to the toolkit.
class QkvFlowLayout : public QLayout
{
public:
    explicit QkvFlowLayout(QWidget* parent);
    ~QkvFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // Forgets the remembered height: items, margins or spacing changed.
    void invalidate() override;

private:
    int doLayout(const QRect& rect, bool place) const;

    // One-entry cache of the last height-for-width request.
    mutable int lastWidth_ = 0;
    mutable int lastHeight_ = 0;
    QList<QLayoutItem*> itemList_;
};
