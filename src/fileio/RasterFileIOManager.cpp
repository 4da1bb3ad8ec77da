#include "fileio/RasterFileIOManager.h"

#include "fileio/CineonRasterFileIO.h"
#include "fileio/DPXRasterFileIO.h"
#include "fileio/EXRRasterFileIO.h"
#include "fileio/HDRRasterFileIO.h"
#include "fileio/IFFRasterFileIO.h"
#include "fileio/JPEGRasterFileIO.h"
#include "fileio/QTRasterFileIO.h"
#include "fileio/RasterFileIO.h"
#include "fileio/SGIRasterFileIO.h"
#include "fileio/TGARasterFileIO.h"
#include "fileio/TIFFRasterFileIO.h"
#include "utils/DSO.h"
#include "utils/DirectoryScanner.h"
#include "utils/ExitCleanup.h"
#include "utils/FileLocations.h"
#include "utils/FolderFunctions.h"
#include "utils/ModuleFileCheck.h"
#include "utils/SafeInputFile.h"
#include "utils/SequenceFileName.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace
{

std::atomic<RasterFileIOManager*> published{nullptr};
// The manager while instance() fills it; reached only under creationMutex,
// which the creating thread holds (recursively) while modules register.
RasterFileIOManager* underConstruction = nullptr;

std::recursive_mutex& creationMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
    }
    return true;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

RasterFileIOManager::RasterFileIOManager() = default;

RasterFileIOManager::~RasterFileIOManager()
{
    lastFormat_.store(nullptr);
    // A module's formats go before its code does.
    while (!formats_.empty())
        formats_.pop_back();
    while (!modules_.empty())
        modules_.pop_back();
}

RasterFileIOManager* RasterFileIOManager::instance()
{
    if (RasterFileIOManager* manager = published.load(std::memory_order_acquire))
        return manager;
    std::lock_guard<std::recursive_mutex> lock(creationMutex());
    if (RasterFileIOManager* manager = published.load(std::memory_order_acquire))
        return manager;
    if (underConstruction)
        return underConstruction;

    addExitCleanup(&RasterFileIOManager::deleteInstance);
    auto* manager = new RasterFileIOManager;
    underConstruction = manager;
    manager->registerBuiltinFormats();
    manager->loadModules(FileLocations::getDirectory(FileLocations::LOC_SYSTEM_PLUGINS));
    manager->loadModules(FileLocations::getDirectory(FileLocations::LOC_APPLICATION_PLUGINS));
    underConstruction = nullptr;
    published.store(manager, std::memory_order_release);
    return manager;
}

void RasterFileIOManager::deleteInstance()
{
    std::lock_guard<std::recursive_mutex> lock(creationMutex());
    delete published.exchange(nullptr);
}

void RasterFileIOManager::registerBuiltinFormats()
{
    // Order matters: a format lands before every format of equal priority,
    // so the list reads in reverse order of these calls.
    initialiseCineonRasterFileIO();
    initialiseDPXRasterFileIO();
    initialiseEXRRasterFileIO();
    initialiseIFFRasterFileIO();
    initialiseHDRRasterFileIO();
    initialiseJPEGRasterFileIO();
    initialiseSGIRasterFileIO();
    initialiseTGARasterFileIO();
    initialiseTIFFRasterFileIO();
    initialiseQTRasterFileIO();
}

