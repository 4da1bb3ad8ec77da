#pragma once

#include "geometry/types/Extents.h"
#include "geometry/types/IntRectangle.h"

#include <QList>
#include <QMetaType>
#include <QObject>

#include <string>
#include <vector>

class FrameRate;
class PixelAspect;

// The program's list of video format standards (name, resolution, frame
// rate, pixel aspect): the "formatStandards" sections of the
// formatStandards.xml files (system, application, then user folder), read
// once on first use. A standard names its frame rate and pixel aspect by the
// names of the frame-rate and pixel-aspect lists, which read all three files
// themselves, so a user file may use a rate that the system file defines.
//
// A failed read leaves the list empty and the message in getError(); the
// next call reads the files again. An empty but error-free read is final.
class FormatStandard : public QObject
{
    Q_OBJECT

public:
    struct Standard
    {
        std::string name;
        IntRectangle resolution; // 0..width-1 x 0..height-1
        float frameRate = 0.0f;
        float pixelAspect = 0.0f;
    };

    // Reads the files of FormatStandardsFile::searchPaths() and looks names
    // up in the program-wide frame-rate and pixel-aspect lists.
    FormatStandard();
    // Reads the given files and looks names up in the given lists (tests,
    // tools); null lists mean the program-wide ones. The lists must outlive
    // this object.
    FormatStandard(std::vector<std::string> paths, FrameRate* frameRates, PixelAspect* pixelAspects);

    // The program-wide list.
    static FormatStandard& instance();

    // The list, read first when it has not been read.
    const QList<Standard>& readStandards();
    // The first error met by the last failed read, or "No format standards
    // defined" when the files hold none.
    const std::string& getError() const { return error_; }

    // The index of the first standard whose resolution equals the window
    // value by value and whose frame rate and pixel aspect each lie within
    // 1e-6 of the given ones; -1 when none does.
    int findStandard(const Extents& extents, float frameRate, float pixelAspect);

    // The same for a clip: the extents of its reference raster, its frame
    // rate and its pixel aspect. A clip without a reference raster matches
    // nothing.
    template <class Clip>
    int findStandard(const Clip* clip)
    {
        if (!clip)
            return -1;
        const auto* raster = clip->getRaster();
        if (!raster)
            return -1;
        if constexpr (requires { raster->getExtents(); })
            return findStandard(Extents(raster->getExtents()), clip->getFrameRate(), clip->getPixelAspect());
        else
            return findStandard(Extents(raster->extents()), clip->getFrameRate(), clip->getPixelAspect());
    }

signals:
    void newStandard(FormatStandard::Standard standard);

private:
    FrameRate& frameRates();
    PixelAspect& pixelAspects();
    bool readFiles();

    std::vector<std::string> paths_;
    bool usePathsGiven_;
    FrameRate* frameRates_;
    PixelAspect* pixelAspects_;
    bool loaded_;
    QList<Standard> standards_;
    std::string error_;
};

Q_DECLARE_METATYPE(FormatStandard::Standard)
