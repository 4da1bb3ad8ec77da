#include "colour/ColourLUTManager.h"

#include "colour/ASCCDLLUT.h"
#include "colour/CineonLUT.h"
#include "colour/CineonLUT1D.h"
#include "colour/ColourCorrector.h"
#include "colour/ColourLUT.h"
#include "colour/FilmGradingLUT.h"
#include "colour/GenericLUT.h"
#include "colour/KodakLUT.h"
#include "colour/MatrixLUT.h"
#include "colour/PluginColourLUT.h"
#include "colour/SimpleColourCorrector.h"
#include "colour/TruelightLUT.h"
#include "utils/DSO.h"
#include "utils/DirectoryScanner.h"
#include "utils/ExitCleanup.h"
#include "utils/FileLocations.h"
#include "utils/FolderFunctions.h"
#include "utils/ModuleFileCheck.h"
#include "utils/XMLElement.h"

#include <cstdio>

namespace {

ColourLUTManager* gInstance = nullptr;

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool endsWith(const std::string& text, const char* suffix)
{
    const std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

template <class Kind>
bool registerKind()
{
    const Kind prototype;
    return ColourLUTManager::instance()->registerType(prototype);
}

} // namespace

ColourLUTManager::ColourLUTManager() = default;

ColourLUTManager::~ColourLUTManager()
{
    // Modules are never unloaded (see loadModulesIn): LUTs cloned from their
    // prototypes may outlive the manager and still call into their code.
    while (!types_.empty())
        types_.pop_back();
}

ColourLUTManager* ColourLUTManager::instance()
{
    if (gInstance)
        return gInstance;
    addExitCleanup(&ColourLUTManager::destroyColourLUTManager);
    // Published before the registrations, which reach the manager through
    // instance() themselves.
    gInstance = new ColourLUTManager;
    gInstance->registerBuiltinTypes();
    gInstance->loadModules(FileLocations::getDirectory(FileLocations::LOC_SYSTEM_PLUGINS));
    gInstance->loadModules(FileLocations::getDirectory(FileLocations::LOC_APPLICATION_PLUGINS));
    return gInstance;
}

void ColourLUTManager::destroyColourLUTManager()
{
    delete gInstance;
    gInstance = nullptr;
}

void ColourLUTManager::registerBuiltinTypes()
{
    registerKind<FilmGradingLUT>();
    registerKind<ASCCDLLUT>();
    registerKind<CineonLUT>();
    registerKind<GenericLUT>();
    registerKind<KodakLUT>();
    registerKind<MatrixLUT>();
    registerKind<TruelightLUT>();
    registerKind<CineonLUT1D>();
    registerKind<ColourCorrector>();
    registerKind<SimpleColourCorrector>();
}

bool ColourLUTManager::registerType(const ColourLUT& lut)
{
    const std::string type = lut.type();
    for (auto it = types_.begin(); it != types_.end(); ++it) {
        if ((*it)->type() != type)
            continue;
        if ((*it)->priority() < lut.priority())
            return false;
        types_.erase(it);
        break;
    }
    auto position = types_.begin();
    while (position != types_.end() && (*position)->priority() <= lut.priority())
        ++position;
    types_.insert(position, std::unique_ptr<ColourLUT>(lut.clone()));
    return true;
}

ColourLUT* ColourLUTManager::findType(const std::string& type) const
{
    for (const auto& prototype : types_)
        if (equalsIgnoringAsciiCase(prototype->type(), type))
            return prototype.get();
    return nullptr;
}

ColourLUT* ColourLUTManager::createFromXML(const XMLElement* element) const
{
    if (!element || element->getName() != "lut" || !element->hasAttribute("type"))
        return nullptr;
    const std::string type = element->getAttribute("type");
    if (type == "null")
        return nullptr;
    const ColourLUT* prototype = findType(type);
    if (!prototype)
        return nullptr;
    ColourLUT* lut = prototype->clone();
    lut->setXML(element);
    return lut;
}

void ColourLUTManager::loadModules(const std::string& folder)
{
    loadModulesIn(folder, folder, 0);
}

void ColourLUTManager::loadModulesIn(const std::string& root, const std::string& folder, int depth)
{
    // Links between folders could make the walk endless.
    if (depth > 8)
        return;
    // A relative folder (an unset base folder) would mean the current folder.
    if (folder.empty() || folder[0] != '/' || !isDirectory(folder))
        return;
    DirectoryScanner files(folder);
    files.scan(DirectoryScanner::SCAN_NO_DOT_NAMES | DirectoryScanner::SCAN_FILES_ONLY
               | DirectoryScanner::SCAN_NO_FRAME_DIGITS);
    for (const DirectoryScanner::Entry& entry : files.entries_) {
        const std::string path = FileLocations::expandPath(entry.getPath(SFN_FULL_PATH));
        if (!endsWith(path, ".so") || path[0] != '/')
            continue;
        // Code that anyone else may have put there or replaced is not run.
        std::string resolved, reason;
        if (!ModuleFileCheck::mayLoad(FileLocations::expandPath(root), path, resolved, reason)) {
            std::fprintf(stderr, "ColourLUT module \"%s\" %s; not loaded\n", path.c_str(), reason.c_str());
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
        void* initialise = module->getProcAddress("initialiseColourLUT");
        if (!major || !minor || !release || !initialise) {
            // Not a LUT module: perhaps a colour plug-in, which then stays
            // loaded for good since LUTs of its kind call into it.
            if (ColourLUT* lut = PluginColourLUT::loadColourPlugin(*module)) {
                std::printf("Loaded Colour plugin for %s\n", lut->getDescription().c_str());
                std::fflush(stdout);
                registerType(*lut);
                delete lut;
                PluginColourLUT::keepModuleLoaded(std::move(module));
            }
            continue;
        }
        if (*major != 1 || *minor != 0) {
            std::fprintf(stderr, "ColourLUT module \"%s\" has incompatible version: %d.%d.%d\n", path.c_str(), *major,
                         *minor, *release);
            continue;
        }
        if (reinterpret_cast<bool (*)()>(initialise)()) {
            std::fprintf(stderr, "ColourLUT module \"%s\" loaded\n", path.c_str());
            PluginColourLUT::keepModuleLoaded(std::move(module));
        } else {
            std::fprintf(stderr, "ColourLUT module \"%s\" failed to initialise\n", path.c_str());
        }
    }

    DirectoryScanner folders(folder);
    folders.scan(DirectoryScanner::SCAN_NO_DOT_NAMES | DirectoryScanner::SCAN_DIRECTORIES_ONLY);
    for (const DirectoryScanner::Entry& entry : folders.entries_)
        loadModulesIn(root, FileLocations::expandPath(entry.getPath(SFN_FULL_PATH)), depth + 1);
}
