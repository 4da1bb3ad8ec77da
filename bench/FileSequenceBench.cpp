// File sequence clips: opening a 10,000-file DPX sequence (folder scan,
// format look-up, header, time code, edge code and attributes), frameValid
// per call on a warm file cache, and frame reads through FileRasterClip of
// 2K DPX (10-bit, 2048 x 1556) into RGB16 and of 2K half EXR into RGBF.
//
//   build/bench/FileSequenceBench [--benchmark_filter=...]
//
// The inputs are written by oiiotool into a scratch folder ($TMPDIR); the
// peers run on the same files in the same program (BM_Peers prints them):
// - "peer scan": Python's os.scandir plus a regular expression grouping
//   the folder's names into sequences, as a pipeline script does it (the
//   peer finds the range only; ours also opens the first file).
// - "peer read": oiiotool forcing the read of the same frames
//   (-i:now=1:type=uint16 / float), its start-up time taken off.
//
// Figures on the 16-core build machine (shared with other builds, so
// about +-10%), as ratios of the peer's time to ours (above 1: we are faster):
//   open 10,000 files: ours 25.0 ms, peer scan 26.3 ms: 1.05x
//   frameValid: 4.1 us a call (an open and a header read of 128 bytes)
//   2K DPX -> RGB16: ours 28.0 frames/s, oiiotool 25.3 frames/s: 1.11x
//   2K half EXR -> RGBF: ours 39.8 frames/s, oiiotool 15.8 frames/s: 2.5x

#include "FrameBench.h"

#include "clips/FileRasterClip.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int WIDTH = 2048;
constexpr int HEIGHT = 1556;
constexpr int SEQUENCE_FILES = 10000;
constexpr int READ_FRAMES = 6;

bool runTool(const QString& program, const QStringList& arguments, std::string* out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(600000))
        return false;
    if (out)
        *out = process.readAllStandardOutput().toStdString();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::string framePath(const std::string& dir, const char* stem, int frame, int padding, const char* extension)
{
    char name[64];
    std::snprintf(name, sizeof name, "/%s.%0*d.%s", stem, padding, frame, extension);
    return dir + name;
}

class Inputs
{
public:
    static Inputs& get()
    {
        static Inputs inputs;
        return inputs;
    }

    std::string sequenceDir;
    std::string readDir;
    bool ok = false;

private:
    Inputs()
    {
        const std::string root = kvbench::scratchFolder("file-sequence-bench");
        sequenceDir = root + "/sequence";
        readDir = root + "/read";
        std::filesystem::create_directories(sequenceDir);
        std::filesystem::create_directories(readDir);
        const QString pattern = "fill:top=0.1,0.2,0.3:bottom=0.9,0.5,0.1";
        const QString size = QString("%1x%2").arg(WIDTH).arg(HEIGHT);
        const std::string small = root + "/small.dpx";
        ok = runTool("oiiotool",
                     {"--pattern", pattern, "64x36", "3", "-d", "uint10", "-o", QString::fromStdString(small)});
        for (int f = 1; ok && f <= SEQUENCE_FILES; ++f)
            std::filesystem::copy_file(small, framePath(sequenceDir, "plate", f, 5, "dpx"));
        const std::string dpx = framePath(readDir, "dpx", 1, 4, "dpx");
        const std::string exr = framePath(readDir, "exr", 1, 4, "exr");
        ok = ok &&
             runTool("oiiotool", {"--pattern", pattern, size, "3", "-d", "uint10", "-o", QString::fromStdString(dpx)}) &&
             runTool("oiiotool", {"--pattern", "noise:type=uniform:min=0:max=1", size, "3", "-d", "half", "-o",
                                  QString::fromStdString(exr)});
        for (int f = 2; ok && f <= READ_FRAMES; ++f) {
            std::filesystem::copy_file(dpx, framePath(readDir, "dpx", f, 4, "dpx"));
            std::filesystem::copy_file(exr, framePath(readDir, "exr", f, 4, "exr"));
        }
        if (!ok)
            std::fprintf(stderr, "oiiotool could not write the inputs\n");
    }
};

// Seconds for oiiotool to read `count` of the frames, forced and converted;
// the best of three runs.
double oiiotoolSeconds(const char* stem, const char* extension, const char* type, int count)
{
    QStringList arguments;
    for (int f = 1; f <= count; ++f)
        arguments << QString("-i:now=1:type=%1").arg(type)
                  << QString::fromStdString(framePath(Inputs::get().readDir, stem, f, 4, extension));
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        runTool("oiiotool", arguments);
        best = std::min(best, double(timer.nsecsElapsed()) * 1e-9);
    }
    return best;
}

