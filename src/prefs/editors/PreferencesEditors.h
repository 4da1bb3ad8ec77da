#pragma once

// Installs the page maker of every preference group and the maker of the
// preferences dialog into the registries of the groups' library, which
// cannot name the editors because they sit above it. Safe to call more than
// once and from any thread; later calls do nothing.
void installPreferencesEditors();
