#include "geometry/HelpPageLauncher.h"

#include "testsupport/FileTestFolder.h"
#include "utils/FileLocations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

static auto* const folder = FileTestFolder::install();

class HelpPageLauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        work_ = folder->freshFolder("help");
        HelpPageLauncher::setBrowserCommand(QString());
        HelpPageLauncher::setUrlOpener([this](const QUrl& url) {
            opened_.push_back(url);
            return openerAnswer_;
        });
    }
    void TearDown() override
    {
        HelpPageLauncher::setUrlOpener(nullptr);
        HelpPageLauncher::setBrowserCommand(QString());
    }

    // A stand-in browser that writes its argument count and arguments, one
    // a line, into `out` (renamed into place, so a reader sees all or none).
    std::string writeBrowser(const std::string& out)
    {
        const std::string path = work_ + "/browser with blank.sh";
        FileTestFolder::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + out + ".new' && mv '" + out +
                                            ".new' '" + out + "'\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }

    static std::vector<std::string> waitForLines(const std::string& path)
    {
        // The browser is detached, so nothing tells when it has run; a loaded
        // machine (a sanitizer build beside the suite) can take seconds to
        // start it, and the wait ends as soon as the file is there.
        for (int i = 0; i < 6000 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::string text = FileTestFolder::readFile(path);
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        return lines;
    }

    std::string work_;
    std::vector<QUrl> opened_;
    bool openerAnswer_ = true;
};

TEST_F(HelpPageLauncherTest, EmptyAddressOpensThePageNamedAfterTheApplication)
{
    const std::string appDir = FileLocations::getDirectory(FileLocations::LOC_APPLICATION);
    const std::string firstWord = FileLocations::appTitle().substr(0, FileLocations::appTitle().find(' '));
    EXPECT_EQ(HelpPageLauncher::defaultPageName().toStdString(), firstWord);
    EXPECT_EQ(HelpPageLauncher::pageAddress("index").toStdString(), "\"file://" + appDir + "doc/html/index.html\"");

    ASSERT_TRUE(launchHelpUrl(QString()));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(opened_[0].isLocalFile());
    EXPECT_EQ(opened_[0].toLocalFile().toStdString(), appDir + "doc/html/" + firstWord + ".html");
}

TEST_F(HelpPageLauncherTest, DesktopRefusalIsFailure)
{
    openerAnswer_ = false;
    EXPECT_FALSE(launchHelpUrl(HelpPageLauncher::pageAddress("Mask")));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(opened_[0].toLocalFile().endsWith("doc/html/Mask.html"));
}

// The address reaches the browser as one bare argument: no quotes, and blanks
// or shell characters in it neither split it nor run anything.
TEST_F(HelpPageLauncherTest, BrowserCommandGetsTheAddressAsOneArgument)
{
    const std::string out = work_ + "/args";
    const std::string browser = writeBrowser(out);
    const std::string marker = work_ + "/injected";
    HelpPageLauncher::setBrowserCommand(QString::fromStdString("\"" + browser + "\" --new-window %s"));

    const std::string address = "file:///opt/My Help/doc/html/a;touch " + marker + ";$(touch " + marker + ").html";
    ASSERT_TRUE(launchHelpUrl(QString::fromStdString("\"" + address + "\"")));
    const auto lines = waitForLines(out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "2");
    EXPECT_EQ(lines[1], "--new-window");
    EXPECT_EQ(lines[2], address);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_TRUE(opened_.empty());
}

TEST_F(HelpPageLauncherTest, PlaceholderInsideAnArgumentIsReplaced)
{
    const std::string out = work_ + "/args";
    HelpPageLauncher::setBrowserCommand(QString::fromStdString("\"" + writeBrowser(out) + "\" --url=%s"));
    ASSERT_TRUE(launchHelpUrl(HelpPageLauncher::pageAddress("index")));
    const auto lines = waitForLines(out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "--url=file://" + FileLocations::getDirectory(FileLocations::LOC_APPLICATION) + "doc/html/index.html");
}

// A browser that cannot start is a failure (a shell run in the background
// reported success for anything).
TEST_F(HelpPageLauncherTest, BrowserThatDoesNotStartIsFailure)
{
    for (const std::string& command : {work_ + "/no-such-browser %s", std::string("\"unterminated %s")}) {
        SCOPED_TRACE(command);
        HelpPageLauncher::setBrowserCommand(QString::fromStdString(command));
        EXPECT_FALSE(launchHelpUrl(HelpPageLauncher::pageAddress("index")));
    }
    HelpPageLauncher::setBrowserCommand(QStringLiteral("   "));
    EXPECT_TRUE(launchHelpUrl(HelpPageLauncher::pageAddress("index")));
    EXPECT_EQ(opened_.size(), 1u);
}

} // namespace
