#include "Files/Code/Code_Tree.h"

#include <cstring>
#include <vector>

#include "Platform/MemoryManager.h"

int32_t ChildCapacity(int32_t count) {
    int32_t cap = 4;
    while (cap < count && cap < (INT32_MAX / 2)) cap *= 2;
    return cap;
}

namespace {
void FreeConstant(CodeNode* n) {
    MEM_FREE(n->constant.str);
    n->constant.str = nullptr;
}
}  // namespace

void CodeNode_Free(CodeNode* node, bool freeRoot) {
    if (!node) return;
    if (!node->children) {
        FreeConstant(node);
        node->childCount = 0;
        node->form = 0;
        if (freeRoot) MEM_FREE(node);
        return;
    }
    // An explicit stack of children arrays: children are freed before their parents and the
    // native stack does not grow with the depth of the tree. The two lists are kept between
    // calls (nothing here calls back in), so freeing a tree allocates nothing.
    static auto* keptArrays = new std::vector<CodeNode*>();
    static auto* keptCounts = new std::vector<int32_t>();
    std::vector<CodeNode*>& arrays = *keptArrays;
    std::vector<int32_t>& counts = *keptCounts;
    arrays.clear();
    counts.clear();
    FreeConstant(node);
    if (node->children) {
        arrays.push_back(node->children);
        counts.push_back(node->childCount);
    }
    node->children = nullptr;
    node->childCount = 0;
    node->form = 0;
    // Post-order by first collecting every array (parents before children), then freeing
    // them from the end.
    for (size_t i = 0; i < arrays.size(); ++i) {
        CodeNode* a = arrays[i];
        for (int32_t c = 0; c < counts[i]; ++c) {
            FreeConstant(&a[c]);
            if (a[c].children) {
                arrays.push_back(a[c].children);
                counts.push_back(a[c].childCount);
            }
        }
    }
    for (size_t i = arrays.size(); i-- > 0;) MEM_FREE(arrays[i]);
    if (freeRoot) MEM_FREE(node);
}

CodeNode* CodeNode_New() {
    auto* n = static_cast<CodeNode*>(MEM_ALLOC(sizeof(CodeNode), true));
    if (n) n->kind = NODE_EMPTY;
    return n;
}

void CodeNode_Copy(CodeNode* dst, const CodeNode* src) {
    // Iterative: pairs of (destination, source) still to fill.
    std::vector<std::pair<CodeNode*, const CodeNode*>> work{{dst, src}};
    while (!work.empty()) {
        auto [d, s] = work.back();
        work.pop_back();
        *d = *s;
        d->constant.str = s->constant.str ? MEM_STRDUP(s->constant.str) : nullptr;
        d->children = nullptr;
        d->childCount = 0;
        d->form = 0;
        d->memoStamp = 0;
        d->memo = nullptr;
        d->numbers = nullptr;
        if (s->childCount > 0 && s->children) {
            d->children = static_cast<CodeNode*>(
                MEM_ALLOC(static_cast<int64_t>(ChildCapacity(s->childCount)) * static_cast<int64_t>(sizeof(CodeNode)), true));
            if (!d->children) continue;
            d->childCount = s->childCount;
            for (int32_t i = 0; i < s->childCount; ++i) work.emplace_back(&d->children[i], &s->children[i]);
        }
    }
}

void CodeNode_Reset(CodeNode* node, int32_t position) {
    // The parser resets every node on its way down the precedence levels; most hold nothing.
    if (node->children || node->constant.str) CodeNode_Free(node);
    node->kind = NODE_EMPTY;
    node->value = 0;
    node->scope = 0;
    node->constant = ScriptValue{};
    node->childCount = 0;
    node->children = nullptr;
    node->position = position;
    node->form = 0;
    node->memoStamp = 0;
    node->memo = nullptr;
    node->numbers = nullptr;
}

