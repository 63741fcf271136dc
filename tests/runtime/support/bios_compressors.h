#pragma once
// Reference encoders for the BIOS's decompression and unfilter services,
// written from the data formats: LZ77 (type 1), Huffman (type 2), run length
// (type 3) and the 8- and 16-bit difference filters (type 8). Each returns
// the whole stream with its 4-byte header, padded to a multiple of 4.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <queue>
#include <stdexcept>
#include <vector>

namespace halvex::runtime::testing {

using Bytes = std::vector<std::uint8_t>;

inline void put_header(Bytes& out, std::uint32_t type_byte, std::size_t size) {
    const auto h = static_cast<std::uint32_t>(type_byte | size << 8);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(h >> (8 * i)));
}

inline void pad4(Bytes& out) {
    while (out.size() % 4) out.push_back(0);
}

// Greedy LZ77 with references at least `min_distance` back (2 for data that
// is decompressed to video RAM, whose form reads back whole halfwords).
inline Bytes lz77_encode(const Bytes& data, std::size_t min_distance = 1) {
    Bytes out;
    put_header(out, 0x10, data.size());
    std::size_t i = 0;
    while (i < data.size()) {
        const std::size_t flag_at = out.size();
        out.push_back(0);
        for (int bit = 7; bit >= 0 && i < data.size(); --bit) {
            std::size_t best_len = 0, best_dist = 0;
            for (std::size_t dist = min_distance; dist <= std::min<std::size_t>(4096, i); ++dist) {
                std::size_t len = 0;
                while (len < 18 && i + len < data.size() && data[i + len] == data[i + len - dist]) ++len;
                if (len > best_len) best_len = len, best_dist = dist;
            }
            if (best_len >= 3) {
                const std::size_t disp = best_dist - 1;
                out[flag_at] |= static_cast<std::uint8_t>(1u << bit);
                out.push_back(static_cast<std::uint8_t>((best_len - 3) << 4 | disp >> 8));
                out.push_back(static_cast<std::uint8_t>(disp));
                i += best_len;
            } else {
                out.push_back(data[i++]);
            }
        }
    }
    pad4(out);
    return out;
}

inline Bytes run_length_encode(const Bytes& data) {
    Bytes out;
    put_header(out, 0x30, data.size());
    Bytes literals;
    const auto flush = [&] {
        if (literals.empty()) return;
        out.push_back(static_cast<std::uint8_t>(literals.size() - 1));
        out.insert(out.end(), literals.begin(), literals.end());
        literals.clear();
    };
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t run = 1;
        while (run < 130 && i + run < data.size() && data[i + run] == data[i]) ++run;
        if (run >= 3) {
            flush();
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 3)));
            out.push_back(data[i]);
            i += run;
        } else {
            literals.push_back(data[i++]);
            if (literals.size() == 128) flush();
        }
    }
    flush();
    pad4(out);
    return out;
}

// Huffman with `bits` (4 or 8) per symbol; the output the BIOS produces is
// whole words, so the data is taken padded with zeros to a multiple of 4.
// The tree is laid out breadth first; each node's children must lie within
// 63 pairs of it, which holds for the small alphabets the tests use.
inline Bytes huffman_encode(Bytes data, unsigned bits) {
    const std::size_t size = data.size();
    data.resize((size + 3) & ~std::size_t{3}, 0);
    std::vector<unsigned> symbols;
    for (const std::uint8_t b : data) {
        if (bits == 8) {
            symbols.push_back(b);
        } else {
            symbols.push_back(b & 0xF);
            symbols.push_back(b >> 4);
        }
    }
    struct Node {
        unsigned symbol = 0;
        std::size_t weight = 0;
        std::unique_ptr<Node> child[2];
        bool leaf() const { return !child[0]; }
    };
    std::map<unsigned, std::size_t> freq;
    for (const unsigned s : symbols) ++freq[s];
    if (freq.size() == 1) freq[freq.begin()->first ^ 1] = 0;  // a tree needs two leaves
    auto cmp = [](const Node* a, const Node* b) { return a->weight > b->weight; };
    std::priority_queue<Node*, std::vector<Node*>, decltype(cmp)> heap(cmp);
    for (const auto& [s, w] : freq) heap.push(new Node{s, w, {}});
    while (heap.size() > 1) {
        Node* a = heap.top();
        heap.pop();
        Node* b = heap.top();
        heap.pop();
        heap.push(new Node{0, a->weight + b->weight, {std::unique_ptr<Node>(a), std::unique_ptr<Node>(b)}});
    }
    const std::unique_ptr<Node> root(heap.top());

    // Codes, most significant bit first.
    std::map<unsigned, std::vector<int>> codes;
    std::vector<std::pair<const Node*, std::vector<int>>> walk{{root.get(), {}}};
    while (!walk.empty()) {
        auto [n, code] = walk.back();
        walk.pop_back();
        if (n->leaf()) {
            codes[n->symbol] = code;
            continue;
        }
        for (int c = 0; c < 2; ++c) {
            auto next = code;
            next.push_back(c);
            walk.push_back({n->child[c].get(), next});
        }
    }

    // The node table: index 0 is the size byte, 1 the root, then child pairs.
    Bytes table(2, 0);
    std::queue<std::pair<const Node*, std::size_t>> bfs;
    bfs.push({root.get(), 1});
    while (!bfs.empty()) {
        const auto [n, at] = bfs.front();
        bfs.pop();
        const std::size_t pair = table.size();
        table.resize(pair + 2);
        const std::size_t offset = (pair - (at & ~std::size_t{1}) - 2) / 2;
        if (offset > 0x3F) throw std::runtime_error("huffman tree too wide for 6-bit offsets");
        std::uint8_t v = static_cast<std::uint8_t>(offset);
        for (int c = 0; c < 2; ++c) {
            const Node* k = n->child[c].get();
            if (k->leaf()) {
                v |= static_cast<std::uint8_t>(c == 0 ? 0x80 : 0x40);
                table[pair + c] = static_cast<std::uint8_t>(k->symbol);
            } else {
                bfs.push({k, pair + c});
            }
        }
        table[at] = v;
    }
    table[0] = static_cast<std::uint8_t>(table.size() / 2 - 1);

    Bytes out;
    put_header(out, 0x20 | bits, size);
    out.insert(out.end(), table.begin(), table.end());
    pad4(out);
    std::uint32_t word = 0;
    int used = 0;
    const auto flush_word = [&] {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
        word = 0;
        used = 0;
    };
    for (const unsigned s : symbols) {
        for (const int b : codes.at(s)) {
            word |= static_cast<std::uint32_t>(b) << (31 - used);
            if (++used == 32) flush_word();
        }
    }
    if (used) flush_word();
    return out;
}

// Difference filter: the first unit, then each unit minus the one before.
inline Bytes diff_encode(const Bytes& data, unsigned unit_bytes) {
    Bytes out;
    put_header(out, 0x80 | unit_bytes, data.size());
    std::uint32_t prev = 0;
    for (std::size_t i = 0; i < data.size(); i += unit_bytes) {
        std::uint32_t v = data[i];
        if (unit_bytes == 2) v |= std::uint32_t{i + 1 < data.size() ? data[i + 1] : 0u} << 8;
        const std::uint32_t d = v - prev;
        prev = v;
        for (unsigned k = 0; k < unit_bytes; ++k) out.push_back(static_cast<std::uint8_t>(d >> (8 * k)));
    }
    pad4(out);
    return out;
}

}  // namespace halvex::runtime::testing
