#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opens the installation's HTML help pages in the user's web browser.
//
// The browser command is a program and its arguments as the user typed them
// in the preferences ("Help browser command"); "%s" stands where the page's
// address goes. It is split into an argument list and started directly,
// never through a shell, so an address with blanks or shell characters is
// one argument and nothing else. With no command the desktop's own "open"
// action shows the page.
class HelpPageLauncher
{
public:
    HelpPageLauncher() = delete;

    // The address of a help page as launchHelpUrl takes it: in double
    // quotes, "file://", the application folder, "doc/html/", the page and
    // ".html".
    static QString pageAddress(const QString& pageName);
    // The page named after the application: its title up to the first blank.
    static QString defaultPageName();

    // The browser command; the main window sets it each time the
    // preferences are applied. Empty by default. Safe from any thread.
    static void setBrowserCommand(const QString& command);
    static QString browserCommand();

    // Starts the browser on the address (empty: the default page). True when
    // the browser, or the desktop's open action, was started; a command that
    // cannot be split or whose program does not start gives false.
    static bool launch(QString address);

    // Test seam: what opens an address when no browser command is set
    // (QDesktopServices::openUrl unless replaced; null restores it).
    using UrlOpener = std::function<bool(const QUrl&)>;
    static void setUrlOpener(UrlOpener opener);
};

// The name the main window calls.
inline bool launchHelpUrl(QString address)
{
    return HelpPageLauncher::launch(std::move(address));
}
