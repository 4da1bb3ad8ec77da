#pragma once

#include <QString>

#include <atomic>
#include <cstdio>
#include <string>

class CountingSemaphore;
class QObject;

// The program's one log. Every line is time-stamped ("Dec 16 11:23:45 text"),
// written to the log file and flushed at once, and handed to the log
// receiver (the main window) as an ApplicationLogEvent. Any thread may log.
// Process-wide state behind static functions; there are no log objects.
//
// The log file is rotated to NAME.old when it is larger than 2 MiB at
// opening; the new file then starts with the last three runs of the old one.
class ApplicationLog
{
public:
    ApplicationLog() = delete;

    // When false every operation returns at once and nothing is written
    // (a second instance of the program keeps no log).
    static std::atomic<bool> enabled_;
    // Whether lines are handed to the log receiver; lines written before
    // there is one are kept until flushLogEvents or the next line.
    static std::atomic<bool> sendLogEvent_;

    // Opens (or reopens) the log file; an empty path selects the default
    // file, <documents>/<lower-case title>.log. A file that cannot be opened
    // leaves lines going to standard error.
    static void openLogFile(const std::string& path);
    static void closeLogFile();
    // Writes one time-stamped line; opens the default file first when no
    // log file has been opened (or it was closed).
    static void log(const std::string& message);
    // Posts the lines kept so far to the log receiver as one event.
    static void flushLogEvents();
    // The recent part of a log file: from the time stamp of the third-last
    // start line ("<title>.. starting") to the end, or the whole file when it
    // holds fewer than three runs. An empty path means the current (or, when
    // none has been opened, the default) log file. A file that cannot be
    // opened gives "Unable to open log file <name>".
    static QString readLogText(const std::string& path);

    // The object that receives ApplicationLogEvent on its own thread (the main
    // window, once it exists); null (the default) keeps lines pending. The
    // receiver clears itself before it is destroyed.
    static void setLogReceiver(QObject* receiver);
    static QObject* logReceiver();

    // The name of the log file, empty when none is open.
    static std::string logFileName();

    // A log file larger than this (in bytes) is rotated when it is opened.
    static constexpr long long rotateSize = 2097152;

private:
    static std::string defaultLogFileName();
    static void postPending();
};
