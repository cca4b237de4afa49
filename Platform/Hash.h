// A chained hash table keyed by 32-bit integers. The bucket of a key is its low bits (key AND
// mask), so sequential ids spread evenly. Keys need not be unique: a lookup finds the first
// entry inserted under a key. The bucket count is set at construction; an owner whose load
// is not known beforehand calls Rehash to spread the entries over more buckets.
#pragma once
#include <cstdint>
#include <type_traits>

#include "Platform/MemoryManager.h"

// What dropping an entry does to its value: keep it, delete it as an object, or free it as a
// memory-manager block.
enum ContainerDeleteMode : int32_t {
    kDeleteNone = 0,
    kDeleteObject = 1,
    kDeleteMemory = 2,
};

namespace ContainerDetail {
template <typename T>
inline void Release(T* value, int32_t mode) {
    if (!value) return;
    if (mode == kDeleteObject) {
        if constexpr (!std::is_void_v<T>) delete value;
    } else if (mode == kDeleteMemory) {
        MemoryManager::Free(const_cast<std::remove_const_t<T>*>(value));
    }
}
}  // namespace ContainerDetail

template <typename T>
class Hash {
public:
    struct Node {
        Node* prev;
        Node* next;
        int32_t key;
        T* value;
    };
    struct Bucket {
        Node* head;
        Node* tail;
    };

    // Walks buckets in ascending index and each bucket in insertion order. An owner that deletes
    // the entry it stands on advances first.
    class Iterator {
    public:
        explicit Iterator(const Hash* table) : table_(table) {}
        T* First() {
            index_ = 0;
            return Scan();
        }
        T* Next() {
            if (!node_) return nullptr;
            node_ = node_->next;
            if (node_) return node_->value;
            ++index_;
            return Scan();
        }
        bool Valid() const { return node_ != nullptr; }
        int32_t Key() const { return node_ ? node_->key : 0; }
        T* Value() const { return node_ ? node_->value : nullptr; }
        Node* CurrentNode() const { return node_; }

    private:
        T* Scan() {
            if (table_->buckets_) {
                for (; index_ <= table_->mask_; ++index_) {
                    Node* head = table_->buckets_[index_].head;
                    if (head) {
                        node_ = head;
                        return head->value;
                    }
                }
            }
            index_ = -1;
            node_ = nullptr;
            return nullptr;
        }
        int32_t index_ = -1;
        Node* node_ = nullptr;
        const Hash* table_;
    };

