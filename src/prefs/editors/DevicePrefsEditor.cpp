#include "prefs/editors/DevicePrefsEditor.h"

#include "prefs/DevicePrefs.h"
#include "qkv/QkvIntEditSlider.h"
#include "qkv/QkvSlider.h"
#include "utils/ScanInt.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

std::vector<DevicePrefsEditor::DeviceRecord> (*DevicePrefsEditor::listDeviceModules_)() = nullptr;

namespace {

QString yesNo(bool on)
{
    return on ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

DevicePrefsEditor::DeviceItem::DeviceItem(QTreeWidget* list, const DeviceRecord& record)
    : QTreeWidgetItem(list), fileName_(record.fileName), status_(record.status)
{
    setData(0, Qt::DisplayRole, QString::fromStdString(record.name));
    setData(1, Qt::DisplayRole, yesNo(record.loaded));
    setData(2, Qt::DisplayRole, yesNo(record.present));
    setData(3, Qt::DisplayRole, yesNo(record.active));
}

DevicePrefsEditor::DevicePrefsEditor(DevicePrefs* prefs, QWidget* parent)
    : PreferencesEditor(parent), prefs_(prefs), editPrefs_(static_cast<DevicePrefs*>(prefs->clone()))
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(5, 5, 5, 5);

    auto* grid = new QGridLayout();
    box->addLayout(grid);
    grid->addWidget(new QLabel(tr("Jog sensitivity"), this), 0, 0);
    slider_ = new QkvSlider(1, 360, 10, 1, Qt::Horizontal, this);
    grid->addWidget(slider_, 0, 1);
    edit_ = new QkvIntEditSlider(this);
    edit_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    edit_->setMinimum(slider_->minimum());
    edit_->setMaximum(slider_->maximum());
    edit_->setText(QString::number(editPrefs_->sensitivity_));
    grid->addWidget(edit_, 0, 2);

    box->addSpacing(30);

    deviceList_ = new QTreeWidget(this);
    deviceList_->setColumnCount(4);
    deviceList_->setHeaderLabels({tr("Name"), tr("Loaded"), tr("Present"), tr("Active")});
    deviceList_->header()->setSectionResizeMode(QHeaderView::Stretch);
    deviceList_->header()->setSectionsClickable(true);
    deviceList_->header()->setSortIndicatorShown(true);
    deviceList_->setRootIsDecorated(false);
    deviceList_->setAllColumnsShowFocus(true);
    // Rows stay in the handler's order until the user sorts them.
    connect(deviceList_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        deviceList_->sortItems(column, deviceList_->header()->sortIndicatorOrder());
    });
    box->addWidget(deviceList_);

    if (listDeviceModules_) {
        for (const DeviceRecord& record : listDeviceModules_())
            new DeviceItem(deviceList_, record);
    } else {
        unsupportedLabel_ = new QLabel(tr("Jog/shuttle devices are not supported on this system."), this);
        box->addWidget(unsupportedLabel_);
    }

    fileNameLabel_ = new QLabel(tr("Filename: "), this);
    box->addWidget(fileNameLabel_);
    statusLabel_ = new QLabel(tr("Status: "), this);
    box->addWidget(statusLabel_);

    connect(slider_, &QSlider::valueChanged, this, &DevicePrefsEditor::sensitivityChanged);
    connect(edit_, &QLineEdit::textChanged, this, &DevicePrefsEditor::sensitivityTextChanged);
    connect(deviceList_, &QTreeWidget::currentItemChanged, this, &DevicePrefsEditor::selectionChanged);

    refresh();
}

DevicePrefsEditor::~DevicePrefsEditor()
{
    delete editPrefs_;
}

void DevicePrefsEditor::apply()
{
    if (*prefs_ != *editPrefs_) {
        *prefs_ = *editPrefs_;
        refresh();
    }
}

void DevicePrefsEditor::revert()
{
    *editPrefs_ = *prefs_;
    refresh();
}

void DevicePrefsEditor::refresh()
{
    slider_->setValue(editPrefs_->sensitivity_);
    // A stored value outside the range that the slider already showed
    // clamped does not move it; it is clamped here all the same.
    if (editPrefs_->sensitivity_ != slider_->value())
        sensitivityChanged(slider_->value());
}

void DevicePrefsEditor::sensitivityChanged(int value)
{
    edit_->setText(QString::number(value));
    editPrefs_->sensitivity_ = value;
}

void DevicePrefsEditor::sensitivityTextChanged(QString text)
{
    int value = 0;
    if (!scanInt(text.toLatin1().constData(), value))
        return;
    // While the user types, "3" may be on its way to "30": numbers outside
    // the range wait until the field commits them (clamped).
    if (edit_->isModified() && (value < slider_->minimum() || value > slider_->maximum()))
        return;
    slider_->setValue(value);
}

void DevicePrefsEditor::selectionChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    const auto* item = dynamic_cast<DeviceItem*>(current);
    const QString fileName = item ? QString::fromStdString(item->fileName_) : QStringLiteral("UNKNOWN");
    const QString status = item ? QString::fromStdString(item->status_) : QStringLiteral("UNKNOWN");
    fileNameLabel_->setText(tr("Filename: %1").arg(fileName));
    statusLabel_->setText(tr("Status: %1").arg(status));
}
