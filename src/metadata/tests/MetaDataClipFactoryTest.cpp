#include "metadata/MetaDataClipFactory.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands for a clip: the hooks only pass the pointer around, so the test
// needs no clip model.
int clipToken = 0;
RasterClip* const fakeClip = reinterpret_cast<RasterClip*>(&clipToken);
std::vector<std::string> calls;

RasterClip* fakeCreate(const XMLElement* element)
{
    calls.push_back("create " + (element ? element->getName() : std::string("null")));
    return fakeClip;
}

XMLElement* fakeXML(const RasterClip&)
{
    calls.push_back("xml");
    return new XMLElement("clip");
}

RasterClip* fakeClone(const RasterClip&)
{
    calls.push_back("clone");
    return fakeClip;
}

void fakeDestroy(RasterClip*)
{
    calls.push_back("destroy");
}

TEST(MetaDataClipFactory, AnswersNothingUntilTheClipModelInstallsItsHooks)
{
    // Nothing in this library makes a clip, so nothing has installed them.
    ASSERT_FALSE(MetaDataClipFactory::installed());
    XMLElement element("clip");
    EXPECT_EQ(MetaDataClipFactory::createFromXML(&element), nullptr);
    EXPECT_EQ(MetaDataClipFactory::getXML(*fakeClip), nullptr);
    EXPECT_EQ(MetaDataClipFactory::clone(*fakeClip), nullptr);
    MetaDataClipFactory::destroy(fakeClip);

    MetaDataClipFactory::Hooks hooks;
    hooks.createFromXML = &fakeCreate;
    hooks.getXML = &fakeXML;
    hooks.clone = &fakeClone;
    hooks.destroy = &fakeDestroy;
    MetaDataClipFactory::install(hooks);
    EXPECT_TRUE(MetaDataClipFactory::installed());
    EXPECT_EQ(MetaDataClipFactory::createFromXML(&element), fakeClip);
    delete MetaDataClipFactory::getXML(*fakeClip);
    EXPECT_EQ(MetaDataClipFactory::clone(*fakeClip), fakeClip);
    MetaDataClipFactory::destroy(fakeClip);
    // A null clip is never handed on.
    MetaDataClipFactory::destroy(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"create clip", "xml", "clone", "destroy"}));
    MetaDataClipFactory::install(MetaDataClipFactory::Hooks());
    EXPECT_FALSE(MetaDataClipFactory::installed());
}

} // namespace
