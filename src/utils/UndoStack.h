#pragma once

#include "utils/UniqueId.h"

#include <QObject>

#include <vector>

class UndoObject;

// Undo by snapshots. Before an editor changes its model objects it stores
// copies of them as they are (storeBefore), and after the change copies as
// they have become (storeAfter). Undo and redo send fresh copies of the
// stored snapshots back through direct signals; the editor puts them in
// place of its objects, so they are in place when undo() or redo() returns.
//
// A step is a chain of entries. The stack keeps up to undoLevels_ steps (2
// by default); recording after an undo discards what could have been
// redone. GUI thread only.
class UndoStack : public QObject
{
    Q_OBJECT

public:
    // Action kinds; 0 stands for none (only as a result).
    enum Action
    {
        CREATE_DELETE_ = 1, // objects created or deleted
        EDIT_ = 2,          // objects edited
        DATA_ = 3           // object data replaced
    };

    // One record of a step: snapshot copies of the objects, owned here.
    class Entry
    {
    public:
        Entry(const UniqueId& id, int tag, int action);
        // Deletes the entry's objects, not the entries chained after it.
        ~Entry();

        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        std::vector<UndoObject*> objects_;
        // The object the step concerns.
        UniqueId id_;
        // Meaning belongs to the caller (a stroke's frame, or 0).
        int tag_;
        int action_;
        // The next entry of the same step; the stack owns the whole chain.
        Entry* next_ = nullptr;
    };

    UndoStack();
    ~UndoStack() override;

    // Record the state before and after a change; the stack takes
    // ownership of the step (the entry and every entry chained to it).
    void storeBefore(Entry* entry);
    void storeAfter(Entry* entry);

    // One step back or forward; nothing happens when it is not possible.
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    // The action of the first entry of the step undo (redo) would send; 0
    // when there is none.
    int nextUndoAction() const;
    int nextRedoAction() const;
    bool indicesMatch() const { return before_index_ == after_index_; }

    void clear();
    // A different number of levels empties the stack; the same number
    // changes nothing.
    void setUndoLevels(int levels);
    int undoLevels() const { return undoLevels_; }

signals:
    void updateBegin();
    void updateEnd();
    // `object` is a new copy that the receiver takes over.
    void updated(UndoObject* object, int action);
    void updateStarted(int tag, int action);
    void updateStopped(int tag, int action);

private:
    static void deleteStep(Entry* step);
    static void record(std::vector<Entry*>& stack, int& index, Entry* entry);
    void send(const Entry* step);

    int undoLevels_ = 2;
    std::vector<Entry*> before_stack_;
    int before_index_ = -1;
    std::vector<Entry*> after_stack_;
    int after_index_ = -1;
};
