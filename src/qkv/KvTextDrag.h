#pragma once

#include <string>
#include <vector>

#include <QDrag>
#include <QString>

#include "utils/Timecode.h"
#include "utils/UniqueId.h"

class QDropEvent;
class QMimeData;
class QWidget;

// The payload of every drag between the program's panels: one line of
// Latin-1 text, the header "Quessa-1.0" followed by typed records, each
// " ###" and a body of double-quoted keyword and fields:
//
//   Quessa-1.0 ### "clip" "<id>" "0" "100" "4294967295"
//
// Drag sources append records; drop targets rebuild the object from the
// drop event and read the records by kind. Field texts are never escaped,
// so a double quote or "###" inside a name splits it when read back.
class KvTextDrag : public QDrag
{
    Q_OBJECT

public:
    // Record kinds; NONE_ is "no record at that index" or an unknown body.
    enum InfoType {
        CLIP_ = 0,
        DELETED_CLIP_ = 1,
        EXTERNAL_CLIP_ = 2,
        AUDIO_ = 3,
        EXTERNAL_AUDIO_ = 4,
        SEQUENCE_ = 5,
        SLUG_ = 6,
        TRANSITION_ = 7,
        CLIP_MOVE_ = 8,
        DIRECTORY_ = 9,
        SCENE_ = 10,
        EFFECT_ = 11,
        MODEL_ = 12,
        SCRIPT_ = 13,
        EXPORT_FORMAT_ = 14,
        NONE_ = 15
    };

    // A project clip with the dragged frame range. Read back, the timecode is
    // always unset.
    struct ClipInfo
    {
        UniqueId id_;
        int start_ = 0;
        int length_ = 0;
        Timecode timecode_;
    };

    // The header of every payload and the mime format it travels as.
    static constexpr QLatin1StringView header{"Quessa-1.0"};

    // A drag started from source (which also becomes its parent).
    explicit KvTextDrag(QWidget* source);
    // A payload built in memory that never becomes a system drag.
    KvTextDrag();
    // Takes over a payload text; record positions are found by scanning.
    explicit KvTextDrag(const QString& text);
    // Copies the payload only, none of the drag state.
    KvTextDrag(const KvTextDrag& other);
    // Decodes a drag-enter, drag-move or drop event: the own format, plain
    // text, or dropped folder URLs (which become directory records).
    explicit KvTextDrag(const QDropEvent* event);
    ~KvTextDrag() override;

    KvTextDrag& operator=(const KvTextDrag&) = delete;

    QString text() const { return text_; }
    // Records in the payload; 0 when the text lacks the header.
    int count() const;
    // Kind of record i; NONE_ for an index outside 0..count()-1.
    int infoType(int i) const;
    int itemType(int i) const { return infoType(i); }
    // Body of record i (the text after its "###"); 0 <= i < number of records.
    QString itemAtPos(int i) const;

    void clear();

    void addClip(const ClipInfo& info);
    void addDirectory(const std::string& path);

    // The clip record at i; a nil id when record i is not a clip.
    ClipInfo clipRecord(int i) const;
    // The 8-bit path of the directory record at i; empty for other kinds.
    std::string directoryPath(int i) const;

    // Rebuilds positions from text: one entry just after every "###".
    static void findItems(const QString& text, std::vector<int>& positions);

    // Puts the payload into mime data and runs the drag with the copy action.
    Qt::DropAction startDrag();

private:
    bool textFromMimeData(const QMimeData* data, QString& text) const;
    void decode(const QMimeData* data);
    void appendRecord(const char* keyword, const QStringList& fields);
    // Piece n of record i's body cut at double quotes; empty beyond the end.
    QString piece(int i, int n) const;

    QString text_;
    std::vector<int> itemPos_;
};
