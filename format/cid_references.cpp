/*
 * For each id of a list, tells whether the HTML contains "cid:" followed by that id, ignoring
 * ASCII case. All ids go into one trie, suffix links are added, and a single pass over the HTML
 * marks the nodes it reaches; the marks are then spread along the links and read at each id's end
 * node. The answers keep the order of the ids. What follows the id is not checked, so "cid:abc"
 * also counts as a reference to "a".
 */
#include "format/cid_references.h"

#include <cstdint>
#include <deque>

#include "core/ascii.h"

namespace kivo {

namespace {

// An Aho-Corasick automaton over "cid:" followed by each lower-cased id. It runs only from each "cid:"
// of the HTML until it falls back to its root, since every pattern begins there; each byte of the HTML is
// stepped over at most once.
class CidMatcher {
public:
    // Duplicate ids end at the same node and get the same answer; an empty id ends at the "cid:"
    // node, so any "cid:" finds it. Linking must wait until all ids are in, because a node added
    // later would have no suffix link.
    explicit CidMatcher(const std::vector<std::string>& cids) {
        nodes_.push_back({});
        terminals_.reserve(cids.size());
        for (const std::string& cid : cids) {
            int32_t node = insert(0, "cid:");
            terminals_.push_back(insert(node, cid));
        }
        link();
    }

    std::vector<bool> run(std::string_view html) {
        std::vector<bool> reached(nodes_.size());
        int32_t state = 0;
        for (size_t pos = 0; pos < html.size(); ++pos) {
            if (state == 0) {
                // At the root no match is under way, so the scan can jump straight to the next
                // whole "cid:".
                pos = nextCid(html, pos);
                if (pos == std::string_view::npos) break;
            }
            state = step(state, asciiLower(html[pos]));
            // Every node passed is marked, not just the last, so an id that is the start of a
            // longer one is found on the way.
            reached[size_t(state)] = true;
        }
        // A node reached means every node on its chain of suffix links was matched too.
        for (auto it = order_.rbegin(); it != order_.rend(); ++it)
            if (reached[size_t(*it)]) reached[size_t(nodes_[size_t(*it)].fail)] = true;
        // Going backwards through the breadth-first order handles deep nodes before shallow ones,
        // so one sweep carries a mark down its whole chain: with ids "acid:b" and "b", the text
        // "cid:acid:b" also marks the end of "cid:b".
        std::vector<bool> found;
        found.reserve(terminals_.size());
        for (int32_t node : terminals_) found.push_back(reached[size_t(node)]);
        return found;
    }

private:
    struct Node {
        int32_t fail = 0;
        int32_t firstChild = -1;
        int32_t nextSibling = -1;
        unsigned char byte = 0;
    };

    static size_t nextCid(std::string_view html, size_t from) {
        for (size_t i = from; i + 4 <= html.size(); ++i)
            if (asciiLower(html[i]) == 'c' && asciiLower(html[i + 1]) == 'i' &&
                asciiLower(html[i + 2]) == 'd' && html[i + 3] == ':')
                return i;
        return std::string_view::npos;
    }

    int32_t child(int32_t node, unsigned char byte) const {
        for (int32_t c = nodes_[size_t(node)].firstChild; c >= 0; c = nodes_[size_t(c)].nextSibling)
            if (nodes_[size_t(c)].byte == byte) return c;
        return -1;
    }

    int32_t insert(int32_t node, std::string_view text) {
        for (char ch : text) {
            unsigned char byte = static_cast<unsigned char>(asciiLower(ch));
            int32_t next = child(node, byte);
            if (next < 0) {
                next = int32_t(nodes_.size());
                Node added;
                added.byte = byte;
                added.nextSibling = nodes_[size_t(node)].firstChild;
                nodes_.push_back(added);
                // The parent is looked up again by index because push_back may have moved the
                // nodes.
                nodes_[size_t(node)].firstChild = next;
            }
            node = next;
        }
        return node;
    }

    int32_t step(int32_t state, char ch) const {
        unsigned char byte = static_cast<unsigned char>(ch);
        while (true) {
            int32_t next = child(state, byte);
            if (next >= 0) return next;
            if (state == 0) return 0;
            // A suffix link leads to a shallower node, so this loop stops at the root at the
            // latest.
            state = nodes_[size_t(state)].fail;
        }
    }

    // Suffix links in breadth-first order, which `order_` keeps for the propagation in `run`.
    void link() {
        std::deque<int32_t> queue;
        for (int32_t c = nodes_[0].firstChild; c >= 0; c = nodes_[size_t(c)].nextSibling) queue.push_back(c);
        while (!queue.empty()) {
            int32_t node = queue.front();
            queue.pop_front();
            order_.push_back(node);
            for (int32_t c = nodes_[size_t(node)].firstChild; c >= 0; c = nodes_[size_t(c)].nextSibling) {
                // The parent's link is already final, since breadth-first order settles shallower
                // nodes first; the child's link is searched along that chain.
                int32_t f = nodes_[size_t(node)].fail;
                int32_t target = child(f, nodes_[size_t(c)].byte);
                while (target < 0 && f != 0) {
                    f = nodes_[size_t(f)].fail;
                    target = child(f, nodes_[size_t(c)].byte);
                }
                nodes_[size_t(c)].fail = target >= 0 && target != c ? target : 0;
                queue.push_back(c);
            }
        }
    }

    std::vector<Node> nodes_;
    std::vector<int32_t> terminals_;
    std::vector<int32_t> order_;
};

}  // namespace

std::vector<bool> referencedCids(std::string_view html, const std::vector<std::string>& cids) {
    if (cids.empty()) return {};
    if (html.empty()) return std::vector<bool>(cids.size());
    return CidMatcher(cids).run(html);
}

}  // namespace kivo
