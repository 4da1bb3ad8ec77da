#include "clips/ClipRegistry.h"

#include "clips/Clip.h"
#include "utils/SemaphoreLocker.h"

#include <algorithm>
#include <atomic>

namespace {

// Constant-initialised and trivially destroyed, so it can still be read
// after the registry itself is gone.
std::atomic<bool> registryGone{false};

} // namespace

ClipRegistry::~ClipRegistry()
{
    report(stderr);
    if (this == &instance())
        registryGone.store(true);
}

ClipRegistry* ClipRegistry::live()
{
    if (registryGone.load())
        return nullptr;
    return &instance();
}

ClipRegistry& ClipRegistry::instance()
{
    static ClipRegistry registry;
    return registry;
}

void ClipRegistry::add(const Clip* clip)
{
    SemaphoreLocker guard(lock_);
    clips_.push_back(clip);
}

void ClipRegistry::remove(const Clip* clip)
{
    SemaphoreLocker guard(lock_);
    const auto it = std::find(clips_.begin(), clips_.end(), clip);
    if (it != clips_.end())
        clips_.erase(it);
}

int ClipRegistry::count() const
{
    SemaphoreLocker guard(lock_);
    return static_cast<int>(clips_.size());
}

bool ClipRegistry::contains(const Clip* clip) const
{
    SemaphoreLocker guard(lock_);
    return std::find(clips_.begin(), clips_.end(), clip) != clips_.end();
}

void ClipRegistry::report(FILE* stream)
{
    std::vector<const Clip*> leaked;
    {
        SemaphoreLocker guard(lock_);
        leaked.swap(clips_);
    }
    if (leaked.empty() || !stream)
        return;
    std::fprintf(stream, "Leaked clips: %d\n", static_cast<int>(leaked.size()));
    for (const Clip* clip : leaked) {
        int start = 0;
        int end = 0;
        clip->getFrameRange(start, end);
        std::fprintf(stream, "  %s %p [%d-%d] \"%s\"\n", clip->getIdString().c_str(), static_cast<const void*>(clip),
                     start, end, clip->name().c_str());
    }
    std::fflush(stream);
}
