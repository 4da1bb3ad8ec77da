#include "tree/NodeTypeNames.h"

#include <cctype>

namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

const std::string& NodeTypeNames::clipInputId()
{
    static const std::string word("ClipInput");
    return word;
}

const std::string& NodeTypeNames::clipInputName()
{
    static const std::string word("Clip Input");
    return word;
}

const std::string& NodeTypeNames::clipDataInputId()
{
    static const std::string word("ClipDataInput");
    return word;
}

const std::string& NodeTypeNames::clipDataInputName()
{
    static const std::string word("Clip Data");
    return word;
}

const std::string& NodeTypeNames::passThroughId()
{
    static const std::string word("PassThrough");
    return word;
}

const std::string& NodeTypeNames::passThroughName()
{
    static const std::string word("Null");
    return word;
}

const std::string& NodeTypeNames::compoundId()
{
    static const std::string word("Compound");
    return word;
}

const std::string& NodeTypeNames::compoundName()
{
    static const std::string word("Compound Node");
    return word;
}

const std::string& NodeTypeNames::topCapId()
{
    static const std::string word("TopCap");
    return word;
}

const std::string& NodeTypeNames::topCapName()
{
    static const std::string word("TopCap Node");
    return word;
}

const std::string& NodeTypeNames::bottomCapId()
{
    static const std::string word("BottomCap");
    return word;
}

const std::string& NodeTypeNames::bottomCapName()
{
    static const std::string word("BottomCap Node");
    return word;
}

bool NodeTypeNames::isClipInput(const std::string& typeId)
{
    return typeId == clipInputId() || typeId == clipDataInputId();
}

bool NodeTypeNames::namesPrototype(const std::string& requested, const std::string& typeId,
                                   const std::string& displayName)
{
    return equalIgnoringCase(requested, typeId) || equalIgnoringCase(requested, displayName);
}
