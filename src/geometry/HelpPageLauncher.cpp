#include "geometry/HelpPageLauncher.h"

#include "utils/ApplicationLog.h"
#include "utils/FileLocations.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>

#include <mutex>

namespace {

struct LauncherState
{
    std::mutex mutex;
    QString browserCommand;
    HelpPageLauncher::UrlOpener opener;
};

LauncherState& state()
{
    static LauncherState s;
    return s;
}

// The quotes of pageAddress belonged to a shell command line; a program
// started with an argument list must get the bare address.
QString unquoted(const QString& address)
{
    QString a = address.trimmed();
    if (a.size() >= 2 && a.startsWith(QLatin1Char('"')) && a.endsWith(QLatin1Char('"')))
        a = a.mid(1, a.size() - 2);
    return a;
}

} // namespace

QString HelpPageLauncher::pageAddress(const QString& pageName)
{
    const QString folder = QString::fromStdString(FileLocations::getDirectory(FileLocations::LOC_APPLICATION));
    return QStringLiteral("\"file://") + folder + QStringLiteral("doc/html/") + pageName + QStringLiteral(".html\"");
}

QString HelpPageLauncher::defaultPageName()
{
    const QString title = QString::fromStdString(FileLocations::appTitle());
    const qsizetype blank = title.indexOf(QLatin1Char(' '));
    return blank < 0 ? title : title.left(blank);
}

void HelpPageLauncher::setBrowserCommand(const QString& command)
{
    std::lock_guard lock(state().mutex);
    state().browserCommand = command;
}

QString HelpPageLauncher::browserCommand()
{
    std::lock_guard lock(state().mutex);
    return state().browserCommand;
}

void HelpPageLauncher::setUrlOpener(UrlOpener opener)
{
    std::lock_guard lock(state().mutex);
    state().opener = std::move(opener);
}

bool HelpPageLauncher::launch(QString address)
{
    if (address.isEmpty())
        address = pageAddress(defaultPageName());
    const QString bare = unquoted(address);

    QString command;
    UrlOpener opener;
    {
        std::lock_guard lock(state().mutex);
        command = state().browserCommand;
        opener = state().opener;
    }

    if (command.trimmed().isEmpty()) {
        const QUrl url(bare, QUrl::TolerantMode);
        const bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
        if (!opened)
            ApplicationLog::log("Help: the desktop could not open " + bare.toStdString());
        return opened;
    }

    // Split before the address goes in, so that nothing in the address can
    // add or break arguments.
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty()) {
        ApplicationLog::log("Help: the browser command \"" + command.toStdString() + "\" names no program");
        return false;
    }
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%s"), bare);
    const QString program = arguments.takeFirst();
    if (!QProcess::startDetached(program, arguments)) {
        ApplicationLog::log("Help: could not start the browser \"" + program.toStdString() + "\"");
        return false;
    }
    return true;
}
