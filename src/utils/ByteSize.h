#pragma once

#include <QString>

#include <cstdint>

// Byte counts as short texts with a binary unit ("1023 b", "1.50 Kb", "3 Gb").
// The text is also a stored format (cache and disk preferences keep it), so
// it never depends on the user's locale and every text formatByteSize writes
// reads back through parseByteSize.

QString formatByteSize(uint64_t bytes);

// Reads "<number> <unit>": the unit's first letter, in either case, is one of
// K M G T P E (powers of 1024), or a lower-case "b" for bytes; a number alone
// is bytes. The value is computed in single precision, as it always was, and
// truncated. 0 for a text that is not understood, a negative number or NaN;
// values beyond the 64-bit range give the largest 64-bit value.
uint64_t parseByteSize(const QString& text);
