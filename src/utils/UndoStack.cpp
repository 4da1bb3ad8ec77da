#include "utils/UndoStack.h"

#include "utils/KvAssert.h"
#include "utils/UndoObject.h"

#include <QMetaMethod>

#include <algorithm>

UndoStack::Entry::Entry(const UniqueId& id, int tag, int action) : id_(id), tag_(tag), action_(action)
{
}

UndoStack::Entry::~Entry()
{
    for (UndoObject* object : objects_)
        delete object;
}

UndoStack::UndoStack() : before_stack_(size_t(undoLevels_), nullptr), after_stack_(size_t(undoLevels_), nullptr)
{
}

UndoStack::~UndoStack()
{
    clear();
}

void UndoStack::deleteStep(Entry* step)
{
    while (step) {
        Entry* next = step->next_;
        delete step;
        step = next;
    }
}

void UndoStack::record(std::vector<Entry*>& stack, int& index, Entry* entry)
{
    if (stack.empty()) {
        deleteStep(entry);
        return;
    }
    const int slotCount = int(stack.size());
    // A recording left half done can leave the index anywhere; keep it on
    // the list.
    index = std::clamp(index + 1, 0, slotCount);
    if (index == slotCount) {
        deleteStep(stack.front());
        std::move(stack.begin() + 1, stack.end(), stack.begin());
        stack.back() = nullptr;
        index = slotCount - 1;
    } else {
        for (int i = index; i < slotCount; ++i) {
            deleteStep(stack[size_t(i)]);
            stack[size_t(i)] = nullptr;
        }
    }
    stack[size_t(index)] = entry;
}

void UndoStack::storeBefore(Entry* entry)
{
    record(before_stack_, before_index_, entry);
}

void UndoStack::storeAfter(Entry* entry)
{
    record(after_stack_, after_index_, entry);
}

bool UndoStack::canUndo() const
{
    return before_index_ >= 0 && before_index_ < int(before_stack_.size());
}

bool UndoStack::canRedo() const
{
    const int next = after_index_ + 1;
    return after_index_ < int(after_stack_.size()) - 1 && next >= 0 && after_stack_[size_t(next)] != nullptr;
}

int UndoStack::nextUndoAction() const
{
    if (!canUndo())
        return 0;
    const Entry* step = before_stack_[size_t(before_index_)];
    return step ? step->action_ : 0;
}

int UndoStack::nextRedoAction() const
{
    return canRedo() ? after_stack_[size_t(after_index_ + 1)]->action_ : 0;
}

void UndoStack::undo()
{
    KV_ASSERT(before_stack_.size() == after_stack_.size());
    KV_ASSERT(before_index_ == after_index_);
    if (!canUndo())
        return;
    const Entry* data = before_stack_[size_t(before_index_)];
    KV_ASSERT(data);
    --before_index_;
    after_index_ = std::max(after_index_ - 1, -1);
    if (data)
        send(data);
}

void UndoStack::redo()
{
    KV_ASSERT(before_stack_.size() == after_stack_.size());
    KV_ASSERT(before_index_ == after_index_);
    if (!canRedo())
        return;
    ++after_index_;
    before_index_ = std::min(before_index_ + 1, int(before_stack_.size()) - 1);
    const Entry* data = after_stack_[size_t(after_index_)];
    KV_ASSERT(data);
    if (data)
        send(data);
}

void UndoStack::send(const Entry* step)
{
    // Copies nobody receives would never be deleted.
    static const QMetaMethod updatedSignal = QMetaMethod::fromSignal(&UndoStack::updated);
    const bool deliver = isSignalConnected(updatedSignal);

    emit updateBegin();
    for (const Entry* entry = step; entry; entry = entry->next_) {
        emit updateStarted(entry->tag_, entry->action_);
        if (deliver) {
            for (auto it = entry->objects_.rbegin(); it != entry->objects_.rend(); ++it)
                if (*it)
                    emit updated((*it)->clone(), entry->action_);
        }
        emit updateStopped(entry->tag_, entry->action_);
    }
    emit updateEnd();
}

void UndoStack::clear()
{
    for (std::vector<Entry*>* stack : {&before_stack_, &after_stack_}) {
        for (Entry*& step : *stack) {
            deleteStep(step);
            step = nullptr;
        }
    }
    before_index_ = -1;
    after_index_ = -1;
}

void UndoStack::setUndoLevels(int levels)
{
    KV_ASSERT(before_stack_.size() == after_stack_.size());
    KV_ASSERT(before_index_ == after_index_);
    // The number comes from the preferences; a negative one keeps nothing.
    levels = std::max(levels, 0);
    if (levels == undoLevels_)
        return;
    clear();
    before_stack_.assign(size_t(levels), nullptr);
    after_stack_.assign(size_t(levels), nullptr);
    undoLevels_ = levels;
}
