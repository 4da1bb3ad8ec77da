#include "qkv/QkvItemList.h"
#include "qkv/QkvItemListFloatItem.h"
#include "qkv/QkvItemListIntItem.h"
#include "qkv/QkvItemListItem.h"
#include "qkv/QkvItemListStringItem.h"
#include "utils/KvAssert.h"

#include "testsupport/AssertionCapture.h"
#include "testsupport/widgets/TestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include <string>
#include <vector>

namespace {

// Every signal of the list, recorded in order.
struct Recorder
{
    explicit Recorder(QkvItemList& list)
    {
        QObject::connect(&list, &QkvItemList::itemClicked, [this](void* d, int c) { clicked.push_back({d, c}); });
        QObject::connect(&list, &QkvItemList::itemDoubleClicked,
                         [this](void* d, int c) { doubleClicked.push_back({d, c}); });
        QObject::connect(&list, &QkvItemList::itemChecked,
                         [this](void* d, int c, const QString& t, Qt::CheckState s) {
                             checked.push_back({d, c, t, s});
                         });
        QObject::connect(&list, &QkvItemList::itemEdited,
                         [this](void* d, int c, const QString& t) { edited.push_back({d, c, t}); });
        QObject::connect(&list, qOverload<std::vector<QkvItemListState>&>(&QkvItemList::selectionChanged),
                         [this](std::vector<QkvItemListState>& s) { selections.push_back(s); });
        QObject::connect(&list, &QkvItemList::itemContextMenu,
                         [this](void* d, int c) { contextMenus.push_back({d, c}); });
    }
    int total() const
    {
        return int(clicked.size() + doubleClicked.size() + checked.size() + edited.size() + selections.size() +
                   contextMenus.size());
    }

    struct Cell { void* data; int column; };
    struct Check { void* data; int column; QString text; Qt::CheckState state; };
    struct Edit { void* data; int column; QString text; };
    std::vector<Cell> clicked, doubleClicked, contextMenus;
    std::vector<Check> checked;
    std::vector<Edit> edited;
    std::vector<std::vector<QkvItemListState>> selections;
};

// Row objects of the panel; the list only sees their addresses.
struct Objects
{
    int values[40] = {};
    void* at(int i) { return &values[i]; }
};

const Qt::ItemFlags kSelectable = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

class ItemListTest : public ::testing::Test
{
protected:
    void SetUp() override { testApplication(); }

    // Rows named "row N" with the object index in column 1.
    void fill(QkvItemList& list, int rows, Qt::ItemFlags nameFlags = kSelectable)
    {
        list.beginRebuild(rows, 2);
        for (int r = 0; r < rows; ++r) {
            list.setItem(r, 0, new QkvItemListStringItem(objects.at(r), QString("row %1").arg(r, 2, 10, QChar('0')),
                                                         nameFlags));
            list.setItem(r, 1, new QkvItemListIntItem(objects.at(r), r, kSelectable));
        }
        list.endRebuild();
    }

    static QPoint cellCentre(QkvItemList& list, int row, int column = 0)
    {
        return list.visualRect(list.model()->index(row, column)).center();
    }

    static std::vector<QString> column(QkvItemList& list, int c)
    {
        std::vector<QString> out;
        for (int r = 0; r < list.model()->rowCount(); ++r)
            out.push_back(list.model()->index(r, c).data().toString());
        return out;
    }

