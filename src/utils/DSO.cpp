#include "utils/DSO.h"

#include <dlfcn.h>

struct DSO::Private
{
    void* handle = nullptr;
    int errorCode = 0;
    std::string errorText;
};

DSO::DSO(const std::string& path)
    : path_(path)
    , d_(new Private)
{
    if (!path_.empty())
        load();
}

DSO::DSO(const char* path)
    : path_(path ? path : "")
    , d_(new Private)
{
    if (!path_.empty())
        load();
}

DSO::~DSO()
{
    if (d_->handle)
        dlclose(d_->handle);
    delete d_;
}

void DSO::load()
{
    dlerror();
    d_->handle = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!d_->handle) {
        const char* text = dlerror();
        d_->errorCode = 1;
        d_->errorText = text ? text : "unable to load " + path_;
    }
}

bool DSO::isLoaded() const
{
    return d_->handle != nullptr;
}

int DSO::errorCode() const
{
    return d_->errorCode;
}

std::string DSO::errorString() const
{
    return d_->errorCode ? d_->errorText : std::string();
}

void* DSO::getProcAddress(const char* name) const
{
    if (!d_->handle || !name)
        return nullptr;
    return dlsym(d_->handle, name);
}
