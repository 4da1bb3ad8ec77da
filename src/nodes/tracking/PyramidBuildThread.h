#pragma once

#include "geometry/types/Extents.h"
#include "utils/QkvThread.h"

#include <memory>
#include <string>

class Raster;
class RasterClip;
class TrackingPyramid;

// Reads the next frame of an automatic tracking run and builds its tracking
// pyramid (with gradient levels) on a thread of its own while the run
// tracks the current step. The owner sets the frame, starts the thread and
// later fetches the result; it touches the thread's fields only while the
// thread is not running, so they need no lock.
//
// A frame that cannot be read, or whose pyramid cannot be built, is never
// handed over as the previous frame's image: the fetch fails and says why.
class PyramidBuildThread : public QkvThread
{
public:
    // target is the run's working raster; the thread keeps a copy of its
    // size and pixel type to read frames into. region is the tracking
    // region and searchMargin the search extents, both in working pixels.
    PyramidBuildThread(RasterClip* clip, int proxy, const Raster& target, int channels,
                       const Extents& region, const Extents& searchMargin, bool smooth, bool useCache);
    ~PyramidBuildThread() override;

    // The frame the next start builds; only while the thread is not running.
    void setFrameToBuild(int frame) { frameToBuild_ = frame; }
    int frameToBuild() const { return frameToBuild_; }

    // Waits for the thread to finish, then hands over the pyramid of frame
    // and copies the frame's image into raster (same window as the working
    // raster). Null, with raster untouched and fetchError() saying why, when
    // the frame was not built (another frame was asked for, the read or the
    // build failed, or memory ran out); the caller owns the result.
    std::unique_ptr<TrackingPyramid> fetchRasterPyramid(int frame, Raster& raster);

    // Why the last fetch failed; empty after a successful one.
    const std::string& fetchError() const { return fetchError_; }

    // Blocks until the thread has finished (at once when it is not running).
    void waitUntilFinished();

protected:
    void process() override;

private:
    int frameToBuild_ = -1;
    RasterClip* clip_ = nullptr;
    int proxy_ = 0;
    std::unique_ptr<Raster> target_;
    // The frame whose pyramid is held, -1 while there is none.
    int targetFrame_ = -1;
    int channels_ = 7;
    Extents region_;
    Extents searchMargin_;
    bool smooth_ = true;
    bool useCache_ = false;
    std::unique_ptr<TrackingPyramid> pyramid_;
    // Why the last build gave no pyramid; written by the thread, read after
    // waiting for it.
    std::string buildError_;
    std::string fetchError_;
};
