/*
 * Holds a face name in the memory manager; Assign takes over the copy GetName hands it and frees
 * its own old name.
 */
#include "Files/Platform/TFont.h"

#include "Platform/MemoryManager.h"

TFont::~TFont() { MEM_FREE(name_); }

char* TFont::GetName() const { return name_ ? MEM_STRDUP(name_) : nullptr; }

void TFont::SetName(const char* name) {
    if (name == name_) return;
    // Copied before the free, in case name points into name_.
    char* copy = name ? MEM_STRDUP(name) : nullptr;
    MEM_FREE(name_);
    name_ = copy;
}

void TFont::Assign(const IZNFont* other) {
    if (!other || other == this) return;
    value_ = other->GetValue();
    char* n = other->GetName();
    MEM_FREE(name_);
    name_ = n;
    height_ = other->GetHeight();
    style_ = other->GetStyle();
}
