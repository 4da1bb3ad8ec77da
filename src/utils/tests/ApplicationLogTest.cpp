#include "utils/ApplicationLog.h"

#include "utils/ApplicationLogEvent.h"
#include "utils/FileLocations.h"
#include "utils/KvAssert.h"

#include "testsupport/CoreApplicationEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The log hands its lines to an object on the GUI thread; the tests play
// that part with a plain receiver inside a core application.
const auto* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment("ApplicationLogTest"));

class LogView : public QObject
{
public:
    std::vector<std::string> texts;

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() == ApplicationLogEvent::EventType)
            texts.push_back(static_cast<ApplicationLogEvent*>(event)->text());
    }
};

std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& name, const std::string& text)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
}

bool exists(const std::string& name)
{
    return QFile::exists(QString::fromStdString(name));
}

// Drops whatever lines are still waiting for a receiver.
void dropPendingLines()
{
    LogView sink;
    const bool send = ApplicationLog::sendLogEvent_;
    ApplicationLog::sendLogEvent_ = true;
    ApplicationLog::setLogReceiver(&sink);
    ApplicationLog::flushLogEvents();
    QCoreApplication::removePostedEvents(&sink);
    ApplicationLog::setLogReceiver(nullptr);
    ApplicationLog::sendLogEvent_ = send;
}

class ApplicationLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        home = home_.path().toStdString();
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        unsetenv("KOLVANE_LOG_FILE");
        FileLocations::clearCachedDirectories();
        ApplicationLog::enabled_ = true;
        ApplicationLog::closeLogFile();
        dropPendingLines();
        ApplicationLog::sendLogEvent_ = false;
    }

    void TearDown() override
    {
        ApplicationLog::enabled_ = true;
        ApplicationLog::closeLogFile();
        dropPendingLines();
        ApplicationLog::sendLogEvent_ = false;
        FileLocations::clearCachedDirectories();
    }

    std::string path(const std::string& name) const { return home + "/" + name; }

    // "Kolvane 2026.1.1 starting" for the current title.
    static std::string startLine(const std::string& stamp = "Jan 02 03:04:05 ")
    {
        return stamp + FileLocations::appTitle() + ".1 starting\n";
    }

    QTemporaryDir home_;
    std::string home;
};

const std::regex stampedLine(R"(^([A-Z][a-z]{2}) (\d\d) (\d\d):(\d\d):(\d\d) (.*)$)");

} // namespace

TEST_F(ApplicationLogTest, LineIsEnglishTimeStampMessageAndLineFeedUnderAnyLocale)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string name = path("stamp.log");
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the German locale is needed here";
    ApplicationLog::openLogFile(name);
    const std::time_t before = std::time(nullptr);
    ApplicationLog::log("Imported clip");
    ApplicationLog::log("");
    std::setlocale(LC_ALL, "C");
    ApplicationLog::closeLogFile();

    std::tm local{};
    localtime_r(&before, &local);
    const std::string text = readFile(name);
    std::istringstream lines(text);
    std::string first, second;
    ASSERT_TRUE(std::getline(lines, first));
    ASSERT_TRUE(std::getline(lines, second));
    EXPECT_EQ(text.size(), first.size() + second.size() + 2);
    EXPECT_EQ(text.back(), '\n');

    std::smatch m;
    ASSERT_TRUE(std::regex_match(first, m, stampedLine)) << first;
    EXPECT_EQ(m[1].str(), months[local.tm_mon]);
    EXPECT_EQ(std::stoi(m[2].str()), local.tm_mday);
    EXPECT_EQ(m[6].str(), "Imported clip");
    EXPECT_EQ(first.size(), 16u + 13u);
    EXPECT_EQ(second.size(), 16u);
    EXPECT_EQ(second.back(), ' ');
}

TEST_F(ApplicationLogTest, FileIsRotatedOnlyWhenLargerThanTwoMebibytes)
{
    // Four runs, the last padded so that the file has exactly the size asked.
    auto buildLog = [&](size_t size) {
        std::string text;
        for (int run = 1; run <= 4; ++run) {
            text += startLine("Feb 0" + std::to_string(run) + " 10:00:00 ");
            text += "Feb 0" + std::to_string(run) + " 10:00:01 work of run " + std::to_string(run) + "\n";
        }
        text += std::string(size - text.size() - 1, 'x') + "\n";
        return text;
    };

    struct Case
    {
        size_t size;
        bool rotated;
    };
    for (const Case c : {Case{2097152, false}, Case{2097153, true}}) {
        SCOPED_TRACE(c.size);
        const std::string name = path("rotate" + std::to_string(c.size) + ".log");
        const std::string old = buildLog(c.size);
        ASSERT_EQ(old.size(), c.size);
        writeFile(name, old);
        writeFile(name + ".old", "an older log\n");

        ApplicationLog::openLogFile(name);
        ApplicationLog::log("after opening");
        ApplicationLog::closeLogFile();

        const std::string now = readFile(name);
        if (!c.rotated) {
            EXPECT_EQ(readFile(name + ".old"), "an older log\n");
            ASSERT_EQ(now.size(), old.size() + 30);
            EXPECT_EQ(now.compare(0, old.size(), old), 0);
            continue;
        }
        // The whole previous file is kept; the new one starts with its last
        // three runs.
        EXPECT_EQ(readFile(name + ".old"), old);
        const std::string lastThree = old.substr(old.find(startLine("Feb 02 10:00:00 ")));
        ASSERT_EQ(now.size(), lastThree.size() + 30);
        EXPECT_EQ(now.compare(0, lastThree.size(), lastThree), 0);
        EXPECT_NE(now.find("after opening\n", lastThree.size()), std::string::npos);
        EXPECT_EQ(now.find("run 1"), std::string::npos);
    }
}

