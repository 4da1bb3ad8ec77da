#include "prefs/editors/FileTranslationPrefsEditor.h"

#include "prefs/FileTranslationPrefs.h"
#include "ui/KvFileTable.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QTableWidget>

FileTranslationPrefsEditor::FileTranslationPrefsEditor(FileTranslationPrefs* prefs, QWidget* parent)
    : PreferencesEditor(parent), prefs_(prefs), editPrefs_(static_cast<FileTranslationPrefs*>(prefs->clone()))
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);

    table_ = new KvFileTable(this, 0);
    QTableWidget* table = table_->table();
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({tr("Global Name"), tr("Local Name")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->hide();
    const QFontMetrics metrics(table->font());
    table->verticalHeader()->setDefaultSectionSize(metrics.ascent() + metrics.descent() + 1);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(table_, &KvFileTable::cellChanged, this, &FileTranslationPrefsEditor::valueChanged);
    layout->addWidget(table_, 0, 0);

    refresh();
}

FileTranslationPrefsEditor::~FileTranslationPrefsEditor()
{
    delete editPrefs_;
}

void FileTranslationPrefsEditor::apply()
{
    if (*prefs_ != *editPrefs_)
        *prefs_ = *editPrefs_;
    refresh();
}

void FileTranslationPrefsEditor::revert()
{
    *editPrefs_ = *prefs_;
    refresh();
}

void FileTranslationPrefsEditor::refresh()
{
    QTableWidget* table = table_->table();
    const bool wasBlocked = table->blockSignals(true);
    const int pairs = static_cast<int>(editPrefs_->translations_.size());
    table->setRowCount(pairs + 1);
    for (int r = 0; r <= pairs; ++r) {
        for (int c = 0; c < 2; ++c) {
            QString text;
            if (r < pairs) {
                const auto& pair = editPrefs_->translations_[static_cast<size_t>(r)];
                text = QString::fromStdString(c == 0 ? pair.first : pair.second);
            }
            // Items are reused: refresh runs inside the table's own change
            // signal, and the edited item must outlive it.
            QTableWidgetItem* item = table->item(r, c);
            if (!item) {
                item = new QTableWidgetItem();
                table->setItem(r, c, item);
            }
            item->setText(text);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    table->blockSignals(wasBlocked);
}

void FileTranslationPrefsEditor::valueChanged(int, int)
{
    std::vector<FileTranslationPrefs::Translation> pairs;
    for (int r = 0; r < table_->table()->rowCount(); ++r) {
        const QString global = table_->cellText(r, 0);
        const QString local = table_->cellText(r, 1);
        if (!global.isEmpty() || !local.isEmpty())
            pairs.emplace_back(global.toStdString(), local.toStdString());
    }
    editPrefs_->translations_ = pairs;
    refresh();
}
