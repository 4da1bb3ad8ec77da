#include "qkv/QkvTabBarWidget.h"

#include <QBoxLayout>
#include <QPainter>

namespace {

// Tab buttons 25 pixels high stacked with the column spacing of 16.
constexpr int kRowPitch = 41;

} // namespace

QkvTabBarWidget::QkvTabBarWidget(QWidget* parent)
    : QkvBackgroundWidget(parent)
{
    hLayout_ = new QHBoxLayout(this);
    hLayout_->setContentsMargins(8, 8, 0, 8);
    hLayout_->setSpacing(8);

    tabLayout_ = new QVBoxLayout;
    hLayout_->addLayout(tabLayout_);
    tabLayout_->setSpacing(16);
    tabLayout_->addStretch();
}

QkvTabBarWidget::~QkvTabBarWidget() = default;

void QkvTabBarWidget::addTab(QWidget* tab)
{
    // The stretch stays last, so the tabs stack from the top.
    tabLayout_->setStretch(tabCount_, 0);
    tabLayout_->insertWidget(tabCount_, tab, 0);
    ++tabCount_;
    tabLayout_->setStretch(tabCount_, 15);
}

void QkvTabBarWidget::addPage(QWidget* page)
{
    hLayout_->addWidget(page, 0);
}

void QkvTabBarWidget::setCurrentTab(int index)
{
    currentTab_ = index;
    update();
}

void QkvTabBarWidget::paintEvent(QPaintEvent*)
{
    if (currentTab_ < 0 || currentTab_ >= tabCount_)
        return;

    const int w = tabLayout_->geometry().width();
    const int top = kRowPitch * currentTab_;
    const QColor neighbour(55, 55, 55);

    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(outerColour_);

    // Page panel, then the selected tab reaching into it, joined by a plain
    // block; the neighbours' rounded corners then cut the concave corners
    // where the tab meets the page.
    drawRoundedBox(painter, QRect(QPoint(w + 16, 0), QPoint(width() - 1, height() - 1)), outerColour_, 4.0f);
    drawRoundedBox(painter, QRect(QPoint(0, top), QPoint(w + 38, top + 40)), outerColour_, 4.0f);
    painter.fillRect(QRect(QPoint(w + 11, top - 5), QPoint(w + 20, top + 45)), painter.brush());

    painter.setBrush(neighbour);
    drawRoundedBox(painter, QRect(QPoint(0, top + kRowPitch), QPoint(w + 15, top + kRowPitch + 40)), neighbour, 4.0f);
    drawRoundedBox(painter, QRect(QPoint(0, top - kRowPitch), QPoint(w + 15, top - 1)), neighbour, 4.0f);
}
