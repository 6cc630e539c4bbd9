#pragma once

#include <cstdint>
#include <vector>

namespace raster {

// The widths of a list's items in item order and the widest of them, which
// the list keeps as its horizontal scroll extent.
class ItemWidths {
public:
    void insert(int index, std::uint32_t width);
    // Removing the widest item looks for the next widest.
    void remove(int index);
    void clear();
    int maximum() const { return maximum_; }
    int size() const { return static_cast<int>(widths_.size()); }

private:
    std::vector<std::uint32_t> widths_;
    int maximum_ = 0;
};

} // namespace raster
