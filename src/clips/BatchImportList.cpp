#include "clips/BatchImportList.h"

#include "clips/Clip.h"
#include "clips/FileRasterClip.h"
#include "clips/MovieRasterClip.h"
#include "clips/RasterClip.h"
#include "fileio/RasterFileIO.h"
#include "utils/FileLocations.h"
#include "utils/KvAssert.h"
#include "utils/SequenceFileName.h"
#include "utils/Timecode.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <algorithm>
#include <climits>
#include <charconv>
#include <cstdio>

namespace {


Timecode projectFrameRate()
{
    if (const Clip::DefaultFrameRateSource source = Clip::defaultFrameRateSource())
        return source();
    return Timecode(0, 24, 1);
}

// A frame number or count as "%d" prints it.
QString decimal(long long value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

bool isFrameColumn(int column)
{
    return column == BatchImportList::COLUMN_IN_ || column == BatchImportList::COLUMN_OUT_ ||
           column == BatchImportList::COLUMN_DURATION_;
}

} // namespace

std::string BatchImportList::movieTypeText(bool quicktime, bool r3d)
{
    if (quicktime)
        return "MOV";
    if (r3d)
        return "RED";
    return "CRV";
}

BatchImportList::BatchImportList(QObject* parent)
    : QAbstractItemModel(parent)
{
}

BatchImportList::~BatchImportList() = default;

void BatchImportList::setTimecodeDisplay(bool on)
{
    if (on == timecodeDisplay_)
        return;
    timecodeDisplay_ = on;
    if (!importList_.empty())
        emit dataChanged(index(0, COLUMN_IN_), index(rowCount() - 1, COLUMN_DURATION_));
}

QModelIndex BatchImportList::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= COLUMN_COUNT_)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex BatchImportList::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int BatchImportList::rowCount(const QModelIndex& parent) const
{
    // A flat table: items have no children of their own.
    if (parent.isValid())
        return 0;
    return static_cast<int>(importList_.size());
}

int BatchImportList::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return COLUMN_COUNT_;
}

Timecode BatchImportList::displayTimecode(const ImportItem& item) const
{
    Timecode timecode = projectFrameRate();
    if (item.clip())
        timecode.setFrameRate(item.clip()->frameRate());
    else if (item.frameRate() > 0.0f)
        timecode.setFrameRate(item.frameRate());
    return timecode;
}

QString BatchImportList::frameText(const ImportItem& item, long long value) const
{
    if (!timecodeDisplay_)
        return decimal(value);
    Timecode timecode = displayTimecode(item);
    timecode.setFrameNumber(static_cast<unsigned>(value));
    return QString::fromStdString(timecode.toString());
}

QString BatchImportList::columnText(const ImportItem& item, int column) const
{
    const RasterClip* clip = item.clip();
    switch (column) {
    case COLUMN_CLIP_NAME_:
        return QString::fromStdString(item.name());
    case COLUMN_TYPE_: {
        if (!clip)
            return QString();
        const std::string& type = clip->typeName();
        if (type == "FileRasterClip") {
            const RasterFileIO* format = static_cast<const FileRasterClip*>(clip)->fileFormat();
            return format ? QString::fromStdString(format->getName()) : QString();
        }
        if (type == "MovieRasterClip") {
            const auto* movie = dynamic_cast<const MovieRasterClip*>(clip);
            return movie ? QString::fromStdString(movieTypeText(movie->isQuicktime(), movie->isR3D())) : QString();
        }
        if (type == "AudioRasterClip")
            return QStringLiteral("AUD");
        kvAssertionFailed(__FILE__, __LINE__, "BatchImportList::data", "false");
        return QString();
    }
    case COLUMN_IN_:
        return frameText(item, item.in());
    case COLUMN_OUT_:
        return frameText(item, item.out());
    case COLUMN_DURATION_:
        // 64-bit: a range spanning every frame number has more frames than
        // an int counts.
        return frameText(item, static_cast<long long>(item.out()) - item.in() + 1);
    case COLUMN_LOCATION_: {
        if (!clip)
            return QString::fromStdString(item.tapeName());
        const std::string& type = clip->typeName();
        const SequenceFileName name = clip->getFileName();
        if (type == "FileRasterClip")
            return QString::fromStdString(name.getPath(SFN_DIRECTORY | SFN_BASE_NAME | SFN_EXTENSION));
        if (type == "MovieRasterClip" || type == "AudioRasterClip")
            return QString::fromStdString(name.getPath(SFN_FULL_PATH));
        return QString();
    }
    case COLUMN_STATUS_:
        return QString::fromStdString(item.importStatus());
    default:
        return QString();
    }
}

