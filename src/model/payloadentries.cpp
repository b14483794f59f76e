#include "model/payloadentries.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

// Leaves hold up to kCapacity entries in key order; inner nodes up to
// kCapacity children, with keys[i] (i >= 1) a lower bound of child i's keys
// and above every key of child i - 1 (keys[0] is not used for routing). A
// node below the root holds at least one entry or child; one that falls
// under kMinimum after a removal is merged with or refilled from a
// neighbour. All leaves lie at the same depth.
//
// 8 keeps a change to a 1,000-key map at four nodes of at most 8 slots
// each to copy, while lookups and iteration still walk mostly contiguous
// memory.
//
// A leaf is allocated with room for only as many entries as it is likely to
// hold (a copy made for a change gets room for the change, a leaf filled in
// place grows by doubling), so the many small payloads of a loop cost a
// fraction of a full leaf each.
namespace {
constexpr int kCapacity = 8;
constexpr int kMinimum = kCapacity / 4;
} // namespace

struct PayloadEntries::Node {
    explicit Node(bool isLeaf) : leaf(isLeaf) { }
    std::atomic<int> ref { 1 };
    const bool leaf;
    int count = 0;
};

struct PayloadEntries::Leaf : Node {
    struct Entry {
        QString key;
        PayloadValue value;
    };

    // A leaf with room for `room` (1 to kCapacity) entries, in one block
    // with its header, holding the first `count` entries of `from` (copied,
    // or moved when `move` is set) and empty slots after them.
    static Leaf* make(int room, Entry* from = nullptr, int count = 0, bool move = false)
    {
        static_assert(sizeof(Leaf) % alignof(Entry) == 0 && alignof(Leaf) >= alignof(Entry));
        void* block = ::operator new(sizeof(Leaf) + sizeof(Entry) * size_t(room));
        Leaf* leaf = new (block) Leaf(room);
        leaf->entries = reinterpret_cast<Entry*>(reinterpret_cast<char*>(block) + sizeof(Leaf));
        if (move)
            std::uninitialized_move_n(from, count, leaf->entries);
        else
            std::uninitialized_copy_n(from, count, leaf->entries);
        std::uninitialized_value_construct_n(leaf->entries + count, room - count);
        leaf->count = count;
        return leaf;
    }

    static void destroy(Leaf* leaf)
    {
        std::destroy_n(leaf->entries, leaf->room);
        leaf->~Leaf();
        ::operator delete(static_cast<void*>(leaf));
    }

    const int room;
    Entry* entries = nullptr;

private:
    explicit Leaf(int capacity) : Node(true), room(capacity) { }
};

struct PayloadEntries::Inner : Node {
    Inner() : Node(false) { }
    QString keys[kCapacity];
    Node* children[kCapacity] = {};
};

namespace {

template <typename N>
N* retained(N* node)
{
    node->ref.fetch_add(1, std::memory_order_relaxed);
    return node;
}

} // namespace

// --- node helpers, as static members so they can see the private types

struct PayloadEntriesAccess {
    using Node = PayloadEntries::Node;
    using Leaf = PayloadEntries::Leaf;
    using Inner = PayloadEntries::Inner;

