#pragma once

#include <QString>
#include <QStringList>

// The "Help browser command" of the general preferences, run without a
// shell: the text is split into a program and its arguments the way a shell
// splits words (blanks separate, double quotes group, nothing is expanded),
// and every "%s" inside an argument becomes the page address. The address
// travels as one argument whatever it holds, so text such as "; rm" or
// "$(...)" in it is never run.
class HelpBrowserCommand
{
public:
    HelpBrowserCommand() = delete;

    // False for a command without a program. A quoted address ("..."), the
    // form the help launcher builds for a shell, loses its quotes.
    static bool split(const QString& command, const QString& address, QString& program, QStringList& arguments);

    // Starts the browser as a detached process. True when it started. An
    // empty command starts nothing (false): the caller then opens the address
    // with the desktop's own handler.
    static bool start(const QString& command, const QString& address);
};
