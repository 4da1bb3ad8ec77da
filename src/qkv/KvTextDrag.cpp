#include "qkv/KvTextDrag.h"

#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include "utils/KvAssert.h"

namespace {

// Keywords by kind, in kind order; a body matches when it starts with
// ' "keyword"' (the closing quote keeps "clip" from matching "clipmove").
const char* const kKeywords[] = {"clip",     "deletedclip", "externalclip", "audio", "externalaudio",
                                 "sequence", "slug",        "transition",   "clipmove", "directory",
                                 "scene",    "effect",      "model",        "script", "exportformat"};

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Percent-decodes a dropped line byte by byte: "%20" becomes a space, and an
// encoded multi-byte character becomes one character per byte, which is how
// the 8-bit payload carries file names. A "%" not followed by two hex digits
// stays as it is, so a malformed URL cannot smuggle a NUL into a path.
QString percentDecode(const QString& line)
{
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('%') && i + 2 < line.size()) {
            const int high = hexDigit(line[i + 1]);
            const int low = hexDigit(line[i + 2]);
            if (high >= 0 && low >= 0) {
                out.append(QChar(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.append(line[i]);
    }
    return out;
}

int toInt32(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

KvTextDrag::KvTextDrag(QWidget* source) : QDrag(source)
{
    clear();
}

KvTextDrag::KvTextDrag() : QDrag(nullptr)
{
    clear();
}

KvTextDrag::KvTextDrag(const QString& text) : QDrag(nullptr), text_(text)
{
    findItems(text_, itemPos_);
}

KvTextDrag::KvTextDrag(const KvTextDrag& other) : QDrag(nullptr), text_(other.text_), itemPos_(other.itemPos_)
{
}

KvTextDrag::KvTextDrag(const QDropEvent* event) : QDrag(nullptr)
{
    decode(event ? event->mimeData() : nullptr);
}

KvTextDrag::~KvTextDrag() = default;

int KvTextDrag::count() const
{
    return text_.startsWith(header) ? int(itemPos_.size()) : 0;
}

int KvTextDrag::infoType(int i) const
{
    if (i < 0 || i >= count())
        return NONE_;
    const QString body = itemAtPos(i);
    for (int kind = 0; kind < NONE_; ++kind) {
        const QString prefix = QStringLiteral(" \"") + QLatin1String(kKeywords[kind]) + QLatin1Char('"');
        if (body.startsWith(prefix))
            return kind;
    }
    return NONE_;
}

QString KvTextDrag::itemAtPos(int i) const
{
    const int sz = int(itemPos_.size());
    KV_ASSERT(i < sz);
    if (i < 0 || i >= sz)
        return QString();
    const int start = itemPos_[size_t(i)];
    if (i + 1 == sz)
        return text_.mid(start);
    return text_.mid(start, itemPos_[size_t(i) + 1] - start - 4);
}

void KvTextDrag::clear()
{
    itemPos_.clear();
    text_ = QString(header);
}

void KvTextDrag::appendRecord(const char* keyword, const QStringList& fields)
{
    itemPos_.push_back(int(text_.size()) + 4);
    QString record = QStringLiteral(" ### \"") + QLatin1String(keyword) + QLatin1Char('"');
    for (const QString& field : fields)
        record += QStringLiteral(" \"") + field + QLatin1Char('"');
    text_ += record;
}

void KvTextDrag::addClip(const ClipInfo& info)
{
    appendRecord("clip", {QString::fromLatin1(info.id_.toString()), QString::number(info.start_),
                          QString::number(info.length_), QString::number(info.timecode_.getFrameNumber())});
}

void KvTextDrag::addDirectory(const std::string& path)
{
    appendRecord("directory", {QString::fromLatin1(path)});
}

QString KvTextDrag::piece(int i, int n) const
{
    const QStringList pieces = itemAtPos(i).split(QLatin1Char('"'));
    return n < pieces.size() ? pieces[n] : QString();
}

KvTextDrag::ClipInfo KvTextDrag::clipRecord(int i) const
{
    ClipInfo info;
    if (infoType(i) != CLIP_)
        return info;
    info.id_.setFromString(piece(i, 3).toStdString());
    info.start_ = toInt32(piece(i, 5));
    info.length_ = toInt32(piece(i, 7));
    return info;
}

std::string KvTextDrag::directoryPath(int i) const
{
    if (infoType(i) != DIRECTORY_)
        return std::string();
    return piece(i, 3).toLatin1().toStdString();
}

void KvTextDrag::findItems(const QString& text, std::vector<int>& positions)
{
    positions.clear();
    const QString marker = QStringLiteral("###");
    qsizetype p = text.indexOf(marker, 0);
    while (p >= 0) {
        positions.push_back(int(p + 3));
        p = text.indexOf(marker, p + 3);
    }
}

Qt::DropAction KvTextDrag::startDrag()
{
    auto* data = new QMimeData;
    QByteArray bytes = text_.toLatin1();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    data->setData(QString(header), bytes);
    setMimeData(data);
    return exec(Qt::CopyAction);
}

bool KvTextDrag::textFromMimeData(const QMimeData* data, QString& text) const
{
    if (!data)
        return false;
    QByteArray own = data->data(QString(header));
    if (!own.isEmpty()) {
        const qsizetype nul = own.indexOf('\0');
        if (nul >= 0)
            own.truncate(nul);
        text = QString::fromLatin1(own);
        return true;
    }
    // Qt offers a URL list as text too; only real plain text counts here.
    if (data->hasFormat(QStringLiteral("text/plain"))) {
        text = data->text();
        return true;
    }
    if (data->hasUrls()) {
        QStringList lines;
        for (const QUrl& url : data->urls())
            lines << url.toString(QUrl::FullyEncoded);
        text = lines.join(QLatin1Char('\n'));
        return true;
    }
    return false;
}

void KvTextDrag::decode(const QMimeData* data)
{
    if (!textFromMimeData(data, text_)) {
        clear();
        return;
    }

    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n][\r\n]*"));
    const QStringList lines = text_.split(lineBreaks, Qt::SkipEmptyParts);
    int records = 0;
    for (const QString& line : lines) {
        const QString decoded = percentDecode(line);
        if (!decoded.startsWith(QStringLiteral("file://")))
            continue;
        // "file:///home/shots/" names the absolute path "/home/shots".
        QString path = decoded.mid(7);
        if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);

        // A decoded URL holds the file name's bytes one per character; plain
        // text may hold the name as real characters instead. The record keeps
        // the bytes, the folder test needs the name as the file system spells
        // it.
        QString recordPath = path;
        bool isDir = QFileInfo(QFile::decodeName(path.toLatin1())).isDir();
        if (!isDir && QFileInfo(path).isDir()) {
            isDir = true;
            recordPath = QString::fromLatin1(QFile::encodeName(path));
        }
        if (isDir) {
            if (records == 0)
                text_ = QString(header);
            ++records;
            appendRecord("directory", {recordPath});
        }
        // Dropped files make no record here: turning them into clips is the
        // media browser's job, and without a clip the file is passed over.
    }
    findItems(text_, itemPos_);
}
