#pragma once

#include <string>
#include <vector>

class RasterClip;
class XMLElement;

// Turns "clip" elements back into clips of the right kind. The type words
// are tried in a fixed order; a kind the table has no maker for yet, and
// any word outside the table ("RasterClip", "NodeRasterClip",
// "TransformedRasterClip" among them), makes no clip.
class ClipFactory
{
public:
    using Maker = RasterClip* (*)();

    // A new clip of the kind the element's "type" attribute names, which
    // has read the element; null for no element, an element not named
    // "clip", one without "type", or a word the factory does not make. The
    // caller owns the clip.
    static RasterClip* createFromXML(const XMLElement* element);

    // The words the factory knows, in the order they are tried.
    static const std::vector<std::string>& typeWords();
    // Gives a word of the table its maker (replacing an earlier one); false,
    // changing nothing, for a word outside the table or a null maker.
    static bool registerKind(const std::string& typeWord, Maker maker);

    // Gives the metadata layers their road to clip construction (layers sit
    // below clips and cannot make them themselves). Every clip constructor
    // calls it; installing again changes nothing.
    static void installMetaDataHook();
};
