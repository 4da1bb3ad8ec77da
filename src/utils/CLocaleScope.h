#pragma once

#include <locale.h>

// Switches the calling thread to the "C" locale for as long as it lives, so
// that sscanf/snprintf read and write numbers in the form our data files use
// ("29.97", never "29,97") whatever locale Qt gave the C library. Only the
// calling thread is affected; other threads keep their locale.
class CLocaleScope
{
public:
    CLocaleScope();
    ~CLocaleScope();

    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};
