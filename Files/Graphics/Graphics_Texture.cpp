// The texture table: every image the player draws from is a slot addressed by texture index.
// Also the texture-page chunks, the quad writers that turn an image into batch vertices, and
// the built-in images.
#include "Files/Graphics/Graphics_Texture.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <mutex>
#include <memory>
#include <condition_variable>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Platform/MemoryManager.h"
#include "Port/Image/Image.h"
#include "Port/System/System.h"

namespace {

constexpr const char* kSource = "Files/Graphics/Graphics_Texture";

TextureSlot** g_slots = nullptr;
int32_t g_slotCount = 0;
// The indices of the slots not in use, as a min-heap: a new texture takes the lowest of them
// without visiting the slots, each a block of its own, so making n textures costs n log n
// and not n squared.
std::vector<int32_t> g_freeSlots;

TextureSlot* Slot(int32_t i) {
    if (i < 0 || i >= g_slotCount || !g_slots[i] || !g_slots[i]->inUse) return nullptr;
    return g_slots[i];
}

int32_t TakeSlot() {
    if (!g_freeSlots.empty()) {
        std::pop_heap(g_freeSlots.begin(), g_freeSlots.end(), std::greater<int32_t>());
        const int32_t i = g_freeSlots.back();
        g_freeSlots.pop_back();
        return i;
    }
    auto** grown = static_cast<TextureSlot**>(
        MemoryManager::ReAlloc(g_slots, int64_t(g_slotCount + 1) * int64_t(sizeof(TextureSlot*)), kSource, __LINE__));
    if (!grown) return -1;
    g_slots = grown;
    auto* s = static_cast<TextureSlot*>(MemoryManager::Alloc(sizeof(TextureSlot), kSource, __LINE__, true));
    if (!s) return -1;
    g_slots[g_slotCount] = s;
    return g_slotCount++;
}

int32_t Fill(Texture* t, int32_t w, int32_t h, float iw, float ih) {
    int32_t i = TakeSlot();
    if (i < 0) {
        Graphics::FreeTexture(t);
        return -1;
    }
    TextureSlot* s = g_slots[i];
    s->texture = t;
    s->width = int16_t(w);
    s->height = int16_t(h);
    s->inverseWidth = iw;
    s->inverseHeight = ih;
    s->inUse = 1;
    return i;
}

float Inverse(uint32_t v) { return v ? 1.0f / float(v) : 0.0f; }

// An entry tiled in great numbers that is a part of its page gets a texture of its own, the
// image repeated to a power-of-two square, so that the device repeats it and the whole layer
// is one quad. Kept until any texture is freed.
struct RepeatTexture {
    Texture* page;
    int16_t x, y, w, h;
    Texture* texture;  // null: the entry cannot repeat this way
};
constexpr int32_t kRepeatSize = 256;
std::vector<RepeatTexture> g_repeats;

void FreeRepeats() {
    for (RepeatTexture& r : g_repeats) Graphics::FreeTexture(r.texture);
    g_repeats.clear();
}

Texture* RepeatTextureFor(const TextureSlot* s, const TexturePageEntry* e) {
    for (const RepeatTexture& r : g_repeats)
        if (r.page == s->texture && r.x == e->x && r.y == e->y && r.w == e->width && r.h == e->height) return r.texture;
    RepeatTexture r{s->texture, e->x, e->y, e->width, e->height, nullptr};
    if (e->width > 0 && e->height > 0 && kRepeatSize % e->width == 0 && kRepeatSize % e->height == 0) {
        if (uint32_t* px = Graphics::ReadTexture(s->texture, e->x, e->y, e->width, e->height)) {
            std::vector<uint32_t> square(size_t(kRepeatSize) * kRepeatSize);
            for (int32_t y = 0; y < kRepeatSize; ++y)
                for (int32_t x = 0; x < kRepeatSize; ++x)
                    square[size_t(y) * kRepeatSize + x] = px[(y % e->height) * e->width + x % e->width];
            MEM_FREE(px);
            r.texture = Graphics::CreateTextureFromPixels(square.data(), kRepeatSize, kRepeatSize, nullptr);
        }
    }
    if (g_repeats.size() >= 16) FreeRepeats();
    g_repeats.push_back(r);
    return r.texture;
}


// ---- texture-page chunks
TexturePageEntry* g_entries = nullptr;
uint8_t* g_entryPresent = nullptr;  // an offset of 0 in the list is "no entry"
int16_t* g_entryPage = nullptr;     // each entry's page number as the file gives it
uint32_t* g_entryOffset = nullptr;  // where each entry lies in the file
int32_t* g_entryByOffset = nullptr; // the present entries' indices, in ascending file offset
int32_t g_presentCount = 0;
int32_t g_entryCount = 0;
int32_t* g_pageSlots = nullptr;
int32_t g_pageCount = 0;
bool g_pagesNumbered = false;

// The TPAG entries and their indices; the page-to-slot map of the TXTR chunk is apart.
void FreePageEntries() {
    GR_TXTR_Stop_Decoding();
    MEM_FREE(g_entries);
    MEM_FREE(g_entryPresent);
    MEM_FREE(g_entryPage);
    MEM_FREE(g_entryOffset);
    MEM_FREE(g_entryByOffset);
    g_entries = nullptr;
    g_entryPresent = nullptr;
    g_entryPage = nullptr;
    g_entryOffset = nullptr;
    g_entryByOffset = nullptr;
    g_entryCount = g_presentCount = 0;
    g_pagesNumbered = false;
}

}  // namespace

// ---------------------------------------------------------------- table

int32_t GR_Texture_Create(int32_t w, int32_t h, bool renderTarget) {
    Texture* t = Graphics::CreateTexture(w, h, 1, renderTarget ? 1 : 0, 6);
    if (!t) return -1;
    return Fill(t, w, h, Inverse(t->Width()), Inverse(t->Height()));
}

