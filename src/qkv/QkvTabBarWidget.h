#pragma once

#include "qkv/QkvBackgroundWidget.h"

class QHBoxLayout;
class QVBoxLayout;

// A column of tab buttons on the left and a page on the right, with the
// selected tab painted joined to the page like a folder tab. The owner adds
// its tab buttons and one page, switches the page's contents itself and
// calls setCurrentTab from its buttons' handlers; the bar handles no input.
// The painting assumes tabs 25 pixels high (a row pitch of 41).
class QkvTabBarWidget : public QkvBackgroundWidget
{
public:
    explicit QkvTabBarWidget(QWidget* parent);
    ~QkvTabBarWidget() override;

    void addTab(QWidget* tab);
    void addPage(QWidget* page);

    // -1 or an index past the tabs paints no tab (nor the page panel).
    void setCurrentTab(int index);
    int currentTab() const { return currentTab_; }
    int tabCount() const { return tabCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* hLayout_ = nullptr;
    QVBoxLayout* tabLayout_ = nullptr;
    int currentTab_ = -1;
    int tabCount_ = 0;
};
