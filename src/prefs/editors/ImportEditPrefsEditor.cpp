#include "prefs/editors/ImportEditPrefsEditor.h"

#include "prefs/ImportEditPrefs.h"
#include "qkv/QkvCheckBox.h"
#include "ui/KvFileTable.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

ImportEditPrefsEditor::ImportEditPrefsEditor(ImportEditPrefs* prefs, QWidget* parent)
    : PreferencesEditor(parent), prefs_(prefs), editPrefs_(static_cast<ImportEditPrefs*>(prefs->clone()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);

    table_ = new KvFileTable(this, 0);
    QTableWidget* table = table_->table();
    table->setColumnCount(1);
    table->setHorizontalHeaderLabels({tr("Rules for locating missing footage when importing an edit")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->hide();
    const QFontMetrics metrics(table->font());
    table->verticalHeader()->setDefaultSectionSize(metrics.ascent() + metrics.descent() + 1);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(table_, &KvFileTable::cellChanged, this, &ImportEditPrefsEditor::slotValueChanged);
    layout->addWidget(table_);

    auto* grid = new QGridLayout();
    layout->addLayout(grid);
    int row = 0;
    auto addRow = [&](const QString& label, void (ImportEditPrefsEditor::*slot)()) {
        auto* box = new QkvCheckBox(QString(), this);
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(box, row, 1);
        connect(box, &QCheckBox::clicked, this, slot);
        ++row;
        return box;
    };
    oneClipPerEdit_ = addRow(tr("Only import the portion of the clip referenced in the edit"),
                             &ImportEditPrefsEditor::slotOneClipPerEditChanged);
    if (editPrefs_->editorOptions_ & ImportEditPrefs::SHOW_USE_SEQUENCE)
        useSequence_ = addRow(tr("Edit populates sequence"), &ImportEditPrefsEditor::slotUseSequenceChanged);
    immediateImport_ = addRow(tr("Import clips immediately where possible"),
                              &ImportEditPrefsEditor::slotImmediateImportChanged);
    useReferencedMaterialFirst_ = addRow(tr("Use referenced material in preference to image sequence"),
                                         &ImportEditPrefsEditor::slotUseReferencedMaterialFirstChanged);
    checkVersion_ = addRow(tr("Check Apple interchange file format version"),
                           &ImportEditPrefsEditor::slotCheckVersionChanged);

    refresh();
}

ImportEditPrefsEditor::~ImportEditPrefsEditor()
{
    delete editPrefs_;
}

void ImportEditPrefsEditor::apply()
{
    *prefs_ = *editPrefs_;
    refresh();
}

void ImportEditPrefsEditor::revert()
{
    *editPrefs_ = *prefs_;
    refresh();
}

void ImportEditPrefsEditor::refresh()
{
    QTableWidget* table = table_->table();
    const bool wasBlocked = table->blockSignals(true);
    const int rules = static_cast<int>(editPrefs_->rules_.size());
    table->setRowCount(rules + 1);
    for (int r = 0; r <= rules; ++r) {
        const QString text = r < rules ? QString::fromStdString(editPrefs_->rules_[static_cast<size_t>(r)]) : QString();
        // Items are reused: refresh runs inside the table's own change
        // signal, and the edited item must outlive it.
        QTableWidgetItem* item = table->item(r, 0);
        if (!item) {
            item = new QTableWidgetItem();
            table->setItem(r, 0, item);
        }
        item->setText(text);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    table->blockSignals(wasBlocked);

    oneClipPerEdit_->setChecked(editPrefs_->oneClipPerEdit_);
    if (useSequence_)
        useSequence_->setChecked(editPrefs_->useSequence_);
    immediateImport_->setChecked(editPrefs_->immediateImport_);
    useReferencedMaterialFirst_->setChecked(editPrefs_->useReferencedMaterialFirst_);
    checkVersion_->setChecked(editPrefs_->checkVersion_);
}

void ImportEditPrefsEditor::slotValueChanged(int, int)
{
    std::vector<std::string> rules;
    for (int r = 0; r < table_->table()->rowCount(); ++r) {
        const QString text = table_->cellText(r, 0);
        if (!text.isEmpty())
            rules.push_back(text.toStdString());
    }
    editPrefs_->rules_ = rules;
    refresh();
}

void ImportEditPrefsEditor::slotOneClipPerEditChanged()
{
    editPrefs_->oneClipPerEdit_ = oneClipPerEdit_->isChecked();
    refresh();
}

void ImportEditPrefsEditor::slotUseSequenceChanged()
{
    if (useSequence_)
        editPrefs_->useSequence_ = useSequence_->isChecked();
    refresh();
}

void ImportEditPrefsEditor::slotImmediateImportChanged()
{
    editPrefs_->immediateImport_ = immediateImport_->isChecked();
    refresh();
}

void ImportEditPrefsEditor::slotUseReferencedMaterialFirstChanged()
{
    editPrefs_->useReferencedMaterialFirst_ = useReferencedMaterialFirst_->isChecked();
    refresh();
}

void ImportEditPrefsEditor::slotCheckVersionChanged()
{
    editPrefs_->checkVersion_ = checkVersion_->isChecked();
    refresh();
}
