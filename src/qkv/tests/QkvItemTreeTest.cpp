#include "qkv/QkvItemTree.h"
#include "qkv/QkvItemTreeItem.h"
#include "project/Project.h"
#include "qkv/KvTextDrag.h"
#include "utils/KvAssert.h"

#include "testsupport/AssertionCapture.h"
#include "testsupport/widgets/TestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Pair
{
    void* data;
    UniqueId id;
    bool operator==(const Pair& o) const { return data == o.data && id == o.id; }
};

struct Recorder
{
    explicit Recorder(QkvItemTree& tree)
    {
        QObject::connect(&tree, &QkvItemTree::itemClicked,
                         [this](void* d, UniqueId i, int c) { clicked.push_back({{d, i}, c}); });
        QObject::connect(&tree, &QkvItemTree::itemDoubleClicked,
                         [this](void* d, UniqueId i, int c) { doubleClicked.push_back({{d, i}, c}); });
        QObject::connect(&tree, &QkvItemTree::itemEdited,
                         [this](void* d, UniqueId i, int c, const QString& t) { edited.push_back({{d, i}, c, t}); });
        QObject::connect(&tree, &QkvItemTree::itemChecked, [this](void* d, UniqueId i, int c, Qt::CheckState s) {
            checked.push_back({{d, i}, c, s});
        });
        QObject::connect(&tree, qOverload<std::vector<QkvItemTreeState>&>(&QkvItemTree::selectionChanged),
                         [this](std::vector<QkvItemTreeState>& s) { selections.push_back(s); });
        QObject::connect(&tree, &QkvItemTree::itemExpanded,
                         [this](void* d, UniqueId i, bool e) { expanded.push_back({{d, i}, e}); });
        QObject::connect(&tree, &QkvItemTree::itemContextMenu,
                         [this](void* d, UniqueId i, int c) { contextMenus.push_back({{d, i}, c}); });
        QObject::connect(&tree, &QkvItemTree::clipDropped, [this](UniqueId i) { drops.push_back(i); });
    }
    int total() const
    {
        return int(clicked.size() + doubleClicked.size() + edited.size() + checked.size() + selections.size() +
                   expanded.size() + contextMenus.size() + drops.size());
    }

    struct Cell { Pair pair; int column; };
    struct Edit { Pair pair; int column; QString text; };
    struct Check { Pair pair; int column; Qt::CheckState state; };
    struct Expand { Pair pair; bool expanded; };
    std::vector<Cell> clicked, doubleClicked, contextMenus;
    std::vector<Edit> edited;
    std::vector<Check> checked;
    std::vector<std::vector<QkvItemTreeState>> selections;
    std::vector<Expand> expanded;
    std::vector<UniqueId> drops;
};

const Qt::ItemFlags kSelectable = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

// The owner's objects: a pointer and an id for each.
struct Objects
{
    Objects()
    {
        for (UniqueId& id : ids)
            id = UniqueId::createRandom();
    }
    int values[40] = {};
    UniqueId ids[40];
    Pair at(int i) { return {&values[i], ids[i]}; }
};

QkvItemTreeState state(Pair p, bool selected)
{
    QkvItemTreeState s;
    s.data = p.data;
    s.id = p.id;
    s.selected = selected;
    return s;
}

std::vector<Pair> pairs(const std::vector<QkvItemTreeState>& states)
{
    std::vector<Pair> out;
    for (const auto& s : states)
        out.push_back({s.data, s.id});
    return out;
}

class ItemTreeTest : public ::testing::Test
{
protected:
    void SetUp() override { testApplication(); }

    QkvItemTreeItem* item(int i, const QString& text, Qt::ItemFlags flags = kSelectable)
    {
        return new QkvItemTreeItem(objects.values + i, objects.ids[i], text, flags);
    }

