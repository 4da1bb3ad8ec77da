#pragma once

#include "nodes/tracking/Auto2DNode.h"

// The auto-track node of a stereo pair: input 0 carries the first eye, in
// which features are found and tracked, input 1 the second eye, into which
// each is carried within the stereo range. Every track then has one data
// block per eye; each output port hands on the tracks' data of its eye.
class StereoAuto2DNode : public Auto2DNode
{
public:
    static const char* const TYPE_STRING_;

    explicit StereoAuto2DNode(const std::string& name);
    StereoAuto2DNode(const StereoAuto2DNode& other, bool withoutData);

    std::string nodeType() const override;
    std::string displayName() const override;
    StereoAuto2DNode* clone(bool light) const override;
    StereoAuto2DNode* copyWithoutData() const override;
    StereoAuto2DNode* duplicate() const override;
    bool isStereo() const override { return true; }
};
