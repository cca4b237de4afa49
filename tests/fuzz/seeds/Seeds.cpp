// Writes the starting corpus of every fuzz target into the folder given: games packed by our
// writer, a saved game and a playback record made by playing one of them, script sources,
// INI text, streams in their hex and zlib forms, images, compressed texture blocks and a
// debug-information file.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_3D_Model.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"
#include "support/ImageFiles.h"
#include "tests/fuzz/FuzzSupport.h"
#include "writer/ExtensionChunk.h"
#include "writer/GameChunksWriter.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;

void Put(const std::string& target, const std::string& name, const void* data, size_t size) {
    fs::create_directories(g_root + "/" + target);
    std::ofstream(g_root + "/" + target + "/" + name, std::ios::binary)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}
void Put(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
    Put(target, name, bytes.data(), bytes.size());
}
void Put(const std::string& target, const std::string& name, const std::string& text) {
    Put(target, name, text.data(), text.size());
}

// A game file seeds both the readers' target and the whole player's.
void PutGame(const std::string& name, const std::vector<uint8_t>& bytes) {
    Put("gamefile", name, bytes);
    Put("startup", name, bytes);
}

std::vector<uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Sources that reach the statements, operators and the built-ins the player has.
const char* const kSources[] = {
    "a = 1; b[3, 4] = \"x\" + \"ab\" * 3; show_debug_message(a + b[3, 4]); window_set_caption(b[3, 4])",
    "var i; for (i = 0; i < 10; i += 1) { if (i mod 3 == 0) continue; x += i } repeat (3) y -= 1",
    "with (all) { depth = -y } if (instance_number(0) < 5) instance_create(4, 4, 0); switch (x) { case 0: z = 1; break; default: z = 2 }",
    "globalvar gq; gq = 5; q = q | 3000000000; q |= 3000000000; s = \"a\" * 3; do { s += \"b\" } until (gq > 4)",
    "alarm[0] = 2; u = -7 div 2; v = !(u > 1) xor (u >= 0); w = $ff & ~7 << 2 >> 1; motion_set(45, 2); move_wrap(1, 1, 0)",
    "instance_deactivate_all(true); instance_activate_all(); c = instance_copy(false); instance_change(0, true); event_user(1)",
    "if (place_free(x + 4, y)) x += 4; n = instance_nearest(0, 0, 0); d = distance_to_point(10, 10); sleep(0); room_goto_next()",
};

