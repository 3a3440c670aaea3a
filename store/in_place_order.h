#pragma once
// Puts a list into a new order within itself: place k takes the item that stood at `from[k]`. Each item
// moves about once, along the cycles of the order, and no second list of items is made: for lists read
// from the store and sorted on small keys, where copying every whole row through a sorter would cost more.

#include <cstddef>
#include <utility>
#include <vector>

namespace kivo {

// `from` must be a permutation of 0 .. items.size() - 1; it is used up.
template <class Item>
void putInOrder(std::vector<Item>& items, std::vector<size_t>& from) {
    // A place is done once its source is itself.
    for (size_t k = 0; k < from.size(); ++k) {
        if (from[k] == k) continue;
        Item held = std::move(items[k]);
        size_t place = k;
        while (from[place] != k) {
            const size_t source = from[place];
            items[place] = std::move(items[source]);
            from[place] = place;
            place = source;
        }
        items[place] = std::move(held);
        from[place] = place;
    }
}

}  // namespace kivo
