// The texture table, texture-page entries, the quad writers and the built-in images.
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"

struct Texture;

struct TextureSlot {
    Texture* texture;
    int16_t width, height;
    float inverseWidth, inverseHeight;
    uint8_t inUse;
};

// The rectangle of one image on a texture page (an item of the game file's texture-page list).
struct TexturePageEntry {
    int16_t x, y, width, height;
    int16_t xOffset, yOffset;
    int16_t cropWidth, cropHeight;
    int16_t fullWidth, fullHeight;
    int16_t textureIndex;  // in the file the page number; after loading the slot's texture index
};

// ---- texture table
int32_t GR_Texture_Create(int32_t w, int32_t h, bool renderTarget);
int32_t GR_Texture_Create_From_Image(uint8_t* bytes, uint64_t size);
int32_t GR_Texture_Wrap(Texture* t, int32_t w, int32_t h);
int32_t GR_Texture_Create_From_Pixels(int32_t w, int32_t h, uint8_t* data, uint64_t size);
int32_t GR_Texture_Load_Page(uint8_t* bytes, uint64_t size);
// For a page image that starts "RAW ": the bytes the block takes (header and pixels), or 0 when
// the page loader refuses it (a side outside 1..4096, another pixel format, pixels cut short).
uint64_t GR_Raw_Block_Size(const uint8_t* bytes, uint64_t avail);
int32_t GR_Texture_Create_From_Alpha(int32_t w, int32_t h, const uint8_t* alpha);
void GR_Texture_Free(int32_t index);
bool GR_Texture_Exists(int32_t index);
float GR_Texture_Get_Width(int32_t index);
float GR_Texture_Get_Height(int32_t index);
Texture* GR_Texture_Get_D3D(int32_t index);
TextureSlot* GR_Texture_Get_Slot(int32_t index);
void GR_Texture_Preload(int32_t index);
void GR_Texture_Set_Priority(int32_t index, int32_t priority);
void GR_Texture_Flush();
void GR_Texture_Reset_Table();
void GR_Texture_Free_All();
void GR_Texture_Shutdown();
// The number of texture slots made so far: the slots a reader makes come after it.
int32_t GR_Texture_Count();

// ---- texture-page chunks. Each reader gets the chunk's body (after its tag and length); the
// entries are numbered to their pages by GR_Texture_Pages_Finish once every chunk has been read.
// This is the one table of the game file's entries: sprites, backgrounds and fonts hold
// indices into it (see Resources_Finish_Texture_Pages).
bool GR_TPAG_Load(FileView& file, uint64_t bodyOffset, uint64_t bodyLength);
bool GR_TXTR_Load(FileView& file, uint64_t bodyOffset, uint64_t bodyLength);
// Starts decoding a page chunk's PNG pages on a pool of threads, before the chunk is read (the
// file must stay as it is until GR_TXTR_Load of the same chunk takes them, or decoding stops:
// GR_TXTR_Stop_Decoding, also called by GR_Texture_Pages_Free).
void GR_TXTR_Begin_Decoding(FileView& file, uint64_t bodyOffset, uint64_t bodyLength);
void GR_TXTR_Stop_Decoding();
// The device exists: decoded pages may go up to it on a thread of their own from now on.
void GR_TXTR_Device_Ready();
bool GR_Texture_Pages_Finish();
// Frees the entries and the page-to-slot map; GR_Texture_Shutdown frees only the entries, and
// the shut-down frees the map later with TextureSlots_Free.
void GR_Texture_Pages_Free();
void TextureSlots_Free();
int32_t GR_TPE_Count();
TexturePageEntry* GR_TPE_Get(int32_t n);
// The index of the entry that lies at a file offset, -1 when the TPAG list names none there.
int32_t GR_TPE_Find(uint32_t offset);
// How a game-file sprite frame, background or font holds its entry: by the file offset its
// record gives until the TPAG chunk has been read, then also by its index in this table.
struct TexturePageRef {
    uint32_t offset = 0;  // 0: the image is not on a texture page
    int32_t index = -1;   // -1 until resolved
    // Finds the entry; null when the TPAG list has none at the offset.
    TexturePageEntry* Resolve() {
        index = GR_TPE_Find(offset);
        return Get();
    }
    TexturePageEntry* Get() const { return GR_TPE_Get(index); }
};
int32_t GR_TXTR_Page_Texture(int32_t page);
// Texture-page entries reach game code as handles from this table, never as addresses.
constexpr int32_t kTPEHandleBase = 0x10000000;
int32_t GR_TPE_Handle(const TexturePageEntry* e);
TexturePageEntry* GR_TPE_From_Handle(int32_t handle);

// ---- quad writers
uint32_t GR_Color_To_ARGB(uint32_t colour, double alpha);
void GR_Texture_Draw_Quad(Texture* t, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                          float ul, float vt, float ur, float vb, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);
void GR_Texture_Draw(int32_t index, float x, float y);
void GR_Texture_Draw_Ext(int32_t index, float xo, float yo, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha);
void GR_Texture_Draw_Part(int32_t index, float left, float top, float w, float h, float x, float y, float xs, float ys,
                          float angle, uint32_t colour, float alpha);
void GR_Texture_Draw_General(int32_t index, float left, float top, float w, float h, float x, float y, float xs, float ys,
                             float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Texture_Draw_Tiled(int32_t index, float xo, float yo, float x, float y, float xs, float ys, bool htiled, bool vtiled,
                           float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
void GR_Texture_Draw_TPE(TexturePageEntry* e, float x, float y);
void GR_Texture_Draw_Pos_TPE(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                             float y4, uint32_t colour);
void GR_Texture_Draw_Ext_TPE(TexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys, float angle,
                             uint32_t colour, float alpha);
void GR_Texture_Draw_Part_TPE(TexturePageEntry* e, float left, float top, float w, float h, float x, float y, float xs,
                              float ys, float angle, uint32_t colour, float alpha);
void GR_Texture_Draw_General_TPE(TexturePageEntry* e, float left, float top, float w, float h, float x, float y, float xs,
                                 float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Texture_Draw_Tiled_TPE(TexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys, bool htiled,
                               bool vtiled, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                               uint32_t colour, float alpha);

// ---- built-in images (the table lives in the program's data)
void BuiltinImages_SetTable(const uint8_t* table, uint64_t size);
// Start-up's form: the table compiled into the program.
void BuiltinImages_SetTable();
const uint8_t* BuiltinImages_GetData(int32_t n);
int32_t BuiltinImages_GetSize(int32_t n);
int32_t BuiltinImages_Count();
Texture* BuiltinImages_CreateTexture(int32_t n);
// The table compiled into the program.
extern const uint8_t g_BuiltinImageTable[];
extern const uint64_t g_BuiltinImageTableSize;