namespace {
bool IsRawBlock(const uint8_t* b, uint64_t size) { return b && size >= 4 && std::memcmp(b, "RAW ", 4) == 0; }

int32_t FromPage(uint8_t* bytes, uint64_t size) {
    ImageInfo info{};
    Texture* t = Graphics::CreateTextureFromPage(bytes, size, &info, 6);
    if (!t) return -1;
    // Texture coordinates are measured against the device texture, which for a raw page is
    // the image rounded up to a power of two.
    uint32_t tw = t->texture ? t->Width() : info.width, th = t->texture ? t->Height() : info.height;
    return Fill(t, int32_t(info.width), int32_t(info.height), Inverse(tw), Inverse(th));
}

// One page image as the file holds it: a raw block (converted in place, so copied out of the
// read-only file first; it must hold all the pixels its header names) or an image file.
int32_t LoadPageImage(const uint8_t* bytes, uint64_t avail) {
    if (!IsRawBlock(bytes, avail)) return FromPage(const_cast<uint8_t*>(bytes), avail);  // decoders only read
    if (avail < 16) return -1;
    int32_t w, h, pf;
    std::memcpy(&w, bytes + 4, 4);
    std::memcpy(&h, bytes + 8, 4);
    std::memcpy(&pf, bytes + 12, 4);
    if (w < 1 || h < 1 || w > 4096 || h > 4096 || (pf != 0 && pf != 1)) return -1;
    uint64_t need = 16 + uint64_t(w) * uint64_t(h) * (pf == 0 ? 4u : 2u);
    if (need > avail) return -1;
    auto* copy = static_cast<uint8_t*>(MEM_ALLOC(int64_t(need), false));
    if (!copy) return -1;
    std::memcpy(copy, bytes, need);
    const int32_t slot = FromPage(copy, need);
    MEM_FREE(copy);
    return slot;
}
}  // namespace

int32_t GR_Texture_Create_From_Image(uint8_t* bytes, uint64_t size) { return FromPage(bytes, size); }
int32_t GR_Texture_Load_Page(uint8_t* bytes, uint64_t size) { return FromPage(bytes, size); }

int32_t GR_Texture_Wrap(Texture* t, int32_t w, int32_t h) {
    return Fill(t, w, h, w ? 1.0f / float(w) : 0.0f, h ? 1.0f / float(h) : 0.0f);
}

int32_t GR_Texture_Create_From_Pixels(int32_t w, int32_t h, uint8_t* data, uint64_t size) {
    if (w > 0 && h > 0 && size == uint64_t(w) * uint64_t(h) * 4) {
        ImageInfo info{};
        Texture* t = Graphics::CreateTextureFromPixels(reinterpret_cast<const uint32_t*>(data), w, h, &info);
        if (!t) return -1;
        return Fill(t, w, h, Inverse(t->Width()), Inverse(t->Height()));
    }
    ImageInfo info{};
    Texture* t = Graphics::CreateTextureFromPage(data, size, &info, 6);
    if (!t) return -1;
    return Fill(t, w, h, Inverse(info.width), Inverse(info.height));
}

int32_t GR_Texture_Create_From_Alpha(int32_t w, int32_t h, const uint8_t* alpha) {
    if (w < 1 || h < 1 || !alpha) return -1;
    auto* px = static_cast<uint32_t*>(MEM_ALLOC(int64_t(w) * h * 4, false));
    if (!px) return -1;
    for (int64_t i = 0; i < int64_t(w) * h; ++i) px[i] = 0x00FFFFFFu | (uint32_t(alpha[i]) << 24);
    int32_t idx = GR_Texture_Create(w, h, false);
    bool ok = idx >= 0 && Graphics::UploadTexture(g_slots[idx]->texture, 0, w, h, px);
    MEM_FREE(px);
    if (!ok) {
        GR_Texture_Free(idx);
        return -1;
    }
    return idx;
}

void GR_Texture_Free(int32_t index) {
    TextureSlot* s = Slot(index);
    if (!s) return;
    if (!g_repeats.empty()) FreeRepeats();
    Graphics::FreeTexture(s->texture);
    s->texture = nullptr;
    s->inUse = 0;
    g_freeSlots.push_back(index);
    std::push_heap(g_freeSlots.begin(), g_freeSlots.end(), std::greater<int32_t>());
}

bool GR_Texture_Exists(int32_t index) { return Slot(index) != nullptr; }
float GR_Texture_Get_Width(int32_t index) {
    TextureSlot* s = Slot(index);
    return s ? float(s->width) * s->inverseWidth : 1.0f;
}
float GR_Texture_Get_Height(int32_t index) {
    TextureSlot* s = Slot(index);
    return s ? float(s->height) * s->inverseHeight : 1.0f;
}
Texture* GR_Texture_Get_D3D(int32_t index) {
    TextureSlot* s = Slot(index);
    return s ? s->texture : nullptr;
}
TextureSlot* GR_Texture_Get_Slot(int32_t index) { return Slot(index); }
void GR_Texture_Preload(int32_t index) {
    Texture* t = GR_Texture_Get_D3D(index);
    if (t && t->texture) t->texture->PreLoad();
}
void GR_Texture_Set_Priority(int32_t index, int32_t priority) {
    Texture* t = GR_Texture_Get_D3D(index);
    if (t && t->texture) t->texture->SetPriority(uint32_t(priority));
}

void GR_Texture_Flush() {
    Graphics::FlushTextures();
    // Surfaces read as gone afterwards; their textures are released with them.
    GR_Surface_Free_All();
}

void GR_Texture_Reset_Table() {
    for (int32_t i = 0; i < g_slotCount; ++i) MEM_FREE(g_slots[i]);
    MEM_FREE(g_slots);
    g_slots = nullptr;
    g_slotCount = 0;
    g_freeSlots.clear();
    g_freeSlots.shrink_to_fit();
}

void GR_Texture_Free_All() {
    for (int32_t i = 0; i < g_slotCount; ++i) GR_Texture_Free(i);
    GR_Texture_Reset_Table();
}
void GR_Texture_Shutdown() {
    GR_Texture_Free_All();
    FreePageEntries();  // the page-to-slot map goes later, with TextureSlots_Free
}

// ---------------------------------------------------------------- texture-page chunks

void GR_Texture_Pages_Free() {
    FreePageEntries();
    TextureSlots_Free();
}

void TextureSlots_Free() {
    MEM_FREE(g_pageSlots);
    g_pageSlots = nullptr;
    g_pageCount = 0;
    g_pagesNumbered = false;
}

