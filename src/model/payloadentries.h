#pragma once

#include "model/payloadvalue.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstddef>
#include <iterator>
#include <utility>

// The entries of a Payload: a map from key to PayloadValue in ascending key
// order (QString's <, as QMap orders them), with QMap's interface.
//
// A persistent B+ tree: nodes are immutable once two maps share them, so a
// copy costs one reference and a change copies only the nodes on the path to
// the changed key (a few dozen entries) instead of the whole map. Nodes that
// this map alone holds are changed in place, so filling one map key by key
// copies nothing. Copies may be read and changed on different threads at
// once, as with Qt's implicitly shared containers.
class PayloadEntries {
    friend struct PayloadEntriesAccess;
    struct Node;
    struct Leaf;
    struct Inner;

public:
    using key_type = QString;
    using mapped_type = PayloadValue;
    using size_type = qsizetype;
    using difference_type = qsizetype;

    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = PayloadValue;
        using difference_type = qsizetype;
        using pointer = const PayloadValue*;
        using reference = const PayloadValue&;

        const_iterator() = default;
        const QString& key() const;
        const PayloadValue& value() const;
        const PayloadValue& operator*() const { return value(); }
        const PayloadValue* operator->() const { return &value(); }
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        const_iterator& operator--();
        const_iterator operator--(int)
        {
            const_iterator before = *this;
            --*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.m_leaf == b.m_leaf && a.m_index == b.m_index;
        }

    private:
        friend class PayloadEntries;
        const_iterator(const Node* root, const Leaf* leaf, int index) : m_root(root), m_leaf(leaf), m_index(index) { }
        const Node* m_root = nullptr;
        const Leaf* m_leaf = nullptr; // null at the end
        int m_index = 0;
    };

    // Reached through the non-const begin()/end()/find(), which first make
    // every node this map's own (as QMap detaches), so values can be assigned
    // through it. Copying the map while such an iterator is in use shares the
    // nodes again: take a fresh iterator after a copy.
    class iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = PayloadValue;
        using difference_type = qsizetype;
        using pointer = PayloadValue*;
        using reference = PayloadValue&;

        iterator() = default;
        const QString& key() const { return m_at.key(); }
        PayloadValue& value() const { return const_cast<PayloadValue&>(m_at.value()); }
        PayloadValue& operator*() const { return value(); }
        PayloadValue* operator->() const { return &value(); }
        iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++m_at;
            return before;
        }
        iterator& operator--()
        {
            --m_at;
            return *this;
        }
        iterator operator--(int)
        {
            iterator before = *this;
            --m_at;
            return before;
        }
        operator const_iterator() const { return m_at; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.m_at == b.m_at; }
        friend bool operator==(const iterator& a, const const_iterator& b) { return a.m_at == b; }

    private:
        friend class PayloadEntries;
        explicit iterator(const_iterator at) : m_at(at) { }
        const_iterator m_at;
    };
    using ConstIterator = const_iterator;
    using Iterator = iterator;

    PayloadEntries() = default;
    PayloadEntries(const PayloadMap& map);
    PayloadEntries(std::initializer_list<std::pair<QString, PayloadValue>> entries);
    PayloadEntries(const PayloadEntries& other) noexcept;
    PayloadEntries(PayloadEntries&& other) noexcept;
    PayloadEntries& operator=(const PayloadEntries& other) noexcept;
    PayloadEntries& operator=(PayloadEntries&& other) noexcept;
    ~PayloadEntries();

    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_size; }
    qsizetype count(const QString& key) const { return contains(key) ? 1 : 0; }
    bool isEmpty() const { return m_size == 0; }
    bool empty() const { return m_size == 0; }

    bool contains(const QString& key) const { return lookup(key) != nullptr; }
    PayloadValue value(const QString& key, const PayloadValue& defaultValue = PayloadValue()) const;
    PayloadValue operator[](const QString& key) const { return value(key); }
    // Inserts a null value when the key is absent, as QMap does.
    PayloadValue& operator[](const QString& key);
    // The value's address, or null when the key is absent; valid until the map changes.
    const PayloadValue* lookup(const QString& key) const;

    void insert(const QString& key, const PayloadValue& value);
    // Sets every entry of `other` over this map's.
    void insert(const PayloadEntries& other);
    void insert(const PayloadMap& other);
    qsizetype remove(const QString& key);
    PayloadValue take(const QString& key);
    void clear();
    void swap(PayloadEntries& other) noexcept
    {
        std::swap(m_root, other.m_root);
        std::swap(m_size, other.m_size);
    }

    QList<QString> keys() const;
    QList<PayloadValue> values() const;
    const QString& firstKey() const { return constBegin().key(); }
    const QString& lastKey() const { return std::prev(constEnd()).key(); }
    const PayloadValue& first() const { return *constBegin(); }
    const PayloadValue& last() const { return *std::prev(constEnd()); }

    const_iterator constBegin() const;
    const_iterator constEnd() const { return const_iterator(m_root, nullptr, 0); }
    const_iterator cbegin() const { return constBegin(); }
    const_iterator cend() const { return constEnd(); }
    const_iterator begin() const { return constBegin(); }
    const_iterator end() const { return constEnd(); }
    const_iterator constFind(const QString& key) const;
    const_iterator find(const QString& key) const { return constFind(key); }
    const_iterator lowerBound(const QString& key) const;
    iterator begin();
    iterator end();
    iterator find(const QString& key);

    // Key and value together, for range-for loops: for (auto [k, v] : map.asKeyValueRange()).
    struct KeyValueRange {
        struct Iterator {
            const_iterator at;
            std::pair<const QString&, const PayloadValue&> operator*() const { return { at.key(), at.value() }; }
            Iterator& operator++()
            {
                ++at;
                return *this;
            }
            bool operator==(const Iterator&) const = default;
        };
        const PayloadEntries* map;
        Iterator begin() const { return { map->constBegin() }; }
        Iterator end() const { return { map->constEnd() }; }
    };
    KeyValueRange asKeyValueRange() const { return { this }; }

    PayloadMap toMap() const;
    operator PayloadMap() const { return toMap(); }

    // Same entries, whatever the shape of the trees that hold them.
    friend bool operator==(const PayloadEntries& a, const PayloadEntries& b);
    friend bool operator==(const PayloadEntries& a, const PayloadMap& b);
    friend bool operator==(const PayloadMap& a, const PayloadEntries& b) { return b == a; }

    // How many levels the tree has (0 when empty); for tests of its shape.
    int depth() const;
    // Checks order, separators, fill and the entry count; for tests.
    bool isWellFormed() const;

private:
    void detachAll();
    void assignSorted(const PayloadMap& map);

    Node* m_root = nullptr;
    qsizetype m_size = 0;
};

void PrintTo(const PayloadEntries& entries, std::ostream* os);
