#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>

#include <string>
#include <vector>

// The program's list of named pixel aspect ratios: the "pixelAspectRatios"
// sections of the formatStandards.xml files (system, application, then user
// folder), read when the list is first needed while it is empty, plus the
// ratios added at run time for clips whose ratio is not listed.
//
// A failed read leaves the list empty and the message in getError(); the
// next call reads the files again.
class PixelAspect : public QObject
{
    Q_OBJECT

public:
    struct Info
    {
        std::string name;
        float ratio = 0.0f; // pixel width over pixel height
    };

    // Reads the files of FormatStandardsFile::searchPaths().
    PixelAspect();
    // Reads the given files instead (tests, tools).
    explicit PixelAspect(std::vector<std::string> paths);

    // The program-wide list.
    static PixelAspect& instance();

    // The list, read first when it is empty.
    const QList<Info>& getPixelAspectRatios();
    // The first error met by a failed read, or "No pixel aspect ratios
    // defined" when the files hold none. A later successful read does not
    // clear it.
    const std::string& getError() const { return errorText_; }

    // The ratio of the entry of that name, else -1.
    float getRatio(const std::string& name);
    // The index of the first ratio within 1e-6, else -1.
    int indexOf(float ratio);
    int getIndex(float ratio) { return indexOf(ratio); }
    // Whether some ratio lies within 1e-6.
    bool hasRatio(float ratio) { return indexOf(ratio) >= 0; }
    // The name of the first ratio within 1e-6, else "Not supported".
    std::string getName(float ratio);

    // Appends without checks and without reading the files first, then
    // announces the entry.
    void addPixelAspect(const PixelAspect::Info& info);

signals:
    void newPixelAspect(PixelAspect::Info info);

private:
    bool readFiles();

    std::vector<std::string> paths_;
    bool usePathsGiven_;
    QList<Info> ratios_;
    std::string errorText_;
};

Q_DECLARE_METATYPE(PixelAspect::Info)