bool GR_TPAG_Load(FileView& file, uint64_t off, uint64_t len) {
    FileView v = file.Window(off, len);
    int32_t count = v.I32(off);
    if (!v.ok() || count < 0 || uint64_t(count) > (len - 4) / 4) return false;
    MEM_FREE(g_entries);
    MEM_FREE(g_entryPresent);
    MEM_FREE(g_entryPage);
    MEM_FREE(g_entryOffset);
    MEM_FREE(g_entryByOffset);
    int64_t n = count ? count : 1;
    g_entryPage = static_cast<int16_t*>(MEM_ALLOC(n * 2, true));
    g_entries = static_cast<TexturePageEntry*>(MEM_ALLOC(n * int64_t(sizeof(TexturePageEntry)), true));
    g_entryPresent = static_cast<uint8_t*>(MEM_ALLOC(n, true));
    g_entryOffset = static_cast<uint32_t*>(MEM_ALLOC(n * 4, true));
    g_entryByOffset = static_cast<int32_t*>(MEM_ALLOC(n * 4, true));
    g_entryCount = 0;
    g_presentCount = 0;
    g_pagesNumbered = false;
    if (!g_entryPage || !g_entries || !g_entryPresent || !g_entryOffset || !g_entryByOffset) return false;
    g_entryCount = count;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t at = v.U32(off + 4 + uint64_t(i) * 4);
        if (at == 0) continue;
        if (!file.Has(at, 22)) {
            g_presentCount = 0;
            return false;
        }
        int16_t f[11];
        for (int k = 0; k < 11; ++k) f[k] = file.I16(at + uint64_t(k) * 2);
        TexturePageEntry& e = g_entries[i];
        e = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], -1};
        g_entryPage[i] = f[10];
        g_entryPresent[i] = 1;
        g_entryOffset[i] = at;
        g_entryByOffset[g_presentCount++] = i;
    }
    // Sprites, backgrounds and fonts name their entries by file offset; keep the entries in
    // offset order so each of those names is one binary search. Two items at one offset are
    // the same entry: the first in the list answers.
    std::stable_sort(g_entryByOffset, g_entryByOffset + g_presentCount,
                     [](int32_t a, int32_t b) { return g_entryOffset[a] < g_entryOffset[b]; });
    return v.ok();
}

namespace {
// Where a page chunk's images lie: one per listed page (null where the record is 0). A damaged
// record ends the list, and the pages before it still load. False when the count itself is
// impossible.
struct PageImage {
    const uint8_t* bytes = nullptr;
    uint64_t avail = 0;
};
bool ListPages(FileView& file, uint64_t off, uint64_t len, int32_t* count, std::vector<PageImage>* pages) {
    FileView v = file.Window(off, len);
    *count = v.I32(off);
    pages->clear();
    if (!v.ok() || *count < 0 || uint64_t(*count) > (len - 4) / 4) return false;
    const uint64_t end = off + len;
    pages->reserve(size_t(*count));
    for (int32_t i = 0; i < *count; ++i) {
        PageImage p;
        if (uint32_t rec = v.U32(off + 4 + uint64_t(i) * 4)) {
            if (!v.Has(rec, 8)) break;
            uint32_t image = v.U32(rec + 4);
            if (!v.Has(image, 1)) break;
            p = {file.data() + image, end - image};
        }
        pages->push_back(p);
    }
    return true;
}

// A PNG page decoded on a worker thread into the memory its texture is then made over.
struct PageJob {
    const uint8_t* bytes;
    uint64_t size;
    uint32_t w, h;
    uint8_t* bits = nullptr;  // the page's memory until a texture takes it
    uint32_t pitch = 0;
    uint64_t room = 0;
    uint32_t name = 0;  // the page on the device, made by the filler, until a texture takes it
    // 0 waiting, 1 decoded, 2 failed or dropped, 3 on the device; read and written under the lock
    int32_t state = 0;
};

// The decoding of one page chunk's PNG pages on as many threads as there are cores (at most 8),
// and their upload on one more thread. Decoding begins during start-up, once the window is open,
// so that it runs while the device starts and the chunks before the pages are read; once the
// device exists, the filler thread takes each decoded page up to it in page order. The chunk's
// reader then takes the pages in page order as they finish, uploading itself what the filler
// did not.
//
// Whichever thread uploads also allocates the pages' memory, before any decoding: the driver's
// storage for a page, allocated on that thread too, can then take the block of the page before
// it, already touched, rather than memory the kernel must first fill in.
class PageDecoding {
    // The threads yield to the start-up's own (the main thread and the device's) wherever cores
    // are short: on a machine with cores to spare they run as fast, and the start waits less.
    static constexpr int kBackgroundSteps = 10;

public:
    ~PageDecoding() { Stop(); }
    bool Covers(const uint8_t* data, uint64_t off, uint64_t len) const {
        return started_ && data == data_ && off == off_ && len == len_;
    }
    void Start(FileView& file, uint64_t off, uint64_t len) {
        Stop();
        int32_t count = 0;
        std::vector<PageImage> pages;
        ListPages(file, off, len, &count, &pages);
        data_ = file.data();
        off_ = off;
        len_ = len;
        started_ = true;
        jobOf_.assign(pages.size(), -1);
        for (size_t i = 0; i < pages.size(); ++i) {
            uint32_t w = 0, h = 0;
            if (!pages[i].bytes || !Image::PngSize(pages[i].bytes, pages[i].avail, &w, &h)) continue;
            auto job = std::make_unique<PageJob>();
            job->bytes = pages[i].bytes;
            job->size = pages[i].avail;
            job->w = w;
            job->h = h;
            jobOf_[i] = int32_t(jobs_.size());
            jobs_.push_back(std::move(job));
        }
        if (jobs_.empty()) return;
        bool filling = Graphics::PageFillerLikely();
        if (filling) {
            try {
                filler_ = std::thread([this] {
                    Port::System_LowerThisThread(kBackgroundSteps);
                    Fill();
                });
            } catch (const std::system_error&) {
                filling = false;
            }
        }
        if (!filling) {
            // The reader uploads every page; its uploads reuse the memory when it is allocated
            // on the reader's thread.
            Allocate();
            fillerDone_ = true;
        }
        const size_t cores = std::max(1u, std::thread::hardware_concurrency());
        const size_t threads = std::min({cores, size_t(8), jobs_.size()});
        pool_.reserve(threads);
        for (size_t i = 0; i < threads; ++i) {
            try {
                pool_.emplace_back([this] {
                    Port::System_LowerThisThread(kBackgroundSteps);
                    Work();
                });
            } catch (const std::system_error&) {
                break;  // as many as could be had; with none, the reader decodes
            }
        }
    }
    // The device exists: the filler may upload from now on.
    void DeviceReady() {
        std::lock_guard<std::mutex> lock(m_);
        deviceReady_ = true;
        changed_.notify_all();
    }
    // The reader has come for the pages: a filler that has not begun uploading never will, as
    // there is nothing left for it to run beside.
    void Settle() {
        std::lock_guard<std::mutex> lock(m_);
        settled_ = true;
        changed_.notify_all();
    }
    // The page's job once it has finished (decoded and, where the filler takes it, uploaded);
    // null when the page has none (not a PNG page).
    PageJob* Wait(int32_t page) {
        if (page < 0 || size_t(page) >= jobOf_.size() || jobOf_[size_t(page)] < 0) return nullptr;
        if (pool_.empty()) Work();
        PageJob& j = *jobs_[size_t(jobOf_[size_t(page)])];
        std::unique_lock<std::mutex> lock(m_);
        changed_.wait(lock, [&] { return j.state >= 2 || (j.state == 1 && fillerDone_); });
        return &j;
    }
    // Pages not begun are dropped, those under way finish; memory and device pages no texture
    // took are freed.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stopping_ = true;
            changed_.notify_all();
        }
        for (std::thread& t : pool_) t.join();
        pool_.clear();
        if (filler_.joinable()) filler_.join();
        for (auto& j : jobs_) {
            Graphics::FreePageMemory(j->bits);
            if (j->name) Graphics::FreeFilledPage(j->name);
        }
        jobs_.clear();
        jobOf_.clear();
        next_ = 0;
        stopping_ = allocated_ = deviceReady_ = settled_ = fillerDone_ = false;
        started_ = false;
    }