    static void release(Node* node)
    {
        if (!node || node->ref.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        if (node->leaf) {
            Leaf::destroy(static_cast<Leaf*>(node));
            return;
        }
        Inner* inner = static_cast<Inner*>(node);
        for (int i = 0; i < inner->count; ++i)
            release(inner->children[i]);
        delete inner;
    }

    // A copy of `node`; a leaf's copy has room for at least `room` entries.
    static Node* clone(const Node* node, int room = 1)
    {
        if (node->leaf) {
            const Leaf* from = static_cast<const Leaf*>(node);
            return Leaf::make(std::max(room, from->count), from->entries, from->count);
        }
        const Inner* from = static_cast<const Inner*>(node);
        Inner* copy = new Inner;
        copy->count = from->count;
        for (int i = 0; i < from->count; ++i) {
            copy->keys[i] = from->keys[i];
            copy->children[i] = retained(from->children[i]);
        }
        return copy;
    }

    // The node in `slot`, made this map's own: a shared node is replaced by
    // a copy (whose children are then shared in turn).
    template <typename N>
    static N* own(Node*& slot)
    {
        if (slot->ref.load(std::memory_order_acquire) != 1) {
            Node* copy = clone(slot);
            release(slot);
            slot = copy;
        }
        return static_cast<N*>(slot);
    }

    // The leaf in `slot`, made this map's own with room for `room` entries:
    // a shared leaf is copied with just that room (the next change is
    // likely another copy's), one of this map's own grows by doubling.
    static Leaf* ownLeaf(Node*& slot, int room)
    {
        Leaf* leaf = static_cast<Leaf*>(slot);
        const bool shared = leaf->ref.load(std::memory_order_acquire) != 1;
        if (!shared && leaf->room >= room)
            return leaf;
        Leaf* copy;
        if (shared) {
            copy = static_cast<Leaf*>(clone(leaf, room));
        } else {
            copy = Leaf::make(std::min(kCapacity, std::max(room, leaf->room * 2)), leaf->entries, leaf->count, true);
        }
        release(slot);
        slot = copy;
        return copy;
    }

    // The child of `inner` whose key range holds `key`.
    static int childFor(const Inner* inner, const QString& key)
    {
        const QString* begin = inner->keys + 1;
        const QString* end = inner->keys + inner->count;
        return int(std::upper_bound(begin, end, key) - inner->keys) - 1;
    }

    static int lowerBound(const Leaf* leaf, const QString& key)
    {
        int low = 0, high = leaf->count;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (leaf->entries[mid].key < key)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }

    static const Leaf* leafFor(const Node* node, const QString& key)
    {
        while (!node->leaf) {
            const Inner* inner = static_cast<const Inner*>(node);
            node = inner->children[childFor(inner, key)];
        }
        return static_cast<const Leaf*>(node);
    }

    static const Leaf* leftmost(const Node* node)
    {
        while (!node->leaf)
            node = static_cast<const Inner*>(node)->children[0];
        return static_cast<const Leaf*>(node);
    }

    static const Leaf* rightmost(const Node* node)
    {
        while (!node->leaf) {
            const Inner* inner = static_cast<const Inner*>(node);
            node = inner->children[inner->count - 1];
        }
        return static_cast<const Leaf*>(node);
    }

    static void insertEntryAt(Leaf* leaf, int at, const QString& key, const PayloadValue& value)
    {
        for (int j = leaf->count; j > at; --j)
            leaf->entries[j] = std::move(leaf->entries[j - 1]);
        leaf->entries[at].key = key;
        leaf->entries[at].value = value;
        ++leaf->count;
    }

    static void insertChildAt(Inner* inner, int at, const QString& key, Node* child)
    {
        for (int j = inner->count; j > at; --j) {
            inner->keys[j] = std::move(inner->keys[j - 1]);
            inner->children[j] = inner->children[j - 1];
        }
        inner->keys[at] = key;
        inner->children[at] = child;
        ++inner->count;
    }

    struct Split {
        Node* right = nullptr;
        QString firstKey;
    };

    // Sets `key` in the subtree in `slot`; true when the key is new. A node
    // that overflows hands its upper half back through `split`.
    static bool insert(Node*& slot, const QString& key, const PayloadValue& value, Split& split)
    {
        if (slot->leaf) {
            const Leaf* found = static_cast<const Leaf*>(slot);
            const int at = lowerBound(found, key);
            if (at < found->count && found->entries[at].key == key) {
                ownLeaf(slot, found->count)->entries[at].value = value;
                return false;
            }
            Leaf* leaf = ownLeaf(slot, std::min(kCapacity, found->count + 1));
            if (leaf->count < kCapacity) {
                insertEntryAt(leaf, at, key, value);
                return true;
            }
            Leaf* right = Leaf::make(kCapacity);
            constexpr int half = kCapacity / 2;
            for (int j = half; j < kCapacity; ++j) {
                right->entries[j - half] = std::move(leaf->entries[j]);
                leaf->entries[j] = {};
            }
            right->count = kCapacity - half;
            leaf->count = half;
            if (at <= half)
                insertEntryAt(leaf, at, key, value);
            else
                insertEntryAt(right, at - half, key, value);
            split.right = right;
            split.firstKey = right->entries[0].key;
            return true;
        }
        Inner* inner = own<Inner>(slot);
        const int c = childFor(inner, key);
        Split below;
        const bool added = insert(inner->children[c], key, value, below);
        if (!below.right)
            return added;
        if (inner->count < kCapacity) {
            insertChildAt(inner, c + 1, below.firstKey, below.right);
            return added;
        }
        Inner* right = new Inner;
        constexpr int half = kCapacity / 2;
        for (int j = half; j < kCapacity; ++j) {
            right->keys[j - half] = std::move(inner->keys[j]);
            right->children[j - half] = inner->children[j];
            inner->keys[j] = QString();
            inner->children[j] = nullptr;
        }
        right->count = kCapacity - half;
        inner->count = half;
        if (c + 1 <= half)
            insertChildAt(inner, c + 1, below.firstKey, below.right);
        else
            insertChildAt(right, c + 1 - half, below.firstKey, below.right);
        split.right = right;
        split.firstKey = right->keys[0];
        return added;
    }

    // Removes `key` (known to be present) from the subtree in `slot`.
    static void remove(Node*& slot, const QString& key, PayloadValue* taken)
    {
        if (slot->leaf) {
            Leaf* leaf = own<Leaf>(slot);
            const int at = lowerBound(leaf, key);
            if (taken)
                *taken = std::move(leaf->entries[at].value);
            for (int j = at; j + 1 < leaf->count; ++j)
                leaf->entries[j] = std::move(leaf->entries[j + 1]);
            leaf->entries[--leaf->count] = {};
            return;
        }
        Inner* inner = own<Inner>(slot);
        const int c = childFor(inner, key);
        remove(inner->children[c], key, taken);
        if (inner->children[c]->count < kMinimum && inner->count > 1)
            rebalance(inner, c);
    }

    // Child `c` of `inner` has too few entries: merge it with a neighbour,
    // or share the two's entries evenly when they do not fit one node.
    static void rebalance(Inner* inner, int c)
    {
        const int l = c > 0 ? c - 1 : c;
        const int r = l + 1;
        if (inner->children[l]->leaf) {
            // Entries move between the two: both get a full leaf's room.
            Leaf* left = ownLeaf(inner->children[l], kCapacity);
            Leaf* right = ownLeaf(inner->children[r], kCapacity);
            const int total = left->count + right->count;
            if (total <= kCapacity) {
                for (int j = 0; j < right->count; ++j)
                    left->entries[left->count + j] = std::move(right->entries[j]);
                left->count = total;
                right->count = 0;
                eraseChild(inner, r);
                return;
            }
            const int leftCount = total / 2;
            if (left->count < leftCount) {
                const int moving = leftCount - left->count;
                for (int j = 0; j < moving; ++j)
                    left->entries[left->count + j] = std::move(right->entries[j]);
                for (int j = moving; j < right->count; ++j)
                    right->entries[j - moving] = std::move(right->entries[j]);
                for (int j = right->count - moving; j < right->count; ++j)
                    right->entries[j] = {};
                left->count += moving;
                right->count -= moving;
            } else {
                const int moving = left->count - leftCount;
                for (int j = right->count - 1; j >= 0; --j)
                    right->entries[j + moving] = std::move(right->entries[j]);
                for (int j = 0; j < moving; ++j) {
                    right->entries[j] = std::move(left->entries[leftCount + j]);
                    left->entries[leftCount + j] = {};
                }
                left->count -= moving;
                right->count += moving;
            }
            inner->keys[r] = right->entries[0].key;
            return;
        }
        Inner* left = own<Inner>(inner->children[l]);
        Inner* right = own<Inner>(inner->children[r]);
        // The right node's first child is bounded by the parent's key.
        right->keys[0] = inner->keys[r];
        const int total = left->count + right->count;
        if (total <= kCapacity) {
            for (int j = 0; j < right->count; ++j) {
                left->keys[left->count + j] = std::move(right->keys[j]);
                left->children[left->count + j] = right->children[j];
                right->children[j] = nullptr;
            }
            left->count = total;
            right->count = 0;
            eraseChild(inner, r);
            return;
        }
        const int leftCount = total / 2;
        if (left->count < leftCount) {
            const int moving = leftCount - left->count;
            for (int j = 0; j < moving; ++j) {
                left->keys[left->count + j] = std::move(right->keys[j]);
                left->children[left->count + j] = right->children[j];
            }
            for (int j = moving; j < right->count; ++j) {
                right->keys[j - moving] = std::move(right->keys[j]);
                right->children[j - moving] = right->children[j];
            }
            for (int j = right->count - moving; j < right->count; ++j) {
                right->keys[j] = QString();
                right->children[j] = nullptr;
            }
            left->count += moving;
            right->count -= moving;
        } else {
            const int moving = left->count - leftCount;
            for (int j = right->count - 1; j >= 0; --j) {
                right->keys[j + moving] = std::move(right->keys[j]);
                right->children[j + moving] = right->children[j];
            }
            for (int j = 0; j < moving; ++j) {
                right->keys[j] = std::move(left->keys[leftCount + j]);
                right->children[j] = left->children[leftCount + j];
                left->keys[leftCount + j] = QString();
                left->children[leftCount + j] = nullptr;
            }
            left->count -= moving;
            right->count += moving;
        }
        inner->keys[r] = right->keys[0];
    }

    static void eraseChild(Inner* inner, int at)
    {
        release(inner->children[at]);
        for (int j = at; j + 1 < inner->count; ++j) {
            inner->keys[j] = std::move(inner->keys[j + 1]);
            inner->children[j] = inner->children[j + 1];
        }
        --inner->count;
        inner->keys[inner->count] = QString();
        inner->children[inner->count] = nullptr;
    }

    static void ownAll(Node*& slot)
    {
        Node* node = own<Node>(slot);
        if (node->leaf)
            return;
        Inner* inner = static_cast<Inner*>(node);
        for (int i = 0; i < inner->count; ++i)
            ownAll(inner->children[i]);
    }

    // Checks the subtree's keys lie in [low, high) and its leaves at `depth`.
    static bool wellFormed(const Node* node, const QString* low, const QString* high, int depth, int& leafDepth,
                           qsizetype& entries)
    {
        if (node->count < 1 || node->count > kCapacity)
            return false;
        if (node->leaf) {
            if (leafDepth < 0)
                leafDepth = depth;
            if (leafDepth != depth)
                return false;
            const Leaf* leaf = static_cast<const Leaf*>(node);
            for (int i = 0; i < leaf->count; ++i) {
                const QString& key = leaf->entries[i].key;
                if ((low && key < *low) || (high && !(key < *high)))
                    return false;
                if (i > 0 && !(leaf->entries[i - 1].key < key))
                    return false;
            }
            entries += leaf->count;
            return true;
        }
        const Inner* inner = static_cast<const Inner*>(node);
        for (int i = 0; i < inner->count; ++i) {
            if (i > 1 && !(inner->keys[i - 1] < inner->keys[i]))
                return false;
            const QString* childLow = i == 0 ? low : &inner->keys[i];
            const QString* childHigh = i + 1 < inner->count ? &inner->keys[i + 1] : high;
            if (!wellFormed(inner->children[i], childLow, childHigh, depth + 1, leafDepth, entries))
                return false;
        }
        return true;
    }

    // Removes a key the map holds, handing its value to `taken` when given.
    // A root left with one child gives way to it; an empty one goes.
    static void removePresent(PayloadEntries& map, const QString& key, PayloadValue* taken)
    {
        remove(map.m_root, key, taken);
        --map.m_size;
        while (map.m_root && !map.m_root->leaf && map.m_root->count == 1) {
            Node* child = retained(static_cast<Inner*>(map.m_root)->children[0]);
            release(map.m_root);
            map.m_root = child;
        }
        if (map.m_root && map.m_root->count == 0)
            map.clear();
    }
};

using Access = PayloadEntriesAccess;

// --- iteration

const QString& PayloadEntries::const_iterator::key() const
{
    return m_leaf->entries[m_index].key;
}

const PayloadValue& PayloadEntries::const_iterator::value() const
{
    return m_leaf->entries[m_index].value;
}

PayloadEntries::const_iterator& PayloadEntries::const_iterator::operator++()
{
    if (++m_index < m_leaf->count)
        return *this;
    // Find the leaf after this one: the deepest ancestor with a child to
    // the right of the path to this leaf's last key.
    const QString& last = m_leaf->entries[m_leaf->count - 1].key;
    const Node* node = m_root;
    const Inner* turn = nullptr;
    int turnChild = 0;
    while (!node->leaf) {
        const Inner* inner = static_cast<const Inner*>(node);
        const int c = Access::childFor(inner, last);
        if (c + 1 < inner->count) {
            turn = inner;
            turnChild = c + 1;
        }
        node = inner->children[c];
    }
    if (!turn) {
        m_leaf = nullptr;
        m_index = 0;
        return *this;
    }
    m_leaf = Access::leftmost(turn->children[turnChild]);
    m_index = 0;
    return *this;
}

PayloadEntries::const_iterator& PayloadEntries::const_iterator::operator--()
{
    if (!m_leaf) {
        m_leaf = Access::rightmost(m_root);
        m_index = m_leaf->count - 1;
        return *this;
    }
    if (m_index > 0) {
        --m_index;
        return *this;
    }
    const QString& first = m_leaf->entries[0].key;
    const Node* node = m_root;
    const Inner* turn = nullptr;
    int turnChild = 0;
    while (!node->leaf) {
        const Inner* inner = static_cast<const Inner*>(node);
        const int c = Access::childFor(inner, first);
        if (c > 0) {
            turn = inner;
            turnChild = c - 1;
        }
        node = inner->children[c];
    }
    // Stepping back from the first entry is undefined, as for QMap; stay put.
    if (!turn)
        return *this;
    m_leaf = Access::rightmost(turn->children[turnChild]);
    m_index = m_leaf->count - 1;
    return *this;
}

PayloadEntries::const_iterator PayloadEntries::constBegin() const
{
    if (!m_root)
        return constEnd();
    return const_iterator(m_root, Access::leftmost(m_root), 0);
}

PayloadEntries::const_iterator PayloadEntries::lowerBound(const QString& key) const
{
    if (!m_root)
        return constEnd();
    const Leaf* leaf = Access::leafFor(m_root, key);
    const int at = Access::lowerBound(leaf, key);
    if (at < leaf->count)
        return const_iterator(m_root, leaf, at);
    const_iterator last(m_root, leaf, leaf->count - 1);
    return ++last;
}

PayloadEntries::const_iterator PayloadEntries::constFind(const QString& key) const
{
    if (!m_root)
        return constEnd();
    const Leaf* leaf = Access::leafFor(m_root, key);
    const int at = Access::lowerBound(leaf, key);
    if (at < leaf->count && leaf->entries[at].key == key)
        return const_iterator(m_root, leaf, at);
    return constEnd();
}

PayloadEntries::iterator PayloadEntries::begin()
{
    detachAll();
    return iterator(constBegin());
}

PayloadEntries::iterator PayloadEntries::end()
{
    // Nothing is reached through the end, so nothing needs to be made this
    // map's own (loops call end() on every step).
    return iterator(constEnd());
}

PayloadEntries::iterator PayloadEntries::find(const QString& key)
{
    detachAll();
    return iterator(constFind(key));
}

void PayloadEntries::detachAll()
{
    if (m_root)
        Access::ownAll(m_root);
}

// --- construction and assignment

PayloadEntries::PayloadEntries(const PayloadMap& map)
{
    assignSorted(map);
}

PayloadEntries::PayloadEntries(std::initializer_list<std::pair<QString, PayloadValue>> entries)
{
    for (const auto& [key, value] : entries)
        insert(key, value);
}

PayloadEntries::PayloadEntries(const PayloadEntries& other) noexcept
    : m_root(other.m_root ? retained(other.m_root) : nullptr), m_size(other.m_size)
{
}

PayloadEntries::PayloadEntries(PayloadEntries&& other) noexcept : m_root(other.m_root), m_size(other.m_size)
{
    other.m_root = nullptr;
    other.m_size = 0;
}

PayloadEntries& PayloadEntries::operator=(const PayloadEntries& other) noexcept
{
    if (other.m_root != m_root) {
        Node* old = m_root;
        m_root = other.m_root ? retained(other.m_root) : nullptr;
        Access::release(old);
    }
    m_size = other.m_size;
    return *this;
}

PayloadEntries& PayloadEntries::operator=(PayloadEntries&& other) noexcept
{
    PayloadEntries moved(std::move(other));
    swap(moved);
    return *this;
}

PayloadEntries::~PayloadEntries()
{
    Access::release(m_root);
}

// Builds the tree bottom-up from entries already in order: full, evenly
// filled leaves, then levels of inner nodes over them.
void PayloadEntries::assignSorted(const PayloadMap& map)
{
    clear();
    if (map.isEmpty())
        return;
    std::vector<Node*> level;
    std::vector<QString> firstKeys;
    {
        const qsizetype n = map.size();
        const qsizetype leaves = (n + kCapacity - 1) / kCapacity;
        auto it = map.cbegin();
        for (qsizetype l = 0; l < leaves; ++l) {
            const qsizetype take = n * (l + 1) / leaves - n * l / leaves;
            Leaf* leaf = Leaf::make(int(take));
            for (qsizetype j = 0; j < take; ++j, ++it) {
                leaf->entries[j].key = it.key();
                leaf->entries[j].value = it.value();
            }
            leaf->count = int(take);
            firstKeys.push_back(leaf->entries[0].key);
            level.push_back(leaf);
        }
        m_size = n;
    }
    while (level.size() > 1) {
        std::vector<Node*> upper;
        std::vector<QString> upperKeys;
        const size_t n = level.size();
        const size_t groups = (n + kCapacity - 1) / kCapacity;
        size_t at = 0;
        for (size_t g = 0; g < groups; ++g) {
            const size_t take = n * (g + 1) / groups - n * g / groups;
            Inner* inner = new Inner;
            for (size_t j = 0; j < take; ++j, ++at) {
                inner->keys[j] = firstKeys[at];
                inner->children[j] = level[at];
            }
            inner->count = int(take);
            upperKeys.push_back(inner->keys[0]);
            upper.push_back(inner);
        }
        level.swap(upper);
        firstKeys.swap(upperKeys);
    }
    m_root = level.front();
}

void PayloadEntries::clear()
{
    Access::release(m_root);
    m_root = nullptr;
    m_size = 0;
}

// --- lookups

const PayloadValue* PayloadEntries::lookup(const QString& key) const
{
    if (!m_root)
        return nullptr;
    const Leaf* leaf = Access::leafFor(m_root, key);
    const int at = Access::lowerBound(leaf, key);
    if (at < leaf->count && leaf->entries[at].key == key)
        return &leaf->entries[at].value;
    return nullptr;
}

PayloadValue PayloadEntries::value(const QString& key, const PayloadValue& defaultValue) const
{
    const PayloadValue* found = lookup(key);
    return found ? *found : defaultValue;
}

PayloadValue& PayloadEntries::operator[](const QString& key)
{
    if (!contains(key))
        insert(key, PayloadValue());
    // Make the path to the key this map's own, then hand out its slot.
    Node** slot = &m_root;
    while (true) {
        Node* node = Access::own<Node>(*slot);
        if (node->leaf) {
            Leaf* leaf = static_cast<Leaf*>(node);
            return leaf->entries[Access::lowerBound(leaf, key)].value;
        }
        Inner* inner = static_cast<Inner*>(node);
        slot = &inner->children[Access::childFor(inner, key)];
    }
}

QList<QString> PayloadEntries::keys() const
{
    QList<QString> out;
    out.reserve(m_size);
    for (auto it = constBegin(); it != constEnd(); ++it)
        out.append(it.key());
    return out;
}

QList<PayloadValue> PayloadEntries::values() const
{
    QList<PayloadValue> out;
    out.reserve(m_size);
    for (auto it = constBegin(); it != constEnd(); ++it)
        out.append(it.value());
    return out;
}

PayloadMap PayloadEntries::toMap() const
{
    // The entries come in order: each goes at the end, with no search.
    std::map<QString, PayloadValue> out;
    for (auto it = constBegin(); it != constEnd(); ++it)
        out.emplace_hint(out.end(), it.key(), it.value());
    return PayloadMap(std::move(out));
}

// --- changes

void PayloadEntries::insert(const QString& key, const PayloadValue& value)
{
    if (!m_root) {
        Leaf* leaf = Leaf::make(1);
        leaf->entries[0].key = key;
        leaf->entries[0].value = value;
        leaf->count = 1;
        m_root = leaf;
        m_size = 1;
        return;
    }
    Access::Split split;
    if (Access::insert(m_root, key, value, split))
        ++m_size;
    if (split.right) {
        Inner* root = new Inner;
        root->keys[1] = split.firstKey;
        root->children[0] = m_root;
        root->children[1] = split.right;
        root->count = 2;
        m_root = root;
    }
}

void PayloadEntries::insert(const PayloadEntries& other)
{
    if (other.m_root == m_root)
        return;
    if (!m_root) {
        *this = other;
        return;
    }
    for (auto it = other.constBegin(); it != other.constEnd(); ++it)
        insert(it.key(), it.value());
}

void PayloadEntries::insert(const PayloadMap& other)
{
    if (isEmpty()) {
        assignSorted(other);
        return;
    }
    for (auto it = other.cbegin(); it != other.cend(); ++it)
        insert(it.key(), it.value());
}

qsizetype PayloadEntries::remove(const QString& key)
{
    if (!contains(key))
        return 0;
    Access::removePresent(*this, key, nullptr);
    return 1;
}

PayloadValue PayloadEntries::take(const QString& key)
{
    if (!contains(key))
        return {};
    PayloadValue taken;
    Access::removePresent(*this, key, &taken);
    return taken;
}

// --- comparison and checks

bool operator==(const PayloadEntries& a, const PayloadEntries& b)
{
    if (a.m_root == b.m_root)
        return true;
    if (a.m_size != b.m_size)
        return false;
    for (auto x = a.constBegin(), y = b.constBegin(); x != a.constEnd(); ++x, ++y) {
        if (x.key() != y.key() || !(x.value() == y.value()))
            return false;
    }
    return true;
}

bool operator==(const PayloadEntries& a, const PayloadMap& b)
{
    if (a.size() != b.size())
        return false;
    auto y = b.cbegin();
    for (auto x = a.constBegin(); x != a.constEnd(); ++x, ++y) {
        if (x.key() != y.key() || !(x.value() == y.value()))
            return false;
    }
    return true;
}

int PayloadEntries::depth() const
{
    int levels = 0;
    for (const Node* node = m_root; node; ++levels)
        node = node->leaf ? nullptr : static_cast<const Inner*>(node)->children[0];
    return levels;
}

bool PayloadEntries::isWellFormed() const
{
    if (!m_root)
        return m_size == 0;
    int leafDepth = -1;
    qsizetype entries = 0;
    return Access::wellFormed(m_root, nullptr, nullptr, 0, leafDepth, entries) && entries == m_size;
}

void PrintTo(const PayloadEntries& entries, std::ostream* os)
{
    *os << "{";
    bool first = true;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        *os << (first ? "" : ", ") << it.key().toStdString() << ": " << it.value().logText().toStdString();
        first = false;
    }
    *os << "}";
}
