#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <vector>

// How far a long operation has got, as a tree: the operation makes a root
// for the whole job and a weighted sub-task under it for each part; each
// part sets its own progress in its own range and every change rolls up to
// the root, whose progressUpdated signal a progress dialog follows.
// Cancellation travels the other way: setCancelled marks a task and all its
// sub-tasks, and the workers poll isCancelled on their own task.
//
// A task may be set from a worker thread; the roll-up then runs in that
// thread (the tree's connections are direct) and a dialog in the GUI thread
// receives the root's signal queued. One task is set by one thread at a
// time. The tree is built top-down before the work starts and destroyed
// through its root.
class ProgressInfo : public QObject
{
    Q_OBJECT

public:
    // With a parent, the new task becomes the parent's last sub-task and the
    // parent owns it; `weight` (> 0) is its share in the parent.
    ProgressInfo(int minimum, int maximum, ProgressInfo* parent = nullptr, int weight = 1);
    ProgressInfo(const QString& name, int minimum, int maximum, ProgressInfo* parent = nullptr, int weight = 1);
    ProgressInfo(const QString& name, const QString& description, int minimum, int maximum,
                 ProgressInfo* parent = nullptr, int weight = 1);
    // Destroys every sub-task, last first.
    ~ProgressInfo() override;

    // Sets the task's own progress; emits progressUpdated when the value
    // changes. Refused, with a warning on standard error, for a task that
    // has sub-tasks (their progress makes its own).
    void setProgress(int value);
    // In the task's range. A task with sub-tasks adds up their fractions
    // (each clamped to 0..1) times their weights.
    int getProgress() const;
    // (progress - minimum) * 100 / (maximum - minimum). A task with an
    // empty range counts as done (100) once its progress reaches the end.
    float getPercentage() const;

    // The sub-task at `index`; null outside the list.
    ProgressInfo* getChild(int index) const;
    int childCount() const { return int(children_.size()); }
    ProgressInfo* parentTask() const { return parent_; }

    // Sets the flag on the task and on all its sub-tasks.
    void setCancelled(bool cancelled);
    bool isCancelled() const { return cancelled_.load(); }

    const QString& getName() const { return name_; }
    const QString& getDescription() const { return description_; }
    int getMinimum() const { return minimum_; }
    int getMaximum() const { return maximum_; }
    int getWeight() const { return weight_; }

signals:
    void progressUpdated(int value);

private slots:
    void childProgressUpdated();

private:
    ProgressInfo* parent_;
    QString name_;
    QString description_;
    int minimum_;
    int maximum_;
    // Atomic: a parent reads its sub-tasks' values while workers set them.
    std::atomic<int> progress_;
    int weight_;
    // Written by the GUI thread, polled by the workers.
    std::atomic<bool> cancelled_{false};
    std::vector<ProgressInfo*> children_;
};
