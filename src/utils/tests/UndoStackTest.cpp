#include "utils/UndoStack.h"

#include "utils/KvAssert.h"
#include "utils/UndoObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A model object with a value, counting live instances so that lost or
// doubly deleted snapshots show.
class Box : public UndoObject
{
public:
    explicit Box(std::string value) : value_(std::move(value)) { ++alive; }
    Box(const Box& other) : UndoObject(other), value_(other.value_) { ++alive; }
    ~Box() override { --alive; }
    UndoObject* clone() const override { return new Box(*this); }

    std::string value_;
    static inline int alive = 0;
};

// An editor with one object, which records its changes on its own stack and
// takes back what undo and redo send.
class Editor
{
public:
    Editor()
    {
        QObject::connect(&stack_, &UndoStack::updated, [this](UndoObject* object, int action) {
            std::unique_ptr<UndoObject> owned(object);
            log_.push_back("updated " + static_cast<Box*>(object)->value_ + " " + std::to_string(action));
            value_ = static_cast<Box*>(object)->value_;
        });
        QObject::connect(&stack_, &UndoStack::updateBegin, [this] { log_.push_back("begin"); });
        QObject::connect(&stack_, &UndoStack::updateEnd, [this] { log_.push_back("end"); });
        QObject::connect(&stack_, &UndoStack::updateStarted, [this](int tag, int action) {
            log_.push_back("started " + std::to_string(tag) + " " + std::to_string(action));
        });
        QObject::connect(&stack_, &UndoStack::updateStopped, [this](int tag, int action) {
            log_.push_back("stopped " + std::to_string(tag) + " " + std::to_string(action));
        });
    }

    void change(const std::string& to, int action = UndoStack::EDIT_)
    {
        stack_.storeBefore(step(value_, action));
        value_ = to;
        stack_.storeAfter(step(value_, action));
    }

    static UndoStack::Entry* step(const std::string& value, int action)
    {
        auto* entry = new UndoStack::Entry(UniqueId(), 0, action);
        entry->objects_.push_back(new Box(value));
        return entry;
    }

    UndoStack stack_;
    std::string value_ = "start";
    std::vector<std::string> log_;
};

class UndoStackTest : public ::testing::Test
{
protected:
    void TearDown() override { EXPECT_EQ(Box::alive, 0) << "snapshots leaked or deleted twice"; }
};

} // namespace

// Two levels keep the last two of three changes; undo walks back through
// them and stops; redo walks forward again.
TEST_F(UndoStackTest, UndoAndRedoWithinTheLevelLimit)
{
    Editor editor;
    EXPECT_FALSE(editor.stack_.canUndo());
    EXPECT_FALSE(editor.stack_.canRedo());
    EXPECT_EQ(editor.stack_.nextUndoAction(), 0);

    editor.change("A");
    editor.change("B");
    editor.change("C", UndoStack::DATA_);
    EXPECT_TRUE(editor.stack_.indicesMatch());
    EXPECT_EQ(editor.stack_.nextUndoAction(), UndoStack::DATA_);
    EXPECT_FALSE(editor.stack_.canRedo());

    editor.stack_.undo();
    EXPECT_EQ(editor.value_, "B");
    EXPECT_TRUE(editor.stack_.canRedo());
    EXPECT_EQ(editor.stack_.nextRedoAction(), UndoStack::DATA_);
    editor.stack_.undo();
    EXPECT_EQ(editor.value_, "A");
    EXPECT_FALSE(editor.stack_.canUndo());
    editor.stack_.undo(); // the change to A fell off the stack
    EXPECT_EQ(editor.value_, "A");

    editor.stack_.redo();
    EXPECT_EQ(editor.value_, "B");
    editor.stack_.redo();
    EXPECT_EQ(editor.value_, "C");
    EXPECT_FALSE(editor.stack_.canRedo());
    editor.stack_.redo();
    EXPECT_EQ(editor.value_, "C");
    EXPECT_TRUE(editor.stack_.indicesMatch());
}

