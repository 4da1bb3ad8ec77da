#pragma once

#include <cstdio>

// Checks that never stop the program. A failed check writes one line
// "file:line: function: Assertion 'expr' failed." to the assertion stream
// (the log file once it is open) and execution carries on, so a bad value in
// a long tracking or solving run is reported rather than losing the session.

// Called by KV_ASSERT when its expression is false.
void kvAssertionFailed(const char* file, int line, const char* function, const char* expression);

// The stream that failed checks are written to: a pointer to a variable that
// holds the FILE, so the log can reopen its file without telling anyone.
// Null (the default) drops the reports.
void kvSetAssertionStream(FILE** stream);

#define KV_ASSERT(expr) \
    (static_cast<bool>(expr) ? (void)0 : kvAssertionFailed(__FILE__, __LINE__, __PRETTY_FUNCTION__, #expr))
