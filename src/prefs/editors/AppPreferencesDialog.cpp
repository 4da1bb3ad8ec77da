#include "prefs/editors/AppPreferencesDialog.h"

#include "prefs/AppPreferences.h"
#include "prefs/editors/PreferencesEditor.h"
#include "prefs/editors/PreferencesEditors.h"
#include "prefs/Preferences.h"
#include "qkv/QkvPushButton.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

AppPreferencesDialog::Item::Item(QTreeWidget* tree, const QString& name, QGroupBox* groupBox,
                                 PreferencesEditor* page)
    : QTreeWidgetItem(tree), groupBox_(groupBox), page_(page)
{
    setText(0, name);
}

AppPreferencesDialog::AppPreferencesDialog(QWidget* parent, AppPreferences* preferences, const QString& key)
    : QkvDialog(parent, tr("Preferences").toLatin1().constData(), true), preferences_(preferences)
{
    // The groups make their pages through makers that only this library can
    // install; a dialog built directly must still find them.
    installPreferencesEditors();

    categoryTree_ = new QTreeWidget(this);
    categoryTree_->setColumnCount(1);
    categoryTree_->setHeaderLabels({tr("Categories")});
    categoryTree_->setFocusPolicy(Qt::NoFocus);
    categoryTree_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    categoryTree_->setRootIsDecorated(false);
    categoryTree_->setSelectionMode(QAbstractItemView::SingleSelection);

    pageStack_ = new QStackedWidget(this);

    Item* chosen = nullptr;
    int widest = 0;
    const QFontMetrics metrics(font());
    const int count = preferences_ ? preferences_->getNumPreferences() : 0;
    for (int i = 0; i < count; ++i) {
        Preferences* group = preferences_->getPreferencesAt(i);
        auto* groupBox = new QGroupBox(this);
        PreferencesEditor* page = group->createEditor(groupBox);
        if (!page) {
            delete groupBox;
            continue;
        }
        auto* boxLayout = new QGridLayout(groupBox);
        boxLayout->setContentsMargins(5, 5, 5, 5);
        boxLayout->setSpacing(5);
        boxLayout->addWidget(page, 0, 0);
        pageStack_->addWidget(groupBox);
        auto* item = new Item(categoryTree_, group->getName(), groupBox, page);
        if (!key.isEmpty() && key == group->getKey() && !chosen)
            chosen = item;
        pages_.push_back(page);
        keys_.push_back(group->getKey());
        widest = std::max(widest, metrics.horizontalAdvance(group->getName()));
    }

    categoryTree_->setFixedWidth(widest + 20);
    categoryTree_->sortItems(0, Qt::AscendingOrder);

    okButton_ = new QkvPushButton(tr("OK"), this);
    applyButton_ = new QkvPushButton(tr("Apply"), this);
    cancelButton_ = new QkvPushButton(tr("Cancel"), this);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(5, 5, 5, 5);
    auto* grid = new QGridLayout;
    grid->setSpacing(5);
    grid->addWidget(categoryTree_, 0, 1);
    grid->addWidget(pageStack_, 0, 2);
    mainLayout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(applyButton_);
    buttons->addWidget(cancelButton_);
    mainLayout->addLayout(buttons);

    connect(categoryTree_, &QTreeWidget::currentItemChanged, this, &AppPreferencesDialog::pageChanged);
    connect(okButton_, &QPushButton::clicked, this, &AppPreferencesDialog::accept);
    connect(applyButton_, &QPushButton::clicked, this, &AppPreferencesDialog::apply);
    connect(cancelButton_, &QPushButton::clicked, this, &AppPreferencesDialog::reject);

    if (!chosen && categoryTree_->topLevelItemCount() > 0)
        chosen = static_cast<Item*>(categoryTree_->topLevelItem(0));
    if (chosen)
        categoryTree_->setCurrentItem(chosen);
}

AppPreferencesDialog::~AppPreferencesDialog() = default;

PreferencesEditor* AppPreferencesDialog::currentPage() const
{
    auto* item = static_cast<Item*>(categoryTree_->currentItem());
    return item ? item->page_ : nullptr;
}

bool AppPreferencesDialog::showCategory(const QString& key)
{
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] != key)
            continue;
        for (int row = 0; row < categoryTree_->topLevelItemCount(); ++row) {
            auto* item = static_cast<Item*>(categoryTree_->topLevelItem(row));
            if (item->page_ == pages_[i]) {
                categoryTree_->setCurrentItem(item);
                return true;
            }
        }
    }
    return false;
}

void AppPreferencesDialog::pageChanged(QTreeWidgetItem* current, QTreeWidgetItem* /*previous*/)
{
    auto* item = static_cast<Item*>(current);
    if (!item)
        return;
    pageStack_->setCurrentWidget(item->groupBox_);
    item->page_->refresh();
}

void AppPreferencesDialog::apply()
{
    // A field still being edited commits its text when it loses the focus,
    // before the pages hand their copies over.
    // In a window that is not active setFocus moves the focus silently, so
    // the field is told itself.
    QWidget* editing = focusWidget();
    const bool active = isActiveWindow();
    setFocus(Qt::OtherFocusReason);
    if (!active && editing && editing != this) {
        QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(editing, &focusOut);
    }
    for (PreferencesEditor* page : pages_)
        page->apply();
    if (preferences_)
        preferences_->preferencesApplied();
    emit changed();
    if (PreferencesEditor* page = currentPage())
        page->refresh();
}

void AppPreferencesDialog::accept()
{
    apply();
    QkvDialog::accept();
}
