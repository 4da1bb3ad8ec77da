#include "qkv/KvTextDrag.h"

#include "testsupport/widgets/TestApplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <string>

namespace {

class KvTextDragTest : public ::testing::Test
{
protected:
    void SetUp() override { testApplication(); }
};

// Decodes mime data the way a drop target sees it.
std::unique_ptr<KvTextDrag> dropped(const QMimeData& data)
{
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    return std::make_unique<KvTextDrag>(&event);
}

KvTextDrag::ClipInfo clipInfo(const UniqueId& id, int start, int length)
{
    KvTextDrag::ClipInfo info;
    info.id_ = id;
    info.start_ = start;
    info.length_ = length;
    return info;
}

TEST_F(KvTextDragTest, ClipRecordIsWrittenInItsTextFormAndReadBack)
{
    UniqueId id;
    ASSERT_EQ(id.setFromString("0123abcd-4567-89ab-cdef-0123456789ab"), 0);
    KvTextDrag drag;
    EXPECT_EQ(drag.text(), "Quessa-1.0");
    EXPECT_EQ(drag.count(), 0);

    drag.addClip(clipInfo(id, -12, 100));
    EXPECT_EQ(drag.text(),
              "Quessa-1.0 ### \"clip\" \"0123abcd-4567-89ab-cdef-0123456789ab\" \"-12\" \"100\" \"4294967295\"");
    drag.addDirectory("/shots/day 1");
    ASSERT_EQ(drag.count(), 2);
    EXPECT_EQ(drag.infoType(0), KvTextDrag::CLIP_);
    EXPECT_EQ(drag.itemType(1), KvTextDrag::DIRECTORY_);

    const KvTextDrag::ClipInfo back = drag.clipRecord(0);
    EXPECT_EQ(back.id_, id);
    EXPECT_EQ(back.start_, -12);
    EXPECT_EQ(back.length_, 100);
    EXPECT_EQ(back.timecode_.getFrameNumber(), 0xFFFFFFFFu);
    EXPECT_EQ(drag.directoryPath(1), "/shots/day 1");

    // Readers of another kind give the empty value.
    EXPECT_TRUE(drag.clipRecord(1).id_.isNil());
    EXPECT_EQ(drag.directoryPath(0), "");

    // A text taken over finds the same records.
    const KvTextDrag copy(drag.text());
    EXPECT_EQ(copy.count(), 2);
    EXPECT_EQ(copy.clipRecord(0).id_, id);
    const KvTextDrag copied(drag);
    EXPECT_EQ(copied.count(), 2);
    EXPECT_EQ(copied.infoType(1), KvTextDrag::DIRECTORY_);

    drag.clear();
    EXPECT_EQ(drag.text(), "Quessa-1.0");
    EXPECT_EQ(drag.count(), 0);
}

TEST_F(KvTextDragTest, KindsOfTakenOverTexts)
{
    struct Case { const char* text; int count; int kind0; };
    const Case cases[] = {
        {"Quessa-1.0", 0, KvTextDrag::NONE_},
        {"quessa-1.0 ### \"clip\" \"x\"", 0, KvTextDrag::NONE_},
        {"### \"clip\" \"x\"", 0, KvTextDrag::NONE_},
        {"Quessa-1.0 ### \"clipmove\" \"a\" \"-1\" \"-1\" \"true\" \"true\" \"a\"", 1, KvTextDrag::CLIP_MOVE_},
        {"Quessa-1.0 ### \"sequence\" \"a\" \"0\"", 1, KvTextDrag::SEQUENCE_},
        {"Quessa-1.0 ### \"scene\" \"/Default\"", 1, KvTextDrag::SCENE_},
        {"Quessa-1.0 ### \"exportformat\" \"a\" \"b\"", 1, KvTextDrag::EXPORT_FORMAT_},
        {"Quessa-1.0 ### \"Clip\" \"x\"", 1, KvTextDrag::NONE_},
        {"Quessa-1.0 ### nonsense", 1, KvTextDrag::NONE_},
        {"Quessa-1.0 ###", 1, KvTextDrag::NONE_},
    };
    for (const Case& c : cases) {
        const KvTextDrag drag{QString::fromLatin1(c.text)};
        EXPECT_EQ(drag.count(), c.count) << c.text;
        EXPECT_EQ(drag.infoType(0), c.kind0) << c.text;
        EXPECT_EQ(drag.infoType(-1), KvTextDrag::NONE_);
        EXPECT_EQ(drag.infoType(c.count), KvTextDrag::NONE_);
    }
}

TEST_F(KvTextDragTest, MalformedClipRecordsReadAsEmptyFields)
{
    struct Case { const char* text; bool nilId; int start; int length; };
    const Case cases[] = {
        // Truncated in the middle of the identifier.
        {"Quessa-1.0 ### \"clip\" \"0123abcd-4567", true, 0, 0},
        // Fields missing altogether.
        {"Quessa-1.0 ### \"clip\"", true, 0, 0},
        // Numbers that do not convert, or overflow 32 bits.
        {"Quessa-1.0 ### \"clip\" \"0123abcd-4567-89ab-cdef-0123456789ab\" \"x7\" \"99999999999\"", false, 0, 0},
        // Surplus fields are ignored.
        {"Quessa-1.0 ### \"clip\" \"0123abcd-4567-89ab-cdef-0123456789ab\" \"3\" \"4\" \"5\" \"6\" \"7\"", false, 3, 4},
    };
    for (const Case& c : cases) {
        const KvTextDrag drag{QString::fromLatin1(c.text)};
        ASSERT_EQ(drag.infoType(0), KvTextDrag::CLIP_) << c.text;
        const KvTextDrag::ClipInfo info = drag.clipRecord(0);
        EXPECT_EQ(info.id_.isNil(), c.nilId) << c.text;
        EXPECT_EQ(info.start_, c.start) << c.text;
        EXPECT_EQ(info.length_, c.length) << c.text;
    }
}

TEST_F(KvTextDragTest, MarkerInsideAFieldSplitsTheRecordOnceRescanned)
{
    KvTextDrag drag;
    drag.addDirectory("a###b");
    drag.addDirectory("c");
    ASSERT_EQ(drag.count(), 2);
    EXPECT_EQ(drag.directoryPath(0), "a###b");

    const KvTextDrag rescanned(drag.text());
    ASSERT_EQ(rescanned.count(), 3);
    EXPECT_EQ(rescanned.infoType(0), KvTextDrag::DIRECTORY_);
    EXPECT_EQ(rescanned.directoryPath(0), "");
    EXPECT_EQ(rescanned.infoType(1), KvTextDrag::NONE_);
    EXPECT_EQ(rescanned.directoryPath(2), "c");
}

TEST_F(KvTextDragTest, DropDecodesTheOwnFormatAndPlainText)
{
    KvTextDrag source;
    const UniqueId id = UniqueId::createRandom();
    source.addClip(clipInfo(id, 0, 50));

    QMimeData own;
    own.setData("Quessa-1.0", source.text().toLatin1());
    auto drag = dropped(own);
    ASSERT_EQ(drag->count(), 1);
    EXPECT_EQ(drag->clipRecord(0).id_, id);

    QMimeData plain;
    plain.setText(source.text());
    drag = dropped(plain);
    ASSERT_EQ(drag->count(), 1);
    EXPECT_EQ(drag->clipRecord(0).length_, 50);

    // The payload travels as bytes up to a NUL.
    QMimeData withNul;
    QByteArray bytes = source.text().toLatin1();
    bytes.insert(bytes.indexOf("\"0\""), '\0');
    withNul.setData("Quessa-1.0", bytes);
    drag = dropped(withNul);
    ASSERT_EQ(drag->count(), 1);
    EXPECT_EQ(drag->clipRecord(0).id_, id);
    EXPECT_EQ(drag->clipRecord(0).length_, 0);

    // Empty own data falls through; nothing usable gives the bare header.
    QMimeData empty;
    empty.setData("Quessa-1.0", QByteArray());
    drag = dropped(empty);
    EXPECT_EQ(drag->text(), "Quessa-1.0");
    EXPECT_EQ(drag->count(), 0);

    QMimeData other;
    other.setText("just some words ### \"clip\"");
    EXPECT_EQ(dropped(other)->count(), 0);
}

TEST_F(KvTextDragTest, DroppedFolderUrlsBecomeDirectoryRecords)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkdir("day one"));
    ASSERT_TRUE(QDir(root.path()).mkdir(QString::fromUtf8("pr\u00e9")));
    const QString dayOne = root.path() + "/day one";
    const QString accented = root.path() + QString::fromUtf8("/pr\u00e9");

    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(dayOne + "/"), QUrl::fromLocalFile(root.path() + "/missing"),
                  QUrl("https://example.com/x"), QUrl::fromLocalFile(accented)});
    auto drag = dropped(urls);
    ASSERT_EQ(drag->count(), 2) << drag->text().toStdString();
    EXPECT_EQ(drag->infoType(0), KvTextDrag::DIRECTORY_);
    EXPECT_EQ(drag->directoryPath(0), dayOne.toStdString());
    // The 8-bit path holds the file system's (UTF-8) bytes of the name.
    EXPECT_EQ(drag->directoryPath(1), accented.toStdString());

    // As plain text, a payload line among file URLs is dropped: only the
    // records made from the URLs remain.
    KvTextDrag payload;
    payload.addClip(clipInfo(UniqueId::createRandom(), 0, 1));
    QMimeData mixed;
    mixed.setText(payload.text() + "\r\n\r\nfile://" + QString(QUrl::toPercentEncoding(dayOne, "/")) + "/\n");
    drag = dropped(mixed);
    ASSERT_EQ(drag->count(), 1);
    EXPECT_EQ(drag->infoType(0), KvTextDrag::DIRECTORY_);
    EXPECT_EQ(drag->directoryPath(0), dayOne.toStdString());

    // A URL list that makes no record keeps its text, which has no header.
    QMimeData none;
    none.setUrls({QUrl::fromLocalFile(root.path() + "/missing")});
    drag = dropped(none);
    EXPECT_EQ(drag->count(), 0);
    EXPECT_TRUE(drag->text().startsWith("file://"));

    // Plain text may name a folder with real characters rather than bytes.
    QMimeData unicodeText;
    unicodeText.setText("file://" + accented);
    drag = dropped(unicodeText);
    ASSERT_EQ(drag->count(), 1);
    EXPECT_EQ(drag->directoryPath(0), accented.toStdString());
}

TEST_F(KvTextDragTest, MalformedPercentEscapesAreKeptLiterally)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkdir("a%zz"));
    QMimeData text;
    // "%zz" must not turn into a NUL that cuts the path short at "root".
    text.setText("file://" + root.path() + "/a%zz/\nfile://" + root.path() + "%zz");
    auto drag = dropped(text);
    ASSERT_EQ(drag->count(), 1);
    EXPECT_EQ(drag->directoryPath(0), (root.path() + "/a%zz").toStdString());
}

} // namespace
