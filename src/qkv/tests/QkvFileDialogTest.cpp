// The file choosers, driven through their modal-loop hook so that no test
// ever waits for a user.

#include "qkv/QkvFileDialog.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Dialogs remember their state in the user's settings: keep every user
// folder inside a temporary one.
QTemporaryDir& sandbox()
{
    static QTemporaryDir dir;
    return dir;
}

QApplication& sandboxedApplication()
{
    static bool env = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        const QByteArray root = sandbox().path().toLocal8Bit();
        qputenv("HOME", root);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            const QByteArray path = root + "/" + name;
            QDir().mkpath(QString::fromLocal8Bit(path));
            QFile::setPermissions(QString::fromLocal8Bit(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                     QFileDevice::ExeOwner);
            qputenv(name, path);
        }
        return true;
    }();
    (void)env;
    return *testApplication();
}

// What the hook saw, and what it does.
struct HookState {
    std::function<int(QFileDialog*)> action;
    bool wasQkvDialog = false;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::Options options;
    QString preselectedFilter;
    QString caption;
    int calls = 0;
};
HookState* hookState = nullptr;

int recordingHook(QFileDialog* dialog)
{
    HookState& s = *hookState;
    ++s.calls;
    s.wasQkvDialog = qobject_cast<QkvFileDialog*>(dialog) != nullptr;
    s.fileMode = dialog->fileMode();
    s.acceptMode = dialog->acceptMode();
    s.options = dialog->options();
    s.preselectedFilter = dialog->selectedNameFilter();
    s.caption = dialog->windowTitle();
    return s.action ? s.action(dialog) : static_cast<int>(QDialog::Rejected);
}

class FileChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sandboxedApplication();
        ASSERT_TRUE(dir_.isValid());
        hookState = &state_;
        QkvFileDialog::execHook_ = recordingHook;
        QkvFileDialog::setUseNativeDialogs(false);
        QFile file(dir_.filePath(QStringLiteral("shot.dpx")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QDir(dir_.path()).mkdir(QStringLiteral("plates"));
    }

    void TearDown() override
    {
        QkvFileDialog::execHook_ = nullptr;
        QkvFileDialog::setUseNativeDialogs(false);
        hookState = nullptr;
    }

    void acceptWith(const QString& path, const QString& filter = QString())
    {
        state_.action = [path, filter](QFileDialog* d) {
            if (!filter.isEmpty())
                d->selectNameFilter(filter);
            d->selectFile(path);
            return static_cast<int>(QDialog::Accepted);
        };
    }

    QTemporaryDir dir_;
    HookState state_;
};

const QString filters = QStringLiteral("Images (*.dpx *.png);;Text (*.txt)");

TEST_F(FileChooserTest, CancelGivesANullStringAndKeepsTheFilter)
{
    QString selected = QStringLiteral("Text (*.txt)");
    const QString open = QkvFileDialog::getOpenFileName(nullptr, QStringLiteral("Open"), dir_.path(), filters, &selected);
    EXPECT_TRUE(open.isNull());
    EXPECT_EQ(selected, QStringLiteral("Text (*.txt)"));
    EXPECT_TRUE(QkvFileDialog::getSaveFileName(nullptr, QString(), dir_.path(), filters, &selected).isNull());
    EXPECT_TRUE(QkvFileDialog::getExistingDirectory(nullptr, QString(), dir_.path()).isNull());
    EXPECT_EQ(state_.calls, 3);
}

