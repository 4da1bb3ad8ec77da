#include "utils/ModalProgress.h"

#include <mutex>

namespace {

std::mutex& factoryMutex()
{
    static std::mutex m;
    return m;
}

ModalProgress::Factory& factory()
{
    static ModalProgress::Factory f;
    return f;
}

} // namespace

ModalProgress::~ModalProgress() = default;

void ModalProgress::setFactory(Factory f)
{
    std::lock_guard lock(factoryMutex());
    factory() = std::move(f);
}

std::unique_ptr<ModalProgress> ModalProgress::create(const Options& options)
{
    Factory f;
    {
        std::lock_guard lock(factoryMutex());
        f = factory();
    }
    return f ? f(options) : nullptr;
}