private:
    void Allocate() {
        for (auto& j : jobs_) {
            j->bits = Graphics::NewPageMemory(j->w, j->h, &j->pitch, &j->room);
            // Without memory the page is left to the general decoder.
            if (!j->bits) j->state = 2;
        }
        std::lock_guard<std::mutex> lock(m_);
        allocated_ = true;
        changed_.notify_all();
    }
    void Work() {
        {
            std::unique_lock<std::mutex> lock(m_);
            changed_.wait(lock, [&] { return allocated_ || stopping_; });
        }
        for (size_t i; (i = next_.fetch_add(1)) < jobs_.size();) {
            PageJob& j = *jobs_[i];
            if (!j.bits) continue;
            const bool ok = !stopping_ && Image::DecodePngInto(j.bytes, j.size, j.w, j.h, j.bits, j.pitch, j.room);
            {
                std::lock_guard<std::mutex> lock(m_);
                j.state = ok ? 1 : 2;
            }
            changed_.notify_all();
        }
    }
    void Fill() {
        Allocate();
        Graphics::PageFiller* filler = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_);
            changed_.wait(lock, [&] { return deviceReady_ || settled_ || stopping_; });
            if (!settled_ && !stopping_) {
                lock.unlock();
                filler = Graphics::OpenPageFiller();
            }
        }
        for (size_t i = 0; filler && i < jobs_.size(); ++i) {
            PageJob& j = *jobs_[i];
            {
                std::unique_lock<std::mutex> lock(m_);
                changed_.wait(lock, [&] { return j.state != 0 || stopping_; });
                if (stopping_) break;
                if (j.state != 1) continue;
            }
            const uint32_t name = Graphics::FillPage(filler, j.bits, j.w, j.h);
            if (!name) break;  // the reader uploads the rest
            Graphics::FreePageMemory(j.bits);
            std::lock_guard<std::mutex> lock(m_);
            j.bits = nullptr;
            j.name = name;
            j.state = 3;
            changed_.notify_all();
        }
        Graphics::ClosePageFiller(filler);
        std::lock_guard<std::mutex> lock(m_);
        fillerDone_ = true;
        changed_.notify_all();
    }

    const uint8_t* data_ = nullptr;
    uint64_t off_ = 0, len_ = 0;
    bool started_ = false;
    std::vector<std::unique_ptr<PageJob>> jobs_;
    std::vector<int32_t> jobOf_;  // per listed page: its job, or -1
    std::atomic<size_t> next_{0};
    // Under the lock (stopping_ is also read by decoders between pages).
    std::atomic<bool> stopping_{false};
    bool allocated_ = false, deviceReady_ = false, settled_ = false, fillerDone_ = false;
    std::mutex m_;
    std::condition_variable changed_;
    std::vector<std::thread> pool_;
    std::thread filler_;
};
PageDecoding g_decoding;
}  // namespace

void GR_TXTR_Begin_Decoding(FileView& file, uint64_t off, uint64_t len) { g_decoding.Start(file, off, len); }
void GR_TXTR_Stop_Decoding() { g_decoding.Stop(); }
void GR_TXTR_Device_Ready() { g_decoding.DeviceReady(); }

bool GR_TXTR_Load(FileView& file, uint64_t off, uint64_t len) {
    int32_t count = 0;
    std::vector<PageImage> pages;
    if (!ListPages(file, off, len, &count, &pages)) return false;
    MEM_FREE(g_pageSlots);
    g_pageSlots = static_cast<int32_t*>(MEM_ALLOC(int64_t(count ? count : 1) * 4, false));
    g_pageCount = g_pageSlots ? count : 0;
    if (!g_pageSlots) return false;
    for (int32_t i = 0; i < count; ++i) g_pageSlots[i] = -1;
    if (!g_decoding.Covers(file.data(), off, len)) g_decoding.Start(file, off, len);
    g_decoding.Settle();
    // Slots are taken in page order, as a page-by-page load takes them; each upload here runs
    // while the pool decodes the pages after it.
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageImage& p = pages[i];
        if (!p.bytes) continue;
        if (PageJob* j = g_decoding.Wait(int32_t(i)); j && (j->state == 1 || j->state == 3)) {
            Texture* t = nullptr;
            if (j->state == 3) {
                t = Graphics::PageTextureFilled(j->name, j->w, j->h);
                j->name = 0;
            } else {
                t = Graphics::PageTextureFrom(j->bits, j->w, j->h);
                j->bits = nullptr;
            }
            if (t) {
                g_pageSlots[i] = Fill(t, int32_t(j->w), int32_t(j->h), Inverse(t->Width()), Inverse(t->Height()));
                continue;
            }
        }
        // A page the fast decoder refuses, or that is no PNG page, gets the general one's answer.
        g_pageSlots[i] = LoadPageImage(p.bytes, p.avail);
    }
    g_decoding.Stop();
    g_pagesNumbered = false;
    return pages.size() == size_t(count);
}

