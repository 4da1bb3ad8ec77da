#pragma once

// The Python that independent reference scripts run on, for tests and
// benchmarks that compare our results with numpy, OpenCV or a codec written
// apart from ours.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

class ReferencePython
{
public:
    struct Result
    {
        bool finished = false; // started and exited by itself within the time
        int exitCode = -1;
        std::string out;
        std::string err;
        bool succeeded() const { return finished && exitCode == 0; }
    };

    // The interpreter that imports every module named ("numpy, cv2"; none
    // named: any that starts): /usr/bin/python3 first, since a user's own
    // python3 on PATH may lack them, then python3 on PATH. Empty when neither
    // does. Each list of modules is probed once per process.
    static QString find(const std::string& modules = {});

    // Runs the interpreter with the arguments (a script and its arguments, or
    // "-c" and code), writes input to its stdin and waits up to timeoutMs.
    static Result run(const QString& python, const QStringList& arguments, int timeoutMs = 60000,
                      const QByteArray& input = {});
};