void RasterFileIOManager::loadModules(const std::string& folder)
{
    // A relative folder (an unset base folder) would mean the current folder.
    if (folder.empty() || folder[0] != '/' || !isDirectory(folder))
        return;
    DirectoryScanner scanner(folder);
    scanner.scan(DirectoryScanner::SCAN_NO_DOT_NAMES | DirectoryScanner::SCAN_FILES_ONLY |
                 DirectoryScanner::SCAN_NO_FRAME_DIGITS);
    for (const DirectoryScanner::Entry& entry : scanner.entries_) {
        const std::string path = FileLocations::expandPath(entry.getPath(SFN_FULL_PATH));
        if (!endsWith(path, ".so") || path[0] != '/')
            continue;
        // Loading runs the module's code: only code that nobody else could
        // have put there or replaced is loaded.
        std::string resolved, reason;
        if (!ModuleFileCheck::mayLoad(FileLocations::expandPath(folder), path, resolved, reason)) {
            std::fprintf(stderr, "RasterFileIO module \"%s\" %s; not loaded\n", path.c_str(), reason.c_str());
            continue;
        }
        auto module = std::make_unique<DSO>(resolved);
        if (!module->isLoaded()) {
            std::fprintf(stderr, "DSO error: %s\n", module->errorString().c_str());
            continue;
        }
        const int* major = static_cast<const int*>(module->getProcAddress("versionMajor"));
        const int* minor = static_cast<const int*>(module->getProcAddress("versionMinor"));
        const int* release = static_cast<const int*>(module->getProcAddress("versionRelease"));
        void* initialise = module->getProcAddress("initialiseRasterFileIO");
        if (!major || !minor || !release || !initialise)
            continue;
        if (*major != 1 || *minor != 0) {
            std::fprintf(stderr, "RasterFileIO module \"%s\" has incompatible version: %d.%d.%d\n", path.c_str(),
                         *major, *minor, *release);
            continue;
        }
        auto function = reinterpret_cast<bool (*)()>(initialise);
        if (function()) {
            std::fprintf(stderr, "RasterFileIO module \"%s\" loaded\n", path.c_str());
            modules_.push_back(std::move(module));
        } else {
            std::fprintf(stderr, "RasterFileIO module \"%s\" failed to initialise\n", path.c_str());
        }
    }
}

bool RasterFileIOManager::registerFormat(const RasterFileIO& format)
{
    const std::string name = format.getName();
    for (auto it = formats_.begin(); it != formats_.end(); ++it) {
        if ((*it)->getName() != name)
            continue;
        if ((*it)->priority < format.priority)
            return false;
        if (lastFormat_.load() == it->get())
            lastFormat_.store(nullptr);
        formats_.erase(it);
        break;
    }
    auto position = formats_.begin();
    while (position != formats_.end() && (*position)->priority < format.priority)
        ++position;
    formats_.insert(position, std::unique_ptr<RasterFileIO>(format.clone()));
    return true;
}

RasterFileIO* RasterFileIOManager::findFormat(const std::string& name)
{
    RasterFileIO* last = lastFormat_.load(std::memory_order_acquire);
    if (last && equalsIgnoringAsciiCase(last->getName(), name))
        return last;
    for (const auto& format : formats_) {
        if (format.get() == last)
            continue;
        if (equalsIgnoringAsciiCase(format->getName(), name)) {
            lastFormat_.store(format.get(), std::memory_order_release);
            return format.get();
        }
    }
    return nullptr;
}

RasterFileIO* RasterFileIOManager::findFormatForFile(const SequenceFileName& file)
{
    const std::string path = FileLocations::expandPath(file.getPath(SFN_FULL_PATH));
    // A named pipe or a device is no picture, and must not stall the lookup.
    const int fd = SafeInputFile::openDescriptor(path);
    if (fd < 0)
        return nullptr;
    uint8_t header[128];
    ssize_t count = 0;
    while (count < ssize_t(sizeof header)) {
        const ssize_t n = ::read(fd, header + count, sizeof header - size_t(count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        count += n;
    }
    ::close(fd);
    if (count <= 0)
        return nullptr;

    RasterFileIO* last = lastFormat_.load(std::memory_order_acquire);
    if (last && last->isFormatFile(file, header, unsigned(count)))
        return last;
    for (const auto& format : formats_) {
        if (format.get() == last)
            continue;
        if (format->isFormatFile(file, header, unsigned(count))) {
            lastFormat_.store(format.get(), std::memory_order_release);
            return format.get();
        }
    }
    return nullptr;
}

RasterFileIO* RasterFileIOManager::getFormat(int index) const
{
    if (index < 0 || index >= int(formats_.size()))
        return nullptr;
    return formats_[size_t(index)].get();
}

extern "C" bool kvRegisterRasterFileIO(const RasterFileIO* format)
{
    if (!format)
        return false;
    return RasterFileIOManager::instance()->registerFormat(*format);
}
