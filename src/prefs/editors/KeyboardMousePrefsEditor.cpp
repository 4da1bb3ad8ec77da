#include "prefs/editors/KeyboardMousePrefsEditor.h"

#include "prefs/editors/KvKeyTable.h"
#include "prefs/KeyboardMap.h"
#include "prefs/KeyboardMapModule.h"
#include "prefs/MouseMap.h"
#include "qkv/PrintHtml.h"
#include "qkv/QkvFileDialog.h"
#include "qkv/QkvPushButton.h"
#include "utils/KvAssert.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

const char kFilter[] = "XML Preference File (*.xml)";

void setUpTable(QTableWidget* table, const QString& actionHeader)
{
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({actionHeader, KeyboardMousePrefsEditor::tr("Shortcut")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    const QFontMetrics metrics(table->font());
    table->verticalHeader()->setDefaultSectionSize(metrics.height());
}

// Puts (description, binding) into a row, reusing the row's items: the
// tables are refreshed from inside their own change signal, and the edited
// item must outlive it.
void setRow(QTableWidget* table, int row, const QString& description, const QString& binding, uint index)
{
    for (int column = 0; column < 2; ++column) {
        QTableWidgetItem* item = table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem();
            table->setItem(row, column, item);
        }
        item->setText(column == 0 ? description : binding);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        item->setData(Qt::UserRole, index);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (column == 1)
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
    }
}

class TableRebuild
{
public:
    explicit TableRebuild(QTableWidget* table) : table_(table), blocked_(table->blockSignals(true))
    {
        table_->setUpdatesEnabled(false);
    }
    ~TableRebuild()
    {
        table_->setUpdatesEnabled(true);
        table_->blockSignals(blocked_);
        table_->viewport()->update();
    }

private:
    QTableWidget* table_;
    bool blocked_;
};

struct PrintRow {
    QString description;
    QString binding;
};

// One section of the printout: blocks of up to three columns of `rows`
// actions each.
void appendSection(QString& html, int& anchor, const QString& title, const std::vector<PrintRow>& actions,
                   bool recomputeRowsPerBlock)
{
    const size_t n = actions.size();
    if (n == 0)
        return;
    auto rowsFor = [](size_t count) {
        const float columns = std::ceil(static_cast<float>(count) / 3.0f);
        return static_cast<size_t>(std::min(columns, 10000.0f));
    };
    size_t rows = rowsFor(n);
    size_t next = 0;
    bool firstBlock = true;
    while (next < n) {
        if (!firstBlock && recomputeRowsPerBlock)
            rows = rowsFor(n - next);
        firstBlock = false;
        html += QStringLiteral("\n\n\n");
        html += QStringLiteral("<h2><a name=\"%1\">%2</a></h2>\n\n").arg(anchor++).arg(title.toHtmlEscaped());
        html += QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"4\">\n<tr>\n");
        for (int column = 0; column < 3 && next < n; ++column) {
            html += QStringLiteral("\n<td valign=\"top\" class=\"table_wrapper\">\n");
            html += QStringLiteral("<table width=\"520\" border=\"%1\" cellspacing=\"0\" cellpadding=\"0\">\n").arg(1);
            for (size_t r = 0; r < rows && next < n; ++r, ++next) {
                html += QStringLiteral("<tr><td align=\"center\">");
                html += actions[next].description.toHtmlEscaped();
                html += QStringLiteral("</td><td width=\"30%\" align=\"center\">");
                html += actions[next].binding.toHtmlEscaped();
                html += QStringLiteral("</td></tr>\n");
            }
            html += QStringLiteral("</table>\n</td>\n");
        }
        html += QStringLiteral("</tr>\n</table>\n");
    }
}

} // namespace

void (*KeyboardMousePrefsEditor::warningHook_)(QWidget*, const QString&, const QString&) = nullptr;