CodeNode* CodeNode_AddChild(CodeNode* node, int32_t position) {
    // Children arrays hold ChildCapacity(count) records, so long statement lists grow in
    // linear time; only childCount records are ever read.
    int32_t have = node->children ? ChildCapacity(node->childCount) : 0;
    if (node->childCount + 1 > have) {
        int32_t cap = ChildCapacity(node->childCount + 1);
        auto* grown = static_cast<CodeNode*>(MEM_REALLOC(node->children, static_cast<int64_t>(cap) * static_cast<int64_t>(sizeof(CodeNode))));
        if (!grown) return nullptr;
        node->children = grown;
    }
    CodeNode* c = &node->children[node->childCount++];
    std::memset(c, 0, sizeof *c);
    c->kind = NODE_EMPTY;
    c->position = position;
    return c;
}

namespace {
constexpr int64_t kArenaAlign = 8;
constexpr int64_t kArenaMinBlock = 2048;
constexpr int64_t kArenaMaxFirstBlock = 1 << 20;
int64_t AlignUp(int64_t n) { return (n + kArenaAlign - 1) & ~(kArenaAlign - 1); }
}  // namespace

// One released block of moderate size waits here for the next tree, so that a text compiled
// and dropped again and again (execute_string) does not allocate and free its block each time.
CodeArena::Block* CodeArena::spare_ = nullptr;
constexpr int64_t kArenaSpareMax = 64 * 1024;

bool CodeArena::Grow(int64_t bytes) {
    int64_t size = head_ ? head_->size * 2 : kArenaMinBlock;
    if (size > kArenaMaxFirstBlock * 8) size = kArenaMaxFirstBlock * 8;
    if (size < bytes) size = bytes;
    Block* b = nullptr;
    if (spare_ && spare_->size >= size) {
        b = spare_;
        spare_ = nullptr;
        size = b->size;
    } else {
        b = static_cast<Block*>(MEM_ALLOC(AlignUp(static_cast<int64_t>(sizeof(Block))) + size, false));
    }
    if (!b) return false;
    b->next = head_;
    b->size = size;
    head_ = b;
    top_ = reinterpret_cast<char*>(b) + AlignUp(static_cast<int64_t>(sizeof(Block)));
    end_ = top_ + size;
    return true;
}

void CodeArena::Reserve(int64_t sourceLength) {
    if (head_) return;
    // About one node per two bytes of source is the dense end of real code.
    int64_t want = sourceLength * 48 + 1024;
    if (want < kArenaMinBlock) want = kArenaMinBlock;
    if (want > kArenaMaxFirstBlock) want = kArenaMaxFirstBlock;
    Grow(want);
}

void* CodeArena::Alloc(int64_t bytes) {
    bytes = AlignUp(bytes > 0 ? bytes : kArenaAlign);
    if (!top_ || end_ - top_ < bytes) {
        if (!Grow(bytes)) return nullptr;
    }
    void* p = top_;
    top_ += bytes;
    return p;
}

char* CodeArena::StrDup(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    auto* s = static_cast<char*>(Alloc(static_cast<int64_t>(n) + 1));
    if (s) std::memcpy(s, text, n + 1);
    return s;
}

bool CodeArena::GrowChildren(CodeNode* node) {
    const int32_t count = node->childCount;
    if (count >= INT32_MAX / 2) return false;
    const int32_t cap = count ? count * 2 : 2;
    const int64_t oldBytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(CodeNode));
    const int64_t newBytes = static_cast<int64_t>(cap) * static_cast<int64_t>(sizeof(CodeNode));
    char* old = reinterpret_cast<char*>(node->children);
    if (old && old + oldBytes == top_ && end_ - old >= newBytes) {
        // The array is the last thing carved: it grows where it is.
        top_ = old + newBytes;
        return true;
    }
    auto* grown = static_cast<CodeNode*>(Alloc(newBytes));
    if (!grown) return false;
    if (count) std::memcpy(grown, node->children, static_cast<size_t>(oldBytes));
    node->children = grown;
    return true;
}

void CodeArena::Release() {
    while (head_) {
        Block* next = head_->next;
        if (!spare_ && head_->size <= kArenaSpareMax) {
            spare_ = head_;
        } else {
            MEM_FREE(head_);
        }
        head_ = next;
    }
    top_ = end_ = nullptr;
}