QVariant BatchImportList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return columnText(importList_[static_cast<size_t>(index.row())], index.column());
    case Qt::TextAlignmentRole:
        if (isFrameColumn(index.column()))
            return QVariant::fromValue(timecodeDisplay_ ? Qt::Alignment(Qt::AlignCenter)
                                                        : Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

bool BatchImportList::readFrameValue(const ImportItem& item, const QString& text, int& value) const
{
    const std::string bytes = text.toStdString();
    if (!timecodeDisplay_)
        return ImportItem::readDecimal(bytes, value);
    Timecode timecode = displayTimecode(item);
    if (!timecode.isValid(bytes))
        return false;
    timecode.setFromString(bytes);
    value = static_cast<int>(timecode.getFrameNumber());
    return true;
}

bool BatchImportList::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole)
        return false;
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return false;
    const QString text = value.toString();
    const int column = index.column();
    if (!(column == COLUMN_CLIP_NAME_ || isFrameColumn(column)))
        kvAssertionFailed(__FILE__, __LINE__, "BatchImportList::setData",
                          "(index.column() == COLUMN_CLIP_NAME_) || (index.column() == COLUMN_IN_) || "
                          "(index.column() == COLUMN_OUT_) || (index.column() == COLUMN_DURATION_)");
    const int row = index.row();
    const ImportItem& item = importList_[static_cast<size_t>(row)];

    if (column == COLUMN_CLIP_NAME_) {
        setItemName(row, text.toStdString());
        emit dataChanged(index, index);
        return true;
    }
    if (isFrameColumn(column)) {
        int first = 0;
        int last = 0;
        if (item.clip())
            item.clip()->getFrameRange(first, last);
        int in = item.in();
        int out = item.out();
        if (column == COLUMN_IN_) {
            readFrameValue(item, text, in);
            if (out < in)
                out = in;
        } else if (column == COLUMN_OUT_) {
            readFrameValue(item, text, out);
            if (out < in)
                in = out;
        } else {
            // 64-bit arithmetic: durations and ends near the integer limits
            // must not overflow; the end is kept within the frame numbers.
            const long long current = static_cast<long long>(out) - in + 1;
            int duration = static_cast<int>(std::clamp<long long>(current, INT32_MIN, INT32_MAX));
            if (readFrameValue(item, text, duration)) {
                const long long end = static_cast<long long>(in) + duration - 1;
                out = static_cast<int>(std::clamp<long long>(end, INT32_MIN, INT32_MAX));
            }
        }
        if (item.clip()) {
            out = std::max(first, std::min(out, last));
            in = std::min(out, std::max(first, std::min(in, last)));
        }
        setItemFrameRange(row, in, out);
        notifyRow(row, COLUMN_IN_, COLUMN_DURATION_);
        return true;
    }
    if (column == COLUMN_LOCATION_) {
        if (item.clip())
            return false;
        setItemTapeName(row, text.toStdString());
        emit dataChanged(index, index);
        return true;
    }
    return false;
}

QVariant BatchImportList::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const kHeaders[COLUMN_COUNT_] = {"Clip Name", "Type",     "In",    "Out",
                                                        "Duration",  "Location", "Status"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < COLUMN_COUNT_)
        return QString::fromLatin1(kHeaders[section]);
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags BatchImportList::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    if (index.isValid() && (index.column() == COLUMN_CLIP_NAME_ || isFrameColumn(index.column())))
        result |= Qt::ItemIsEditable;
    return result;
}

