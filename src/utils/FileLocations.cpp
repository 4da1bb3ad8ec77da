#include "utils/FileLocations.h"

#include "KvVersion.h"
#include "utils/KvAssert.h"
#include "utils/PathNameCheck.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace {

using PairList = std::vector<std::pair<std::string, std::string>>;

// The version without its last component: "2026.1.1" -> "2026.1".
std::string defaultAppTitle()
{
    std::string version = KV_APP_VERSION;
    const size_t dot = version.rfind('.');
    if (dot != std::string::npos)
        version.erase(dot);
    return std::string(KV_APP_NAME) + " " + version;
}

// The tables are changed on the GUI thread while any thread may expand a
// path, so everything here is read under a shared lock and changed under an
// exclusive one. Callbacks and environment look-ups run on copies. Built on
// first use, so that static initialisers elsewhere already see the default
// title, and never destroyed, so that static destructors may still expand
// paths.
struct State
{
    std::shared_mutex mutex;
    std::string appTitle_ = defaultAppTitle();
    std::string systemDir_;
    std::string appDir_;
    std::string documentsDir_;
    std::string userDir_;
    bool documentsCached = false;
    bool userCached = false;
    PairList fileTranslations_;
    PairList pathAliases_;
    std::vector<FileLocations::PathTranslator> pathTranslators_;
};

State& state()
{
    static State* s = new State;
    return *s;
}

// A reference whose value names itself again would expand forever.
constexpr int maxReferenceExpansions = 256;

std::string environmentValue(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

bool environmentIsSet(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value && *value;
}

std::string withSeparator(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string firstWord(const std::string& text)
{
    return text.substr(0, text.find(' '));
}

std::string standardLocation(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        return std::string();
    return QFile::encodeName(path).toStdString();
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// One pass back from the second text of each pair to its first.
void unexpandPrefixes(std::string& path, const PairList& pairs)
{
    for (const auto& pair : pairs) {
        if (startsWith(path, pair.second))
            path = pair.first + path.substr(pair.second.size());
    }
}

// One pass of expansion over a table. A pair replaces its prefix at most once
// per expansion: a replacement that begins with its own prefix ("/shows" ->
// "/shows/archive", or an empty prefix) would otherwise be applied again in
// every pass.
void expandPrefixes(std::string& path, const PairList& pairs, std::vector<bool>& used)
{
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (used[i] || !startsWith(path, pairs[i].first))
            continue;
        path = pairs[i].second + path.substr(pairs[i].first.size());
        used[i] = true;
    }
}

bool setPair(PairList& pairs, const std::string& key, const std::string& value)
{
    std::unique_lock<std::shared_mutex> lock(state().mutex);
    for (auto& pair : pairs) {
        if (pair.first == key) {
            pair = {key, value};
            return true;
        }
    }
    pairs.emplace_back(key, value);
    return true;
}

void expandReferences(std::string& path)
{
    int expansions = 0;
    size_t start = path.find("$(");
    while (start != std::string::npos) {
        const size_t close = path.find(')', start + 2);
        if (close == std::string::npos)
            break;
        const std::string name = path.substr(start + 2, close - start - 2);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            if (++expansions > maxReferenceExpansions)
                break;
            path.replace(start, close - start + 1, value);
            // Searching again from the same place expands a value that holds
            // a reference in turn, also one at the very start of the value.
            start = path.find("$(", start);
        } else {
            start = path.find("$(", start + 1);
        }
    }
}

} // namespace

void FileLocations::setAppTitle(const std::string& title)
{
    std::unique_lock<std::shared_mutex> lock(state().mutex);
    state().appTitle_ = title;
}

std::string FileLocations::appTitle()
{
    std::shared_lock<std::shared_mutex> lock(state().mutex);
    return state().appTitle_;
}

std::string FileLocations::appTitleLower()
{
    return QString::fromUtf8(appTitle()).toLower().toUtf8().toStdString();
}

std::string FileLocations::documentsDir()
{
    {
        std::shared_lock<std::shared_mutex> lock(state().mutex);
        if (state().documentsCached)
            return state().documentsDir_;
    }
    const std::string location = standardLocation(QStandardPaths::DocumentsLocation);
    const std::string folder = location.empty() ? std::string() : withSeparator(location);
    std::unique_lock<std::shared_mutex> lock(state().mutex);
    state().documentsDir_ = folder;
    state().documentsCached = true;
    return folder;
}

std::string FileLocations::userDir()
{
    {
        std::shared_lock<std::shared_mutex> lock(state().mutex);
        if (state().userCached)
            return state().userDir_;
    }
    const std::string location = standardLocation(QStandardPaths::GenericDataLocation);
    const std::string folder =
        location.empty() ? std::string() : withSeparator(location) + firstWord(appTitleLower()) + "/";
    std::unique_lock<std::shared_mutex> lock(state().mutex);
    state().userDir_ = folder;
    state().userCached = true;
    return folder;
}

std::string FileLocations::systemDir()
{
    {
        std::shared_lock<std::shared_mutex> lock(state().mutex);
        if (!state().systemDir_.empty())
            return state().systemDir_;
    }
    if (environmentIsSet("ORBELUND_SYS_DIR")) {
        const std::string folder = withSeparator(environmentValue("ORBELUND_SYS_DIR"));
        std::unique_lock<std::shared_mutex> lock(state().mutex);
        state().systemDir_ = folder;
        return folder;
    }
    // The maker's folder below the programs folder; not cached, so that a
    // variable set later (the environment file) still counts.
    return "/opt/The Orbelund/";
}

