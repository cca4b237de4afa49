// A singly linked list of borrowed text pointers (the text drawer keeps its line starts in one).
// The list frees only its nodes, never the texts.
#pragma once
#include <cstdint>

#include "Platform/MemoryManager.h"

template <typename T = const char16_t>
class TStringList {
public:
    struct Node {
        Node* next;
        T* value;
    };

    TStringList() = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    ~TStringList() { Clear(); }

    bool Add(T* value) {
        auto* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, true));
        if (!node) return false;
        node->value = value;
        if (tail) tail->next = node;
        else head = node;
        tail = node;
        ++count;
        return true;
    }

    // The value of the i-th node from the head, null when there are not that many.
    T* Get(int32_t i) const {
        if (i < 0) return nullptr;
        Node* n = head;
        for (; n && i > 0; --i) n = n->next;
        return n ? n->value : nullptr;
    }

    void Clear() {
        Node* n = head;
        head = tail = nullptr;
        count = 0;
        while (n) {
            Node* next = n->next;
            MemoryManager::Free(n);
            n = next;
        }
    }

    Node* head = nullptr;
    Node* tail = nullptr;
    int32_t count = 0;
};
