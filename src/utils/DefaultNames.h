#pragma once

#include <string>

// Process-wide default names and paths that several subsystems share: the
// root of new vault files, the export root and image format of new export
// lists, the scene units of scripts and survey solving, and the last
// progress line a script printed. The main window replaces the export root
// and the units when preferences are applied; every read and write is
// guarded, since workers read them.
class DefaultNames
{
public:
    DefaultNames() = delete;

    // "vault:", mapped by the path aliases onto the project's vault folder.
    static const std::string& vaultRoot();
    // The image format new file exports start with: "DPX".
    static const std::string& defaultExportFileFormat();

    // "project:/export" until the preferences say otherwise.
    static std::string defaultExportRoot();
    static void setDefaultExportRoot(const std::string& root);

    // "m" until the preferences say otherwise.
    static std::string sceneUnits();
    static void setSceneUnits(const std::string& units);

    // Remembers the line and answers true when it differs from the last one
    // remembered, so a script repeating the same progress prints it once.
    static bool takeProgressLine(const std::string& line);
    static std::string lastProgressLine();
};
