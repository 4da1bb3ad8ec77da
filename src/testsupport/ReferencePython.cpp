#include "testsupport/ReferencePython.h"

#include <QProcess>

#include <map>
#include <mutex>

QString ReferencePython::find(const std::string& modules)
{
    static std::mutex mutex;
    static std::map<std::string, QString> found;
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto it = found.find(modules); it != found.end())
        return it->second;
    QString python;
    const QString probe = modules.empty() ? QStringLiteral("pass") : "import " + QString::fromStdString(modules);
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        if (run(candidate, {"-c", probe}, 60000).succeeded()) {
            python = candidate;
            break;
        }
    }
    found.emplace(modules, python);
    return python;
}

ReferencePython::Result ReferencePython::run(const QString& python, const QStringList& arguments, int timeoutMs,
                                             const QByteArray& input)
{
    Result result;
    QProcess process;
    process.start(python, arguments);
    if (!process.waitForStarted(10000)) {
        result.err = "could not start " + python.toStdString() + ": " + process.errorString().toStdString();
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    const bool exited = process.waitForFinished(timeoutMs);
    if (!exited) {
        process.kill();
        process.waitForFinished(10000);
    }
    result.finished = exited && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = result.finished ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    if (!exited)
        result.err += "\n" + python.toStdString() + " did not finish within " + std::to_string(timeoutMs) + " ms";
    return result;
}