    Objects objects;
};

TEST_F(ItemListTest, CellKindsHaveTheirTypeNumbersAndTexts)
{
    struct Case { QkvItemListItem* item; int type; const char* text; };
    Case cases[] = {
        {new QkvItemListItem(nullptr, "plain", kSelectable), 188543, "plain"},
        {new QkvItemListStringItem(nullptr, "name", kSelectable), 188544, "name"},
        {new QkvItemListIntItem(nullptr, -42, kSelectable), 188545, "-42"},
        {new QkvItemListFloatItem(nullptr, 1000000.0f, kSelectable), 188546, "1e+06"},
        {new QkvItemListFloatItem(nullptr, 0.5f, kSelectable), 188546, "0.5"},
        {new QkvItemListFloatItem(nullptr, 3.14159274f, kSelectable), 188546, "3.14159"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.item->type(), c.type) << c.text;
        EXPECT_EQ(c.item->text().toStdString(), c.text);
        EXPECT_TRUE(c.item->active_);
        delete c.item;
    }
}

TEST_F(ItemListTest, NewListShowsHeaderAndHasNoRows)
{
    QkvItemList list(nullptr, {"Name", "Frame", "Error"}, true);
    EXPECT_EQ(list.model()->columnCount(), 3);
    EXPECT_EQ(list.model()->rowCount(), 0);
    EXPECT_EQ(list.model()->headerData(2, Qt::Horizontal).toString(), "Error");
    EXPECT_EQ(list.sizeHint().width(), 150);
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(list.isSortingEnabled());
    EXPECT_FALSE(list.rootIsDecorated());
    EXPECT_EQ(list.header()->sortIndicatorSection(), 0);
    EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(ItemListTest, RebuildEmitsNothingEvenWhenItDropsASelection)
{
    QkvItemList list(nullptr, {"Name", "Index"}, true);
    fill(list, 4);
    list.setItemSelected(objects.at(1), true, false, false);
    ASSERT_EQ(list.numSelected(), 1);

    Recorder rec(list);
    list.beginRebuild(3, 2);
    for (int r = 0; r < 3; ++r) {
        auto* check = new QkvItemListStringItem(objects.at(r), "on", kSelectable | Qt::ItemIsUserCheckable);
        check->setCheckState(Qt::Unchecked);
        list.setItem(r, 0, check);
        auto* edit = new QkvItemListStringItem(objects.at(r), "name", kSelectable | Qt::ItemIsEditable);
        list.setItem(r, 1, edit);
        // Panels adjust cells after handing them over.
        check->setCheckState(Qt::Checked);
        edit->setText("renamed");
    }
    list.endRebuild();

    EXPECT_EQ(rec.total(), 0);
    EXPECT_EQ(list.model()->rowCount(), 3);
    EXPECT_EQ(list.numSelected(), 0);
}

TEST_F(ItemListTest, RebuildWithZeroRowsLeavesTheShapeToTheCells)
{
    QkvItemList list(nullptr, {"A", "B", "C"}, true);
    list.beginRebuild(0, 3);
    EXPECT_EQ(list.model()->rowCount(), 0);
    list.setItem(0, 0, new QkvItemListItem(objects.at(0), "a", kSelectable));
    list.setItem(1, 0, new QkvItemListItem(objects.at(1), "b", kSelectable));
    list.endRebuild();
    EXPECT_EQ(list.model()->rowCount(), 2);
    EXPECT_EQ(list.findRow(objects.at(1)), 1);
}

TEST_F(ItemListTest, SetItemOutsideARebuildIsReportedAndStillPlaced)
{
    QkvItemList list(nullptr, {"Name"}, true);
    AssertionCapture capture;
    list.setItem(0, 0, new QkvItemListItem(objects.at(0), "late", kSelectable));
    const std::string report = capture.text();
    EXPECT_NE(report.find("QkvItemList.cpp:"), std::string::npos) << report;
    EXPECT_NE(report.find("QkvItemList::setItem"), std::string::npos) << report;
    EXPECT_NE(report.find("Assertion 'building_' failed."), std::string::npos) << report;
    EXPECT_EQ(list.findRow(objects.at(0)), 0);
}

TEST_F(ItemListTest, FindRowAndStateQueriesUseTheFirstCellsPointer)
{
    QkvItemList list(nullptr, {"Name", "Index"}, true);
    fill(list, 5);
    EXPECT_EQ(list.findRow(objects.at(3)), 3);
    EXPECT_EQ(list.findRow(nullptr), -1);
    EXPECT_EQ(list.findRow(objects.at(20)), -1);

    std::vector<QkvItemListState> select = {{objects.at(1), true}, {objects.at(4), true}, {objects.at(30), true}};
    list.setSelectedItems(select, false, false);

    std::vector<QkvItemListState> out(3, {nullptr, true});
    list.getSelectedItems(out);
    EXPECT_EQ(out, (std::vector<QkvItemListState>{{objects.at(1), true}, {objects.at(4), true}}));

    list.getItems(out, true);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], QkvItemListState(objects.at(0), false));
    EXPECT_EQ(out[1], QkvItemListState(objects.at(1), true));
    EXPECT_EQ(out[4], QkvItemListState(objects.at(4), true));
    list.getItems(out, false);
    for (const auto& s : out)
        EXPECT_FALSE(s.second);