bool GR_Texture_Pages_Finish() {
    if (g_pagesNumbered) return true;
    for (int32_t i = 0; i < g_entryCount; ++i) {
        if (!g_entryPresent[i]) continue;
        int32_t page = g_entryPage[i];
        int32_t slot = page >= 0 && page < g_pageCount ? g_pageSlots[page] : -1;
        g_entries[i].textureIndex = int16_t(slot);
    }
    g_pagesNumbered = true;
    return true;
}

int32_t GR_TPE_Count() { return g_entryCount; }
int32_t GR_TPE_Find(uint32_t offset) {
    if (offset == 0 || g_presentCount == 0) return -1;
    const int32_t* begin = g_entryByOffset;
    const int32_t* end = begin + g_presentCount;
    const int32_t* at = std::lower_bound(begin, end, offset,
                                         [](int32_t i, uint32_t o) { return g_entryOffset[i] < o; });
    return at != end && g_entryOffset[*at] == offset ? *at : -1;
}
TexturePageEntry* GR_TPE_Get(int32_t n) {
    return n >= 0 && n < g_entryCount && g_entryPresent[n] ? &g_entries[n] : nullptr;
}
int32_t GR_TXTR_Page_Texture(int32_t page) { return page >= 0 && page < g_pageCount ? g_pageSlots[page] : -1; }

int32_t GR_TPE_Handle(const TexturePageEntry* e) {
    if (!e || !g_entries || e < g_entries || e >= g_entries + g_entryCount) return -1;
    return kTPEHandleBase + int32_t(e - g_entries);
}
TexturePageEntry* GR_TPE_From_Handle(int32_t handle) {
    if (handle < kTPEHandleBase) return nullptr;
    return GR_TPE_Get(handle - kTPEHandleBase);
}

// ---------------------------------------------------------------- quad writers

