#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>

#include <string>
#include <vector>

class Timecode;

// The program's list of frame rates: the "frameRates" sections of the
// formatStandards.xml files (system, application, then user folder), read
// when the list is first needed while it is empty, plus the rates the clip
// reader adds for clips whose rate is not listed.
//
// A failed read leaves the list empty and the message in getError(); the
// next call reads the files again.
class FrameRate : public QObject
{
    Q_OBJECT

public:
    struct Info
    {
        std::string name;
        int fps = 0;            // the integer rate
        bool dropFrame = false; // only with fps 24, 30 or 60: the rate is fps x 1000/1001
        float frameRate = 0.0f; // 23.98, 29.97 or 59.94 with dropFrame, else fps
    };

    // Reads the files of FormatStandardsFile::searchPaths().
    FrameRate();
    // Reads the given files instead (tests, tools).
    explicit FrameRate(std::vector<std::string> paths);

    // The program-wide list.
    static FrameRate& instance();

    // The list, read first when it is empty.
    const QList<Info>& readFrameRates();
    // The first error met by the last failed read, or "No frame rates
    // defined" when the files hold none.
    const std::string& getError() const { return error_; }

    // Whether a listed rate has the timecode's integer rate and drop-frame
    // setting.
    bool isSupported(const Timecode& tc);
    // Whether a listed rate lies within 0.005 of fps.
    bool isStandardRate(float fps);
    // The name of the first rate within 0.005, else "Not supported".
    std::string getName(float fps);
    // The effective rate of the entry of that name, else -1.
    float getFps(const std::string& name);
    // The index of the first rate within 0.005, else -1.
    int indexOf(float fps);

    // Appends without checks and without reading the files first, then
    // announces the entry.
    void addFrameRate(const FrameRate::Info& info);

    // The effective rate of an integer rate with or without drop frame.
    static float effectiveRate(int fps, bool dropFrame);

signals:
    void newFrameRate(FrameRate::Info info);

private:
    bool readFiles();

    std::vector<std::string> paths_;
    bool usePathsGiven_;
    QList<Info> rates_;
    std::string error_;
};

Q_DECLARE_METATYPE(FrameRate::Info)