    int selected = -1, unselected = -1;
    list.getSelectionCounts(selected, unselected);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(unselected, 3);
    EXPECT_EQ(list.numSelected(), 2);
    EXPECT_EQ(list.numUnselected(), 3);
}

TEST_F(ItemListTest, EmitFlagSilencesOwnSelectionChanges)
{
    QkvItemList list(nullptr, {"Name", "Index"}, true);
    fill(list, 5);
    Recorder rec(list);

    std::vector<QkvItemListState> states = {{objects.at(0), true}, {objects.at(2), true}};
    list.setSelectedItems(states, false, false);
    list.setItemSelected(objects.at(0), false, false, false);
    list.setAllSelected(true, false);
    list.setAllSelected(false, false);
    EXPECT_TRUE(rec.selections.empty());

    // With notification: clear, select and deselect each report once.
    list.setSelectedItems(states, false, false);
    states = {{objects.at(3), true}, {objects.at(2), false}, {objects.at(4), true}};
    list.setSelectedItems(states, true, true);
    ASSERT_EQ(rec.selections.size(), 2u); // the clear already deselected row 2, so no third change
    // The clear reports both rows as deselected, then the new rows selected.
    EXPECT_EQ(rec.selections[0],
              (std::vector<QkvItemListState>{{objects.at(0), false}, {objects.at(2), false}}));
    EXPECT_EQ(rec.selections[1], (std::vector<QkvItemListState>{{objects.at(3), true}, {objects.at(4), true}}));

    rec.selections.clear();
    states = {{objects.at(1), true}, {objects.at(3), false}};
    list.setSelectedItems(states, true, false);
    ASSERT_EQ(rec.selections.size(), 2u);
    EXPECT_EQ(rec.selections[0], (std::vector<QkvItemListState>{{objects.at(1), true}}));
    EXPECT_EQ(rec.selections[1], (std::vector<QkvItemListState>{{objects.at(3), false}}));

    rec.selections.clear();
    list.setAllSelected(true, true);
    ASSERT_EQ(rec.selections.size(), 1u);
    EXPECT_EQ(rec.selections[0].size(), 3u); // rows 0, 2 and 3 newly selected, one entry per row
    EXPECT_EQ(list.numSelected(), 5);

    QkvItemList empty(nullptr, {"Name"}, true);
    Recorder emptyRec(empty);
    empty.setAllSelected(true, true);
    EXPECT_EQ(emptyRec.total(), 0);
}

TEST_F(ItemListTest, UserClicksReportSelectionByPointerOncePerRow)
{
    QkvItemList list(nullptr, {"Name", "Index", "Extra"}, true);
    list.resize(300, 300);
    list.show();
    list.beginRebuild(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            list.setItem(r, c, new QkvItemListItem(objects.at(r), QString("%1").arg(r), kSelectable));
    list.endRebuild();
    Recorder rec(list);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cellCentre(list, 1, 1));
    ASSERT_EQ(rec.clicked.size(), 1u);
    EXPECT_EQ(rec.clicked[0].data, objects.at(1));
    EXPECT_EQ(rec.clicked[0].column, 1);
    ASSERT_EQ(rec.selections.size(), 1u);
    EXPECT_EQ(rec.selections[0], (std::vector<QkvItemListState>{{objects.at(1), true}}));

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cellCentre(list, 2));
    ASSERT_EQ(rec.selections.size(), 2u);
    EXPECT_EQ(rec.selections[1], (std::vector<QkvItemListState>{{objects.at(1), false}, {objects.at(2), true}}));

    // A double click arrives after the press and release of its first click.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cellCentre(list, 0, 2));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cellCentre(list, 0, 2));
    ASSERT_FALSE(rec.doubleClicked.empty());
    EXPECT_EQ(rec.doubleClicked.back().data, objects.at(0));
    EXPECT_EQ(rec.doubleClicked.back().column, 2);
}