KeyboardMousePrefsEditor::KeyboardMousePrefsEditor(KeyboardMousePrefs* prefs, QWidget* parent)
    : PreferencesEditor(parent), prefs_(prefs), editPrefs_(*prefs)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setMinimumHeight(150);
    layout->addWidget(splitter);

    mouseTable_ = new QTableWidget(splitter);
    setUpTable(mouseTable_, tr("Mouse Action"));
    connect(mouseTable_, &QTableWidget::cellChanged, this, &KeyboardMousePrefsEditor::mouseValueChanged);
    splitter->addWidget(mouseTable_);

    tabs_ = new QTabWidget(splitter);
    for (int m = 0; m < KeyboardMap::numModules(); ++m) {
        auto* table = new KvKeyTable(static_cast<uint>(m), tabs_);
        setUpTable(table, tr("Keyboard Action"));
        connect(table, &KvKeyTable::moduleValueChanged, this, &KeyboardMousePrefsEditor::keyValueChanged);
        tabs_->addTab(table, tr(KeyboardMap::module(m)->displayName().toUtf8().constData()));
    }
    splitter->addWidget(tabs_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(5);
    printButton_ = new QkvPushButton(tr("Print"), this);
    saveButton_ = new QkvPushButton(tr("Save As"), this);
    loadButton_ = new QkvPushButton(tr("Load"), this);
    resetButton_ = new QkvPushButton(tr("Reset All"), this);
    buttons->addWidget(printButton_);
    buttons->addWidget(saveButton_);
    buttons->addWidget(loadButton_);
    buttons->addStretch();
    buttons->addWidget(resetButton_);
    layout->addLayout(buttons);
    connect(printButton_, &QPushButton::clicked, this, &KeyboardMousePrefsEditor::printButton);
    connect(saveButton_, &QPushButton::clicked, this, &KeyboardMousePrefsEditor::saveButton);
    connect(loadButton_, &QPushButton::clicked, this, &KeyboardMousePrefsEditor::loadButton);
    connect(resetButton_, &QPushButton::clicked, this, &KeyboardMousePrefsEditor::resetButton);

    refresh();
}

KeyboardMousePrefsEditor::~KeyboardMousePrefsEditor() = default;

void KeyboardMousePrefsEditor::apply()
{
    if (*prefs_ != editPrefs_)
        *prefs_ = editPrefs_;
    refresh();
}

void KeyboardMousePrefsEditor::revert()
{
    editPrefs_ = *prefs_;
    refresh();
}

void KeyboardMousePrefsEditor::refresh()
{
    refreshMouseTable();
    for (int t = 0; t < tabs_->count(); ++t)
        if (auto* table = qobject_cast<KvKeyTable*>(tabs_->widget(t)))
            refreshKeyTable(table);
}

void KeyboardMousePrefsEditor::refreshMouseTable()
{
    TableRebuild rebuild(mouseTable_);
    int row = 0;
    for (int i = 0; i < MouseMap::size(); ++i) {
        const MouseAction& action = MouseMap::action(i);
        if (action.description.empty())
            continue;
        if (mouseTable_->rowCount() <= row)
            mouseTable_->setRowCount(row + 1);
        setRow(mouseTable_, row++, QString::fromStdString(action.description),
               QString::fromStdString(editPrefs_.getMouseString(static_cast<unsigned>(i))), static_cast<uint>(i));
    }
    mouseTable_->setRowCount(row);
}

void KeyboardMousePrefsEditor::refreshKeyTable(KvKeyTable* table)
{
    TableRebuild rebuild(table);
    // The flat position of the module's first entry.
    unsigned position = 0;
    const int modulePosition = static_cast<int>(table->modulePosition());
    for (int m = 0; m < modulePosition && m < KeyboardMap::numModules(); ++m)
        position += static_cast<unsigned>(KeyboardMap::module(m)->numEntries());
    const KeyboardMapModule* module = KeyboardMap::module(modulePosition);
    int row = 0;
    for (int e = 0; module && e < module->numEntries(); ++e, ++position) {
        const KeyboardMapKey& entry = module->entry(e);
        if (entry.description.empty())
            continue;
        if (table->rowCount() <= row)
            table->setRowCount(row + 1);
        setRow(table, row++, QString::fromStdString(entry.description),
               QString::fromStdString(editPrefs_.getKeyString(position)), position);
    }
    table->setRowCount(row);
}

