#include "ui/KvFileTable.h"

#include "qkv/ButtonIcons.h"
#include "qkv/QkvFileDialog.h"

#include <QBoxLayout>
#include <QTableWidget>
#include <QToolButton>

namespace {

const char* const kLocateTip = "Browse to a directory on disk and add it to the list";

QString& lastFolderText()
{
    static QString folder;
    return folder;
}

QString stripTrailingSeparators(QString text)
{
    while (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\')))
        text.chop(1);
    return text;
}

} // namespace

KvFileTable::KvFileTable(QWidget* parent, int buttonBeside) : QWidget(parent)
{
    table_ = new QTableWidget(this);
    button_ = new QToolButton(this);
    button_->setText(tr("Locate"));
    button_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setWidgetToolTip(button_, tr(kLocateTip));

    QBoxLayout* layout = nullptr;
    QBoxLayout* buttonBox = nullptr;
    if (buttonBeside) {
        layout = new QHBoxLayout(this);
        buttonBox = new QVBoxLayout();
    } else {
        layout = new QVBoxLayout(this);
        buttonBox = new QHBoxLayout();
    }
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    layout->addSpacing(5);
    buttonBox->addStretch();
    buttonBox->addWidget(button_);
    layout->addLayout(buttonBox);

    connect(table_, &QTableWidget::cellChanged, this, &KvFileTable::slotValueChanged);
    connect(button_, &QToolButton::clicked, this, &KvFileTable::slotLocatePressed);
}

KvFileTable::~KvFileTable() = default;

QString KvFileTable::text(int row, int column) const
{
    const QTableWidgetItem* item = table_->item(row, column);
    return item ? item->text() : QString();
}

void KvFileTable::setButtonText(const QString& text)
{
    button_->setText(text);
    button_->setToolTip(text);
    setWidgetToolTip(button_, tr(kLocateTip));
}

QString KvFileTable::lastFolder()
{
    return lastFolderText();
}

void KvFileTable::slotValueChanged(int row, int column)
{
    if (row < 0 || column < 0 || row >= table_->rowCount() || column >= table_->columnCount())
        return;
    const bool wasBlocked = table_->blockSignals(true);
    if (QTableWidgetItem* item = table_->item(row, column)) {
        const QString stripped = stripTrailingSeparators(item->text());
        if (stripped != item->text())
            item->setText(stripped);
    }
    table_->blockSignals(wasBlocked);
    emit cellChanged(row, column);
}

void KvFileTable::slotLocatePressed()
{
    int row = table_->currentRow();
    int column = table_->currentColumn();
    if (row < 0)
        row = 0;
    if (column < 0)
        column = 0;
    if (row >= table_->rowCount() || column >= table_->columnCount())
        return;

    QString start = text(row, column);
    if (start.isEmpty())
        start = lastFolderText();
    const QString chosen = QkvFileDialog::getExistingDirectory(this, tr("Select a path"), start,
                                                               QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return;
    const QString folder = stripTrailingSeparators(chosen);
    lastFolderText() = folder;

    QTableWidgetItem* item = table_->item(row, column);
    if (!item) {
        // Users fill their cells; a missing one is created rather than lost.
        item = new QTableWidgetItem();
        table_->setItem(row, column, item);
    }
    // The table reports the change through slotValueChanged, which emits
    // cellChanged once; users are told a second time here, as they always were.
    item->setText(folder);
    emit cellChanged(row, column);
}
