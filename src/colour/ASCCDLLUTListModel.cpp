#include "colour/ASCCDLLUTListModel.h"

#include "colour/ColourLUT.h"
#include "raster/Raster.h"

#include <QImage>
#include <QPixmap>
#include <QSize>

namespace {

constexpr int kThumbnailWidth = 75;
constexpr int kThumbnailHeight = 42;

int byteOf(float value)
{
    const float v = value * 255.9f;
    // "Not above 0" so that NaN is black too.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : int(v);
}

// The entry's thumbnail as an opaque picture, rows flipped (the raster's
// first row is the bottom line); black without a thumbnail.
QImage thumbnailImage(const ColourLUT& lut)
{
    const Raster* raster = lut.getThumbnail();
    if (!raster || !raster->hasPixels()) {
        QImage image(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32);
        image.fill(QColor(0, 0, 0));
        return image;
    }
    const int width = raster->width();
    const int height = raster->height();
    QImage image(width, height, QImage::Format_RGB32);
    const int x0 = raster->extents().x0;
    const int y0 = raster->extents().y0;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(height - 1 - y));
        for (int x = 0; x < width; ++x) {
            float r = 0.0f, g = 0.0f, b = 0.0f;
            raster->getRGB(x0 + x, y0 + y, r, g, b);
            line[x] = qRgb(byteOf(r), byteOf(g), byteOf(b));
        }
    }
    return image;
}

} // namespace

ASCCDLLUTListModel::ASCCDLLUTListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

ASCCDLLUTListModel::~ASCCDLLUTListModel()
{
    clear();
}

int ASCCDLLUTListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(luts_.size());
}

QVariant ASCCDLLUTListModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model() || size_t(index.row()) >= luts_.size())
        return QVariant();
    if (index.column() != 0)
        return QVariant();
    const ColourLUT& lut = *luts_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(lut.getName());
    case Qt::DecorationRole:
        return QPixmap::fromImage(thumbnailImage(lut));
    case Qt::SizeHintRole:
        return QSize(85, 62);
    default:
        return QVariant();
    }
}

Qt::ItemFlags ASCCDLLUTListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

bool ASCCDLLUTListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.parent().isValid())
        return false;
    if (index.row() < 0 || size_t(index.row()) >= luts_.size())
        return false;
    luts_[size_t(index.row())]->setName(value.toString().toUtf8().toStdString());
    emit dataChanged(index, index);
    return true;
}

ColourLUT* ASCCDLLUTListModel::getLut(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || size_t(index.row()) >= luts_.size())
        return nullptr;
    return luts_[size_t(index.row())].get();
}

bool ASCCDLLUTListModel::addLut(const ColourLUT& lut)
{
    for (const auto& entry : luts_)
        if (entry->getId() == lut.getId())
            return true;
    const int row = int(luts_.size());
    beginInsertRows(QModelIndex(), row, row);
    luts_.emplace_back(lut.clone());
    endInsertRows();
    return true;
}

bool ASCCDLLUTListModel::updateLut(const UniqueId& id, const ColourLUT& lut)
{
    for (size_t row = 0; row < luts_.size(); ++row) {
        ColourLUT& entry = *luts_[row];
        if (entry.getId() != id)
            continue;
        // Assigning another kind would read settings the given LUT does not
        // have; a grade keeps its kind.
        if (entry.type() != lut.type())
            return false;
        entry = lut;
        const QModelIndex changed = index(int(row), 0);
        emit dataChanged(changed, changed);
        return true;
    }
    return false;
}

bool ASCCDLLUTListModel::removeLut(const UniqueId& id)
{
    bool removed = false;
    for (size_t row = 0; row < luts_.size();) {
        if (luts_[row]->getId() != id) {
            ++row;
            continue;
        }
        beginRemoveRows(QModelIndex(), int(row), int(row));
        luts_.erase(luts_.begin() + std::ptrdiff_t(row));
        endRemoveRows();
        removed = true;
    }
    return removed;
}

void ASCCDLLUTListModel::clear()
{
    if (luts_.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(luts_.size()) - 1);
    while (!luts_.empty())
        luts_.pop_back();
    endRemoveRows();
}

std::unique_ptr<ASCCDLLUTListModel> ASCCDLLUTListModel::createFilteredModel(const std::string& type) const
{
    auto filtered = std::make_unique<ASCCDLLUTListModel>();
    for (const auto& entry : luts_)
        if (entry->type() == type)
            filtered->addLut(*entry);
    return filtered;
}