    // Top-level rows 0, 1, 2 ("A", "B", "C"); row 0 has children 3 and 4,
    // child 3 has the grandchild 5. Two columns.
    void fillFamily(QkvItemTree& tree, Qt::ItemFlags flags = kSelectable)
    {
        tree.beginRebuild();
        QkvItemTreeItem* a = item(0, "A", flags);
        tree.setItem(nullptr, 0, 0, a);
        tree.setItem(nullptr, 0, 1, item(0, "a1", flags));
        tree.setItem(nullptr, 1, 0, item(1, "B", flags));
        tree.setItem(nullptr, 1, 1, item(1, "b1", flags));
        tree.setItem(nullptr, 2, 0, item(2, "C", flags));
        tree.setItem(nullptr, 2, 1, item(2, "c1", flags));
        QkvItemTreeItem* child = item(3, "A.1", flags);
        tree.setItem(a, 0, 0, child);
        tree.setItem(a, 0, 1, item(3, "x", flags));
        tree.setItem(a, 1, 0, item(4, "A.2", flags));
        tree.setItem(a, 1, 1, item(4, "y", flags));
        tree.setItem(child, 0, 0, item(5, "A.1.a", flags));
        tree.endRebuild();
    }

    // Top-level rows 0..n-1 named "row NN".
    void fillRows(QkvItemTree& tree, int n)
    {
        tree.beginRebuild();
        for (int r = 0; r < n; ++r)
            tree.setItem(nullptr, r, 0, item(r, QString("row %1").arg(r, 2, 10, QChar('0'))));
        tree.endRebuild();
    }

    static QPoint centre(QkvItemTree& tree, QStandardItem* item)
    {
        return tree.visualRect(item->index()).center();
    }

    Objects objects;
};

TEST_F(ItemTreeTest, NewTreeAndNewItem)
{
    QkvItemTree tree(nullptr, {"Name", "Frames", "Mode"}, true);
    EXPECT_EQ(tree.model()->columnCount(), 3);
    EXPECT_EQ(tree.model()->rowCount(), 0);
    EXPECT_EQ(tree.sizeHint().width(), 150);
    EXPECT_TRUE(tree.rootIsDecorated());
    EXPECT_FALSE(tree.isSortingEnabled());
    EXPECT_FALSE(tree.acceptDrops());

    QkvItemTreeItem cell(objects.values, objects.ids[0], "name", kSelectable | Qt::ItemIsEditable);
    EXPECT_EQ(cell.type(), 178543);
    EXPECT_EQ(cell.sizeHint(), QSize(-1, 16));
    EXPECT_EQ(cell.getData(), objects.values);
    EXPECT_EQ(cell.getId(), objects.ids[0]);
    EXPECT_EQ(cell.flags(), kSelectable | Qt::ItemIsEditable);
    EXPECT_TRUE(cell.active_);
}

TEST_F(ItemTreeTest, SetItemOutsideARebuildIsReportedAndStillInserted)
{
    QkvItemTree tree(nullptr, {"Name"}, true);
    AssertionCapture capture;
    tree.setItem(nullptr, 0, 0, item(0, "late"));
    const std::string report = capture.text();
    EXPECT_NE(report.find("QkvItemTree::setItem"), std::string::npos) << report;
    EXPECT_NE(report.find("Assertion 'building_' failed."), std::string::npos) << report;
    EXPECT_NE(tree.findItem(nullptr, objects.at(0).data, objects.at(0).id), nullptr);
}

TEST_F(ItemTreeTest, RebuildEmitsNothingAndReappliesTheUsersSort)
{
    QkvItemTree tree(nullptr, {"Name", "Value"}, true);
    tree.setSortingEnabled(true);
    tree.resize(300, 300);
    tree.show();
    Recorder rec(tree);

    const auto rebuild = [&] {
        tree.beginRebuild();
        const char* names[] = {"C", "A", "B"};
        for (int r = 0; r < 3; ++r) {
            auto* check = item(r, names[r], kSelectable | Qt::ItemIsUserCheckable);
            tree.setItem(nullptr, r, 0, check);
            auto* edit = item(r, "v", kSelectable | Qt::ItemIsEditable);
            tree.setItem(nullptr, r, 1, edit);
            check->setCheckState(Qt::Checked);
            edit->setText("edited");
        }
        tree.endRebuild();
    };
    rebuild();
    EXPECT_EQ(rec.total(), 0);

    // The user sorts by name on the header.
    QHeaderView* header = tree.header();
    const QPoint section0(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section0);
    const Qt::SortOrder order = header->sortIndicatorOrder();
    const std::vector<Pair> sorted = order == Qt::AscendingOrder
                                         ? std::vector<Pair>{objects.at(1), objects.at(2), objects.at(0)}
                                         : std::vector<Pair>{objects.at(0), objects.at(2), objects.at(1)};
    std::vector<QkvItemTreeState> states;
    tree.getItemStates(states);
    ASSERT_EQ(pairs(states), sorted);

    // Removing a selected row during the rebuild is not reported either.
    tree.setSelectedItem(objects.at(1).data, objects.at(1).id, true, false);
    rebuild();
    EXPECT_EQ(rec.total(), 0);
    tree.getItemStates(states);
    EXPECT_EQ(pairs(states), sorted);
}

