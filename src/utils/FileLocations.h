#pragma once

#include <functional>
#include <string>

// Where the program's folders are, and what a stored path means on this
// machine. Process-wide state behind static functions; there are no
// FileLocations objects.
//
// Every folder text returned here ends with "/" (the documents and user
// folders are empty when the desktop cannot name them). Stored paths may hold
// environment references $(NAME), path aliases such as "project:" and
// prefixes the user maps in the file-translation table; expandPath turns them
// into a path for the operating system and unexpandPath turns a chosen path
// back into its stored form.
//
// Environment overrides: ORBELUND_SYS_DIR for the system folder and
// <FIRST WORD OF TITLE>_APP_DIR (e.g. KOLVANE_APP_DIR) for the application
// folder; documents and user folders follow the XDG variables.
class FileLocations
{
public:
    FileLocations() = delete;

    enum Location {
        LOC_DOCUMENTS = 0,
        LOC_USER = 1,
        LOC_SYSTEM = 2,
        LOC_APPLICATION = 3,
        LOC_SYSTEM_PREFERENCES = 4,
        LOC_APPLICATION_PREFERENCES = 5,
        LOC_USER_PREFERENCES = 6,
        LOC_SYSTEM_CLIP_TEMPLATES = 7,
        LOC_APPLICATION_CLIP_TEMPLATES = 8,
        LOC_USER_CLIP_TEMPLATES = 9,
        LOC_SYSTEM_SAFE_GRIDS = 10,
        LOC_APPLICATION_SAFE_GRIDS = 11,
        LOC_USER_SAFE_GRIDS = 12,
        LOC_SYSTEM_PLUGINS = 13,
        LOC_APPLICATION_PLUGINS = 14,
        LOC_SYSTEM_EFFECTS_STACKS = 15,
        LOC_APPLICATION_EFFECTS_STACKS = 16,
        LOC_USER_EFFECTS_STACKS = 17,
        LOC_SYSTEM_DEVICES = 18,
        LOC_APPLICATION_DEVICES = 19,
        LOC_SYSTEM_TEST_OBJECTS = 20,
        LOC_APPLICATION_TEST_OBJECTS = 21,
        LOC_USER_TEST_OBJECTS = 22,
        LOC_SYSTEM_PRIMITIVES = 23,
        LOC_APPLICATION_PRIMITIVES = 24,
        LOC_USER_PRIMITIVES = 25,
        LOC_SYSTEM_MACROS = 26,
        LOC_APPLICATION_MACROS = 27,
        LOC_USER_MACROS = 28,
        LOC_SYSTEM_EXPORTS = 29,
        LOC_APPLICATION_EXPORTS = 30,
        LOC_USER_EXPORTS = 31,
        LOC_SYSTEM_NODES = 32,
        LOC_APPLICATION_NODES = 33,
        LOC_USER_NODES = 34,
        LOC_SYSTEM_CAMERA_PRESETS = 35,
        LOC_APPLICATION_CAMERA_PRESETS = 36,
        LOC_USER_CAMERA_PRESETS = 37
    };

    using PathTranslator = std::function<std::string(const std::string&)>;

    // The application title: the application name, a blank and the version
    // without its last component ("Kolvane 2026.1" by default). Set once at
    // start, before any folder is asked for.
    static void setAppTitle(const std::string& title);
    static std::string appTitle();
    // The title in lower case; its first word names the user folder.
    static std::string appTitleLower();

    // The folder of a location code; empty for an unknown code. Creates
    // nothing.
    static std::string getDirectory(int location);

    static std::string documentsDir();
    // The per-user application-data folder followed by the first word of the
    // lower-case title, e.g. ~/.local/share/kolvane/.
    static std::string userDir();
    static std::string systemDir();
    static std::string appDir();

    // Stored path -> operating-system path: $(NAME) references, then three
    // passes over the file translations and path aliases, then the path
    // translators. A path holding a NUL byte is refused (logged) and gives
    // an empty path, which no open accepts.
    static std::string expandPath(const std::string& path);
    // Operating-system path -> stored form: folders of the path aliases back
    // to their alias, then replacements of the file translations back to
    // their prefix. One pass.
    static std::string unexpandPath(const std::string& path);

    // A pair whose first text equals the first argument is replaced in place
    // (keeping its position); otherwise the pair is appended. Both return
    // true.
    static bool setFileTranslation(const std::string& prefix, const std::string& replacement);
    static bool setPathAlias(const std::string& alias, const std::string& folder);
    // Removes the first pair with this alias; false when there is none.
    static bool removePathAlias(const std::string& alias);
    static void clearFileTranslations();
    static void addPathTranslator(PathTranslator translator);
    // Drops every path translator (when the service that added one goes away).
    static void clearPathTranslators();

    // Forgets the cached folders so that the next call asks the environment
    // again.
    static void clearCachedDirectories();
};