// The right button never ends in a click notification, so the request's own
// button leaves nothing to swallow, and the next left click is a real one.
TEST_F(ItemListTest, ContextMenuReportsTheCellAndLeavesTheNextLeftClick)
{
    QkvItemList list(nullptr, {"Name", "Index"}, true);
    list.resize(300, 300);
    list.show();
    fill(list, 3);
    Recorder rec(list);

    const QPoint pos = cellCentre(list, 2, 1);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, pos, list.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(list.viewport(), &menuEvent);
    EXPECT_TRUE(menuEvent.isAccepted());
    ASSERT_EQ(rec.contextMenus.size(), 1u);
    EXPECT_EQ(rec.contextMenus[0].data, objects.at(2));
    EXPECT_EQ(rec.contextMenus[0].column, 1);

    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, pos);
    EXPECT_TRUE(rec.clicked.empty());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, pos);
    ASSERT_EQ(rec.clicked.size(), 1u);
    EXPECT_EQ(rec.clicked[0].data, objects.at(2));
    EXPECT_EQ(rec.clicked[0].column, 1);

    // A request over empty space reports no object.
    const QPoint below(10, list.viewport()->height() - 5);
    QContextMenuEvent emptyEvent(QContextMenuEvent::Mouse, below, list.viewport()->mapToGlobal(below));
    QApplication::sendEvent(list.viewport(), &emptyEvent);
    EXPECT_TRUE(emptyEvent.isAccepted());
    EXPECT_EQ(rec.contextMenus.size(), 1u);
}

TEST_F(ItemListTest, SingleSelectionClickBelowLastRowClearsAndReports)
{
    QkvItemList list(nullptr, {"Name", "Index"}, true);
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.resize(300, 300);
    list.show();
    fill(list, 3);
    list.setItemSelected(objects.at(1), true, false, false);
    Recorder rec(list);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, list.viewport()->height() - 5));
    EXPECT_EQ(list.numSelected(), 0);
    ASSERT_EQ(rec.selections.size(), 1u);
    EXPECT_EQ(rec.selections[0], (std::vector<QkvItemListState>{{objects.at(1), false}}));
}

TEST_F(ItemListTest, NumericColumnsSortByValueWithTextFirst)
{
    QkvItemList list(nullptr, {"Name", "Count", "Error"}, true);
    list.beginRebuild(3, 3);
    const int counts[] = {12, 9, 0};
    const float errors[] = {0.25f, 10.0f, 2.0f};
    for (int r = 0; r < 3; ++r) {
        list.setItem(r, 0, new QkvItemListItem(objects.at(r), QString("t%1").arg(r), kSelectable));
        list.setItem(r, 1, new QkvItemListIntItem(objects.at(r), counts[r], kSelectable));
        list.setItem(r, 2, new QkvItemListFloatItem(objects.at(r), errors[r], kSelectable));
    }
    list.model()->setData(list.model()->index(2, 1), "n/a");
    list.model()->setData(list.model()->index(0, 2), "none");
    list.endRebuild();

    list.sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(column(list, 1), (std::vector<QString>{"n/a", "9", "12"}));
    list.sortByColumn(1, Qt::DescendingOrder);
    EXPECT_EQ(column(list, 1), (std::vector<QString>{"12", "9", "n/a"}));
    // Numerically, not as text ("10" < "2" as text).
    list.sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(column(list, 2), (std::vector<QString>{"none", "2", "10"}));
}

TEST_F(ItemListTest, CheckedCellSortsBeforeUncheckedWithSameText)
{
    QkvItemList list(nullptr, {"Name"}, true);
    list.beginRebuild(3, 1);
    const Qt::CheckState states[] = {Qt::Unchecked, Qt::Checked, Qt::Unchecked};
    const char* texts[] = {"same", "same", "another"};
    for (int r = 0; r < 3; ++r) {
        auto* item = new QkvItemListItem(objects.at(r), texts[r], kSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(states[r]);
        list.setItem(r, 0, item);
    }
    list.endRebuild();
    list.sortByColumn(0, Qt::AscendingOrder);
    std::vector<QkvItemListState> rows;
    list.getItems(rows, false);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first, objects.at(2)); // "another"
    EXPECT_EQ(rows[1].first, objects.at(1)); // checked "same"
    EXPECT_EQ(rows[2].first, objects.at(0));
}

