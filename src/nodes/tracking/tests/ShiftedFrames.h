#pragma once

// Image sequences of a texture moving by a known amount, written by OpenCV
// through tests/data/shifted_frames.py (see there for the geometry).

#include "testsupport/ReferencePython.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>

namespace shifted_frames {

inline std::string script()
{
    const char* data = std::getenv("KV_TEST_DATA_DIR");
    return std::string(data ? data : ".") + "/shifted_frames.py";
}

// Frames first..last of dir/prefix####.tif, width x height, moving by
// (dx, dy) per frame (y down the file's rows), the window's corner at
// (x0, y0) on the texture. Returns the sequence named by the first frame; a
// failure is reported to the running test.
inline SequenceFileName write(const std::string& dir, const std::string& prefix, int width, int height, int first,
                              int last, double dx, double dy, double x0 = 0.0, double y0 = 0.0, int seed = 7)
{
    const QString py = ReferencePython::find("numpy, cv2");
    EXPECT_FALSE(py.isEmpty()) << "python3 with numpy and OpenCV is needed (scripts/install-deps.sh)";
    QStringList args{QString::fromStdString(script()), QString::fromStdString(dir), QString::fromStdString(prefix)};
    for (int v : {width, height, first, last})
        args << QString::number(v);
    for (double v : {dx, dy, x0, y0})
        args << QString::number(v, 'g', 17);
    args << QString::number(seed);
    const ReferencePython::Result result = ReferencePython::run(py, args, 120000);
    EXPECT_TRUE(result.succeeded()) << result.err;
    return SequenceFileName(dir, prefix, "tif", first, 4);
}

} // namespace shifted_frames
