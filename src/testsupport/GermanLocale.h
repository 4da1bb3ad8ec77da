#pragma once

// Switches the C library to a German locale (decimal comma) for the length of
// a scope, as Qt does with the user's locale on Linux, and puts back the one
// before. Tests of files that hold numbers write and read under it: the files
// must come out the same. active() is false where the locale is not installed.

#include <clocale>
#include <string>

class GermanLocale
{
public:
    GermanLocale()
    {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        saved_ = previous ? previous : "C";
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~GermanLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};