TEST_F(ItemTreeTest, RebuildKeepsTheTopRowPosition)
{
    QkvItemTree tree(nullptr, {"Name"}, true);
    tree.resize(200, 120);
    tree.show();
    fillRows(tree, 30);
    tree.scrollTo(tree.model()->index(7, 0), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(tree.indexAt(QPoint(0, 0)).row(), 7);
    fillRows(tree, 30);
    EXPECT_EQ(tree.indexAt(QPoint(0, 0)).row(), 7);
    fillRows(tree, 3); // fewer rows: left to the view, no crash
    EXPECT_EQ(tree.model()->rowCount(), 3);
}

TEST_F(ItemTreeTest, RowsAreFoundByPointerAndIdTogether)
{
    QkvItemTree tree(nullptr, {"Name"}, true);
    int shared = 0;
    const UniqueId first = UniqueId::createRandom();
    const UniqueId second = UniqueId::createRandom();
    tree.beginRebuild();
    auto* a = new QkvItemTreeItem(&shared, first, "left view", kSelectable);
    tree.setItem(nullptr, 0, 0, a);
    auto* b = new QkvItemTreeItem(&shared, second, "right view", kSelectable);
    tree.setItem(a, 0, 0, b);
    tree.endRebuild();

    EXPECT_EQ(tree.findItem(nullptr, &shared, first), a);
    EXPECT_EQ(tree.findItem(nullptr, &shared, second), b);
    EXPECT_EQ(tree.findItem(nullptr, &shared, UniqueId()), nullptr);
    EXPECT_EQ(tree.findItem(a, &shared, first), nullptr); // below a only
    EXPECT_EQ(tree.findItem(nullptr, nullptr, second), nullptr);

    Recorder rec(tree);
    tree.setSelectedItem(&shared, second, true, true);
    ASSERT_EQ(rec.selections.size(), 1u);
    ASSERT_EQ(rec.selections[0].size(), 1u);
    EXPECT_EQ(rec.selections[0][0].id, second);
    EXPECT_TRUE(rec.selections[0][0].selected);
}

TEST_F(ItemTreeTest, OwnerSelectionEmitsOncePerCommandOrNotAtAll)
{
    QkvItemTree tree(nullptr, {"Name", "Value"}, true);
    fillFamily(tree);
    Recorder rec(tree);

    tree.setSelectedItems({state(objects.at(1), true), state(objects.at(4), true)}, false);
    tree.setSelectedItem(objects.at(1).data, objects.at(1).id, false, false);
    tree.deselectAll(false);
    EXPECT_TRUE(rec.selections.empty());

    tree.setSelectedItems({state(objects.at(1), true), state(objects.at(2), true)}, false);
    tree.setSelectedItems({state(objects.at(3), true), state(objects.at(2), false), state(objects.at(30), true)},
                          true);
    ASSERT_EQ(rec.selections.size(), 2u);
    EXPECT_EQ(pairs(rec.selections[0]), (std::vector<Pair>{objects.at(3)}));
    EXPECT_TRUE(rec.selections[0][0].selected);
    EXPECT_EQ(pairs(rec.selections[1]), (std::vector<Pair>{objects.at(2)}));
    EXPECT_FALSE(rec.selections[1][0].selected);

    std::vector<QkvItemTreeState> selected;
    tree.getSelectedItems(selected);
    // Pre-order: A.1 and A.2 (left selected by the first, silent call) before B.
    EXPECT_EQ(pairs(selected), (std::vector<Pair>{objects.at(3), objects.at(4), objects.at(1)}));
    for (const auto& s : selected)
        EXPECT_TRUE(s.selected);

    // deselectAll covers top-level rows only.
    rec.selections.clear();
    tree.deselectAll(true);
    ASSERT_EQ(rec.selections.size(), 1u);
    EXPECT_EQ(pairs(rec.selections[0]), (std::vector<Pair>{objects.at(1)}));
    tree.getSelectedItems(selected);
    EXPECT_EQ(pairs(selected), (std::vector<Pair>{objects.at(3), objects.at(4)}));
}

TEST_F(ItemTreeTest, StatesAreReadInPreOrder)
{
    QkvItemTree tree(nullptr, {"Name", "Value"}, true);
    fillFamily(tree);
    tree.setSelectedItems({state(objects.at(5), true), state(objects.at(2), true)}, false);

    std::vector<QkvItemTreeState> states(4);
    tree.getItemStates(states);
    EXPECT_EQ(pairs(states), (std::vector<Pair>{objects.at(0), objects.at(3), objects.at(5), objects.at(4),
                                                 objects.at(1), objects.at(2)}));
    const bool expected[] = {false, false, true, false, false, true};
    for (size_t i = 0; i < states.size(); ++i)
        EXPECT_EQ(states[i].selected, expected[i]) << i;

    tree.getChildStates(objects.at(0).data, objects.at(0).id, states);
    EXPECT_EQ(pairs(states), (std::vector<Pair>{objects.at(3), objects.at(5), objects.at(4)}));
    tree.getChildStates(objects.at(2).data, objects.at(2).id, states);
    EXPECT_TRUE(states.empty());
    tree.getChildStates(objects.at(39).data, objects.at(39).id, states);
    EXPECT_TRUE(states.empty());
}

TEST_F(ItemTreeTest, UserSelectionListsDeselectedRowsFirstOncePerRow)
{
    QkvItemTree tree(nullptr, {"Name", "Value"}, true);
    tree.resize(300, 300);
    tree.show();
    fillFamily(tree);
    Recorder rec(tree);
    auto* model = static_cast<QStandardItemModel*>(tree.model());

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, centre(tree, model->item(1, 1)));
    ASSERT_EQ(rec.clicked.size(), 1u);
    EXPECT_EQ(rec.clicked[0].pair, objects.at(1));
    EXPECT_EQ(rec.clicked[0].column, 1);

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, centre(tree, model->item(2, 0)));
    ASSERT_EQ(rec.selections.size(), 2u);
    ASSERT_EQ(rec.selections[1].size(), 2u);
    EXPECT_EQ(pairs(rec.selections[1]), (std::vector<Pair>{objects.at(1), objects.at(2)}));
    EXPECT_FALSE(rec.selections[1][0].selected);
    EXPECT_TRUE(rec.selections[1][1].selected);

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, centre(tree, model->item(0, 1)));
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, centre(tree, model->item(0, 1)));
    ASSERT_FALSE(rec.doubleClicked.empty());
    EXPECT_EQ(rec.doubleClicked.back().pair, objects.at(0));
    EXPECT_EQ(rec.doubleClicked.back().column, 1);

    const QPoint pos = centre(tree, model->item(2, 1));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, tree.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(tree.viewport(), &menu);
    EXPECT_TRUE(menu.isAccepted());
    ASSERT_EQ(rec.contextMenus.size(), 1u);
    EXPECT_EQ(rec.contextMenus[0].pair, objects.at(2));
    EXPECT_EQ(rec.contextMenus[0].column, 1);
}