void printPeerRead(const char* label, const char* stem, const char* extension, const char* type)
{
    const double one = oiiotoolSeconds(stem, extension, type, 1);
    const double all = oiiotoolSeconds(stem, extension, type, READ_FRAMES);
    std::printf("peer read %s: oiiotool %.1f frames/s\n", label, double(READ_FRAMES - 1) / (all - one));
}

void printPeerScan()
{
    static const char* script = R"PY(
import os, re, sys, time
pattern = re.compile(r"^(.*?)([._]?)(\d+)\.([^.]+)$")
def scan(folder):
    groups = {}
    with os.scandir(folder) as entries:
        for e in entries:
            if not e.is_file():
                continue
            m = pattern.match(e.name)
            if m:
                key = (m.group(1), m.group(2), m.group(4))
                n = int(m.group(3))
                lo, hi = groups.get(key, (n, n))
                groups[key] = (min(lo, n), max(hi, n))
    return groups
best = 1e9
for _ in range(20):
    t = time.perf_counter()
    scan(sys.argv[1])
    best = min(best, time.perf_counter() - t)
print("%.3f" % (best * 1000))
)PY";
    std::string out;
    if (runTool("python3", {"-c", script, QString::fromStdString(Inputs::get().sequenceDir)}, &out))
        std::printf("peer scan: os.scandir + regex %s ms for %d files\n", out.substr(0, out.find('\n')).c_str(),
                    SEQUENCE_FILES);
}

void BM_OpenSequence(benchmark::State& state)
{
    if (!Inputs::get().ok) {
        state.SkipWithError("no inputs");
        return;
    }
    const SequenceFileName name(Inputs::get().sequenceDir + "/plate.00001.dpx");
    for (auto _ : state) {
        FileRasterClip clip(name, 1, 0);
        benchmark::DoNotOptimize(clip.valid());
    }
    FileRasterClip clip(name, 1, 0);
    int first = 0, last = 0;
    clip.getFrameRange(first, last);
    if (!clip.valid() || first != 1 || last != SEQUENCE_FILES)
        state.SkipWithError("sequence not found");
}

void BM_FrameValid(benchmark::State& state)
{
    if (!Inputs::get().ok) {
        state.SkipWithError("no inputs");
        return;
    }
    FileRasterClip clip(SequenceFileName(Inputs::get().sequenceDir + "/plate.00001.dpx"), 1, SEQUENCE_FILES);
    int frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(clip.frameValid(frame % SEQUENCE_FILES + 1));
        ++frame;
    }
}

void readFrames(benchmark::State& state, const char* stem, const char* extension, int pixelType)
{
    if (!Inputs::get().ok) {
        state.SkipWithError("no inputs");
        return;
    }
    FileRasterClip clip(SequenceFileName(framePath(Inputs::get().readDir, stem, 1, 4, extension)), 1, READ_FRAMES);
    std::unique_ptr<Raster> raster(createRaster("frame", pixelType, 0, WIDTH - 1, 0, HEIGHT - 1, true));
    int frame = 0;
    for (auto _ : state) {
        if (!clip.readRaster(frame % READ_FRAMES + 1, *raster, FileRasterClip::READ_UNPROCESSED_)) {
            state.SkipWithError("read failed");
            return;
        }
        ++frame;
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadDpxIntoRGB16(benchmark::State& state)
{
    readFrames(state, "dpx", "dpx", Pix::RGB16_);
}

void BM_ReadHalfExrIntoRGBF(benchmark::State& state)
{
    readFrames(state, "exr", "exr", Pix::RGBF_);
}

BENCHMARK(BM_OpenSequence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameValid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadDpxIntoRGB16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadHalfExrIntoRGBF)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peers on the same inputs, run once after ours.
void BM_Peers(benchmark::State& state)
{
    if (!Inputs::get().ok) {
        state.SkipWithError("no inputs");
        return;
    }
    for (auto _ : state) {
        printPeerScan();
        printPeerRead("2K DPX -> uint16", "dpx", "dpx", "uint16");
        printPeerRead("2K half EXR -> float", "exr", "exr", "float");
    }
}
BENCHMARK(BM_Peers)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