TEST_F(ApplicationLogTest, ReadLogTextKeepsTheLastThreeRuns)
{
    const std::string title = FileLocations::appTitle();
    const std::string run1 = startLine("Mar 01 08:00:00 ") + "Mar 01 08:00:01 one\n";
    const std::string run2 = startLine("Mar 02 08:00:00 ") + "Mar 02 08:00:01 two\n";
    const std::string run3 = startLine("Mar 03 08:00:00 ") + "Mar 03 08:00:01 three\n";
    const std::string run4 = startLine("Mar 04 08:00:00 ") + "Mar 04 08:00:01 four\n";
    // Lines that must not count as starts of this program.
    const std::string others = "Mar 01 07:00:00 Other 2026.1.1 starting\nMar 01 07:00:01 " + title + " stopping\n";
    // A start line at the very beginning, without a time stamp in front.
    const std::string bare = title + ".1 starting\n";

    struct Case
    {
        const char* what;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"no runs", "Mar 01 07:00:00 hello\n", "Mar 01 07:00:00 hello\n"},
        {"one run", run1, run1},
        {"two runs", others + run1 + run2, others + run1 + run2},
        {"three runs", others + run1 + run2 + run3, run1 + run2 + run3},
        {"four runs", run1 + run2 + run3 + run4, run2 + run3 + run4},
        {"other programs", others + others + others + run3, others + others + others + run3},
        {"start at the beginning", bare + run2 + run3, bare + run2 + run3},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) {
        const std::string name = path("read.log");
        writeFile(name, c.text);
        EXPECT_EQ(ApplicationLog::readLogText(name).toStdString(), c.expected) << c.what;
    }

    // Every dot of the title matches any character.
    std::string dotted = title;
    for (char& ch : dotted)
        if (ch == '.')
            ch = '_';
    const std::string dottedRun = "Apr 01 00:00:00 " + dotted + "_9 starting\n";
    writeFile(path("dots.log"), run1 + dottedRun + dottedRun + dottedRun);
    EXPECT_EQ(ApplicationLog::readLogText(path("dots.log")).toStdString(), dottedRun + dottedRun + dottedRun);
}

TEST_F(ApplicationLogTest, ReadLogTextOfBrokenInputGivesAText)
{
    const std::string missing = path("missing/none.log");
    EXPECT_EQ(ApplicationLog::readLogText(missing).toStdString(), "Unable to open log file " + missing);

    // Invalid UTF-8, NUL bytes and a start line cut short.
    std::string junk;
    for (int i = 0; i < 3000; ++i)
        junk += static_cast<char>((i * 37 + 11) % 256);
    junk += startLine() + startLine() + FileLocations::appTitle().substr(0, 5);
    writeFile(path("junk.log"), junk);
    EXPECT_FALSE(ApplicationLog::readLogText(path("junk.log")).isEmpty());

    // Nothing open yet: the default file is read, or named when missing.
    const QString none = ApplicationLog::readLogText("");
    EXPECT_TRUE(none.startsWith(QStringLiteral("Unable to open log file "))) << none.toStdString();
    EXPECT_TRUE(none.endsWith(QStringLiteral(".log"))) << none.toStdString();
}

TEST_F(ApplicationLogTest, WritingAfterClosingOpensTheDefaultFileAgain)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home + "/Documents")));
    const std::string defaultName = home + "/Documents/" + FileLocations::appTitleLower() + ".log";

    ApplicationLog::openLogFile(path("first.log"));
    ApplicationLog::log("into first");
    ApplicationLog::closeLogFile();
    EXPECT_EQ(ApplicationLog::logFileName(), "");
    ApplicationLog::log("into default");
    EXPECT_EQ(ApplicationLog::logFileName(), defaultName);
    ApplicationLog::closeLogFile();
    ApplicationLog::log("appended");

    EXPECT_EQ(readFile(path("first.log")).find("into default"), std::string::npos);
    const std::string text = readFile(defaultName);
    const size_t first = text.find("into default\n");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("appended\n", first), std::string::npos) << text;
    // An empty path reads back the current file.
    EXPECT_EQ(ApplicationLog::readLogText("").toStdString(), text);
}

