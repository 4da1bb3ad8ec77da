#pragma once

#include <QAbstractListModel>

#include <memory>
#include <string>
#include <vector>

class ColourLUT;
class UniqueId;

// The project's library of stored grades (ASC CDL and film grading LUTs in
// practice) as a one-column list: names for display and editing, thumbnails
// as decorations. The model owns its entries, which are clones of what was
// added; an id appears at most once. GUI thread only.
class ASCCDLLUTListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ASCCDLLUTListModel(QObject* parent = nullptr);
    ~ASCCDLLUTListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Renames the entry (Qt::EditRole only).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The entry of a valid top-level index, else null; the model keeps it.
    ColourLUT* getLut(const QModelIndex& index) const;
    // Appends a clone unless an entry has the same id; true either way.
    bool addLut(const ColourLUT& lut);
    // Assigns the LUT to the entry with the id. False when no entry has the
    // id, or when that entry is of another kind (it keeps its settings).
    bool updateLut(const UniqueId& id, const ColourLUT& lut);
    // Deletes the entry with the id; whether one was removed.
    bool removeLut(const UniqueId& id);
    void clear();
    // A new model holding clones of the entries of that type (exact match),
    // with the same ids.
    std::unique_ptr<ASCCDLLUTListModel> createFilteredModel(const std::string& type) const;

private:
    std::vector<std::unique_ptr<ColourLUT>> luts_;
};
