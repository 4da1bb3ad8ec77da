// A run-time image-format module used by the module-loading tests. The
// compile definitions choose its version numbers, whether it exports the
// module entry points and what its initialisation answers.

#include "fileio/RasterFileIO.h"
#include "fileio/RasterFileIOManager.h"

#include <string>

#ifndef MODULE_FORMAT_NAME
#define MODULE_FORMAT_NAME "MOD"
#endif
#ifndef MODULE_MINOR
#define MODULE_MINOR 0
#endif
#ifndef MODULE_INIT_RESULT
#define MODULE_INIT_RESULT true
#endif

namespace
{

class ModuleFormat : public RasterFileIO
{
public:
    ModuleFormat() { priority = 100; }
    RasterFileIO* clone() const override { return new ModuleFormat(*this); }
    std::string getName() const override { return MODULE_FORMAT_NAME; }
    std::string getDescription() const override { return "Module " MODULE_FORMAT_NAME " File Format"; }
    std::string getExtension() const override { return "mod"; }
    bool isFormatFile(const SequenceFileName&, const uint8_t* header, unsigned bytes) const override
    {
        // Files start with the format's name and a colon.
        const std::string magic = std::string(MODULE_FORMAT_NAME) + ":";
        return header && bytes >= magic.size() && std::string(reinterpret_cast<const char*>(header), magic.size()) == magic;
    }
};

} // namespace

#ifndef MODULE_WITHOUT_EXPORTS
extern "C" {
__attribute__((visibility("default"))) int versionMajor = 1;
__attribute__((visibility("default"))) int versionMinor = MODULE_MINOR;
__attribute__((visibility("default"))) int versionRelease = 7;

__attribute__((visibility("default"))) bool initialiseRasterFileIO()
{
    if (!MODULE_INIT_RESULT)
        return false;
    ModuleFormat format;
    return kvRegisterRasterFileIO(&format);
}
}
#else
extern "C" __attribute__((visibility("default"))) int somethingElse()
{
    return 1;
}
#endif