XMLElement* BatchImportList::getXML() const
{
    auto* element = new XMLElement("importList");
    for (const ImportItem& item : importList_)
        element->addChild(item.getXML());
    return element;
}

bool BatchImportList::setXML(const XMLElement* element)
{
    importList_.clear();
    if (!element || element->getName() != "importList")
        return false;
    std::vector<ImportItem> items;
    for (int i = 0; i < element->getNumChildren(); ++i) {
        ImportItem item;
        if (item.setXML(*element->getChild(i)))
            items.push_back(item);
    }
    if (!items.empty()) {
        beginInsertRows(QModelIndex(), 0, static_cast<int>(items.size()) - 1);
        importList_ = std::move(items);
        endInsertRows();
    }
    return true;
}

bool BatchImportList::validRow(int row, const char* function) const
{
    if (row >= 0 && static_cast<size_t>(row) < importList_.size())
        return true;
    kvAssertionFailed(__FILE__, __LINE__, function, "idx < importList_.size()");
    return false;
}

BatchImportList::ImportItem* BatchImportList::item(int row)
{
    if (!validRow(row, "BatchImportList::item"))
        return nullptr;
    return &importList_[static_cast<size_t>(row)];
}

const BatchImportList::ImportItem* BatchImportList::item(int row) const
{
    if (!validRow(row, "BatchImportList::item"))
        return nullptr;
    return &importList_[static_cast<size_t>(row)];
}

void BatchImportList::notifyRow(int row, int firstColumn, int lastColumn)
{
    emit dataChanged(index(row, firstColumn), index(row, lastColumn));
}

bool BatchImportList::setItemImportId(int row, const UniqueId& id)
{
    if (!validRow(row, "BatchImportList::setItemImportId"))
        return false;
    ImportItem& entry = importList_[static_cast<size_t>(row)];
    if (entry.importId().isNil() == id.isNil())
        return false;
    entry.setImportId(id);
    notifyRow(row, COLUMN_CLIP_NAME_, COLUMN_STATUS_);
    return true;
}

bool BatchImportList::setItemFrameRange(int row, int in, int out)
{
    if (!validRow(row, "BatchImportList::setItemFrameRange"))
        return false;
    ImportItem& entry = importList_[static_cast<size_t>(row)];
    if (!entry.importId().isNil())
        return false;
    entry.setFrameRange(in, out);
    notifyRow(row, COLUMN_IN_, COLUMN_DURATION_);
    return true;
}

bool BatchImportList::setItemName(int row, const std::string& name)
{
    if (!validRow(row, "BatchImportList::setItemName"))
        return false;
    ImportItem& entry = importList_[static_cast<size_t>(row)];
    if (!entry.importId().isNil() || entry.name() == name)
        return false;
    entry.setName(name);
    notifyRow(row, COLUMN_CLIP_NAME_, COLUMN_CLIP_NAME_);
    return true;
}

bool BatchImportList::setItemTapeName(int row, const std::string& name)
{
    if (!validRow(row, "BatchImportList::setItemTapeName"))
        return false;
    ImportItem& entry = importList_[static_cast<size_t>(row)];
    if (!entry.importId().isNil() || entry.tapeName() == name)
        return false;
    entry.setTapeName(name);
    notifyRow(row, COLUMN_LOCATION_, COLUMN_LOCATION_);
    return true;
}

bool BatchImportList::setItemImportStatus(int row, const std::string& status)
{
    if (!validRow(row, "BatchImportList::setItemImportStatus"))
        return false;
    ImportItem& entry = importList_[static_cast<size_t>(row)];
    if (entry.importStatus() == status)
        return false;
    entry.setImportStatus(status);
    notifyRow(row, COLUMN_STATUS_, COLUMN_STATUS_);
    return true;
}

bool BatchImportList::setItemImportProgress(int row, int current, int first, int last)
{
    if (!validRow(row, "BatchImportList::setItemImportProgress"))
        return false;
    ImportItem& entry = importList_[static_cast<size_t>(row)];
    int c = 0;
    int f = 0;
    int l = 0;
    entry.getImportProgress(c, f, l);
    if (c == current && f == first && l == last)
        return false;
    entry.setImportProgress(current, first, last);
    notifyRow(row, COLUMN_STATUS_, COLUMN_STATUS_);
    return true;
}