// Recording after an undo discards what could have been redone.
TEST_F(UndoStackTest, NewChangeAfterUndoDiscardsRedo)
{
    Editor editor;
    editor.stack_.setUndoLevels(5);
    editor.change("A");
    editor.change("B");
    editor.change("C");
    editor.stack_.undo();
    EXPECT_EQ(editor.value_, "B");
    editor.change("D");
    EXPECT_FALSE(editor.stack_.canRedo());
    EXPECT_EQ(editor.stack_.nextRedoAction(), 0);
    editor.stack_.undo();
    EXPECT_EQ(editor.value_, "B");
    editor.stack_.undo();
    EXPECT_EQ(editor.value_, "A");
    editor.stack_.redo();
    editor.stack_.redo();
    EXPECT_EQ(editor.value_, "D");
    EXPECT_FALSE(editor.stack_.canRedo());
}

TEST_F(UndoStackTest, ChangingTheLevels)
{
    Editor editor;
    EXPECT_EQ(editor.stack_.undoLevels(), 2);
    editor.change("A");
    editor.stack_.setUndoLevels(2);
    EXPECT_TRUE(editor.stack_.canUndo());
    editor.stack_.setUndoLevels(3);
    EXPECT_FALSE(editor.stack_.canUndo());

    // Without levels, steps are dropped at once.
    editor.stack_.setUndoLevels(0);
    editor.change("B");
    EXPECT_EQ(Box::alive, 0);
    editor.stack_.undo();
    editor.stack_.redo();
    EXPECT_EQ(editor.value_, "B");
    EXPECT_TRUE(editor.log_.empty());

    editor.stack_.setUndoLevels(-4);
    EXPECT_EQ(editor.stack_.undoLevels(), 0);
    editor.change("C");
    EXPECT_FALSE(editor.stack_.canUndo());
}

// A step of chained entries is sent entry by entry, each entry's objects
// from the last stored to the first, between one begin and one end; the
// receiver gets copies and the stack keeps its own.
TEST_F(UndoStackTest, ChainedStepIsSentInOrder)
{
    Editor editor;
    auto* first = new UndoStack::Entry(UniqueId(), 7, UndoStack::CREATE_DELETE_);
    first->objects_.push_back(new Box("x"));
    first->objects_.push_back(new Box("y"));
    first->next_ = new UndoStack::Entry(UniqueId(), -1, UndoStack::EDIT_);
    first->next_->objects_.push_back(new Box("z"));
    editor.stack_.storeBefore(first);
    editor.stack_.storeAfter(Editor::step("after", UndoStack::EDIT_));

    editor.stack_.undo();
    const std::vector<std::string> expected = {
        "begin",     "started 7 1",  "updated y 1", "updated x 1", "stopped 7 1",
        "started -1 2", "updated z 2", "stopped -1 2", "end",
    };
    EXPECT_EQ(editor.log_, expected);
    EXPECT_EQ(Box::alive, 4); // three "before" snapshots and one "after"

    editor.log_.clear();
    editor.stack_.redo();
    editor.stack_.undo();
    EXPECT_EQ(editor.log_.size(), 5u + expected.size());
    editor.stack_.clear();
    EXPECT_FALSE(editor.stack_.canUndo());
    EXPECT_FALSE(editor.stack_.canRedo());
}

// A recording left half done is reported, and undo and redo stay inside
// their lists.
TEST_F(UndoStackTest, UnmatchedRecordingIsReportedWithoutHarm)
{
    FILE* reports = std::tmpfile();
    kvSetAssertionStream(&reports);
    {
        Editor editor;
        editor.change("A");
        for (int i = 0; i < 3; ++i)
            editor.stack_.storeBefore(Editor::step("orphan", UndoStack::EDIT_));
        EXPECT_FALSE(editor.stack_.indicesMatch());
        for (int i = 0; i < 4; ++i)
            editor.stack_.undo();
        for (int i = 0; i < 4; ++i)
            editor.stack_.redo();
        editor.stack_.setUndoLevels(1);
        EXPECT_TRUE(editor.stack_.indicesMatch());
    }
    kvSetAssertionStream(nullptr);
    std::rewind(reports);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), reports), nullptr);
    EXPECT_NE(std::string(line).find("Assertion 'before_index_ == after_index_' failed."), std::string::npos)
        << line;
    std::fclose(reports);
}
