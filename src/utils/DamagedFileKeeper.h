#pragma once

#include <string>

// Keeps a settings document that could not be read before a save replaces
// it. A file that fails to load holds the user's settings all the same (one
// missing closing tag is enough), and a save would write the defaults in its
// place; so the damaged file is moved aside first, where the user can still
// repair it, rather than the save being refused (a refused save would lose
// every change of the session instead, and again in every later session).
class DamagedFileKeeper
{
public:
    // When path holds a regular file that cannot be read or is not a
    // well-formed XML document whose root element is rootTag, renames it to
    // "<path>.damaged-<UTC date and time>" (with "-2", "-3"... when that name
    // is taken; an existing file is never replaced) and logs the new name.
    // True when nothing needed keeping or the file was kept; false, logged,
    // when a damaged file could not be moved aside: the caller must then not
    // write over it.
    static bool keepIfDamaged(const std::string& path, const std::string& rootTag);

    // Moves any file aside under the same naming, for a reader that found
    // it damaged by its own rules (a binary data file, say) and must not let
    // a later save or delete destroy the only copy. `problem` completes the
    // logged line ("<path> <problem>; it is kept as ..."). True when path
    // does not exist or the file was kept (the kept name in *keptPath when
    // given); false, logged, when it is not a regular file or could not be
    // moved: the caller must then neither write over it nor delete it.
    static bool keep(const std::string& path, const std::string& problem = "could not be read",
                     std::string* keptPath = nullptr);

    // Whether a file name (without folder) is one that keepIfDamaged gave:
    // such copies are never read as settings, so that a copy the user mends
    // in place cannot silently override newer settings.
    static bool isKeptCopy(const std::string& name);
};
