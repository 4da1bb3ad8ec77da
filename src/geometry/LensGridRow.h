#pragma once

#include <vector>

// The vertex indices of one row of a lens grid, left to right.
class LensGridRow
{
public:
    // Out-of-range positions are reported; getIndex then gives -1 and the
    // setters change nothing.
    int getIndex(int i) const;
    void setIndex(int i, int index);
    void removeIndex(int i);

    int getNumCols() const { return int(indices_.size()); }
    void appendIndex(int index) { indices_.push_back(index); }
    void prependIndex(int index) { indices_.insert(indices_.begin(), index); }

    const std::vector<int>& indices() const { return indices_; }

private:
    friend class LensGrid;
    std::vector<int> indices_;
};