TEST_F(ItemListTest, SortChosenOnTheHeaderSurvivesARebuild)
{
    QkvItemList list(nullptr, {"Name", "Index", "Error"}, true);
    list.resize(400, 300);
    list.show();
    const auto rebuild = [&] {
        list.beginRebuild(4, 3);
        for (int r = 0; r < 4; ++r) {
            list.setItem(r, 0, new QkvItemListItem(objects.at(r), QString("n%1").arg(r), kSelectable));
            list.setItem(r, 1, new QkvItemListIntItem(objects.at(r), r, kSelectable));
            list.setItem(r, 2, new QkvItemListFloatItem(objects.at(r), float(r) * 1.5f, kSelectable));
        }
        list.endRebuild();
    };
    rebuild();
    QHeaderView* header = list.header();
    const QPoint section2(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2);
    for (int clicks = 0; clicks < 2 && !(header->sortIndicatorSection() == 2 &&
                                         header->sortIndicatorOrder() == Qt::DescendingOrder);
         ++clicks)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section2);
    ASSERT_EQ(header->sortIndicatorSection(), 2);
    ASSERT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(column(list, 2), (std::vector<QString>{"4.5", "3", "1.5", "0"}));

    rebuild();
    EXPECT_EQ(column(list, 2), (std::vector<QString>{"4.5", "3", "1.5", "0"}));
}

TEST_F(ItemListTest, InPlaceChangesReportCheckAndEdit)
{
    QkvItemList list(nullptr, {"On", "Name", "Fixed"}, true);
    list.resize(400, 300);
    list.show();
    list.beginRebuild(2, 3);
    for (int r = 0; r < 2; ++r) {
        auto* check = new QkvItemListItem(objects.at(r), "visible", kSelectable | Qt::ItemIsUserCheckable);
        check->setCheckState(Qt::Unchecked);
        list.setItem(r, 0, check);
        list.setItem(r, 1, new QkvItemListItem(objects.at(r), "name", kSelectable | Qt::ItemIsEditable));
        list.setItem(r, 2, new QkvItemListItem(objects.at(r), "fixed", kSelectable));
    }
    list.endRebuild();
    Recorder rec(list);
    auto* model = static_cast<QStandardItemModel*>(list.model());

    // The user ticks the box of row 1.
    const QRect box = list.visualRect(model->index(1, 0));
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.rect = box;
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect indicator =
        list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list.viewport());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, indicator.center());
    ASSERT_EQ(rec.checked.size(), 1u);
    EXPECT_EQ(rec.checked[0].data, objects.at(1));
    EXPECT_EQ(rec.checked[0].column, 0);
    EXPECT_EQ(rec.checked[0].text, "visible");
    EXPECT_EQ(rec.checked[0].state, Qt::Checked);

    // The user renames row 0 through the editor.
    list.edit(model->index(0, 1));
    QLineEdit* editor = list.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Track 7");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits through a queued call
    ASSERT_EQ(rec.edited.size(), 1u);
    EXPECT_EQ(rec.edited[0].data, objects.at(0));
    EXPECT_EQ(rec.edited[0].column, 1);
    EXPECT_EQ(rec.edited[0].text, "Track 7");

    // A change to a cell that is neither checkable nor editable says nothing.
    model->item(0, 2)->setText("changed");
    EXPECT_EQ(rec.checked.size(), 1u);
    EXPECT_EQ(rec.edited.size(), 1u);
}

TEST_F(ItemListTest, EnablingRowsIsNotReportedAsACheck)
{
    QkvItemList list(nullptr, {"On", "Name"}, true);
    list.beginRebuild(2, 2);
    for (int r = 0; r < 2; ++r) {
        auto* check = new QkvItemListItem(objects.at(r), "on", kSelectable | Qt::ItemIsUserCheckable);
        check->setCheckState(Qt::Checked);
        list.setItem(r, 0, check);
        list.setItem(r, 1, new QkvItemListItem(objects.at(r), "n", kSelectable | Qt::ItemIsEditable));
    }
    list.endRebuild();
    Recorder rec(list);
    auto* model = static_cast<QStandardItemModel*>(list.model());

    std::vector<QkvItemListState> states = {{objects.at(1), false}, {objects.at(9), false}};
    list.setItemsEnabled(states);
    EXPECT_EQ(rec.total(), 0);
    EXPECT_FALSE(model->item(1, 0)->isEnabled());
    EXPECT_FALSE(model->item(1, 1)->isEnabled());
    EXPECT_TRUE(model->item(0, 0)->isEnabled());

    states = {{objects.at(1), true}};
    list.setItemsEnabled(states);
    EXPECT_TRUE(model->item(1, 1)->isEnabled());
    EXPECT_EQ(rec.total(), 0);
}

