#pragma once

#include "qkv/QkvDialog.h"

#include <QTreeWidgetItem>

#include <vector>

class AppPreferences;
class PreferencesEditor;
class QGroupBox;
class QStackedWidget;
class QTreeWidget;
class QkvPushButton;

// The preferences dialog: the categories (one per group that has a page,
// sorted by display name) on the left and the chosen group's page beside
// them. Pages edit copies of their groups; Apply and OK copy the edits into
// the live groups, run the registry's applied hook and emit changed(), on
// which the owner applies and saves the preferences. Cancel only closes.
class AppPreferencesDialog : public QkvDialog
{
    Q_OBJECT
public:
    // One category: the group's display name, with the group box holding its
    // page.
    class Item : public QTreeWidgetItem
    {
    public:
        Item(QTreeWidget* tree, const QString& name, QGroupBox* groupBox, PreferencesEditor* page);

        QGroupBox* groupBox_;
        PreferencesEditor* page_;
    };

    // key names the group whose page is shown first; empty, or a key no
    // group has, shows the first category.
    AppPreferencesDialog(QWidget* parent, AppPreferences* preferences, const QString& key);
    ~AppPreferencesDialog() override;

    // The pages in registration order.
    const std::vector<PreferencesEditor*>& pages() const { return pages_; }
    QTreeWidget* categoryTree() const { return categoryTree_; }
    QStackedWidget* pageStack() const { return pageStack_; }
    // The page of the current category, or null.
    PreferencesEditor* currentPage() const;
    // Makes the category of the group with this key current; false when no
    // category has it.
    bool showCategory(const QString& key);

signals:
    // After every Apply and OK, whether or not anything changed.
    void changed();

private slots:
    void pageChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void apply();
    void accept() override;

private:
    AppPreferences* preferences_;
    std::vector<PreferencesEditor*> pages_;
    // The group key of each page, at the same position.
    std::vector<QString> keys_;
    QTreeWidget* categoryTree_ = nullptr;
    QStackedWidget* pageStack_ = nullptr;
    QkvPushButton* okButton_ = nullptr;
    QkvPushButton* applyButton_ = nullptr;
    QkvPushButton* cancelButton_ = nullptr;
};