TEST_F(FileChooserTest, OpenUsesTheToolkitDialogAndWritesTheFilterBack)
{
    const QString wanted = dir_.filePath(QStringLiteral("shot.dpx"));
    acceptWith(wanted, QStringLiteral("Images (*.dpx *.png)"));
    QString selected = QStringLiteral("Text (*.txt)");
    const QString result = QkvFileDialog::getOpenFileName(nullptr, QStringLiteral("Open clip"), dir_.path(),
                                                          filters, &selected, QFileDialog::ReadOnly);
    EXPECT_EQ(result, wanted);
    EXPECT_TRUE(state_.wasQkvDialog);
    EXPECT_EQ(state_.fileMode, QFileDialog::ExistingFile);
    EXPECT_EQ(state_.acceptMode, QFileDialog::AcceptOpen);
    EXPECT_TRUE(state_.options.testFlag(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(state_.options.testFlag(QFileDialog::ReadOnly));
    EXPECT_EQ(state_.preselectedFilter, QStringLiteral("Text (*.txt)"));
    EXPECT_EQ(state_.caption, QStringLiteral("Open clip"));
    EXPECT_EQ(selected, QStringLiteral("Images (*.dpx *.png)"));

    // No selected-filter string: nothing to preselect or write back.
    const QString again = QkvFileDialog::getOpenFileName(nullptr, QString(), dir_.path(), filters, nullptr);
    EXPECT_EQ(again, wanted);
}

TEST_F(FileChooserTest, SaveAcceptsANewFile)
{
    const QString wanted = dir_.filePath(QStringLiteral("new/../render.exr"));
    acceptWith(dir_.filePath(QStringLiteral("render.exr")));
    const QString result = QkvFileDialog::getSaveFileName(nullptr, QStringLiteral("Save"), dir_.path(), filters);
    EXPECT_EQ(result, QDir::cleanPath(wanted));
    EXPECT_EQ(state_.acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(state_.fileMode, QFileDialog::AnyFile);
    EXPECT_TRUE(state_.options.testFlag(QFileDialog::DontUseNativeDialog));
}

TEST_F(FileChooserTest, FolderChooserGivesTheFolderWithoutATrailingSlash)
{
    const QString plates = dir_.filePath(QStringLiteral("plates"));
    acceptWith(plates);
    const QString result = QkvFileDialog::getExistingDirectory(nullptr, QStringLiteral("Folder"), dir_.path());
    EXPECT_EQ(result, plates);
    EXPECT_EQ(state_.fileMode, QFileDialog::Directory);
    EXPECT_TRUE(state_.options.testFlag(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(state_.options.testFlag(QFileDialog::DontUseNativeDialog));

    QkvFileDialog::getExistingDirectory(nullptr, QString(), dir_.path(), QFileDialog::Options());
    EXPECT_EQ(state_.fileMode, QFileDialog::Directory);
    EXPECT_FALSE(state_.options.testFlag(QFileDialog::ShowDirsOnly));
}

TEST_F(FileChooserTest, NativePreferenceLeavesTheChoiceToThePlatform)
{
    QkvFileDialog::setUseNativeDialogs(true);
    EXPECT_TRUE(QkvFileDialog::useNativeDialogs());
    const QString wanted = dir_.filePath(QStringLiteral("shot.dpx"));
    acceptWith(wanted);
    EXPECT_EQ(QkvFileDialog::getOpenFileName(nullptr, QString(), dir_.path(), filters), wanted);
    EXPECT_FALSE(state_.wasQkvDialog);
    EXPECT_FALSE(state_.options.testFlag(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(state_.fileMode, QFileDialog::ExistingFile);
}

TEST(FileChooserPaths, FolderResultsAreNormalised)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/data/plates/", "/data/plates"},
        {"/data/plates", "/data/plates"},
        {"C:/data/", "C:/data"},
        {"C:/", "C:"},
        {"//server/share", "/server/share"},
        {"///a", "//a"}, // one left-to-right pass
        {"/data//plates//", "/data/plates"},
        {"/", "/"}, // the root stays a folder, not a cancel
    };
    for (const Case& c : cases)
        EXPECT_EQ(QkvFileDialog::cleanDirectoryPath(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    EXPECT_TRUE(QkvFileDialog::cleanDirectoryPath(QString()).isNull());
}

TEST(FileChooserPaths, BackslashIsPartOfAFileNameHere)
{
    // On this platform a backslash is a legal character of a name; turning
    // it into a separator would name a different file.
    EXPECT_EQ(QkvFileDialog::cleanFilePath(QStringLiteral("/data/take\\1.dpx")),
              QStringLiteral("/data/take\\1.dpx"));
    EXPECT_TRUE(QkvFileDialog::cleanFilePath(QString()).isNull());
}

} // namespace