TEST_F(ItemTreeTest, ExpandingAGrandchildOpensItsAncestors)
{
    QkvItemTree tree(nullptr, {"Name", "Value"}, true);
    tree.resize(300, 300);
    tree.show();
    fillFamily(tree);
    Recorder rec(tree);
    const auto isExpanded = [&](int i) {
        return tree.isExpanded(tree.findItem(nullptr, objects.at(i).data, objects.at(i).id)->index());
    };

    tree.setItemExpanded(objects.at(5).data, objects.at(5).id, true, false);
    EXPECT_TRUE(isExpanded(5));
    EXPECT_TRUE(isExpanded(3));
    EXPECT_TRUE(isExpanded(0));
    EXPECT_TRUE(rec.expanded.empty());

    tree.setItemExpanded(objects.at(3).data, objects.at(3).id, false, true);
    ASSERT_EQ(rec.expanded.size(), 1u);
    EXPECT_EQ(rec.expanded[0].pair, objects.at(3));
    EXPECT_FALSE(rec.expanded[0].expanded);

    // The user opens it again.
    tree.expand(tree.findItem(nullptr, objects.at(3).data, objects.at(3).id)->index());
    ASSERT_EQ(rec.expanded.size(), 2u);
    EXPECT_EQ(rec.expanded[1].pair, objects.at(3));
    EXPECT_TRUE(rec.expanded[1].expanded);

    tree.setItemExpanded(objects.at(39).data, objects.at(39).id, true, true);
    EXPECT_EQ(rec.expanded.size(), 2u);
}

