#pragma once

#include "utils/CountingSemaphore.h"

#include <cstdio>
#include <vector>

class Clip;

// The live clips of the process, in the order they were made. Every clip
// adds itself when it is constructed and takes itself out when it is
// destroyed, on any thread; the registry owns none of them. Whatever is still
// listed when the registry goes away at exit was never deleted, and is
// reported on standard error so that leaks show up in every run.
class ClipRegistry
{
public:
    ClipRegistry() = default;
    // Writes the leaked-clip report to standard error.
    ~ClipRegistry();

    ClipRegistry(const ClipRegistry&) = delete;
    ClipRegistry& operator=(const ClipRegistry&) = delete;

    // The process-wide registry, made on first use (by the first clip, so it
    // outlives every clip made at static-initialisation time as well).
    static ClipRegistry& instance();
    // The registry, or null once it has been destroyed at exit: a clip that
    // some later exit handler deletes must not touch it then.
    static ClipRegistry* live();

    void add(const Clip* clip);
    // Takes out the first entry equal to the clip; nothing when absent.
    void remove(const Clip* clip);

    int count() const;
    // Whether the clip is listed.
    bool contains(const Clip* clip) const;

    // "Leaked clips: N" and one line per listed clip (id, address, frame
    // range, name), then empties the list. Writes nothing when it is empty.
    void report(FILE* stream);

private:
    mutable CountingSemaphore lock_{1};
    std::vector<const Clip*> clips_;
};
