#include "utils/CLocaleScope.h"

namespace {

locale_t cLocale()
{
    // Built once and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

CLocaleScope::CLocaleScope()
    : previous_(static_cast<locale_t>(0))
{
    if (locale_t c = cLocale())
        previous_ = uselocale(c);
}

CLocaleScope::~CLocaleScope()
{
    if (previous_)
        uselocale(previous_);
}