TEST_F(ItemTreeTest, ToggleOnClickDeselectsTheSelectedRow)
{
    QkvItemTree tree(nullptr, {"Name", "Value"}, true);
    tree.setSelectionMode(QAbstractItemView::SingleSelection);
    tree.toggleOnClick_ = true;
    tree.resize(300, 300);
    tree.show();
    fillFamily(tree);
    Recorder rec(tree);
    auto* model = static_cast<QStandardItemModel*>(tree.model());
    const QPoint b = centre(tree, model->item(1, 0));

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, b);
    ASSERT_EQ(rec.clicked.size(), 1u);
    EXPECT_EQ(rec.clicked[0].pair, objects.at(1));
    ASSERT_EQ(rec.selections.size(), 1u);

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, b);
    EXPECT_EQ(rec.clicked.size(), 1u);
    ASSERT_EQ(rec.selections.size(), 2u);
    ASSERT_EQ(rec.selections[1].size(), 1u);
    EXPECT_EQ(pairs(rec.selections[1]), (std::vector<Pair>{objects.at(1)}));
    EXPECT_FALSE(rec.selections[1][0].selected);
}

TEST_F(ItemTreeTest, ClickOnEmptySpaceReportsNoRow)
{
    QkvItemTree tree(nullptr, {"Name"}, true);
    tree.resize(300, 300);
    tree.show();
    fillRows(tree, 3);
    Recorder rec(tree);
    const QPoint empty(20, tree.viewport()->height() - 5);

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, empty);
    ASSERT_EQ(rec.clicked.size(), 1u);
    EXPECT_EQ(rec.clicked[0].pair, (Pair{nullptr, UniqueId()}));
    EXPECT_EQ(rec.clicked[0].column, 0);

    // A press on a row that is released over empty space is no click.
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, centre(tree, static_cast<QStandardItemModel*>(tree.model())->item(0, 0)));
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(rec.clicked.size(), 1u);
}

TEST_F(ItemTreeTest, ClearOnEmptyClickClearsWhereTheViewWouldNot)
{
    for (bool clearOnEmpty : {false, true}) {
        SCOPED_TRACE(clearOnEmpty);
        QkvItemTree tree(nullptr, {"Name"}, true);
        tree.clearOnEmptyClick_ = clearOnEmpty;
        tree.resize(300, 300);
        tree.show();
        fillRows(tree, 3);
        tree.setSelectedItem(objects.at(1).data, objects.at(1).id, true, false);
        Recorder rec(tree);

        // With Ctrl held the view keeps the selection on empty space.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          QPoint(20, tree.viewport()->height() - 5));
        std::vector<QkvItemTreeState> selected;
        tree.getSelectedItems(selected);
        EXPECT_EQ(selected.size(), clearOnEmpty ? 0u : 1u);
        EXPECT_EQ(rec.selections.size(), clearOnEmpty ? 1u : 0u);
    }
}

