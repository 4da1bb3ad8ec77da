#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Sort key for showing names that carry numbers in natural order
// ("shot2" before "shot10"). The text is cut once into maximal runs that are
// all numbers (any Unicode number character) or all not, so that a sort
// converts each name a single time instead of once per comparison.
class NaturalSortKey
{
public:
    explicit NaturalSortKey(const QString& text);

    const QString& text() const { return text_; }
    int32_t partCount() const { return partCount_; }
    const QString& part(int i) const { return parts_[i]; }
    bool isNumber(int i) const { return numberFlags_[i]; }
    // The run's decimal value; 0 when it is not made of decimal digits or
    // does not fit in a signed 32-bit integer; -1 for a run that is not a number.
    int32_t value(int i) const { return values_[i]; }

private:
    QString text_;
    QStringList parts_;
    int32_t partCount_ = 0;
    std::vector<bool> numberFlags_;
    std::vector<int32_t> values_;
};

// The cached key of a text, built on the first request. The reference stays
// valid until freeNaturalSortKeys(). Not thread-safe: keys are asked for on
// the GUI thread only.
const NaturalSortKey& getNaturalSortKey(const QString& text);

// Strict "less than" for sorts: numbers compare by value, everything else by
// UTF-16 code units (case-sensitive), and a key that runs out of parts first
// is less.
bool naturalSortLess(const NaturalSortKey& a, const NaturalSortKey& b);

// Deletes every cached key; also done when the program ends.
void freeNaturalSortKeys();