    // The bucket count should be a power of two; any other count is rounded up to one. A lazy
    // table takes its buckets on its first insertion, so that many small or empty tables do
    // not each hold a large bucket array.
    explicit Hash(int32_t bucketCount, bool lazy = false) {
        uint32_t n = 1;
        while (n < static_cast<uint32_t>(bucketCount > 1 ? bucketCount : 1) && n < 0x40000000u) n <<= 1;
        mask_ = static_cast<int32_t>(n - 1);
        if (!lazy && !AllocateBuckets()) mask_ = -1;
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    // Drops the nodes without touching the values (owners clear with the mode they need
    // first), then frees the buckets.
    ~Hash() {
        Clear(kDeleteNone);
        MemoryManager::Free(buckets_);
    }

    // Appends an entry at the tail of its bucket; null when no node could be had.
    Node* Insert(int32_t key, T* value) {
        if (!buckets_ && !AllocateBuckets()) return nullptr;
        auto* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, true));
        if (!node) return nullptr;
        node->key = key;
        node->value = value;
        return InsertNode(node);
    }

    // Appends a node the caller made: a memory-manager block (which may carry the value in
    // itself) with its key and value set. The table frees it like its own; null when the
    // buckets could not be had, and the node is then still the caller's.
    Node* InsertNode(Node* node) {
        if (!buckets_ && !AllocateBuckets()) return nullptr;
        node->prev = node->next = nullptr;
        Bucket& b = buckets_[BucketOf(node->key)];
        node->prev = b.tail;
        if (b.tail) b.tail->next = node;
        else b.head = node;
        b.tail = node;
        ++count_;
        return node;
    }

    T* Find(int32_t key) const {
        Node* n = FindNode(key);
        return n ? n->value : nullptr;
    }

    Node* FindNode(int32_t key) const {
        if (!buckets_) return nullptr;
        for (Node* n = buckets_[BucketOf(key)].head; n; n = n->next)
            if (n->key == key) return n;
        return nullptr;
    }

    // Removes the first entry of the key, releasing its value by the mode.
    bool Delete(int32_t key, int32_t mode) {
        Node* n = FindNode(key);
        if (!n) return false;
        DeleteNode(n, mode);
        return true;
    }

    // Removes a node this table handed out, releasing its value by the mode.
    void DeleteNode(Node* n, int32_t mode) {
        Unlink(n);
        T* value = n->value;
        MemoryManager::Free(n);
        ContainerDetail::Release(value, mode);
    }

    // Takes a node out of its bucket without freeing it (for owners that keep their nodes).
    void Unlink(Node* n) {
        Bucket& b = buckets_[BucketOf(n->key)];
        if (n->prev) n->prev->next = n->next;
        else b.head = n->next;
        if (n->next) n->next->prev = n->prev;
        else b.tail = n->prev;
        --count_;
    }

    // Empties every bucket without touching the nodes, which stay their owner's to free.
    void Forget() {
        if (!buckets_) return;
        for (int32_t i = 0; i <= mask_; ++i) buckets_[i].head = buckets_[i].tail = nullptr;
        count_ = 0;
    }

    // Removes the first entry that holds exactly this value under the key (keys may repeat).
    bool DeleteValue(int32_t key, const T* value, int32_t mode) {
        if (!buckets_) return false;
        Bucket& b = buckets_[BucketOf(key)];
        for (Node* n = b.head; n; n = n->next) {
            if (n->key != key || n->value != value) continue;
            DeleteNode(n, mode);
            return true;
        }
        return false;
    }

    // Empties every bucket, from the last to the first, releasing the values by the mode.
    void Clear(int32_t mode) {
        ClearEach([mode](T* value) { ContainerDetail::Release(value, mode); });
    }

    // The same, handing each value to release after its node is unlinked and before the node
    // is freed (for values that live inside their node's block).
    template <typename F>
    void ClearEach(F&& release) {
        if (!buckets_) return;
        for (int32_t i = mask_; i >= 0; --i) {
            Node* n = buckets_[i].head;
            buckets_[i].head = buckets_[i].tail = nullptr;
            while (n) {
                Node* next = n->next;
                T* value = n->value;
                --count_;
                release(value);
                MemoryManager::Free(n);
                n = next;
            }
        }
    }

    int32_t Count() const { return count_; }
    int32_t Mask() const { return mask_; }

    // Moves every node into a bucket array of the new count (a power of two, rounded up as at
    // construction). Entries under one key keep their order, so Find still answers the first
    // inserted. Not to be called while an iterator is in use. False (and the table as it was)
    // when the new buckets could not be had.
    bool Rehash(int32_t bucketCount) {
        uint32_t n = 1;
        while (n < static_cast<uint32_t>(bucketCount > 1 ? bucketCount : 1) && n < 0x40000000u) n <<= 1;
        if (!buckets_) {
            mask_ = static_cast<int32_t>(n - 1);
            return true;
        }
        auto* fresh = static_cast<Bucket*>(MemoryManager::Alloc(static_cast<int64_t>(n) * sizeof(Bucket), __FILE__, __LINE__, true));
        if (!fresh) return false;
        Bucket* old = buckets_;
        int32_t oldMask = mask_;
        buckets_ = fresh;
        mask_ = static_cast<int32_t>(n - 1);
        for (int32_t i = 0; i <= oldMask; ++i) {
            for (Node* node = old[i].head; node;) {
                Node* next = node->next;
                Bucket& b = buckets_[BucketOf(node->key)];
                node->next = nullptr;
                node->prev = b.tail;
                if (b.tail) b.tail->next = node;
                else b.head = node;
                b.tail = node;
                node = next;
            }
        }
        MemoryManager::Free(old);
        return true;
    }

private:
    bool AllocateBuckets() {
        if (mask_ < 0) return false;
        buckets_ = static_cast<Bucket*>(
            MemoryManager::Alloc((static_cast<int64_t>(mask_) + 1) * sizeof(Bucket), __FILE__, __LINE__, true));
        return buckets_ != nullptr;
    }
    int32_t BucketOf(int32_t key) const { return static_cast<int32_t>(static_cast<uint32_t>(key) & static_cast<uint32_t>(mask_)); }

    Bucket* buckets_ = nullptr;
    int32_t mask_ = -1;
    int32_t count_ = 0;
};
