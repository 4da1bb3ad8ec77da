#include "utils/ApplicationLog.h"

#include "utils/ApplicationLogEvent.h"
#include "utils/CountingSemaphore.h"
#include "utils/ExitCleanup.h"
#include "utils/FileLocations.h"
#include "utils/KvAssert.h"
#include "utils/SafeInputFile.h"
#include "utils/SemaphoreLocker.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>

std::atomic<bool> ApplicationLog::enabled_{true};
std::atomic<bool> ApplicationLog::sendLogEvent_{false};

namespace {

// Never destroyed: lines may still be written by static destructors that run
// after the exit clean-up list has closed the file (they reopen it).
struct LogState
{
    CountingSemaphore lock_{1};
    // Serialises openings against each other: two threads rotating the same
    // file at once would delete the ".old" copy that the other just made.
    std::mutex openMutex;
    bool cleanupRegistered = false;
    std::atomic<bool> opened{false};

    FILE* logFile_ = nullptr;
    std::string logFileName_;
    bool hasLogFileName = false;
    std::string pendingText_;
    QPointer<QObject> receiver;
};

LogState& state()
{
    static LogState* s = new LogState;
    return *s;
}

// "%b %d %H:%M:%S " with English month names whatever the user's locale.
std::string timeStamp()
{
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%s %02d %02d:%02d:%02d ", months[local.tm_mon % 12], local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

QString recentLogText(const std::string& name)
{
    const int fd = SafeInputFile::openDescriptor(name);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return QStringLiteral("Unable to open log file %1").arg(QFile::decodeName(name.c_str()));
    }
    const QString text = QString::fromUtf8(file.readAll());

    // Every dot, those of the title included, matches any one character;
    // anything else in the title is taken literally.
    QString pattern = QRegularExpression::escape(QString::fromUtf8(FileLocations::appTitle()));
    pattern.replace(QStringLiteral("\\."), QStringLiteral("."));
    pattern += QStringLiteral(".. starting");
    const QRegularExpression startLine(pattern);

    std::vector<qsizetype> starts;
    QRegularExpressionMatchIterator it = startLine.globalMatch(text);
    while (it.hasNext())
        starts.push_back(it.next().capturedStart());
    if (starts.size() < 3)
        return text;
    // Back to the time stamp in front of the third-last start line.
    const qsizetype from = std::max<qsizetype>(0, starts[starts.size() - 3] - 16);
    return text.mid(from);
}

void postText(QObject* receiver, const std::string& text)
{
    QCoreApplication::postEvent(receiver, new ApplicationLogEvent(text));
}

// Under the log lock.
QObject* activeReceiver()
{
    QObject* receiver = state().receiver.data();
    return (receiver && QCoreApplication::instance()) ? receiver : nullptr;
}

void openLocked(const std::string& path)
{
    LogState& s = state();
    if (!s.cleanupRegistered) {
        s.cleanupRegistered = true;
        addExitCleanup(ApplicationLog::closeLogFile);
    }
    ApplicationLog::closeLogFile();

    std::string name;
    {
        SemaphoreLocker locker(&s.lock_);
        name = path.empty() ? FileLocations::getDirectory(FileLocations::LOC_DOCUMENTS) +
                                  FileLocations::appTitleLower() + ".log"
                            : path;

        QString recent;
        bool rotated = false;
        struct stat info{};
        if (::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > ApplicationLog::rotateSize) {
            recent = recentLogText(name);
            const std::string oldName = name + ".old";
            std::remove(oldName.c_str());
            std::rename(name.c_str(), oldName.c_str());
            rotated = true;
        }

        s.logFileName_ = name;
        s.hasLogFileName = true;
        s.logFile_ = std::fopen(name.c_str(), "ae");
        if (s.logFile_ && rotated && !recent.isEmpty()) {
            const QByteArray bytes = recent.toUtf8();
            std::fwrite(bytes.constData(), 1, bytes.size(), s.logFile_);
            std::fflush(s.logFile_);
        }
        kvSetAssertionStream(&s.logFile_);
    }
    s.opened.store(true);
}

} // namespace

std::string ApplicationLog::defaultLogFileName()
{
    return FileLocations::getDirectory(FileLocations::LOC_DOCUMENTS) + FileLocations::appTitleLower() + ".log";
}

void ApplicationLog::openLogFile(const std::string& path)
{
    if (!enabled_)
        return;
    std::lock_guard<std::mutex> guard(state().openMutex);
    openLocked(path);
}

void ApplicationLog::closeLogFile()
{
    if (!enabled_)
        return;
    LogState& s = state();
    SemaphoreLocker locker(&s.lock_);
    FILE* file = s.logFile_;
    // Cleared before closing so that an assertion report on another thread
    // finds no stream rather than a closed one.
    s.logFile_ = nullptr;
    if (file && file != stdout && file != stderr)
        std::fclose(file);
    s.logFileName_.clear();
    s.hasLogFileName = false;
    s.opened.store(false);
}

void ApplicationLog::log(const std::string& message)
{
    if (!enabled_)
        return;
    LogState& s = state();
    const std::string line = timeStamp() + message + "\n";

    if (!s.opened.load()) {
        std::lock_guard<std::mutex> guard(s.openMutex);
        if (!s.opened.load())
            openLocked(std::string());
    }

    SemaphoreLocker locker(&s.lock_);
    FILE* out = s.logFile_ ? s.logFile_ : stderr;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);

    if (sendLogEvent_) {
        if (QObject* receiver = activeReceiver()) {
            if (!s.pendingText_.empty()) {
                postText(receiver, s.pendingText_);
                s.pendingText_.clear();
            }
            postText(receiver, line);
        } else {
            s.pendingText_ += line;
        }
    }
}

void ApplicationLog::flushLogEvents()
{
    if (!enabled_)
        return;
    LogState& s = state();
    SemaphoreLocker locker(&s.lock_);
    QObject* receiver = activeReceiver();
    KV_ASSERT(sendLogEvent_ && qApp && receiver);
    if (receiver && !s.pendingText_.empty()) {
        postText(receiver, s.pendingText_);
        s.pendingText_.clear();
    }
}

QString ApplicationLog::readLogText(const std::string& path)
{
    std::string name = path;
    if (name.empty()) {
        LogState& s = state();
        SemaphoreLocker locker(&s.lock_);
        name = s.hasLogFileName ? s.logFileName_ : std::string();
    }
    if (name.empty())
        name = defaultLogFileName();
    return recentLogText(name);
}

void ApplicationLog::setLogReceiver(QObject* receiver)
{
    LogState& s = state();
    SemaphoreLocker locker(&s.lock_);
    s.receiver = receiver;
}

QObject* ApplicationLog::logReceiver()
{
    LogState& s = state();
    SemaphoreLocker locker(&s.lock_);
    return s.receiver.data();
}

std::string ApplicationLog::logFileName()
{
    LogState& s = state();
    SemaphoreLocker locker(&s.lock_);
    return s.logFile_ ? s.logFileName_ : std::string();
}
