#include "prefs/HelpBrowserCommand.h"

#include <QProcess>

bool HelpBrowserCommand::split(const QString& command, const QString& address, QString& program,
                               QStringList& arguments)
{
    program.clear();
    arguments.clear();
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty() || words.front().isEmpty())
        return false;

    QString plainAddress = address;
    if (plainAddress.size() >= 2 && plainAddress.startsWith(QLatin1Char('"')) && plainAddress.endsWith(QLatin1Char('"')))
        plainAddress = plainAddress.mid(1, plainAddress.size() - 2);

    program = words.takeFirst();
    for (QString& word : words) {
        // One pass over the word, so an address holding "%s" is not
        // substituted again.
        QString out;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] == QLatin1Char('%') && i + 1 < word.size() && word[i + 1] == QLatin1Char('s')) {
                out += plainAddress;
                ++i;
            } else {
                out += word[i];
            }
        }
        arguments << out;
    }
    return true;
}

bool HelpBrowserCommand::start(const QString& command, const QString& address)
{
    QString program;
    QStringList arguments;
    if (!split(command, address, program, arguments))
        return false;
    return QProcess::startDetached(program, arguments);
}