bool BatchImportList::addItem(const ImportItem& item)
{
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    importList_.push_back(item);
    endInsertRows();
    return true;
}

bool BatchImportList::addItems(const std::vector<ImportItem>& items)
{
    if (items.empty())
        return true;
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row + static_cast<int>(items.size()) - 1);
    importList_.insert(importList_.end(), items.begin(), items.end());
    endInsertRows();
    return true;
}

bool BatchImportList::moveItemUp(int row)
{
    if (!(row > 0 && static_cast<size_t>(row) < importList_.size())) {
        kvAssertionFailed(__FILE__, __LINE__, "BatchImportList::moveItemUp", "(idx > 0) && (idx < importList_.size())");
        return true;
    }
    emit layoutAboutToBeChanged();
    std::swap(importList_[static_cast<size_t>(row) - 1], importList_[static_cast<size_t>(row)]);
    emit layoutChanged();
    emit dataChanged(index(row - 1, COLUMN_CLIP_NAME_), index(row, COLUMN_STATUS_));
    return true;
}

bool BatchImportList::moveItemDown(int row)
{
    if (!(row >= 0 && static_cast<size_t>(row) + 1 < importList_.size())) {
        kvAssertionFailed(__FILE__, __LINE__, "BatchImportList::moveItemDown", "idx < importList_.size() - 1");
        return true;
    }
    emit layoutAboutToBeChanged();
    std::swap(importList_[static_cast<size_t>(row)], importList_[static_cast<size_t>(row) + 1]);
    emit layoutChanged();
    emit dataChanged(index(row, COLUMN_CLIP_NAME_), index(row + 1, COLUMN_STATUS_));
    return true;
}

bool BatchImportList::removeItem(int row)
{
    if (!validRow(row, "BatchImportList::removeItem"))
        return true;
    if (!importList_[static_cast<size_t>(row)].importId().isNil())
        kvAssertionFailed(__FILE__, __LINE__, "BatchImportList::removeItem", "importList_[idx].importId().isNull()");
    beginRemoveRows(QModelIndex(), row, row);
    importList_.erase(importList_.begin() + row);
    endRemoveRows();
    return true;
}

bool BatchImportList::removeItems(const std::vector<int>& rows)
{
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int row = *it;
        if (!validRow(row, "BatchImportList::removeItems"))
            continue;
        if (!importList_[static_cast<size_t>(row)].importId().isNil())
            kvAssertionFailed(__FILE__, __LINE__, "BatchImportList::removeItems",
                              "importList_[idx].importId().isNull()");
        beginRemoveRows(QModelIndex(), row, row);
        importList_.erase(importList_.begin() + row);
        endRemoveRows();
    }
    if (!importList_.empty())
        emit dataChanged(index(0, COLUMN_CLIP_NAME_), index(rowCount() - 1, COLUMN_STATUS_));
    return true;
}

bool BatchImportList::clear(bool deleteClips)
{
    if (importList_.empty())
        return true;
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    while (!importList_.empty()) {
        if (deleteClips)
            importList_.back().releaseClip();
        importList_.pop_back();
    }
    endRemoveRows();
    return true;
}

bool BatchImportList::load()
{
    if (!importList_.empty()) {
        beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
        importList_.clear();
        endRemoveRows();
    }
    const std::string path = FileLocations::expandPath(fileName_);
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        XMLParser parser;
        XMLElement* root = parser.parse(file, 2048);
        std::fclose(file);
        if (root) {
            setXML(root);
            delete root;
        }
    }
    if (!importList_.empty())
        emit dataChanged(index(0, COLUMN_CLIP_NAME_), index(rowCount() - 1, COLUMN_STATUS_));
    return true;
}

bool BatchImportList::save(bool keepEmpty)
{
    const std::string path = FileLocations::expandPath(fileName_);
    if (!importList_.empty() || keepEmpty) {
        XMLDocument document;
        document.setRootElement(getXML());
        return document.writeFile(path);
    }
    std::remove(path.c_str());
    return true;
}
