#pragma once

#include "clips/ImportItem.h"

#include <QAbstractItemModel>

#include <string>
#include <vector>

class RasterClip;
class Timecode;
class XMLElement;

// The queue of footage waiting to be imported, as a flat table model: one
// row per ImportItem, seven columns. The import panel shows and edits it and
// reports each import's progress into it; an item whose import id is set is
// being imported and refuses edits of its range, name and tape name.
//
// The list persists as an "importList" element of "importItem" children in
// its own file. Used on the GUI thread only.
class BatchImportList : public QAbstractItemModel
{
    Q_OBJECT
public:
    using ImportItem = ::ImportItem;

    enum Column : int
    {
        COLUMN_CLIP_NAME_ = 0,
        COLUMN_TYPE_ = 1,
        COLUMN_IN_ = 2,
        COLUMN_OUT_ = 3,
        COLUMN_DURATION_ = 4,
        COLUMN_LOCATION_ = 5,
        COLUMN_STATUS_ = 6,
        COLUMN_COUNT_ = 7
    };

    // What the Type column shows for a movie clip: "MOV" for QuickTime, else
    // "RED" for R3D, else "CRV" (our own format).
    static std::string movieTypeText(bool quicktime, bool r3d);

    explicit BatchImportList(QObject* parent = nullptr);
    ~BatchImportList() override;

    void setFileName(const std::string& path) { fileName_ = path; }
    const std::string& fileName() const { return fileName_; }
    bool timecodeDisplay() const { return timecodeDisplay_; }
    // Shows In, Out and Duration as timecodes.
    void setTimecodeDisplay(bool on);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Answers true for an edit the item refused (it is being imported), so
    // the view simply shows the unchanged value again.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A new "importList" element, owned by the caller.
    virtual XMLElement* getXML() const;
    // Replaces the items by the element's; false for no element or another
    // name. Sends no removal notice: the caller has announced it.
    virtual bool setXML(const XMLElement* element);

    // The item of a row, null for a row that does not exist.
    ImportItem* item(int row);
    const ImportItem* item(int row) const;
    // Only nil to an id or an id to nil.
    bool setItemImportId(int row, const UniqueId& id);
    bool setItemFrameRange(int row, int in, int out);
    bool setItemName(int row, const std::string& name);
    bool setItemTapeName(int row, const std::string& name);
    bool setItemImportStatus(int row, const std::string& status);
    bool setItemImportProgress(int row, int current, int first, int last);
    bool addItem(const ImportItem& item);
    bool addItems(const std::vector<ImportItem>& items);
    bool moveItemUp(int row);
    bool moveItemDown(int row);
    // The clip stays with whoever else holds a copy of the item.
    bool removeItem(int row);
    // Rows in ascending order; removed from the last entry backwards.
    bool removeItems(const std::vector<int>& rows);
    // With deleteClips, the items let go of their clips as they leave.
    bool clear(bool deleteClips);
    // A missing or unreadable file leaves the list empty; always true.
    bool load();
    // An empty list deletes the file unless keepEmpty is set.
    bool save(bool keepEmpty);

private:
    bool validRow(int row, const char* function) const;
    Timecode displayTimecode(const ImportItem& item) const;
    QString columnText(const ImportItem& item, int column) const;
    QString frameText(const ImportItem& item, long long value) const;
    bool readFrameValue(const ImportItem& item, const QString& text, int& value) const;
    void notifyRow(int row, int firstColumn, int lastColumn);

    std::vector<ImportItem> importList_;
    std::string fileName_;
    bool timecodeDisplay_ = false;
};
