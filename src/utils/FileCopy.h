#pragma once

#include <string>

// Copies one file to another place, reading through SharedFile so that other
// threads may read the source meanwhile. Both paths are stored
// forms (expanded with FileLocations::expandPath). With makeDirectory the
// destination's missing folders are created first.
//
// The copy is written through a FileReplacement (a fresh temporary, synced
// and renamed over the destination; a link is written through), so a failed
// copy leaves an existing destination as it was and
// no partial file behind. Returns false (and logs why, except for a source
// that cannot be opened) when anything fails.
bool copyFile(const std::string& source, const std::string& destination, bool makeDirectory);
