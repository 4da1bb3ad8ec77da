#include "ui/KvFileTable.h"

#include "qkv/QkvFileDialog.h"
#include "testsupport/widgets/TestApplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <utility>
#include <vector>

namespace {

struct ChooserScript {
    static inline QString answer;
    static inline QString startFolder;
    static inline int runs = 0;
    static int run(QFileDialog* dialog)
    {
        ++runs;
        startFolder = dialog->directory().absolutePath();
        if (answer.isEmpty())
            return QDialog::Rejected;
        dialog->selectFile(answer);
        return QDialog::Accepted;
    }
};

class FileTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        table_ = new KvFileTable(nullptr, 0);
        table_->table()->setColumnCount(2);
        table_->table()->setRowCount(2);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                table_->table()->setItem(r, c, new QTableWidgetItem());
        QObject::connect(table_, &KvFileTable::cellChanged,
                         [this](int r, int c) { signals_.emplace_back(r, c); });
        QkvFileDialog::execHook_ = &ChooserScript::run;
        ChooserScript::runs = 0;
        ChooserScript::answer.clear();
    }
    void TearDown() override
    {
        QkvFileDialog::execHook_ = nullptr;
        delete table_;
    }

    KvFileTable* table_ = nullptr;
    std::vector<std::pair<int, int>> signals_;
};

TEST_F(FileTableTest, EditedCellLosesTrailingSeparatorsAndIsReportedOnce)
{
    table_->table()->item(1, 1)->setText(QStringLiteral("/shows/abc//\\/"));
    EXPECT_EQ(table_->text(1, 1), QStringLiteral("/shows/abc"));
    ASSERT_EQ(signals_.size(), 1u);
    EXPECT_EQ(signals_[0], std::make_pair(1, 1));

    // Cells outside the table are not reported; a missing item reads empty.
    table_->slotValueChanged(5, 0);
    table_->slotValueChanged(-1, 0);
    EXPECT_EQ(signals_.size(), 1u);
    EXPECT_EQ(table_->text(7, 7), QString());
}

TEST_F(FileTableTest, LocateWritesTheChosenFolderIntoTheCurrentCell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("plates")));
    const QString plates = dir.path() + QStringLiteral("/plates");
    ChooserScript::answer = plates;

    table_->table()->setCurrentCell(1, 1);
    signals_.clear();
    table_->slotLocatePressed();
    EXPECT_EQ(ChooserScript::runs, 1);
    EXPECT_EQ(table_->text(1, 1), plates);
    EXPECT_EQ(KvFileTable::lastFolder(), plates);
    // Once through the table's own report and once from the button.
    ASSERT_EQ(signals_.size(), 2u);
    EXPECT_EQ(signals_[0], std::make_pair(1, 1));
    EXPECT_EQ(signals_[1], std::make_pair(1, 1));

    // An empty cell starts the chooser at the last folder; cancelling
    // changes nothing.
    ChooserScript::answer.clear();
    table_->table()->setCurrentCell(0, 0);
    signals_.clear();
    table_->slotLocatePressed();
    EXPECT_EQ(ChooserScript::startFolder, plates);
    EXPECT_EQ(table_->text(0, 0), QString());
    EXPECT_TRUE(signals_.empty());
}

TEST_F(FileTableTest, ButtonCarriesTheBrowseToolTip)
{
    QToolButton* button = table_->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Locate"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Browse to a directory on disk and add it to the list"));
    table_->setButtonText(QStringLiteral("Add"));
    EXPECT_EQ(button->text(), QStringLiteral("Add"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Browse to a directory on disk and add it to the list"));
}

} // namespace