TEST_F(ItemListTest, KeyboardMovesOnlyUpAndDownWhenEnabled)
{
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        QWidget parent;
        QkvItemList list(&parent, {"Name", "Index"}, enabled);
        list.resize(300, 300);
        parent.show();
        fill(list, 5);
        list.setItemSelected(objects.at(2), true, false, false);
        list.setCurrentIndex(list.model()->index(2, 0));
        list.setItemSelected(objects.at(2), true, false, true);

        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(&list, &down);
        EXPECT_EQ(down.isAccepted(), enabled);
        std::vector<QkvItemListState> selected;
        list.getSelectedItems(selected);
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(selected[0].first, objects.at(enabled ? 3 : 2));

        for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_Right}) {
            QTest::keyClick(&list, key);
            list.getSelectedItems(selected);
            ASSERT_EQ(selected.size(), 1u);
            EXPECT_EQ(selected[0].first, objects.at(enabled ? 3 : 2)) << key;
        }
        if (enabled) {
            QTest::keyClick(&list, Qt::Key_Up);
            QTest::keyClick(&list, Qt::Key_Up);
            list.getSelectedItems(selected);
            ASSERT_EQ(selected.size(), 1u);
            EXPECT_EQ(selected[0].first, objects.at(1));
        }
    }
}

TEST_F(ItemListTest, RebuildKeepsTheTopRowPosition)
{
    QkvItemList list(nullptr, {"Name", "Index"}, true);
    list.resize(200, 120);
    list.show();

    // An empty list remembers no row; the rebuild scrolls nothing.
    fill(list, 0);
    fill(list, 30);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);

    list.scrollTo(list.model()->index(7, 0), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(list.indexAt(QPoint(0, 0)).row(), 7);
    fill(list, 30);
    EXPECT_EQ(list.indexAt(QPoint(0, 0)).row(), 7);

    // Fewer rows than the remembered top row: nothing to scroll to, no crash.
    fill(list, 3);
    EXPECT_EQ(list.indexAt(QPoint(0, 0)).row(), 0);
}

TEST_F(ItemListTest, EnsureItemVisibleScrollsToTheRow)
{
    QkvItemList list(nullptr, {"Name", "Index"}, true);
    list.resize(200, 120);
    list.show();
    fill(list, 30);
    list.ensureItemVisible(objects.at(25));
    EXPECT_TRUE(list.viewport()->rect().intersects(list.visualRect(list.model()->index(25, 0))));
    const int value = list.verticalScrollBar()->value();
    list.ensureItemVisible(objects.at(35));
    list.ensureItemVisible(nullptr);
    EXPECT_EQ(list.verticalScrollBar()->value(), value);
}

// Counts pixels close to a colour in one row of the list's picture.
int countColour(const QImage& image, const QRect& rect, QColor colour)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

TEST_F(ItemListTest, InactiveRowsAreDrawnWithTheDisabledTextColour)
{
    QkvItemList list(nullptr, {"Name"}, true);
    QPalette palette = list.palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 0, 0));
    palette.setColor(QPalette::Disabled, QPalette::Dark, QColor(0, 200, 0));
    palette.setColor(QPalette::Active, QPalette::Text, Qt::black);
    palette.setColor(QPalette::Inactive, QPalette::Text, Qt::black);
    palette.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0, 160));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0, 0, 160));
    list.setPalette(palette);
    QFont font = list.font();
    font.setPixelSize(18);
    font.setBold(true);
    list.setFont(font);
    list.resize(300, 200);
    list.show();

    list.beginRebuild(4, 1);
    for (int r = 0; r < 4; ++r) {
        auto* item = new QkvItemListItem(objects.at(r), QString("WWWWWWWW %1").arg(r), kSelectable);
        item->active_ = r % 2 == 0;
        list.setItem(r, 0, item);
    }
    list.endRebuild();
    list.setItemSelected(objects.at(2), true, false, false);
    list.setItemSelected(objects.at(3), true, false, false);

    const QImage image = list.viewport()->grab().toImage();
    const auto rowRect = [&](int r) { return list.visualRect(list.model()->index(r, 0)); };
    EXPECT_EQ(countColour(image, rowRect(0), Qt::red), 0);
    EXPECT_GT(countColour(image, rowRect(1), Qt::red), 10);
    EXPECT_EQ(countColour(image, rowRect(2), QColor(0, 200, 0)), 0);
    EXPECT_GT(countColour(image, rowRect(3), QColor(0, 200, 0)), 10);
}

} // namespace