// The description target's seeds: every example with the files beside it, and every
// description in the writer's README's fenced blocks, inside a game with a room to start in.
void PutDescriptions() {
    const fs::path root = TAV_SOURCE_DIR;
    std::error_code ec;
    for (const fs::directory_entry& example : fs::directory_iterator(root / "examples", ec)) {
        if (!example.is_directory() || !fs::exists(example.path() / "game.txt")) continue;
        std::vector<uint8_t> seed = Slurp((example.path() / "game.txt").string());
        for (const fs::directory_entry& file : fs::directory_iterator(example.path(), ec)) {
            const std::string name = file.path().filename().string();
            if (name == "game.txt" || !file.is_regular_file() || file.file_size() > 65536) continue;
            const std::string mark = fuzz::kDescriptionFileMark + name + "\n";
            seed.insert(seed.end(), mark.begin(), mark.end());
            const std::vector<uint8_t> bytes = Slurp(file.path().string());
            seed.insert(seed.end(), bytes.begin(), bytes.end());
        }
        Put("description", "example-" + example.path().filename().string() + ".txt", seed);
    }
    std::ifstream readme(root / "tools/writer/README.md");
    std::string line, block;
    int blocks = 0;
    bool inside = false;
    while (std::getline(readme, line)) {
        const size_t fence = line.find("```");
        if (fence != std::string::npos) {
            if (inside && block.find('[') != std::string::npos)
                Put("description", "readme" + std::to_string(blocks++) + ".txt",
                    "[general]\nroom_order = r\n" + block + "[script s]\n@main\n[room r]\n");
            inside = !inside;
            block.clear();
            continue;
        }
        if (inside) block += line.substr(std::min(line.find_first_not_of(' '), line.size())) + "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    g_root = argv[1];
    PutDescriptions();

    // Games and their sources.
    int n = 0;
    for (const char* source : kSources) {
        std::vector<uint8_t> game = fuzz::PackGame(source, "x += 1; if (x > 2) game_end()");
        Put("compiler", "source" + std::to_string(n) + ".txt", std::string(source));
        // The same code as entries of a code chunk: the fix-ups of its variables, functions
        // and strings.
        std::vector<uint8_t> bytecode = fuzz::PackBytecodeGame(source, "x += 1; if (x > 2) game_end()");
        for (uint8_t exec : {uint8_t(0), uint8_t(1)}) {
            std::vector<uint8_t> seed = game;
            seed.push_back(exec);
            PutGame("game" + std::to_string(n) + "_" + std::to_string(exec) + ".win", seed);
            if (bytecode.empty()) continue;
            seed = bytecode;
            seed.push_back(exec);
            PutGame("code" + std::to_string(n) + "_" + std::to_string(exec) + ".win", seed);
        }
        ++n;
    }
    for (int i = 2; i < argc; ++i) {  // games packed from the examples' descriptions
        std::vector<uint8_t> seed = Slurp(argv[i]);
        seed.push_back(0);
        // The readers' target takes the small ones: every mutant of a large page image would
        // decode all of it again.
        if (seed.size() <= 16384) Put("gamefile", fs::path(argv[i]).filename().string(), seed);
        Put("startup", fs::path(argv[i]).filename().string(), seed);
    }
    // Texture pages in their forms (PNG, raw block, DDS), small, with sprites and a background
    // drawn from them.
    {
        std::vector<uint8_t> game = fuzz::PackGame("draw_sprite(0, 0, 0, 0)", "x += 1", [](tavw::GameWriter& w) {
            const std::vector<uint32_t> px(8 * 8, 0xFF336699u);
            auto& pages = w.Section<tavw::TexturePagesSection>().pages;
            pages.push_back(tavw::MakePng(8, 8, px.data()));
            pages.push_back(tavw::MakeRawBlock(8, 8, 1, px.data()));
            pages.push_back(tavw::MakeDds(8, 8, px.data()));
            auto& items = w.Section<tavw::TexturePageItemsSection>();
            for (int16_t page = 0; page < 3; ++page) {
                tavw::SpriteInfo s;
                s.name = "sprite" + std::to_string(page);
                s.width = s.height = 8;
                s.right = s.bottom = 7;
                s.frames = {items.Add({0, 0, 8, 8, 0, 0, 8, 8, 8, 8, page}), items.Add({0, 0, 4, 4, 0, 0, 4, 4, 4, 4, page})};
                s.masks = {std::vector<uint8_t>(64, 1), std::vector<uint8_t>(64, 0)};
                w.Section<tavw::SpriteSection>().sprites.push_back(s);
            }
            tavw::BackgroundInfo b;
            b.name = "back";
            b.entry = items.Add({0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 1});
            w.Section<tavw::BackgroundSection>().backgrounds.push_back(b);
        });
        game.push_back(0);
        PutGame("pages.win", game);
    }

    // A saved game and a playback record made by playing a packed game.
    {
        std::vector<uint8_t> game = fuzz::PackGame("score = 7; global.k = \"kept\"; a[2, 3] = 1; game_save(\"seed.sav\")",
                                                    "x += 1; if (keyboard_key == vk_left) y += 1; if (mouse_button) y = mouse_y");
        const std::string file = fuzz::WriteFile("seed.win", game.data(), game.size());
        const std::string record = fuzz::Folder() + "/seed.rec";
        const std::string& console = fuzz::Play(file, false, 6, {"-record", record});
        if (getenv("TAV_FUZZ_VERBOSE")) std::fputs(console.c_str(), stderr);
        Put("savegame", "seed.sav", Slurp(fuzz::Folder() + "/home/TavelorinFuzz/seed.sav"));
        Put("playback", "seed.rec", Slurp(record));
        // The debug-information file: our own game file is a FORM the reader walks as well.
        Put("debuginfo", "game.zndebug", game);
    }
    // The debug-information file of the game the debug-information target keeps: pairs and
    // source for both of its code entries.
    {
        std::vector<tavw::DebugEntryDesc> entries(2);
        entries[0].pairs = {{0, 0}, {12, 7}, {24, 13}};
        entries[0].source = fuzz::kDebuggedCreate;
        entries[1].pairs = {{0, 0}, {8, 7}, {32, 20}, {44, 26}};
        entries[1].source = fuzz::kDebuggedStep;
        std::vector<uint8_t> debug;
        std::string error;
        if (tavw::WriteDebugFile(entries, &debug, &error)) Put("debuginfo", "written.zndebug", debug);
    }
    // A debug-information file of one DBGI and one SCPT chunk, each a list of one entry.
    {
        CStream d;
        auto tag = [&](const char* t) { d.Write(t, 4); };
        tag("FORM");
        d.WriteInt(0);
        const int64_t dbgi = d.GetPosition();
        tag("DBGI");
        d.WriteInt(0);
        d.WriteInt(1);
        d.WriteInt(int32_t(dbgi + 16));
        d.WriteInt(2);
        for (int32_t v : {0, 0, 8, 1}) d.WriteInt(v);
        const int64_t scpt = d.GetPosition();
        tag("SCPT");
        d.WriteInt(0);
        d.WriteInt(1);
        d.WriteInt(int32_t(scpt + 16));
        d.WriteInt(int32_t(scpt + 24));
        d.Write("a = 1;\0\0", 8);
        const int64_t end = d.GetPosition();
        d.SetPosition(4);
        d.WriteInt(int32_t(end - 8));
        d.SetPosition(dbgi + 4);
        d.WriteInt(int32_t(scpt - dbgi - 8));
        d.SetPosition(scpt + 4);
        d.WriteInt(int32_t(end - scpt - 8));
        Put("debuginfo", "made.zndebug", d.GetBuffer(), size_t(end));
    }

    // INI text.
    Put("ini", "options.ini",
        std::string("[General]\nName=Game\n; a comment\n[Options]\nTrace=1\nScale=2.5\nconstant = c_red 7\n\n[Empty]\n"));

    // Streams: a plain one, one with a compressed block, and the two bitmap forms, as hex text.
    {
        auto hex = [&](const CStream& s, const std::string& name) {
            char* text = nullptr;
            s.ToHexString(&text);
            if (text) Put("stream", name, std::string(text));
            MEM_FREE(text);
        };
        CStream plain;
        plain.WriteInt(42);
        plain.WriteDouble(2.5);
        plain.WriteString("text");
        hex(plain, "plain.hex");
        CStream packed, inner;
        inner.WriteString("inside the zlib form");
        packed.WriteCompressed(&inner);
        hex(packed, "zlib.hex");
        Put("stream", "zlib.bin", packed.GetBuffer(), size_t(packed.GetPosition()));
        CBitmap32* b = CBitmap32::ConstructGradient(3, 2, 0x112233, 0x445566, 1);
        CStream form;
        b->WriteToStream(&form);
        delete b;
        hex(form, "bitmap540.hex");
        Put("stream", "bitmap540.bin", form.GetBuffer(), size_t(form.GetPosition()));
        CStream f800;
        f800.WriteInt(800);
        f800.WriteInt(2);
        f800.WriteInt(1);
        f800.WriteInt(8);
        for (int i = 0; i < 8; ++i) {
            const uint8_t v = uint8_t(i * 30);
            f800.Write(&v, 1);
        }
        hex(f800, "bitmap800.hex");
    }

    // The data structures' text forms, as ds_*_write gives them.
    {
        DsValue real{}, text{};
        ScriptValue_SetReal(&real, 2.5);
        ScriptValue_SetString(&text, "word");
        CDS_Stack stack;
        CDS_Queue queue;
        CDS_List list;
        CDS_Map map;
        CDS_Priority priority;
        CDS_Grid grid(1, 1);
        stack.Push(&real);
        stack.Push(&text);
        queue.Enqueue(&text);
        queue.Enqueue(&real);
        list.Add(&real);
        list.Add(&text);
        map.Add(&text, &real);
        map.Add(&real, &text);
        priority.Add(&text, &real);
        priority.Add(&real, &real);
        grid.Resize(2, 3);
        auto put = [](const char* name, char* written) {
            if (!written) return;
            Put("dstext", name, std::string(written));
            MEM_FREE(written);
        };
        put("stack.txt", stack.WriteToString());
        put("queue.txt", queue.WriteToString());
        put("list.txt", list.WriteToString());
        put("map.txt", map.WriteToString());
        put("priority.txt", priority.WriteToString());
        put("grid.txt", grid.WriteToString());
        ScriptValue_Free(&text);
        // Texts that name sizes no text holds: the largest counts and sides, whose bytes pass
        // the 32-bit and the 64-bit range, and negative ones.
        const char* hostile[][2] = {
            {"grid-huge.txt", "59020000FFFFFF7FFFFFFF7F"},   {"grid-wide.txt", "59020000FFFFFF7F02000000"},
            {"grid-negative.txt", "5902000002000000FFFFFFFF"}, {"list-huge.txt", "2D010000FFFFFF7F"},
            {"stack-huge.txt", "65000000FFFFFF7F"},           {"queue-huge.txt", "C90000000000000000000000FFFFFF7F"},
            {"queue-inverted.txt", "C9000000000000000100000001000000"},
            {"priority-huge.txt", "F501000000000040"},        {"map-long-field.txt", "0:FFF0000000000000000000000000:3FF0"},
        };
        for (const auto& h : hostile) Put("dstext", h[0], std::string(h[1]));
    }

    // JSON texts and HTTP responses carrying them.
    {
        const char* json[] = {"{ \"a\": [1, 2.5, \"x\", { \"b\": null }], \"c\": true }", "[[[]]]",
                              "{ \"big\": 18446744073709551615, \"neg\": -1e308, \"s\": \"\\u00e9\\n\" }"};
        int k = 0;
        for (const char* j : json) {
            Put("json", "j" + std::to_string(k) + ".json", std::string(j));
            const std::string body = j;
            Put("http", "plain" + std::to_string(k) + ".txt",
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body);
            ++k;
        }
        Put("http", "chunked.txt",
            std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n\r\n"));
        Put("http", "notfound.txt", std::string("HTTP/1.0 404 Not Found\r\nConnection: close\r\n\r\nmissing"));
    }

    // A model file as d3d_model_save writes it.
    {
        CModel3D model;
        const float tri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        model.AddCommand(0, tri, 9);
        const std::string path = fuzz::Folder() + "/seed.d3d";
        if (model.Save(path.c_str())) Put("model", "seed.d3d", Slurp(path));
    }

    // A game file with an extension package of two files, functions and their arguments.
    {
        tavw::GameWriter w;
        tavw::ExtensionPackageInfo package;
        package.folder = "pkg";
        package.name = "pkg";
        tavw::ExtensionFileInfo gml;
        gml.fileName = "funcs.gml";
        gml.kind = 2;
        gml.functions.push_back({"pkg_double", 1, 2, 2, "pkg_double", {2}});
        tavw::ExtensionFileInfo lib;
        lib.fileName = "lib.so";
        lib.initFunction = "lib_init";
        lib.functions.push_back({"lib_sum", 2, 12, 2, "lib_sum", {2, 2}});
        lib.functions.push_back({"lib_name", 3, 12, 1, "lib_name", {1}});
        package.files = {gml, lib};
        w.Section<tavw::ExtensionSection>().packages = {package, tavw::ExtensionPackageInfo{false, "", "", {}}};
        std::vector<uint8_t> file;
        std::string error;
        if (w.Build(&file, &error)) Put("extension", "package.win", file);
    }

    // Images of every format decoded.
    {
        testimg::Pixels px = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0xFFFFFFFF};
        Put("image", "a.png", testimg::PNG(px, 2, 2));
        Put("image", "a.bmp", testimg::BMP24(px, 2, 2));
        Put("image", "a8.bmp", testimg::BMP8({0, 1, 2, 3}, 2, 2, {0, 0xFF0000, 0xFF00, 0xFF}));
        const uint32_t pal[4] = {0, 0xFF0000, 0xFF00, 0xFF};
        Put("image", "a.gif", testimg::GIF({{1, 2, 3, 0}, {3, 2, 1, 0}}, 2, 2, pal));
        std::vector<uint8_t> dds(128 + 8, 0);
        const uint32_t words[] = {0x20534444, 124, 0, 4, 4};  // "DDS ", header size, flags, height, width
        std::memcpy(dds.data(), words, sizeof words);
        const uint32_t pf[] = {32, 4, 0x31545844};  // pixel format: size, FOURCC, "DXT1"
        std::memcpy(dds.data() + 76, pf, sizeof pf);
        Put("image", "a.dds", dds);
    }

    // Compressed texture blocks: a size (8 x 8), a format byte and the blocks.
    {
        auto blocks = [](uint8_t format, std::vector<uint8_t> data) {
            std::vector<uint8_t> b = {7, 3, 7, 3, format};
            b.insert(b.end(), data.begin(), data.end());
            return b;
        };
        std::vector<uint8_t> etc;
        for (int i = 0; i < 4; ++i) etc.insert(etc.end(), {0x82, 0x46, 0xC0, 0x1D, 0x80, 0x02, 0x80, 0x10});
        Put("texblocks", "etc1.bin", blocks(0, etc));
        std::vector<uint8_t> pvr;
        for (int i = 0; i < 4; ++i) pvr.insert(pvr.end(), {0x55, 0x55, 0x55, 0x55, 0x01, 0xFC, 0x1F, 0x80});
        Put("texblocks", "pvrtc4.bin", blocks(1, pvr));
        Put("texblocks", "pvrtc2.bin", blocks(2, pvr));
        Put("texblocks", "twiddled-copy.bin", blocks(0x4C, pvr));
    }
    return 0;
}
