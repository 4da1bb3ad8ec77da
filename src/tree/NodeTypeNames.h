#pragma once

#include <string>

// The type ids and display names of the node kinds that the tree and the
// clip model recognise by name. The node manager finds a prototype by
// comparing a requested name, ignoring case, with each prototype's type id
// and then its display name. Each word is built once, on first use.
class NodeTypeNames
{
public:
    NodeTypeNames() = delete;

    static const std::string& clipInputId();          // "ClipInput"
    static const std::string& clipInputName();        // "Clip Input"
    // The clip-data input: accepted wherever a clip input is tested, and
    // asked for by name when a tree is built for a clip's data; no node class
    // answers these words itself.
    static const std::string& clipDataInputId();      // "ClipDataInput"
    static const std::string& clipDataInputName();    // "Clip Data"
    static const std::string& passThroughId();        // "PassThrough"
    static const std::string& passThroughName();      // "Null"
    static const std::string& compoundId();           // "Compound"
    static const std::string& compoundName();         // "Compound Node"
    static const std::string& topCapId();             // "TopCap"
    static const std::string& topCapName();           // "TopCap Node"
    static const std::string& bottomCapId();          // "BottomCap"
    static const std::string& bottomCapName();        // "BottomCap Node"

    // Whether a node of that type id brings a clip into the tree.
    static bool isClipInput(const std::string& typeId);
    // Whether a requested name finds a prototype with that type id and
    // display name: equal to either, ignoring the case of ASCII letters.
    static bool namesPrototype(const std::string& requested, const std::string& typeId,
                               const std::string& displayName);
};
