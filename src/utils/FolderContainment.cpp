#include "utils/FolderContainment.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Component-wise: "/a/bc" is not below "/a/b".
bool strictlyBelow(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end())
            break; // a trailing "/" of the folder
        if (p == path.end() || *p != *f)
            return false;
    }
    for (; p != path.end(); ++p) {
        if (!p->empty())
            return true;
    }
    return false;
}

fs::path normalised(const std::string& text, std::error_code& error)
{
    const fs::path absolute = fs::absolute(fs::path(text), error);
    return absolute.lexically_normal();
}

} // namespace

bool isInsideFolder(const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty() || path.find('\0') != std::string::npos ||
        folder.find('\0') != std::string::npos)
        return false;
    std::error_code error;
    const fs::path lexicalPath = normalised(path, error);
    if (error)
        return false;
    const fs::path lexicalFolder = normalised(folder, error);
    if (error)
        return false;
    if (!strictlyBelow(lexicalPath, lexicalFolder))
        return false;
    // Links: resolve what exists of both and compare again.
    const fs::path realPath = fs::weakly_canonical(lexicalPath, error);
    if (error)
        return false;
    const fs::path realFolder = fs::weakly_canonical(lexicalFolder, error);
    if (error)
        return false;
    return strictlyBelow(realPath, realFolder);
}
