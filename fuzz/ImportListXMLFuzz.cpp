// The import list file: the input is parsed as a document and its root read
// into a list. Whatever it holds, every cell must answer in both frame and
// timecode display without undefined conversions, and the settings the list
// writes must read back to the same settings.

#include "FuzzSupport.h"

#include "clips/BatchImportList.h"
#include "utils/XMLElement.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

// The item's own children; the clip element is the clip kinds' concern.
bool sameSettings(const XMLElement& a, const XMLElement& b)
{
    if (a.getName() != b.getName() || a.getNumChildren() != b.getNumChildren())
        return false;
    for (int i = 0; i < a.getNumChildren(); ++i) {
        const XMLElement& x = *a.getChild(i);
        const XMLElement& y = *b.getChild(i);
        if (x.getName() != y.getName())
            return false;
        if (x.getName() == "importItem" && !sameSettings(x, y))
            return false;
        if (x.getName() != "importItem" && x.getName() != "clip" && x.getValue() != y.getValue())
            return false;
    }
    return true;
}

void readEveryCell(BatchImportList& list)
{
    for (int row = 0; row < list.rowCount(); ++row) {
        for (int column = 0; column < list.columnCount(); ++column) {
            const QModelIndex index = list.index(row, column);
            for (int role : {Qt::DisplayRole, Qt::TextAlignmentRole})
                (void)list.data(index, role);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;
    BatchImportList list;
    if (!list.setXML(root.get()))
        return 0;
    readEveryCell(list);
    list.setTimecodeDisplay(true);
    readEveryCell(list);
    for (int row = 0; row < list.rowCount(); ++row) {
        for (const char* text : {"00:00:01:00", "-5", "2147483647"})
            list.setData(list.index(row, BatchImportList::COLUMN_DURATION_), QString::fromLatin1(text));
    }

    const std::unique_ptr<XMLElement> written(list.getXML());
    BatchImportList back;
    back.setXML(written.get());
    const std::unique_ptr<XMLElement> again(back.getXML());
    if (!sameSettings(*written, *again))
        kvfuzz::fail("the written import list does not read back to the same settings");
    return 0;
}
