#include "utils/NaturalSortKey.h"

#include "utils/ExitCleanup.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>

namespace {

// Value of a run of number characters read as a decimal integer: 0 when a
// character is not a decimal digit (a vulgar fraction, a Roman numeral) or
// when the value does not fit in a signed 32-bit integer.
int32_t runValue(const QString& run)
{
    int64_t value = 0;
    for (qsizetype i = 0; i < run.size(); ++i) {
        char32_t c = run[i].unicode();
        if (run[i].isHighSurrogate() && i + 1 < run.size() && run[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(run[i], run[i + 1]);
            ++i;
        }
        if (QChar::category(c) != QChar::Number_DecimalDigit)
            return 0;
        value = value * 10 + QChar::digitValue(c);
        if (value > std::numeric_limits<int32_t>::max())
            return 0;
    }
    return static_cast<int32_t>(value);
}

using KeyCache = std::unordered_map<QString, std::unique_ptr<NaturalSortKey>>;

// Made on first use and deleted by freeNaturalSortKeys on the exit clean-up
// list, not by a static destructor, so the order of the two at exit does not
// matter.
KeyCache* keyCache = nullptr;

KeyCache& cache()
{
    if (!keyCache) {
        keyCache = new KeyCache;
        addExitCleanup(freeNaturalSortKeys);
    }
    return *keyCache;
}

} // namespace

NaturalSortKey::NaturalSortKey(const QString& text)
    : text_(text)
{
    qsizetype runStart = 0;
    bool runIsNumber = false;
    qsizetype i = 0;
    while (i < text.size()) {
        // Whole code points, so that a number outside the basic plane stays one character.
        qsizetype width = 1;
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        const bool number = QChar::isNumber(c);
        if (i == 0) {
            runIsNumber = number;
        } else if (number != runIsNumber) {
            parts_.append(text.mid(runStart, i - runStart));
            numberFlags_.push_back(runIsNumber);
            runStart = i;
            runIsNumber = number;
        }
        i += width;
    }
    // The last run; an empty text gets one empty part that is not a number.
    parts_.append(text.mid(runStart));
    numberFlags_.push_back(runIsNumber);

    partCount_ = static_cast<int32_t>(parts_.size());
    values_.reserve(parts_.size());
    for (int32_t p = 0; p < partCount_; ++p)
        values_.push_back(numberFlags_[p] ? runValue(parts_[p]) : -1);
}

const NaturalSortKey& getNaturalSortKey(const QString& text)
{
    KeyCache& keys = cache();
    auto found = keys.find(text);
    if (found != keys.end())
        return *found->second;
    auto inserted = keys.emplace(text, std::make_unique<NaturalSortKey>(text));
    return *inserted.first->second;
}

bool naturalSortLess(const NaturalSortKey& a, const NaturalSortKey& b)
{
    const int32_t common = std::min(a.partCount(), b.partCount());
    for (int32_t i = 0; i < common; ++i) {
        if (a.part(i) == b.part(i))
            continue;
        if (a.isNumber(i) && b.isNumber(i)) {
            // Equal values written differently ("01", "1") settle nothing:
            // the parts after them decide. Stopping here instead would make
            // "01b" equal to "1a" while "01a" < "01b", which is no ordering
            // a sort can work with.
            if (a.value(i) == b.value(i))
                continue;
            return a.value(i) < b.value(i);
        }
        return a.part(i) < b.part(i);
    }
    return a.partCount() < b.partCount();
}

void freeNaturalSortKeys()
{
    delete keyCache;
    keyCache = nullptr;
}
