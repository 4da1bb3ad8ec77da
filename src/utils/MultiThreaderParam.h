#pragma once

// Base of every job record of a parallel loop. Each portion of a run works on
// its own heap copy made by clone(), so item functions need no locks for
// what they keep in the record.
class MultiThreaderParam
{
public:
    MultiThreaderParam() = default;
    MultiThreaderParam(const MultiThreaderParam&) = default;
    MultiThreaderParam& operator=(const MultiThreaderParam&) = default;
    virtual ~MultiThreaderParam();

    // A new heap copy of the record; the caller owns it.
    virtual MultiThreaderParam* clone() const = 0;
};