TEST_F(ItemTreeTest, CheckingAParentChecksTheWholeBranch)
{
    QkvItemTree tree(nullptr, {"Name", "Value"}, true);
    const Qt::ItemFlags checkable = kSelectable | Qt::ItemIsUserCheckable;
    fillFamily(tree, checkable);
    auto* model = static_cast<QStandardItemModel*>(tree.model());
    const auto cell = [&](int i) { return tree.findItem(nullptr, objects.at(i).data, objects.at(i).id); };
    // Start from a mixed branch: A.1 already checked, its child A.1.a not.
    for (int i : {0, 3, 4, 5})
        cell(i)->setCheckState(Qt::Unchecked);
    cell(3)->setCheckState(Qt::Checked);
    cell(5)->setCheckState(Qt::Unchecked);
    Recorder rec(tree);

    model->item(0, 0)->setCheckState(Qt::Checked);
    std::vector<Pair> reported;
    for (const auto& c : rec.checked) {
        reported.push_back(c.pair);
        EXPECT_EQ(c.state, Qt::Checked);
        EXPECT_EQ(c.column, 0);
    }
    EXPECT_EQ(reported, (std::vector<Pair>{objects.at(0), objects.at(3), objects.at(5), objects.at(4)}));
    for (int i : {3, 4, 5})
        EXPECT_EQ(cell(i)->checkState(), Qt::Checked) << i;

    // Editable takes precedence over checkable.
    auto* both = static_cast<QkvItemTreeItem*>(model->item(1, 1));
    both->setFlags(kSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    rec.checked.clear();
    rec.edited.clear();
    both->setText("renamed");
    ASSERT_EQ(rec.edited.size(), 1u);
    EXPECT_EQ(rec.edited[0].pair, objects.at(1));
    EXPECT_EQ(rec.edited[0].column, 1);
    EXPECT_EQ(rec.edited[0].text, "renamed");
    EXPECT_TRUE(rec.checked.empty());
}

// Payload texts for the drop tests.
QString clipPayload(const std::vector<UniqueId>& clips)
{
    KvTextDrag drag;
    for (const UniqueId& id : clips) {
        KvTextDrag::ClipInfo info;
        info.id_ = id;
        info.length_ = 10;
        drag.addClip(info);
    }
    return drag.text();
}

TEST_F(ItemTreeTest, AcceptsOnlyASingleFreeClip)
{
    QkvItemTree tree(nullptr, {"Name"}, true);
    tree.setAcceptDrops(true);
    tree.resize(300, 300);
    tree.show();
    Recorder rec(tree);
    const UniqueId free = UniqueId::createRandom();
    const UniqueId held = UniqueId::createRandom();
    const UniqueId other = UniqueId::createRandom();

    struct Case { const char* what; QString payload; bool withProject; bool accepted; };
    const std::vector<Case> cases = {
        {"one free clip", clipPayload({free}), true, true},
        {"two clips", clipPayload({free, other}), true, false},
        {"a clip in use", clipPayload({held}), true, false},
        {"a sequence", "Quessa-1.0 ### \"sequence\" \"" + QString::fromStdString(free.toString()) + "\" \"0\"",
         true, false},
        {"foreign text", "hello", true, false},
        {"no project open", clipPayload({free}), false, false},
    };
    // As the application does at start-up.
    QkvItemTree::setClipFreeQuery(&Project::isClipFree);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Project> project;
        if (c.withProject) {
            project = std::make_unique<Project>();
            ASSERT_TRUE(project->setClipInUse(held, true, "Export", 1, 0));
        }
        rec.drops.clear();
        QMimeData data;
        data.setData("Quessa-1.0", c.payload.toLatin1());
        const QPoint pos(30, 30);

        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(tree.viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);

        QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QApplication::sendEvent(tree.viewport(), &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted);
        if (c.accepted) {
            ASSERT_EQ(rec.drops.size(), 1u);
            EXPECT_EQ(rec.drops[0], free);
        } else {
            EXPECT_TRUE(rec.drops.empty());
        }
    }
}

TEST_F(ItemTreeTest, KeyboardAndForwardedNavigation)
{
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        QWidget parent;
        QkvItemTree tree(&parent, {"Name"}, enabled);
        tree.resize(300, 300);
        parent.show();
        fillRows(tree, 4);
        tree.setCurrentIndex(tree.model()->index(1, 0));

        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(&tree, &down);
        EXPECT_EQ(down.isAccepted(), enabled);
        EXPECT_EQ(tree.currentIndex().row(), enabled ? 2 : 1);

        // An owner routes keys it received, whatever the tree's own setting.
        const int before = tree.currentIndex().row();
        QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        tree.forwardNavigationKey(&left);
        EXPECT_FALSE(left.isAccepted());
        EXPECT_EQ(tree.currentIndex().row(), before);
        QKeyEvent forwardDown(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        tree.forwardNavigationKey(&forwardDown);
        EXPECT_EQ(tree.currentIndex().row(), before + 1);
    }
}

