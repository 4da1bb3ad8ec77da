#pragma once

#include <string>

// Decides whether a run-time module may be loaded. Loading a module runs its
// code, so a module is refused when anyone but the user (or root) could have
// put it there or replaced it:
// - links are resolved first, and the resolved file is what gets loaded;
// - the file is a regular file (a named pipe would stall the loader), owned
//   by the user or root and writable by neither group nor others;
// - every folder from the plug-ins folder down to the file, along the path as
//   listed and along the resolved one, is owned by the user or root and
//   writable by neither group nor others;
// - the folders above the plug-ins folder are owned by the user or root and
//   writable by neither group nor others unless sticky (as /tmp is: nobody
//   may then rename what belongs to someone else).
class ModuleFileCheck
{
public:
    // path is a module found below the plug-ins folder root (both absolute).
    // True with resolved set to the path to load; false with reason set to a
    // short sentence part such as "is writable by others" or "lies in folder
    // \"/x\", which is writable by others".
    static bool mayLoad(const std::string& root, const std::string& path, std::string& resolved,
                        std::string& reason);
};