TEST_F(ApplicationLogTest, LinesGoToStandardErrorWhenTheFileCannotBeOpened)
{
    ApplicationLog::openLogFile(path("no/such/folder/x.log"));
    ::testing::internal::CaptureStderr();
    ApplicationLog::log("nowhere to go");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" nowhere to go\n"), std::string::npos) << err;
    EXPECT_FALSE(exists(path("no")));
}

TEST_F(ApplicationLogTest, AssertionReportsGoToTheOpenLogFile)
{
    const std::string name = path("assert.log");
    ApplicationLog::openLogFile(name);
    LogView view;
    // Handing over without a receiver is itself a failed check.
    ApplicationLog::sendLogEvent_ = true;
    ApplicationLog::flushLogEvents();
    ApplicationLog::closeLogFile();
    // Dropped once the log is closed.
    KV_ASSERT(1 + 1 == 3);

    const std::string text = readFile(name);
    EXPECT_NE(text.find("ApplicationLog.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find("Assertion 'sendLogEvent_ && qApp && receiver' failed.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("1 + 1 == 3"), std::string::npos) << text;
}

TEST_F(ApplicationLogTest, LinesBeforeTheReceiverArriveInOneEventThenOneEventEach)
{
    ApplicationLog::openLogFile(path("events.log"));
    ApplicationLog::sendLogEvent_ = true;
    ApplicationLog::log("first");
    ApplicationLog::log("second");

    LogView view;
    ApplicationLog::setLogReceiver(&view);
    ApplicationLog::flushLogEvents();
    ApplicationLog::flushLogEvents(); // nothing left to hand over
    ApplicationLog::log("third");
    ApplicationLog::log("fourth");
    QCoreApplication::sendPostedEvents(&view);
    ApplicationLog::setLogReceiver(nullptr);

    ASSERT_EQ(view.texts.size(), 3u);
    const std::string& early = view.texts[0];
    ASSERT_EQ(std::count(early.begin(), early.end(), '\n'), 2);
    EXPECT_EQ(early.substr(16, 6), "first\n");
    EXPECT_EQ(early.substr(22 + 16), "second\n");
    EXPECT_EQ(view.texts[1].substr(16), "third\n");
    EXPECT_EQ(view.texts[2].substr(16), "fourth\n");
    // The file has the same lines.
    EXPECT_EQ(readFile(path("events.log")), view.texts[0] + view.texts[1] + view.texts[2]);
}

TEST_F(ApplicationLogTest, FirstLineWithAReceiverCarriesThePendingLinesBeforeIt)
{
    ApplicationLog::openLogFile(path("pending.log"));
    ApplicationLog::sendLogEvent_ = true;
    ApplicationLog::log("early");
    LogView view;
    ApplicationLog::setLogReceiver(&view);
    ApplicationLog::log("late");
    QCoreApplication::sendPostedEvents(&view);
    ApplicationLog::setLogReceiver(nullptr);

    ASSERT_EQ(view.texts.size(), 2u);
    EXPECT_EQ(view.texts[0].substr(16), "early\n");
    EXPECT_EQ(view.texts[1].substr(16), "late\n");
}

TEST_F(ApplicationLogTest, LinesFromWorkerThreadsReachTheReceiverWholeAndInOrder)
{
    const std::string name = path("threads.log");
    ApplicationLog::openLogFile(name);
    ApplicationLog::sendLogEvent_ = true;
    LogView view;
    ApplicationLog::setLogReceiver(&view);

    constexpr int threads = 6, lines = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < lines; ++i)
                ApplicationLog::log("worker " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (std::thread& w : workers)
        w.join();
    QCoreApplication::sendPostedEvents(&view);
    ApplicationLog::setLogReceiver(nullptr);

    ASSERT_EQ(view.texts.size(), size_t(threads * lines));
    std::string joined;
    std::vector<int> next(threads, 0);
    for (const std::string& text : view.texts) {
        joined += text;
        std::smatch m;
        const std::string line = text.substr(0, text.size() - 1);
        ASSERT_TRUE(std::regex_match(line, m, stampedLine)) << text;
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(m[6].str().c_str(), "worker %d line %d", &t, &i), 2);
        ASSERT_TRUE(t >= 0 && t < threads);
        EXPECT_EQ(i, next[t]++);
    }
    EXPECT_EQ(readFile(name), joined);
}

TEST_F(ApplicationLogTest, SwitchedOffLogWritesNothingAndPostsNothing)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home + "/Documents")));
    LogView view;
    ApplicationLog::sendLogEvent_ = true;
    ApplicationLog::setLogReceiver(&view);
    ApplicationLog::enabled_ = false;

    ApplicationLog::openLogFile(path("off.log"));
    ApplicationLog::log("not written");
    ApplicationLog::flushLogEvents();
    ApplicationLog::closeLogFile();
    QCoreApplication::sendPostedEvents(&view);

    ApplicationLog::enabled_ = true;
    ApplicationLog::setLogReceiver(nullptr);
    EXPECT_FALSE(exists(path("off.log")));
    EXPECT_TRUE(QDir(QString::fromStdString(home + "/Documents")).isEmpty());
    EXPECT_TRUE(view.texts.empty());
}