TEST_F(ItemTreeTest, EnsureItemVisibleBringsDeepRowsIntoView)
{
    QkvItemTree tree(nullptr, {"Name"}, true);
    tree.header()->setStretchLastSection(false);
    tree.resize(120, 100);
    tree.show();
    tree.beginRebuild();
    QStandardItem* parent = nullptr;
    for (int depth = 0; depth < 12; ++depth) {
        auto* cell = item(depth, QString("level %1").arg(depth));
        tree.setItem(parent, 0, 0, cell);
        parent = cell;
    }
    for (int r = 1; r < 20; ++r)
        tree.setItem(nullptr, r, 0, item(20 + r % 20, "filler"));
    tree.endRebuild();
    tree.header()->resizeSection(0, 1200);
    tree.setItemExpanded(objects.at(11).data, objects.at(11).id, true, false);
    QCoreApplication::processEvents();
    ASSERT_TRUE(tree.horizontalScrollBar()->isVisible());

    // Scrolled right already: the row still lands at the left of the view.
    tree.horizontalScrollBar()->setValue(tree.horizontalScrollBar()->maximum());
    tree.ensureItemVisible(objects.at(6).data, objects.at(6).id);
    const QRect rect = tree.visualRect(tree.findItem(nullptr, objects.at(6).data, objects.at(6).id)->index());
    EXPECT_GE(rect.left(), 0);
    EXPECT_LE(rect.left(), tree.indentation());
    EXPECT_TRUE(tree.viewport()->rect().contains(rect.topLeft()));
}

int countColour(const QImage& image, const QRect& rect, QColor colour)
{
    int count = 0;
    for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y)
        for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

TEST_F(ItemTreeTest, InactiveAndMarkedRowsAreDrawnDistinctly)
{
    QkvItemTree tree(nullptr, {"Name"}, true);
    QPalette palette = tree.palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 0, 0));
    palette.setColor(QPalette::Disabled, QPalette::Dark, QColor(0, 200, 0));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::HighlightedText, QColor(255, 0, 255));
        palette.setColor(group, QPalette::Highlight, QColor(0, 0, 160));
    }
    tree.setPalette(palette);
    QFont font = tree.font();
    font.setPixelSize(18);
    font.setBold(true);
    tree.setFont(font);
    tree.resize(300, 250);
    tree.show();

    tree.beginRebuild();
    for (int r = 0; r < 5; ++r) {
        auto* cell = item(r, "WWWWWWWW");
        cell->active_ = r == 0 || r == 2 || r == 4;
        tree.setItem(nullptr, r, 0, cell);
    }
    tree.endRebuild();
    tree.setSelectedItems({state(objects.at(2), true), state(objects.at(3), true)}, false);
    tree.markData_ = objects.at(4).data;
    tree.markId_ = objects.at(4).id;

    const QImage image = tree.viewport()->grab().toImage();
    const auto rowRect = [&](int r) {
        QRect rect = tree.visualRect(tree.model()->index(r, 0));
        rect.setLeft(0);
        rect.setRight(tree.viewport()->width() - 1);
        return rect;
    };
    EXPECT_EQ(countColour(image, rowRect(0), Qt::red), 0);
    EXPECT_GT(countColour(image, rowRect(1), Qt::red), 10);
    EXPECT_EQ(countColour(image, rowRect(2), QColor(0, 200, 0)), 0);
    EXPECT_GT(countColour(image, rowRect(3), QColor(0, 200, 0)), 10);
    // Only the marked row gets an outline in the highlighted-text colour
    // (row 2 shows that colour in its selected text).
    EXPECT_EQ(countColour(image, rowRect(0), QColor(255, 0, 255)), 0);
    EXPECT_GT(countColour(image, rowRect(4), QColor(255, 0, 255)), rowRect(4).width());
}

} // namespace
