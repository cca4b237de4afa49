// A doubly linked list of borrowed or owned values, walked from head to tail along next (or
// back along prev). Values are released only where a deletion mode says so (see Hash.h).
#pragma once
#include <cstdint>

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
        return node;
    }

    // Unlinks the first node holding value; the value is released by the mode.
    bool Remove(T* value, int32_t mode = kDeleteNone) {
        for (Node* n = head; n; n = n->next) {
            if (n->value != value) continue;
            if (n->prev) n->prev->next = n->next;
            else head = n->next;
            if (n->next) n->next->prev = n->prev;
            else tail = n->prev;
            --count;
            MemoryManager::Free(n);
            ContainerDetail::Release(value, mode);
            return true;
        }
        return false;
    }

    void Clear(int32_t mode) {
        Node* n = head;
        head = tail = nullptr;
        count = 0;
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
};
