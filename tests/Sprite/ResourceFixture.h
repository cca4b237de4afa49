// Shared by the sprite, background and font tests: a recording stand-in for the texture table
// and quad writers, temporary bundle and save folders, and game files from our own writer.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Sprite/Sprite_Graphics.h"
#include "Platform/MemoryManager.h"
#include "Port/Image/Image.h"
#include "support/ImageFiles.h"
#include "writer/GameWriter.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

namespace rf {

// One recorded call to a quad writer. Tests read the arguments by position, so changing the order
// in which a hook stores them breaks their checks.
struct Call {
    std::string kind;  // "draw", "ext", "part", "general", "tiled", "pos"
    // Set by the hooks that draw from a texture index, which leave entry null. The hooks that draw
    // from a page entry do the opposite and leave this at -1.
    int32_t tex = -1;
    TexturePageEntry* entry = nullptr;
    // The float arguments in the order they were passed, with alpha last where the call has one.
    std::vector<float> f;
    // The colours first, then for "tiled" the horizontal and vertical flags as 0 or 1.
    std::vector<int32_t> c;
};

// A static inside an inline function is one object for the whole program, so hooks and tests share
// it without a source file to define it.
inline std::vector<Call>& Calls() {
    static std::vector<Call> calls;
    return calls;
}
inline int& LiveTextures() {
    static int n = 0;
    return n;
}
// Freed indices are not handed out again, so within a test an index names one texture.
inline int& NextTexture() {
    static int n = 0;
    return n;
}

// Glyph vertices written by texture fonts; the texture's inverse size is 1/256 by 1/128.
inline std::vector<GlyphVertex>& Glyphs() {
    static std::vector<GlyphVertex> v;
    return v;
}
inline int& GlyphTexture() {
    // Starts at -2 because -1 already means no texture, so a font that never asked for vertices
    // can be told apart.
    static int t = -2;
    return t;
}

// Puts recording hooks in place of the texture table and the quad writers and empties the records.
// The hooks are lambdas that capture nothing, which is why their state lives in the functions
// above.
inline void InstallRecorder() {
    Glyphs().clear();
    // The allocation hook returns pointers into this vector. Reserving keeps the storage in place
    // up to 4096 vertices, or 682 glyphs of six, so a later allocation does not invalidate an
    // earlier pointer.
    Glyphs().reserve(4096);
    SpriteGraphics::AllocGlyphVertices = [](int32_t tex, int32_t n, float* iw, float* ih) -> GlyphVertex* {
        GlyphTexture() = tex;
        *iw = 1.0f / 256;
        *ih = 1.0f / 128;
        size_t at = Glyphs().size();
        // Vertices start with values that no test expects, so one the font forgot to write stands
        // out.
        Glyphs().resize(at + size_t(n), GlyphVertex{-1, -1, -1, 0xDEADBEEF, -1, -1});
        return Glyphs().data() + at;
    };
    // Removes vertices from the end, so a caller can give back the tail of what was allocated
    // last.
    SpriteGraphics::FreeGlyphVertices = [](int32_t n) { Glyphs().resize(Glyphs().size() - size_t(n)); };
    // A fixed depth that tests can look for in the z of the vertices.
    SpriteGraphics::DrawDepth = [] { return 7.0f; };
    namespace G = SpriteGraphics;
    Calls().clear();
    LiveTextures() = 0;
    NextTexture() = 0;
    G::TextureFromBitmap32 = [](CBitmap32* b) -> int32_t {
        // A missing or invalid bitmap gives -1 and is not counted, so the balance of made and
        // freed textures stays right.
        if (!b || !b->IsValid()) return -1;
        ++LiveTextures();
        return NextTexture()++;
    };
    // Decodes the data for real, because callers take the image size from here. On undecodable
    // data it returns -1 before touching the size.
    G::TextureFromImage = [](const uint8_t* data, int64_t size, int32_t* w, int32_t* h) -> int32_t {
        uint32_t iw = 0, ih = 0;
        uint32_t* px = Image::DecodeMemory(data, uint64_t(size), &iw, &ih);
        if (!px) return -1;
        // The pixels are not needed once the size is known, and this hook owns the decoded buffer.
        MEM_FREE(px);
        *w = int32_t(iw);
        *h = int32_t(ih);
        ++LiveTextures();
        return NextTexture()++;
    };
    G::TextureFromAlpha = [](int32_t, int32_t, const uint8_t*) -> int32_t {
        ++LiveTextures();
        return NextTexture()++;
    };
    // The index is ignored: freeing a texture twice shows up as a count below zero.
    G::TextureFree = [](int32_t) { --LiveTextures(); };
    G::Draw = [](int32_t t, float x, float y) { Calls().push_back({"draw", t, nullptr, {x, y}, {}}); };
    G::DrawTPE = [](TexturePageEntry* e, float x, float y) { Calls().push_back({"draw", -1, e, {x, y}, {}}); };
    G::DrawExt = [](int32_t t, float xo, float yo, float x, float y, float xs, float ys, float a, int32_t c, float al) {
        Calls().push_back({"ext", t, nullptr, {xo, yo, x, y, xs, ys, a, al}, {c}});
    };
    G::DrawExtTPE = [](TexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys, float a, int32_t c, float al) {
        Calls().push_back({"ext", -1, e, {xo, yo, x, y, xs, ys, a, al}, {c}});
    };
    G::DrawPart = [](int32_t t, float l, float tp, float w, float h, float x, float y, float xs, float ys, float a, int32_t c, float al) {
        Calls().push_back({"part", t, nullptr, {l, tp, w, h, x, y, xs, ys, a, al}, {c}});
    };
    G::DrawPartTPE = [](TexturePageEntry* e, float l, float tp, float w, float h, float x, float y, float xs, float ys, float a, int32_t c, float al) {
        Calls().push_back({"part", -1, e, {l, tp, w, h, x, y, xs, ys, a, al}, {c}});
    };
    // The four corner colours are stored in argument order, so c[0] and c[1] are the first two
    // passed.
    G::DrawGeneral = [](int32_t t, float l, float tp, float w, float h, float x, float y, float xs, float ys, float a,
                        int32_t c1, int32_t c2, int32_t c3, int32_t c4, float al) {
        Calls().push_back({"general", t, nullptr, {l, tp, w, h, x, y, xs, ys, a, al}, {c1, c2, c3, c4}});
    };
    G::DrawGeneralTPE = [](TexturePageEntry* e, float l, float tp, float w, float h, float x, float y, float xs, float ys, float a,
                           int32_t c1, int32_t c2, int32_t c3, int32_t c4, float al) {
        Calls().push_back({"general", -1, e, {l, tp, w, h, x, y, xs, ys, a, al}, {c1, c2, c3, c4}});
    };
    G::DrawTiled = [](int32_t t, float xo, float yo, float x, float y, float xs, float ys, bool ht, bool vt, float l, float tp,
                      float w, float h, int32_t c, float al) {
        Calls().push_back({"tiled", t, nullptr, {xo, yo, x, y, xs, ys, l, tp, w, h, al}, {c, ht, vt}});
    };
    G::DrawTiledTPE = [](TexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys, bool ht, bool vt, float l,
                         float tp, float w, float h, int32_t c, float al) {
        Calls().push_back({"tiled", -1, e, {xo, yo, x, y, xs, ys, l, tp, w, h, al}, {c, ht, vt}});
    };
    G::DrawPosTPE = [](TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                       int32_t c, float al) { Calls().push_back({"pos", -1, e, {x1, y1, x2, y2, x3, y3, x4, y4, al}, {c}}); };
}

// Bundle and save area in temporary folders of this process.
struct Folders {
    // The process id in the path keeps test programs that run at the same time apart. Two objects
    // in one process would share the folders, so one may exist at a time.
    std::string root, game, save;
    Folders() {
        root = (std::filesystem::temp_directory_path() / ("tav_res_" + std::to_string(getpid()))).string();
        game = root + "/game";
        save = root + "/save";
        std::filesystem::create_directories(game);
        std::filesystem::create_directories(save);
        // The callbacks below capture nothing and return plain pointers, so the paths must sit in
        // static strings that stay alive after the call.
        Game() = game;
        Save() = save;
        LoadSave_Folders f;
        f.gameDirectory = [] { return Game().c_str(); };
        f.saveDirectory = [] { return Save().c_str(); };
        LoadSave_SetFolders(f);
    }
    ~Folders() {
        // The callbacks are withdrawn before the folders are deleted, so no lookup goes to a path
        // that is gone.
        LoadSave_SetFolders({});
        std::filesystem::remove_all(root);
    }
    static std::string& Game() {
        static std::string s;
        return s;
    }
    static std::string& Save() {
        static std::string s;
        return s;
    }
    void PutGame(const std::string& name, const std::vector<uint8_t>& bytes) const { testimg::Save(game + "/" + name, bytes); }
    void PutSave(const std::string& name, const std::vector<uint8_t>& bytes) const { testimg::Save(save + "/" + name, bytes); }
};

// A built game file and the window of one of its chunks.
struct Built {
    std::vector<uint8_t> bytes;
    // The writer must be the one that built these bytes, since the offset and length come from it.
    FileView Chunk(tavw::GameWriter& w, const std::string& tag) const {
        FileView f(bytes.data(), bytes.size());
        return f.Window(uint64_t(w.ChunkDataOffset(tag)), uint64_t(w.ChunkLength(tag)));
    }
};

inline Built Build(tavw::GameWriter& w) {
    Built b;
    std::string err;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(w.Build(&b.bytes, &err)) << err;
    return b;
}

// What the loader does with the texture-page items once its chunk loop is over: reads the
// built file's TPAG chunk, then numbers the pages and resolves every sprite, background and
// font entry. The page images are not loaded: entries keep texture index -1.
inline bool FinishPages(tavw::GameWriter& w, const Built& b) {
    FileView f(b.bytes.data(), b.bytes.size());
    int64_t at = w.ChunkDataOffset("TPAG"), len = w.ChunkLength("TPAG");
    // An absent chunk or a failed read stops here, so entries are not resolved from a table that
    // was never filled.
    return at > 0 && GR_TPAG_Load(f, uint64_t(at), uint64_t(len)) && Resources_Finish_Texture_Pages();
}

}  // namespace rf
