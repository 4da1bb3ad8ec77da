#include "prefs/editors/FavouritesPrefsEditor.h"

#include "prefs/FavouritesPrefs.h"
#include "qkv/QkvComboBox.h"
#include "qkv/QkvDeleteButton.h"
#include "ui/KvFileTable.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Existing items are reused: refresh runs from the table's own change
// signal, while the item that was just edited is still in use.
void showCell(QTableWidget* table, int row, const QString& text)
{
    QTableWidgetItem* item = table->item(row, 0);
    if (!item) {
        item = new QTableWidgetItem();
        table->setItem(row, 0, item);
    }
    item->setText(text);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

FavouritesPrefsEditor::FavouritesPrefsEditor(FavouritesPrefs* prefs, QWidget* parent)
    : PreferencesEditor(parent), prefs_(prefs), editPrefs_(static_cast<FavouritesPrefs*>(prefs->clone()))
{
    const int32_t options = prefs_->editorOptions_;

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(5, 5, 5, 5);

    fileTable_ = new KvFileTable(this, 0);
    QTableWidget* table = fileTable_->table();
    table->setColumnCount(1);
    table->setHorizontalHeaderLabels({tr("Favourite locations")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height());
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->addWidget(fileTable_);

    auto* grid = new QGridLayout();
    box->addLayout(grid);
    int row = 0;
    auto addBoxRow = [&](const QString& label) {
        if (!label.isEmpty())
            grid->addWidget(new QLabel(label, this), row, 0);
        auto* check = new QCheckBox(this);
        grid->addWidget(check, row, 1);
        ++row;
        return check;
    };

    if (prefs_->showImmediateImport_) {
        vaultBox_ = addBoxRow(QString());
        vaultBox_->hide();
        externalBox_ = addBoxRow(tr("Immediately start import"));
    }
    hiddenBox_ = addBoxRow(tr("Show hidden files"));
    if (options & FavouritesPrefs::SHOW_FOLDER_ROWS)
        folderBox_ = addBoxRow(tr("Add containing folder when importing a directory containing a single clip"));
    relativeBox_ = addBoxRow(tr("Make footage filenames relative to project"));
    if (options & FavouritesPrefs::SHOW_FOLDER_ROWS)
        emptyDirectoriesBox_ = addBoxRow(tr("Import empty directories"));

    grid->addWidget(new QLabel(tr("Prevent deleting a clip if:"), this), row++, 0);
    const QString tab = QStringLiteral("\t");
    if (options & FavouritesPrefs::SHOW_PREVENT_EFFECTS)
        preventBoxes_[0] = addBoxRow(tab + tr("it has effects present:"));
    if (options & FavouritesPrefs::SHOW_PREVENT_SEQUENCE)
        preventBoxes_[1] = addBoxRow(tab + tr("it is in a sequence:"));
    if (options & FavouritesPrefs::SHOW_PREVENT_EXPORT)
        preventBoxes_[2] = addBoxRow(tab + tr("it is in an export list:"));
    if (options & FavouritesPrefs::SHOW_PREVENT_TREE)
        preventBoxes_[3] = addBoxRow(tab + tr("it is in the tracking tree:"));
    else if (options & FavouritesPrefs::SHOW_PREVENT_TREE_NODES)
        preventBoxes_[3] = addBoxRow(tab + tr("it has nodes in its tree:"));

    if (options & FavouritesPrefs::SHOW_DELETE_ACTION) {
        grid->addWidget(new QLabel(tr("Upon deleting a clip"), this), row, 0);
        deleteActionBox_ = new QkvComboBox(this);
        deleteActionBox_->insertItem(0, tr("Immediately remove"));
        deleteActionBox_->insertItem(1, tr("Move to trash; trash emptied on project close"));
        deleteActionBox_->insertItem(2, tr("Move to trash; trash emptied manually"));
        grid->addWidget(deleteActionBox_, row, 1);
        // Emptying the trash needs the project's trash scene, which the
        // project store does not offer yet; the button stays disabled.
        emptyTrashButton_ = new QkvDeleteButton(tr("Empty trash"), this);
        emptyTrashButton_->setEnabled(false);
        grid->addWidget(emptyTrashButton_, row, 2);
        ++row;
    }

    connect(fileTable_, &KvFileTable::cellChanged, this, &FavouritesPrefsEditor::slotValueChanged);
    if (vaultBox_) {
        connect(vaultBox_, &QCheckBox::clicked, this, &FavouritesPrefsEditor::slotVaultChanged);
        connect(externalBox_, &QCheckBox::clicked, this, &FavouritesPrefsEditor::slotExternalChanged);
    }
    connect(hiddenBox_, &QCheckBox::clicked, this, &FavouritesPrefsEditor::slotHiddenChanged);
    if (folderBox_) {
        connect(folderBox_, &QCheckBox::clicked, this, &FavouritesPrefsEditor::slotFolderChanged);
        connect(emptyDirectoriesBox_, &QCheckBox::clicked, this, &FavouritesPrefsEditor::slotEmptyDirectoriesChanged);
    }
    connect(relativeBox_, &QCheckBox::clicked, this, &FavouritesPrefsEditor::slotRelativeChanged);
    for (QCheckBox* reason : preventBoxes_) {
        if (reason)
            connect(reason, &QCheckBox::clicked, this, &FavouritesPrefsEditor::slotDeleteClipPreventChanged);
    }
    if (deleteActionBox_)
        connect(deleteActionBox_, &QComboBox::activated, this, &FavouritesPrefsEditor::slotDeleteClipActionChanged);

    refresh();
}

FavouritesPrefsEditor::~FavouritesPrefsEditor()
{
    delete editPrefs_;
}

QCheckBox* FavouritesPrefsEditor::preventBox(int bit) const
{
    return bit >= 0 && bit < 4 ? preventBoxes_[bit] : nullptr;
}

void FavouritesPrefsEditor::apply()
{
    *prefs_ = *editPrefs_;
    refresh();
}

void FavouritesPrefsEditor::revert()
{
    *editPrefs_ = *prefs_;
    refresh();
}

void FavouritesPrefsEditor::refresh()
{
    QTableWidget* table = fileTable_->table();
    const bool wasBlocked = table->blockSignals(true);
    const QStringList& folders = editPrefs_->favourites_;
    table->setRowCount(int(folders.size()) + 1);
    for (int i = 0; i < folders.size(); ++i)
        showCell(table, i, folders[i]);
    showCell(table, int(folders.size()), QString());
    table->blockSignals(wasBlocked);

    auto show = [](QCheckBox* box, bool on) {
        if (box)
            box->setChecked(on);
    };
    show(vaultBox_, editPrefs_->immediateVaultImport_);
    show(externalBox_, editPrefs_->immediateExternalImport_);
    show(hiddenBox_, editPrefs_->showHiddenFiles_);
    show(folderBox_, editPrefs_->addFolder_);
    show(relativeBox_, editPrefs_->relativeFilename_);
    show(emptyDirectoriesBox_, editPrefs_->importEmptyDirectories_);
    if (deleteActionBox_)
        deleteActionBox_->setCurrentIndex(std::clamp<int32_t>(editPrefs_->deleteClipAction_, 0, 2));
    for (int bit = 0; bit < 4; ++bit)
        show(preventBoxes_[bit], editPrefs_->deleteClipPrevention_ & (1 << bit));
}

void FavouritesPrefsEditor::slotValueChanged(int, int)
{
    QStringList folders;
    for (int row = 0; row < fileTable_->table()->rowCount(); ++row) {
        QString folder = fileTable_->cellText(row, 0);
        while (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
            folder.chop(1);
        if (!folder.isEmpty())
            folders.append(folder);
    }
    editPrefs_->favourites_ = folders;
    refresh();
}

void FavouritesPrefsEditor::takeSwitch(QCheckBox* box, bool& value)
{
    if (box)
        value = box->isChecked();
    refresh();
}

void FavouritesPrefsEditor::slotVaultChanged()
{
    takeSwitch(vaultBox_, editPrefs_->immediateVaultImport_);
}

void FavouritesPrefsEditor::slotExternalChanged()
{
    takeSwitch(externalBox_, editPrefs_->immediateExternalImport_);
}

void FavouritesPrefsEditor::slotHiddenChanged()
{
    takeSwitch(hiddenBox_, editPrefs_->showHiddenFiles_);
}

void FavouritesPrefsEditor::slotFolderChanged()
{
    takeSwitch(folderBox_, editPrefs_->addFolder_);
}

void FavouritesPrefsEditor::slotRelativeChanged()
{
    takeSwitch(relativeBox_, editPrefs_->relativeFilename_);
}

void FavouritesPrefsEditor::slotEmptyDirectoriesChanged()
{
    takeSwitch(emptyDirectoriesBox_, editPrefs_->importEmptyDirectories_);
}

void FavouritesPrefsEditor::slotDeleteClipActionChanged(int index)
{
    editPrefs_->deleteClipAction_ = index;
    refresh();
}

void FavouritesPrefsEditor::slotDeleteClipPreventChanged()
{
    int32_t mask = FavouritesPrefs::PREVENT_ALL;
    for (int bit = 0; bit < 4; ++bit) {
        if (preventBoxes_[bit] && !preventBoxes_[bit]->isChecked())
            mask &= ~(1 << bit);
    }
    editPrefs_->deleteClipPrevention_ = mask;
    refresh();
}
