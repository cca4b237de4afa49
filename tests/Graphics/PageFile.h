#pragma once
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Texture.h"
#include "writer/TextureChunks.h"

// Builds a game file holding the pages and items (the page chunk first when asked) and loads
// both chunks through the texture-page readers.
struct PageFile {
    std::vector<uint8_t> bytes;
    bool Build(const std::vector<tavw::Bytes>& pages, const std::vector<tavw::PageItem>& items, bool pagesFirst) {
        tavw::GameWriter w;
        w.SetGeneralEnabled(false);
        w.Section<tavw::TexturePagesSection>().pages = pages;
        w.Section<tavw::TexturePageItemsSection>().items = items;
        w.SetChunkOrder(pagesFirst ? std::vector<std::string>{"TXTR", "TPAG"} : std::vector<std::string>{"TPAG", "TXTR"});
        std::string err;
        if (!w.Build(&bytes, &err)) return false;
        txtr = w.ChunkDataOffset("TXTR");
        txtrLen = w.ChunkLength("TXTR");
        tpag = w.ChunkDataOffset("TPAG");
        tpagLen = w.ChunkLength("TPAG");
        return txtr > 0 && tpag > 0;
    }
    // Reads the chunks in file order, numbering the entries after each (only the last
    // numbering counts).
    bool Load() {
        FileView view(bytes.data(), bytes.size());
        auto pages = [&] { return GR_TXTR_Load(view, uint64_t(txtr), uint64_t(txtrLen)) && GR_Texture_Pages_Finish(); };
        auto items = [&] { return GR_TPAG_Load(view, uint64_t(tpag), uint64_t(tpagLen)) && GR_Texture_Pages_Finish(); };
        return txtr < tpag ? pages() && items() : items() && pages();
    }
    int64_t txtr = 0, txtrLen = 0, tpag = 0, tpagLen = 0;
};
