// The help browser command is split into a program and its arguments and run
// without a shell.

#include "prefs/HelpBrowserCommand.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <thread>

namespace {

TEST(HelpBrowserCommand, SplitsWordsAndPutsTheAddressIntoOneArgument)
{
    struct Case {
        const char* command;
        const char* address;
        const char* program;
        QStringList arguments;
    } cases[] = {
        {"firefox --new-window %s", "\"file:///opt/kv/doc/html/index.html\"", "firefox",
         {"--new-window", "file:///opt/kv/doc/html/index.html"}},
        {"\"/opt/My Browser/browse\" -url=%s -x", "file:///a b.html", "/opt/My Browser/browse",
         {"-url=file:///a b.html", "-x"}},
        {"  xdg-open   %s  ", "\"file:///x; rm -rf ~ $(id) `id` | cat\"", "xdg-open",
         {"file:///x; rm -rf ~ $(id) `id` | cat"}},
        {"browser %s%s", "u", "browser", {"uu"}},
        {"browser", "file:///page.html", "browser", {}},
        {"browser %d 100%", "x", "browser", {"%d", "100%"}},
        {"browser %s", "\"has%sinside\"", "browser", {"has%sinside"}},
        {"browser %s", "\"", "browser", {"\""}},
    };
    for (const Case& c : cases) {
        QString program;
        QStringList arguments;
        ASSERT_TRUE(HelpBrowserCommand::split(c.command, c.address, program, arguments)) << c.command;
        EXPECT_EQ(program, c.program) << c.command;
        EXPECT_EQ(arguments, c.arguments) << c.command;
    }

    QString program = "stale";
    QStringList arguments = {"stale"};
    for (const char* empty : {"", "   ", "\"\""}) {
        EXPECT_FALSE(HelpBrowserCommand::split(empty, "x", program, arguments)) << '"' << empty << '"';
        EXPECT_TRUE(program.isEmpty());
        EXPECT_TRUE(arguments.isEmpty());
    }
}

TEST(HelpBrowserCommand, RunsTheProgramWithoutAShell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath("received.txt");
    const QString marker = dir.filePath("marker");
    // The "browser" writes its one argument to a file. Were the command run
    // by a shell, the address would create the marker file.
    const QString command = "python3 -c \"import sys; open(sys.argv[1], 'w').write(sys.argv[2])\" " + output +
                            " %s";
    const QString address = "\"file:///index.html; touch " + marker + " $(touch " + marker + ")\"";
    ASSERT_TRUE(HelpBrowserCommand::start(command, address));

    for (int i = 0; i < 500 && !QFileInfo(output).size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), address.mid(1, address.size() - 2));
    EXPECT_FALSE(QFileInfo::exists(marker));

    EXPECT_FALSE(HelpBrowserCommand::start("", address));
    EXPECT_FALSE(HelpBrowserCommand::start("/nonexistent/browser %s", address));
}

} // namespace