std::string FileLocations::appDir()
{
    std::string title;
    {
        std::shared_lock<std::shared_mutex> lock(state().mutex);
        if (!state().appDir_.empty())
            return state().appDir_;
        const std::string& appTitle_ = state().appTitle_;
        KV_ASSERT(appTitle_!="");
        title = appTitle_;
    }
    const QString word = QString::fromUtf8(firstWord(title)).toUpper();
    const std::string names[2] = {
        (word + QStringLiteral("_APP_DIR")).toUtf8().toStdString(),
        (QString(word).replace(QLatin1Char('-'), QLatin1Char('_')) + QStringLiteral("_APP_DIR")).toUtf8().toStdString(),
    };
    for (const std::string& name : names) {
        if (environmentIsSet(name)) {
            const std::string folder = withSeparator(environmentValue(name));
            std::unique_lock<std::shared_mutex> lock(state().mutex);
            state().appDir_ = folder;
            return folder;
        }
    }
    return systemDir() + title + "/";
}

std::string FileLocations::getDirectory(int location)
{
    switch (location) {
    case LOC_DOCUMENTS:
        return documentsDir();
    case LOC_USER:
        return userDir();
    case LOC_SYSTEM:
        return systemDir();
    case LOC_APPLICATION:
        return appDir();
    default:
        break;
    }

    enum Scope { System, Application, User };
    struct Resource
    {
        int firstCode;
        const char* name;
        bool hasUserScope;
    };
    static const Resource resources[] = {
        {LOC_SYSTEM_PREFERENCES, "preferences", true},
        {LOC_SYSTEM_CLIP_TEMPLATES, "clip_templates", true},
        {LOC_SYSTEM_SAFE_GRIDS, "safe_grids", true},
        {LOC_SYSTEM_PLUGINS, "plugins", false},
        {LOC_SYSTEM_EFFECTS_STACKS, "effects_stacks", true},
        {LOC_SYSTEM_DEVICES, "devices", false},
        {LOC_SYSTEM_TEST_OBJECTS, "test_objects", true},
        {LOC_SYSTEM_PRIMITIVES, "primitives", true},
        {LOC_SYSTEM_MACROS, "macros", true},
        {LOC_SYSTEM_EXPORTS, "exports", true},
        {LOC_SYSTEM_NODES, "nodes", true},
        {LOC_SYSTEM_CAMERA_PRESETS, "camera_presets", true},
    };
    for (const Resource& resource : resources) {
        const int scopes = resource.hasUserScope ? 3 : 2;
        if (location < resource.firstCode || location >= resource.firstCode + scopes)
            continue;
        std::string base;
        switch (location - resource.firstCode) {
        case System:
            base = systemDir();
            break;
        case Application:
            base = appDir();
            break;
        case User:
            base = userDir();
            break;
        }
        return base + resource.name + "/";
    }
    return std::string();
}

std::string FileLocations::expandPath(const std::string& path)
{
    // Whatever the system would make of such a name, it is not this one.
    if (!checkPathName(path))
        return std::string();
    std::string result = path;
    expandReferences(result);

    std::vector<PathTranslator> translators;
    {
        std::shared_lock<std::shared_mutex> lock(state().mutex);
        // Three passes let a translation lead to an alias and that alias to a
        // further translation.
        std::vector<bool> translationUsed(state().fileTranslations_.size(), false);
        std::vector<bool> aliasUsed(state().pathAliases_.size(), false);
        for (int pass = 0; pass < 3; ++pass) {
            expandPrefixes(result, state().fileTranslations_, translationUsed);
            expandPrefixes(result, state().pathAliases_, aliasUsed);
        }
        translators = state().pathTranslators_;
    }
    for (const PathTranslator& translate : translators)
        result = translate(result);
    // The separator of this platform is already "/": nothing to convert.
    return result;
}

std::string FileLocations::unexpandPath(const std::string& path)
{
    std::string result = path;
    std::shared_lock<std::shared_mutex> lock(state().mutex);
    unexpandPrefixes(result, state().pathAliases_);
    unexpandPrefixes(result, state().fileTranslations_);
    return result;
}

bool FileLocations::setFileTranslation(const std::string& prefix, const std::string& replacement)
{
    return setPair(state().fileTranslations_, prefix, replacement);
}

bool FileLocations::setPathAlias(const std::string& alias, const std::string& folder)
{
    return setPair(state().pathAliases_, alias, folder);
}

bool FileLocations::removePathAlias(const std::string& alias)
{
    std::unique_lock<std::shared_mutex> lock(state().mutex);
    for (auto it = state().pathAliases_.begin(); it != state().pathAliases_.end(); ++it) {
        if (it->first == alias) {
            state().pathAliases_.erase(it);
            return true;
        }
    }
    return false;
}

void FileLocations::clearFileTranslations()
{
    std::unique_lock<std::shared_mutex> lock(state().mutex);
    state().fileTranslations_.clear();
}

void FileLocations::addPathTranslator(PathTranslator translator)
{
    if (!translator)
        return;
    std::unique_lock<std::shared_mutex> lock(state().mutex);
    state().pathTranslators_.push_back(std::move(translator));
}

void FileLocations::clearPathTranslators()
{
    std::unique_lock<std::shared_mutex> lock(state().mutex);
    state().pathTranslators_.clear();
}

void FileLocations::clearCachedDirectories()
{
    std::unique_lock<std::shared_mutex> lock(state().mutex);
    state().systemDir_.clear();
    state().appDir_.clear();
    state().documentsDir_.clear();
    state().userDir_.clear();
    state().documentsCached = false;
    state().userCached = false;
}
