#include "utils/QkvProgressEvent.h"
#include "utils/QkvSolverLogEvent.h"

#include "testsupport/CoreApplicationEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <thread>
#include <vector>

namespace {

const auto* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment("QkvSolverLogEventTest"));

// Plays the solver-log view: keeps the lines it is sent.
class LogSink : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QkvSolverLogEvent::kType) {
            lines.push_back(static_cast<QkvSolverLogEvent*>(e)->text());
            return true;
        }
        if (e->type() == QkvProgressEvent::kType) {
            progress.push_back(static_cast<QkvProgressEvent*>(e)->value());
            return true;
        }
        return QObject::event(e);
    }
    std::vector<QString> lines;
    std::vector<int> progress;
};

} // namespace

TEST(QkvSolverLogEvent, TypesAreTheAgreedNumbers)
{
    EXPECT_EQ(int(QkvSolverLogEvent::kType), 1203);
    EXPECT_EQ(int(QkvProgressEvent::kType), 1202);
    QkvSolverLogEvent e(QStringLiteral("Frame 12: error 0.4"));
    EXPECT_EQ(e.text(), QStringLiteral("Frame 12: error 0.4"));
}

TEST(QkvSolverLogEvent, PostsReachTheReceiverInOrderFromAnyThread)
{
    LogSink sink;
    postSolverLog(QStringLiteral("first"), &sink);
    std::thread worker([&] {
        postSolverLog(std::string("from a worker"), &sink);
        QCoreApplication::postEvent(&sink, new QkvProgressEvent(40));
    });
    worker.join();
    EXPECT_TRUE(sink.lines.empty()); // delivered by the receiver's event loop
    QCoreApplication::sendPostedEvents(&sink);
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0], QStringLiteral("first"));
    EXPECT_EQ(sink.lines[1], QStringLiteral("from a worker"));
    EXPECT_EQ(sink.progress, std::vector<int>{40});
}

TEST(QkvSolverLogEvent, NoReceiverPostsNothing)
{
    LogSink sink;
    postSolverLog(QStringLiteral("lost"), nullptr);
    postSolverLog(std::string("lost"), nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(sink.lines.empty());
}
