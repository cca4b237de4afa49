// A doubly linked list of borrowed or owned values, walked from head to tail along next (or
// back along prev). Values are released only where a deletion mode says so (see Hash.h).
#pragma once
#include <cstdint>
#include <unordered_map>

#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

template <typename T>
class SLinkedList {
public:
    struct Node {
        Node* next;
        Node* prev;
        T* value;
    };

    SLinkedList() = default;
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;
    ~SLinkedList() { Clear(kDeleteNone); }

    // Links the value in after the tail; null when no node could be had.
    Node* Append(T* value) {
        auto* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, true));
        if (!node) return nullptr;
        node->value = value;
        node->prev = tail;
        if (tail) tail->next = node;
        else head = node;
        tail = node;
        ++count;
        auto [at, added] = first_.try_emplace(value, Occurrences{node, 0});
        ++at->second.copies;  // an earlier node of the same value stays the first
        return node;
    }

    // Unlinks the first node holding value; the value is released by the mode.
    bool Remove(T* value, int32_t mode = kDeleteNone) {
        auto it = first_.find(value);
        if (it == first_.end()) return false;
        Node* n = it->second.first;
        if (--it->second.copies == 0) {
            first_.erase(it);
        } else {
            // A value listed more than once: its next node becomes the first.
            Node* again = n->next;
            while (again->value != value) again = again->next;
            it->second.first = again;
        }
        if (n->prev) n->prev->next = n->next;
        else head = n->next;
        if (n->next) n->next->prev = n->prev;
        else tail = n->prev;
        --count;
        MemoryManager::Free(n);
        ContainerDetail::Release(value, mode);
        return true;
    }

    void Clear(int32_t mode) {
        Node* n = head;
        head = tail = nullptr;
        count = 0;
        first_.clear();
        while (n) {
            Node* next = n->next;
            T* value = n->value;
            MemoryManager::Free(n);
            ContainerDetail::Release(value, mode);
            n = next;
        }
    }

    Node* head = nullptr;
    Node* tail = nullptr;
    int32_t count = 0;

private:
    // The first node of each value and how often the value is listed, so that a removal finds
    // its node without a walk (a room of many instances would otherwise take quadratic time
    // to end).
    struct Occurrences {
        Node* first;
        int32_t copies;
    };
    std::unordered_map<T*, Occurrences> first_;
};
