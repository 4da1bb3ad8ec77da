#pragma once

// The exit clean-up list: release functions of singletons and caches created
// on first use, run last-registered-first once when the process exits. It runs
// before the destructors of static objects because its runner is registered
// with atexit only when the first function is added, after static
// initialisation.

using ExitCleanupFunction = void (*)();

// Puts the function on the list unless it is already there. The first call
// registers runExitCleanups with atexit. Safe to call from any thread.
void addExitCleanup(ExitCleanupFunction function);

// Calls the last function of the list and removes it, until the list is
// empty. A function that adds another during the run has it called next.
void runExitCleanups();
