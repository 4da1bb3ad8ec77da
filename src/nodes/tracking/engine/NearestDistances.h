#pragma once

#include <cstddef>
#include <vector>

// The k smallest distances seen so far, for the neighbour-tree search.
class NearestDistances
{
public:
    static constexpr double FAR = 1000000.0;

    // k below 1 counts as 1.
    explicit NearestDistances(int k);

    // The k-th smallest distance inserted; FAR while fewer than k are held.
    double kth() const { return distances_.size() < capacity_ ? FAR : distances_.back(); }

    void insert(double distance);

    std::size_t capacity() const { return capacity_; }
    // Ascending once k are held; in insertion order before.
    const std::vector<double>& distances() const { return distances_; }

private:
    std::size_t capacity_;
    std::vector<double> distances_;
};
