#pragma once

class RasterClip;
class XMLElement;

// How layers that hold clips of their own (cache clips) make, write, copy
// and delete them. The clip model sits above metadata and installs the
// hooks as soon as any clip exists; before that every call answers null
// and does nothing.
class MetaDataClipFactory
{
public:
    struct Hooks
    {
        RasterClip* (*createFromXML)(const XMLElement* element) = nullptr;
        XMLElement* (*getXML)(const RasterClip& clip) = nullptr;
        RasterClip* (*clone)(const RasterClip& clip) = nullptr;
        void (*destroy)(RasterClip* clip) = nullptr;
    };

    static void install(const Hooks& hooks);
    static bool installed();

    // A clip of the kind a "clip" element names, owned by the caller; null
    // when the element makes none.
    static RasterClip* createFromXML(const XMLElement* element);
    // The clip's element, owned by the caller.
    static XMLElement* getXML(const RasterClip& clip);
    static RasterClip* clone(const RasterClip& clip);
    static void destroy(RasterClip* clip);
};