namespace {

uint32_t AlphaByte(double alpha) {
    double a = alpha * 255.0;
    if (!(a > 0)) return 0;
    if (a > 255) return 255;
    return uint32_t(a);
}
uint32_t DrawAlphaWhite() { return 0x00FFFFFFu | (AlphaByte(GR_Draw_Get_Alpha()) << 24); }
uint32_t RoundedWord(uint32_t colour, double alpha) {
    double a = alpha * 255.0;
    if (!(a >= 0)) a = 0;
    if (a > 255) a = 255;
    uint32_t ab = uint32_t(Real_ToInt(a));
    return (ab << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

struct Quad {
    float x[4], y[4];
};

// Corners 1-4 (top-left, top-right, bottom-right, bottom-left) at offsets from the pivot,
// turned by the angle unless it is below the threshold.
Quad Place(float px, float py, float l, float r, float t, float b, float angle, float threshold) {
    Quad q;
    float dx[4] = {l, r, r, l}, dy[4] = {t, t, b, b};
    if (threshold <= 0 || std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) {
            q.x[i] = px + dx[i];
            q.y[i] = py + dy[i];
        }
    } else {
        float c = std::cos(angle), s = std::sin(angle);
        for (int i = 0; i < 4; ++i) {
            q.x[i] = px + dx[i] * c + dy[i] * s;
            q.y[i] = py - dx[i] * s + dy[i] * c;
        }
    }
    return q;
}

void Emit(Texture* t, const Quad& q, float ul, float vt, float ur, float vb, const uint32_t c[4], bool fan,
          const int* order = nullptr) {
    static const int kList[6] = {0, 1, 2, 2, 3, 0};
    float u[4] = {ul, ur, ur, ul}, v[4] = {vt, vt, vb, vb};
    float z = GraphicsHooks::g_DrawDepth;
    if (fan) {
        auto* out = static_cast<TexturedVertex*>(Graphics::AllocVertices(6, t, 24, 4));
        if (!out) return;
        for (int i = 0; i < 4; ++i) out[i] = {q.x[i], q.y[i], z, c[i], u[i], v[i]};
        return;
    }
    const int* ord = order ? order : kList;
    auto* out = static_cast<TexturedVertex*>(Graphics::AllocVertices(4, t, 24, 6));
    if (!out) return;
    for (int k = 0; k < 6; ++k) {
        int i = ord[k];
        out[k] = {q.x[i], q.y[i], z, c[i], u[i], v[i]};
    }
}

// The quad with the whole of a texture-page entry on it.
inline void EmitEntry(const TextureSlot* s, const TexturePageEntry* e, const Quad& q, const uint32_t c[4]) {
    Emit(s->texture, q, e->x * s->inverseWidth, e->y * s->inverseHeight, (e->x + e->width) * s->inverseWidth,
         (e->y + e->height) * s->inverseHeight, c, false);
}

// The slot of an entry, or null when its texture index names no slot in use.
TextureSlot* EntrySlot(TexturePageEntry* e) { return e ? Slot(e->textureIndex) : nullptr; }

void FixCrop(TexturePageEntry* e) {
    if (e->cropWidth == 0) e->cropWidth = 1;
    if (e->cropHeight == 0) e->cropHeight = 1;
}

// The first tile position at or before `start` on the grid through `origin` with `period`.
double FirstTile(double origin, double period, double start) { return origin + period * std::floor((start - origin) / period); }

// One axis of a tiled draw: the tiles from `first` on that reach into the area ending at `end`
// (one when the axis is not tiled, or where a period no longer moves the position so far from
// the origin), and how many tiles one quad stands for.
struct TileAxis {
    double first, period;
    int64_t count, perQuad;
};

// What the current view shows of a tiled area: the area cut to the part of the room that
// lands on the back buffer (a viewport larger than the back buffer shows only its corner), and
// the target's pixels per room unit on each axis.
struct ShownArea {
    double left, top, right, bottom;
    double pixelsX, pixelsY;
};
ShownArea ShowArea(float areaLeft, float areaTop, float areaWidth, float areaHeight) {
    ShownArea a{areaLeft, areaTop, double(areaLeft) + areaWidth, double(areaTop) + areaHeight, 1.0, 1.0};
    int32_t vx = 0, vy = 0, vw = 0, vh = 0;
    GR_D3D_Get_Viewport(&vx, &vy, &vw, &vh);
    float view[5] = {};
    GR_D3D_Get_View_Area(view);
    if (view[2] <= 0 || view[3] <= 0 || vw <= 0 || vh <= 0) return a;
    a.pixelsX = double(vw) / view[2];
    a.pixelsY = double(vh) / view[3];
    // A turned view, or one drawn into a surface, keeps the area it was given.
    if (std::fabs(view[4]) >= 0.001f || Graphics::RenderTargetDepth() > 0) return a;
    const int32_t bw = g_Graphics.backBufferWidth, bh = g_Graphics.backBufferHeight;
    if (bw <= 0 || bh <= 0) return a;
    // The room span of the viewport's columns and rows that fall on the back buffer, a tile's
    // worth of slack kept by the callers' first-tile search.
    const double x0 = view[0] + (std::max(0, vx) - vx) / a.pixelsX, x1 = view[0] + (std::min(bw, vx + vw) - vx) / a.pixelsX;
    const double y0 = view[1] + (std::max(0, vy) - vy) / a.pixelsY, y1 = view[1] + (std::min(bh, vy + vh) - vy) / a.pixelsY;
    a.left = std::max(a.left, std::floor(x0) - 1);
    a.top = std::max(a.top, std::floor(y0) - 1);
    a.right = std::min(a.right, std::ceil(x1) + 1);
    a.bottom = std::min(a.bottom, std::ceil(y1) + 1);
    return a;
}

// A tile narrower than a pixel of the target cannot show on its own: such tiles are drawn in
// runs that each fill about a pixel, one quad a run, so a 1 x 1 background over a large room
// costs at most a quad a pixel. A texture that repeats by itself covers every tile with one quad.
TileAxis MakeTileAxis(double first, double period, double end, bool tiled, bool repeats, double pixelsPerUnit) {
    TileAxis a{first, period, 0, 1};
    if (!(first < end)) return a;
    a.count = 1;
    if (tiled && first + period != first) a.count = int64_t(std::min(std::ceil((end - first) / period), 1e15));
    if (repeats) a.perQuad = a.count;
    else if (pixelsPerUnit > 0 && period * pixelsPerUnit < 1.0)
        a.perQuad = int64_t(std::ceil(1.0 / (period * pixelsPerUnit)));
    return a;
}

// Draws the tiles of both axes: emit(x, y, tilesAcross, tilesDown) places one quad over a run
// of tiles starting at (x, y). When a quad stands for several tiles by repetition, the draws
// go out with the texture repeating.
template <class EmitRun>
void DrawTileRuns(const TileAxis& ax, const TileAxis& ay, bool repeats, EmitRun emit) {
    if (ax.count == 0 || ay.count == 0) return;
    const bool wrap = repeats && (ax.count > 1 || ay.count > 1);
    const bool wasRepeat = GR_Texture_Get_Repeat();
    if (wrap && !wasRepeat) GR_Texture_Set_Repeat(true);
    for (int64_t i = 0; i < ax.count; i += ax.perQuad) {
        const int64_t nx = std::min(ax.perQuad, ax.count - i);
        for (int64_t j = 0; j < ay.count; j += ay.perQuad)
            emit(ax.first + double(i) * ax.period, ay.first + double(j) * ay.period, nx, std::min(ay.perQuad, ay.count - j));
    }
    if (wrap && !wasRepeat) GR_Texture_Set_Repeat(false);
}

}  // namespace

uint32_t GR_Color_To_ARGB(uint32_t colour, double alpha) {
    return (AlphaByte(alpha) << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

void GR_Texture_Draw_Quad(Texture* t, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                          float ul, float vt, float ur, float vb, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
    Quad q{{x1, x2, x3, x4}, {y1, y2, y3, y4}};
    uint32_t c[4] = {c1, c2, c3, c4};
    Emit(t, q, ul, vt, ur, vb, c, false);
}

void GR_Texture_Draw(int32_t index, float x, float y) {
    TextureSlot* s = Slot(index);
    if (!s) return;
    Quad q = Place(x, y, 0, s->width, 0, s->height, 0, 0);
    uint32_t w = DrawAlphaWhite(), c[4] = {w, w, w, w};
    Emit(s->texture, q, 0, 0, s->width * s->inverseWidth, s->height * s->inverseHeight, c, true);
}

void GR_Texture_Draw_Ext(int32_t index, float xo, float yo, float x, float y, float xs, float ys, float angle,
                         uint32_t colour, float alpha) {
    TextureSlot* s = Slot(index);
    if (!s) return;
    if (s->width == 0 || s->height == 0) {
        s->width = s->height = 8;
        s->inverseWidth = s->inverseHeight = 0.125f;
    }
    float l = -xo * xs - 0.5f, t = -yo * ys - 0.5f;
    Quad q = Place(x, y, l, l + s->width * xs, t, t + s->height * ys, angle, 0.001f);
    uint32_t k = GR_Color_To_ARGB(colour, alpha), c[4] = {k, k, k, k};
    Emit(s->texture, q, 0, 0, s->width * s->inverseWidth, s->height * s->inverseHeight, c, true);
}

void GR_Texture_Draw_Part(int32_t index, float left, float top, float w, float h, float x, float y, float xs, float ys,
                          float angle, uint32_t colour, float alpha) {
    TextureSlot* s = Slot(index);
    if (!s) return;
    Quad q = Place(x, y, 0, w * xs, 0, h * ys, angle, 0.001f);
    uint32_t k = GR_Color_To_ARGB(colour, alpha), c[4] = {k, k, k, k};
    Emit(s->texture, q, left * s->inverseWidth, top * s->inverseHeight, (left + w) * s->inverseWidth,
         (top + h) * s->inverseHeight, c, true);
}

void GR_Texture_Draw_General(int32_t index, float left, float top, float w, float h, float x, float y, float xs,
                             float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    TextureSlot* s = Slot(index);
    if (!s) return;
    Quad q = Place(x, y, -0.5f, w * xs - 0.5f, -0.5f, h * ys - 0.5f, angle, 0.01f);
    uint32_t c[4] = {RoundedWord(c1, alpha), RoundedWord(c2, alpha), RoundedWord(c3, alpha), RoundedWord(c4, alpha)};
    Emit(s->texture, q, left * s->inverseWidth, top * s->inverseHeight, (left + w) * s->inverseWidth,
         (top + h) * s->inverseHeight, c, true);
}

void GR_Texture_Draw_Tiled(int32_t index, float xo, float yo, float x, float y, float xs, float ys, bool htiled,
                           bool vtiled, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                           uint32_t colour, float alpha) {
    TextureSlot* s = Slot(index);
    if (!s) return;
    int32_t px = Real_Truncate(double(s->width) * xs), py = Real_Truncate(double(s->height) * ys);
    if (px < 1 || py < 1) return;
    const float l = -xo * xs - 0.5f, t = -yo * ys - 0.5f, tw = s->width * xs, th = s->height * ys;
    uint32_t k = RoundedWord(colour, alpha), c[4] = {k, k, k, k};
    const float ur = s->width * s->inverseWidth, vb = s->height * s->inverseHeight;
    // The image fills its texture and the tiles meet edge to edge: the texture repeats by itself.
    const bool repeats = ur == 1.0f && vb == 1.0f && tw == float(px) && th == float(py);
    const ShownArea shown = ShowArea(areaLeft, areaTop, areaWidth, areaHeight);
    double X = Real_ToInt(x), Y = Real_ToInt(y);
    if (htiled) X = FirstTile(X, px, shown.left);
    if (vtiled) Y = FirstTile(Y, py, shown.top);
    TileAxis ax = MakeTileAxis(X, px, shown.right, htiled, repeats, shown.pixelsX);
    TileAxis ay = MakeTileAxis(Y, py, shown.bottom, vtiled, repeats, shown.pixelsY);
    DrawTileRuns(ax, ay, repeats, [&](double qx, double qy, int64_t nx, int64_t ny) {
        Quad q = Place(float(qx), float(qy), l, l + float(double(nx - 1) * px) + tw, t, t + float(double(ny - 1) * py) + th,
                       0, 0);
        Emit(s->texture, q, 0, 0, repeats ? float(nx) : ur, repeats ? float(ny) : vb, c, true);
    });
}

void GR_Texture_Draw_TPE(TexturePageEntry* e, float x, float y) {
    TextureSlot* s = EntrySlot(e);
    if (!s) return;
    FixCrop(e);
    Quad q = Place(x, y, e->xOffset, e->xOffset + e->cropWidth, e->yOffset, e->yOffset + e->cropHeight, 0, 0);
    uint32_t w = DrawAlphaWhite(), c[4] = {w, w, w, w};
    EmitEntry(s, e, q, c);
}

void GR_Texture_Draw_Pos_TPE(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                             float y4, uint32_t colour) {
    TextureSlot* s = EntrySlot(e);
    if (!s) return;
    Quad q{{x1, x2, x3, x4}, {y1, y2, y3, y4}};
    uint32_t k = GR_Color_Alpha_To_Word(colour, uint32_t(GR_Draw_Get_Alpha_Byte())), c[4] = {k, k, k, k};
    EmitEntry(s, e, q, c);
}

void GR_Texture_Draw_Ext_TPE(TexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys, float angle,
                             uint32_t colour, float alpha) {
    TextureSlot* s = EntrySlot(e);
    if (!s) return;
    FixCrop(e);
    float l = (e->xOffset - xo) * xs, t = (e->yOffset - yo) * ys;
    Quad q = Place(x, y, l, l + e->cropWidth * xs, t, t + e->cropHeight * ys, angle, 0.001f);
    uint32_t k = GR_Color_To_ARGB(colour, alpha), c[4] = {k, k, k, k};
    EmitEntry(s, e, q, c);
}

namespace {
// Clips a part of the full image to the stored (cropped) image along one axis.
void ClipPart(float offset, float crop, float scale, float* start, float* size, float* pos, float* skipped, float* kept) {
    if (offset > *start) {
        float d = offset - *start;
        *size -= d;
        *pos += float(Real_Truncate(double(d) * scale));
        *skipped = 0;
    } else {
        *skipped = *start - offset;
    }
    *kept = *size < crop ? *size : crop;
}

// Where a clipped part starts on the stored image (sx, sy) and how much of it is kept (kw, kh).
struct ClippedPart {
    float sx, sy, kw, kh;
};

// The slot of an entry with the part left, top, w, h of it clipped on both axes (x and y move
// by what is clipped off); null when the entry has no slot.
TextureSlot* ClipEntryPart(TexturePageEntry* e, float left, float top, float w, float h, float xs, float ys, float* x,
                           float* y, ClippedPart* p) {
    TextureSlot* s = EntrySlot(e);
    if (!s) return nullptr;
    FixCrop(e);
    ClipPart(e->xOffset, e->cropWidth, xs, &left, &w, x, &p->sx, &p->kw);
    ClipPart(e->yOffset, e->cropHeight, ys, &top, &h, y, &p->sy, &p->kh);
    return s;
}
}  // namespace

void GR_Texture_Draw_Part_TPE(TexturePageEntry* e, float left, float top, float w, float h, float x, float y, float xs,
                              float ys, float angle, uint32_t colour, float alpha) {
    ClippedPart p;
    TextureSlot* s = ClipEntryPart(e, left, top, w, h, xs, ys, &x, &y, &p);
    if (!s) return;
    float kx = float(e->width) / e->cropWidth, ky = float(e->height) / e->cropHeight;
    Quad q = Place(x, y, 0, p.kw * xs, 0, p.kh * ys, angle, 0.001f);
    uint32_t k = GR_Color_To_ARGB(colour, alpha), c[4] = {k, k, k, k};
    static const int kOrder[6] = {0, 1, 3, 1, 2, 3};
    Emit(s->texture, q, (e->x + kx * p.sx) * s->inverseWidth, (e->y + ky * p.sy) * s->inverseHeight,
         (e->x + kx * p.sx + kx * p.kw) * s->inverseWidth, (e->y + ky * p.sy + ky * p.kh) * s->inverseHeight, c, false,
         kOrder);
}

void GR_Texture_Draw_General_TPE(TexturePageEntry* e, float left, float top, float w, float h, float x, float y,
                                 float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                 float alpha) {
    ClippedPart p;
    TextureSlot* s = ClipEntryPart(e, left, top, w, h, xs, ys, &x, &y, &p);
    if (!s) return;
    Quad q = Place(x, y, 0, p.kw * xs, 0, p.kh * ys, angle, 0.01f);
    GR_Texture_Draw_Quad(s->texture, q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3],
                         (e->x + p.sx) * s->inverseWidth, (e->y + p.sy) * s->inverseHeight,
                         (e->x + p.sx + p.kw) * s->inverseWidth, (e->y + p.sy + p.kh) * s->inverseHeight,
                         RoundedWord(c1, alpha), RoundedWord(c2, alpha), RoundedWord(c3, alpha), RoundedWord(c4, alpha));
}

void GR_Texture_Draw_Tiled_TPE(TexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys,
                               bool htiled, bool vtiled, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                               uint32_t colour, float alpha) {
    TextureSlot* s = EntrySlot(e);
    if (!s) return;
    FixCrop(e);
    int32_t px = Real_Truncate(double(e->fullWidth) * xs), py = Real_Truncate(double(e->fullHeight) * ys);
    if (px <= 0 || py <= 0) return;
    uint32_t k = GR_Color_To_ARGB(colour, alpha), c[4] = {k, k, k, k};
    const float qw = e->cropWidth * xs, qh = e->cropHeight * ys;
    double X0 = double(Real_Truncate(double(e->xOffset - xo) * xs)) + Real_Truncate(x);
    double Y0 = double(Real_Truncate(y)) + Real_Truncate(double(e->yOffset - yo) * ys);
    // One column (row) before the first that reaches into the area, found by floor division.
    const ShownArea shown = ShowArea(areaLeft, areaTop, areaWidth, areaHeight);
    const double X = htiled ? FirstTile(X0, px, shown.left) - px : X0;
    const double Y = vtiled ? FirstTile(Y0, py, shown.top) - py : Y0;
    const float ul = e->x * s->inverseWidth, ur = ul + (e->width - 0.5f) * s->inverseWidth;
    const float vt = e->y * s->inverseHeight, vb = (e->y + e->height) * s->inverseHeight;
    // An untrimmed entry whose tiles meet edge to edge can repeat: by itself when it is its whole
    // page, else through a texture of its own once the tiles are many.
    const bool seamless = e->xOffset == 0 && e->yOffset == 0 && e->cropWidth == e->fullWidth &&
                          e->cropHeight == e->fullHeight && e->width == e->cropWidth && e->height == e->cropHeight &&
                          qw == float(px) && qh == float(py);
    Texture* texture = s->texture;
    float repeatU = 1.0f, repeatV = 1.0f;  // texture coordinates a tile spans when repeating
    bool repeats = seamless && e->x == 0 && e->y == 0 && e->width * s->inverseWidth == 1.0f &&
                   e->height * s->inverseHeight == 1.0f;
    TileAxis ax = MakeTileAxis(X, px, shown.right, htiled, repeats, shown.pixelsX);
    TileAxis ay = MakeTileAxis(Y, py, shown.bottom, vtiled, repeats, shown.pixelsY);
    constexpr int64_t kManyQuads = 1024;
    if (!repeats && seamless && (ax.count / ax.perQuad + 1) * (ay.count / ay.perQuad + 1) > kManyQuads) {
        if (Texture* own = RepeatTextureFor(s, e)) {
            texture = own;
            repeats = true;
            repeatU = float(e->width) / kRepeatSize;
            repeatV = float(e->height) / kRepeatSize;
            ax.perQuad = ax.count;
            ay.perQuad = ay.count;
        }
    }
    static const int kOrder[6] = {3, 0, 1, 1, 2, 3};
    DrawTileRuns(ax, ay, repeats, [&](double qx, double qy, int64_t nx, int64_t ny) {
        Quad q = Place(float(qx), float(qy), 0, float(double(nx - 1) * px) + qw, 0, float(double(ny - 1) * py) + qh, 0, 0);
        if (repeats) Emit(texture, q, 0, 0, float(nx) * repeatU, float(ny) * repeatV, c, false, kOrder);
        else Emit(texture, q, ul, vt, ur, vb, c, false, kOrder);
    });
}

// ---------------------------------------------------------------- built-in images

namespace {
const uint8_t* g_builtin = nullptr;
uint64_t g_builtinSize = 0;
int32_t g_builtinCount = 0;

bool Entry(int32_t n, uint32_t* size, uint32_t* offset) {
    if (!g_builtin || n < 0 || n >= g_builtinCount) return false;
    std::memcpy(size, g_builtin + 4 + uint64_t(n) * 8, 4);
    std::memcpy(offset, g_builtin + 8 + uint64_t(n) * 8, 4);
    return uint64_t(*offset) + *size <= g_builtinSize;
}
}  // namespace

void BuiltinImages_SetTable(const uint8_t* table, uint64_t size) {
    g_builtin = nullptr;
    g_builtinCount = 0;
    if (!table || size < 4) return;
    int32_t count;
    std::memcpy(&count, table, 4);
    if (count < 0 || uint64_t(count) > (size - 4) / 8) return;
    g_builtin = table;
    g_builtinSize = size;
    g_builtinCount = count;
}

void BuiltinImages_SetTable() { BuiltinImages_SetTable(g_BuiltinImageTable, g_BuiltinImageTableSize); }

const uint8_t* BuiltinImages_GetData(int32_t n) {
    uint32_t size, offset;
    return Entry(n, &size, &offset) ? g_builtin + offset : nullptr;
}
int32_t BuiltinImages_GetSize(int32_t n) {
    uint32_t size, offset;
    return Entry(n, &size, &offset) ? int32_t(size) : 0;
}
int32_t BuiltinImages_Count() { return g_builtinCount; }

Texture* BuiltinImages_CreateTexture(int32_t n) {
    uint32_t size = 0, offset = 0;
    if (!Entry(n, &size, &offset)) return Graphics::CreateTextureFromPage(nullptr, 0, nullptr, 0);
    // The decoder reads the image without writing to it; the format is the image's own.
    return Graphics::CreateTextureFromPage(const_cast<uint8_t*>(g_builtin + offset), size, nullptr, 0);
}