void KeyboardMousePrefsEditor::keyValueChanged(uint modulePosition, int row, int col)
{
    KvKeyTable* table = nullptr;
    for (int t = 0; t < tabs_->count(); ++t) {
        QWidget* this_tab = tabs_->widget(t);
        KV_ASSERT(this_tab);
        auto* candidate = qobject_cast<KvKeyTable*>(this_tab);
        if (candidate && candidate->modulePosition() == modulePosition) {
            table = candidate;
            break;
        }
    }
    KV_ASSERT(table);
    if (!table)
        return;
    QTableWidgetItem* item = table->item(row, col);
    KV_ASSERT(item);
    if (!item)
        return;
    KV_ASSERT((item->data(Qt::UserRole).toUInt() < KeyboardMap::totalEntries()) && (col == 1));
    if (item->data(Qt::UserRole).toUInt() < KeyboardMap::totalEntries() && col == 1)
        editPrefs_.setKeyString(item->data(Qt::UserRole).toUInt(), item->text().toStdString());
    refresh();
}

void KeyboardMousePrefsEditor::mouseValueChanged(int row, int col)
{
    QTableWidgetItem* item = mouseTable_->item(row, col);
    KV_ASSERT(item);
    if (!item)
        return;
    const uint erow = item->data(Qt::UserRole).toUInt();
    const size_t numMouseEntries = editPrefs_.mouseBindings_.size();
    KV_ASSERT((erow < numMouseEntries) && (col == 1));
    if (erow < numMouseEntries && col == 1)
        editPrefs_.setMouseString(erow, item->text().toStdString());
    refresh();
}

void KeyboardMousePrefsEditor::resetButton()
{
    revert();
}

QString KeyboardMousePrefsEditor::bindingsHtml() const
{
    QString html;
    int anchor = 1;

    std::vector<PrintRow> mouse;
    for (int i = 0; i < MouseMap::size(); ++i) {
        const MouseAction& action = MouseMap::action(i);
        if (!action.description.empty())
            mouse.push_back({QString::fromStdString(action.description),
                             QString::fromStdString(editPrefs_.getMouseString(static_cast<unsigned>(i)))});
    }
    appendSection(html, anchor, tr("Mouse"), mouse, false);

    unsigned position = 0;
    for (int m = 0; m < KeyboardMap::numModules(); ++m) {
        const KeyboardMapModule* module = KeyboardMap::module(m);
        std::vector<PrintRow> keys;
        for (int e = 0; e < module->numEntries(); ++e, ++position) {
            const KeyboardMapKey& entry = module->entry(e);
            if (!entry.description.empty())
                keys.push_back({QString::fromStdString(entry.description),
                                QString::fromStdString(editPrefs_.getKeyString(position))});
        }
        appendSection(html, anchor, module->displayName(), keys, true);
    }
    return html;
}

void KeyboardMousePrefsEditor::printButton()
{
    printHtml(this, bindingsHtml(), 0, true);
}

void KeyboardMousePrefsEditor::warn(const QString& text)
{
    const QString title = tr("Preferences");
    if (warningHook_)
        warningHook_(this, title, text);
    else
        QMessageBox::warning(this, title, text, QMessageBox::Ok);
}

void KeyboardMousePrefsEditor::saveButton()
{
    QString path = QkvFileDialog::getSaveFileName(this, tr("Choose a file"), QStringLiteral("keyMousePrefs.xml"),
                                                  tr(kFilter));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".xml"), Qt::CaseSensitive))
        path += QLatin1String(".xml");
    XMLDocument document;
    document.setRootElement(editPrefs_.getXML());
    if (!document.writeFile(QFile::encodeName(path).toStdString()))
        warn(tr("Failed to save XML preference file."));
}

void KeyboardMousePrefsEditor::loadButton()
{
    const QString path = QkvFileDialog::getOpenFileName(this, tr("Choose a file"), QString(), tr(kFilter));
    if (path.isEmpty())
        return;
    FILE* file = SafeInputFile::openStream(QFile::encodeName(path).toStdString());
    if (!file) {
        warn(tr("Failed to load XML preference file."));
        return;
    }
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
    std::fclose(file);
    if (!root) {
        warn(tr("Failed to load XML preference file."));
        return;
    }
    editPrefs_.setXML(root.get());
    refresh();
}
