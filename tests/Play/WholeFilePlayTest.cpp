// The player's whole-file writes, played with the player program on packed games: killed at
// random moments while it rewrites a saved game, an INI file, a copied file and the high-score
// table, every file is afterwards the old one or the new one, whole, and the next start leaves
// no temporary of the killed run; on a full file system every writer keeps the old file and
// says so as its built-in does; a hard-linked file in the save area is refused by the file
// built-ins, the saved games and the digests, and neither a hard link nor a folder link that an
// outside process swaps in while the game works reaches anything outside.
#include "tests/Play/PlaySupport.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <random>

#include "Files/Base/Digest.h"
#include "Files/Base/FileReplace.h"

namespace fs = std::filesystem;

namespace {

// A game of one room holding one instance of its only object: its name (after "Tavelorin"),
// id and room speed, with the script and object sections given.
std::string Description(const std::string& name, int id, int speed, const std::string& sections) {
    return "[general]\nname = Tavelorin" + name + "\nconfig_name = Default\ngame_id = " + std::to_string(id) +
           "\nwidth = 160\nheight = 120\nwindow_flags = 0x20\nroom_order = 0\n\n[options]\nshow_errors = 0\n\n" + sections +
           "\n[room main]\nspeed = " + std::to_string(speed) + "\ninstance = 10 10 0 100001\n";
}

// Rewrites its files as fast as it can, then ends after 16 generations.
const std::string kKilledGame = Description("KilledWrites", 4245, 500, R"desc([script step]
if (phase == 0) {
    phase = 1
    if (file_exists("slot.sav")) { game_load("slot.sav"); return 0 }
    show_debug_message("start 0")
    phase = 2
}
if (phase == 1) { show_debug_message("start failed"); phase = 2 }
if (justsaved) { justsaved = 0; show_debug_message("start " + string(global.gen)) }
// Two generations a step, the copy once: most of the time goes to saves and INI files.
repeat (2) {
    global.gen += 1
    var g; g = string(global.gen)
    ini_open("gen.ini")
    ini_write_string("s", "v", g + global.pad + g)
    ini_close()
    if (global.gen mod 2) file_copy("src" + string(global.gen mod 4 div 2) + ".bin", "copy.bin")
    justsaved = 1
    game_save("slot.sav")
    justsaved = 0
    show_debug_message("wrote " + g)
    if (global.gen mod 16 == 0) { highscore_add(g + global.hpad, global.gen); show_debug_message("ending " + g); game_end(); break }
}

[object writer]
event_source = 0 0 "phase = 0; justsaved = 0; global.gen = 0; global.pad = string_repeat(\"p\", 1000000); global.hpad = string_repeat(\"h\", 200000)"
event_source = 3 0 "step()"
)desc");

// Writes each kind of whole file once: generation 1, or 2 when a save is there.
const std::string kFullDiskGame = Description("FullDisk", 4246, 30, R"desc([script writeall]
var gen; gen = 1 + file_exists("slot.sav")
global.gen = gen
show_debug_message("gen " + string(gen))
show_debug_message("save " + string(game_save("slot.sav")))
ini_open("opts.ini")
ini_write_real("s", "gen", gen)
ini_close()
show_debug_message("copy " + string(file_copy("src" + string(gen) + ".bin", "copy.bin")))
var m; m = d3d_model_create()
d3d_model_block(m, 0, 0, 0, gen, gen, gen, 1, 1)
show_debug_message("model " + string(d3d_model_save(m, "shape.d3d")))
highscore_add("gen" + string(gen), gen * 100)

[object writer]
event_source = 0 0 "writeall()"
event_source = 8 0 "draw_clear(make_color_rgb(global.gen * 100, 0, 0)); screen_save(\"shot.bmp\"); game_end()"
)desc");

// Reaches for files of the save area that have a second name outside it.
const std::string kHardLinkGame = Description("HardLinks", 4247, 30, R"desc([script probe]
show_debug_message("exists " + string(file_exists("linked.txt")) + " " + string(file_exists("plain.txt")))
show_debug_message("md5 [" + md5_file("linked.txt") + "] [" + md5_file("plain.txt") + "]")
show_debug_message("sha1 [" + sha1_file("linked.txt") + "]")
show_debug_message("text " + string(file_text_open_read("linked.txt")))
var t; t = file_text_open_append("linked.txt")
show_debug_message("append " + string(t))
if (t >= 0) { file_text_write_string(t, "appended"); file_text_close(t) }
var b; b = file_bin_open("linked.txt", 2)
show_debug_message("bin " + string(b))
if (b >= 0) { file_bin_write_byte(b, 65); file_bin_close(b) }
show_debug_message("copy " + string(file_copy("linked.txt", "copy.txt")))
ini_open("linked.ini")
show_debug_message("ini [" + ini_read_string("s", "k", "none") + "]")
ini_write_string("s", "k", "changed")
ini_close()
show_debug_message("save " + string(game_save("linked.sav")))
show_debug_message("load " + string(game_load("linked.sav")))
game_end()

[object prober]
event_source = 0 0 "probe()"
)desc");

// Appends to, writes into and reads one file of the save area as fast as it can for 2.5 s,
// saying so whenever what it read is the file outside.
const std::string kRaceGame = Description("LinkRace", 4249, 30, R"desc([script race]
if (global.start == 0) { global.start = current_time; show_debug_message("racing") }
var t, s;
repeat (100) {
    t = file_text_open_append("race.txt")
    if (t >= 0) { file_text_write_string(t, "x"); file_text_close(t) }
    t = file_text_open_read("race.txt")
    if (t >= 0) { s = file_text_read_string(t); file_text_close(t); if (string_pos("secret", s) > 0) show_debug_message("read outside: text") }
    t = file_bin_open("race.txt", 2)
    if (t >= 0) { if (file_bin_read_byte(t) == 115) show_debug_message("read outside: bin"); file_bin_write_byte(t, 66); file_bin_close(t) }
    ini_open("race.txt")
    if (ini_read_string("s", "k", "") == "secret") show_debug_message("read outside: ini")
    ini_close()
}
if (current_time - global.start > 2500) { show_debug_message("done"); game_end() }

[object racer]
event_source = 0 0 "global.start = 0"
event_source = 3 0 "race()"
)desc");

// Works in the folder "sub" of its save area by every road that takes a file or folder name
// for 2.5 s, saying so whenever what it sees or reads lies in the folder outside; counts the
// appends that got through.
const std::string kFolderRaceGame = Description("FolderRace", 4250, 30, R"desc([script race]
if (global.start == 0) { global.start = current_time; show_debug_message("racing") }
var t, s, m;
repeat (20) {
    t = file_text_open_append("sub/log.txt")
    if (t >= 0) { file_text_write_string(t, "x"); file_text_close(t); global.appends += 1 }
    t = file_text_open_read("sub/secret.txt")
    if (t >= 0) { s = file_text_read_string(t); file_text_close(t); if (s == "secret") show_debug_message("read outside: text") }
    t = file_bin_open("sub/bin.dat", 2)
    if (t >= 0) { file_bin_write_byte(t, 66); file_bin_close(t) }
    file_delete("sub/gone.txt")
    t = file_text_open_write("sub/gone.txt")
    if (t >= 0) { file_text_write_string(t, "again"); file_text_close(t) }
    file_rename("sub/a.txt", "sub/b.txt")
    file_rename("sub/b.txt", "sub/a.txt")
    directory_create("sub/deep/deeper")
    if (directory_exists("sub/onlyoutside")) show_debug_message("read outside: folder")
    if (file_find_first("sub/*.out", 0) != "") show_debug_message("read outside: search")
    file_find_close()
    if (file_copy("sub/secret.txt", "copy.txt") == 0) {
        t = file_text_open_read("copy.txt")
        if (t >= 0) { if (file_text_read_string(t) == "secret") show_debug_message("read outside: copy"); file_text_close(t) }
    }
    ini_open("sub/deep/opts.ini")
    ini_write_real("s", "k", global.appends)
    ini_close()
    m = d3d_model_create()
    d3d_model_block(m, 0, 0, 0, 1, 1, 1, 1, 1)
    d3d_model_save(m, "sub/shape.d3d")
    d3d_model_destroy(m)
    game_save("sub/slot.sav")
}
if (current_time - global.start > 2500) { show_debug_message("appends " + string(global.appends)); game_end() }

[object racer]
event_source = 0 0 "global.start = 0; global.appends = 0; global.spr = -1"
event_source = 3 0 "race()"
event_source = 8 0 "screen_save(\"sub/shot.bmp\"); if (global.spr < 0) { global.spr = sprite_create_from_screen(0, 0, 8, 8, 0, 0, 0, 0); global.back = background_create_from_screen(0, 0, 8, 8, 0, 0) } sprite_save(global.spr, 0, \"sub/spr.png\"); background_save(global.back, \"sub/back.png\")"
)desc");

// Names its files as the player names its temporaries, by every road that makes a name.
const std::string kTemporaryNamesGame = Description("TemporaryNames", 4248, 30, R"desc([script probe]
var f; f = file_text_open_write(".tavtmp-1-2-3")
show_debug_message("write " + string(f))
if (f >= 0) { file_text_write_string(f, "mine"); file_text_close(f) }
directory_create("sub")
f = file_bin_open("sub/.tavtmp-7-8-9", 1)
show_debug_message("bin " + string(f))
if (f >= 0) { file_bin_write_byte(f, 65); file_bin_close(f) }
f = file_text_open_write("keep.txt")
file_text_write_string(f, "kept")
file_text_close(f)
file_rename("keep.txt", "sub/.tavtmp-4-5-6")
ini_open(".tavtmp-2-3-4")
ini_write_string("s", "k", "v")
ini_close()
show_debug_message("copy " + string(file_copy("keep.txt", ".tavtmp-3-4-5")))
// Only the whole form is the player's.
f = file_text_open_write(".tavtmp-1-2")
file_text_write_string(f, "near")
file_text_close(f)
show_debug_message("exists " + string(file_exists(".tavtmp-1-2-3")) + string(file_exists("sub/.tavtmp-4-5-6")) + string(file_exists("keep.txt")) + string(file_exists(".tavtmp-1-2")))
game_end()

[object prober]
event_source = 0 0 "probe()"
)desc");

std::string Bytes(char c, size_t n) { return std::string(n, c); }

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Md5(const std::string& bytes) {
    MD5Context md5;
    MD5_Init(&md5);
    MD5_Update(&md5, bytes.data(), bytes.size());
    MD5_Final(&md5);
    char hex[33];
    MD5_Hex(&md5, hex);
    return hex;
}

// Every file below a folder (relative name -> bytes), folders left out.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = play::ReadFile(e.path().string());
    return out;
}

// The same as lines of name, size and MD5 digest, to compare and print.
std::vector<std::string> Summary(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : Files(folder)) out.push_back(name + " " + std::to_string(bytes.size()) + " " + Md5(bytes));
    return out;
}

// The names below a folder that are temporaries of whole-file writes.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (FileReplace_IsTemporaryName(e.path().filename().c_str())) out.push_back(e.path().filename().string());
    return out;
}

// The number after `prefix` in the last game line that starts with it, or `none`.
int LastNumber(const play::Lines& lines, const std::string& prefix, int none) {
    int n = none;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) n = std::atoi(l.c_str() + prefix.size());
    return n;
}

bool Has(const play::Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasStart(const play::Lines& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

// "hiscore.dat" read as the player writes it: the tag, the end offset equal to the length, and
// ten records that end exactly there. Names are the placeholder or the score and the padding.
std::string HighScoreFault(const std::string& file, const std::string& pad) {
    auto get32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(file[at + i])) << (8 * i);
        return v;
    };
    if (file.size() < 8 || file.compare(0, 4, "HISC") != 0) return "no tag";
    if (get32(4) != file.size()) return "end offset " + std::to_string(get32(4)) + " of " + std::to_string(file.size());
    size_t at = 8;
    for (int i = 0; i < 10; ++i) {
        if (file.size() - at < 4) return "cut in record " + std::to_string(i);
        const uint32_t n = get32(at);
        at += 4;
        if (file.size() - at < size_t(n) + 4) return "cut in record " + std::to_string(i);
        const std::string name = file.substr(at, n);
        at += n;
        const int32_t score = int32_t(get32(at));
        at += 4;
        if (name != "<nobody>" && name != std::to_string(score) + pad) return "record " + std::to_string(i) + " garbled";
    }
    return at == file.size() ? "" : "bytes after the records";
}

class WholeFilePlay : public play::PlayTest {
protected:
    // Plays a racing game on both executors while an outside thread repeats one swap as fast as
    // it can (until the game ends, 4 s at most): the game ends in order, the swap came often,
    // and no line of the game says it read something outside. prepare runs before each start,
    // check after each end.
    void RaceOnBothExecutors(const std::string& game, const std::function<void()>& prepare, const std::function<void()>& swap,
                             const std::function<void(const play::Lines&)>& check) {
        for (const char* exec : {"", "-oldexec"}) {
            SCOPED_TRACE(*exec ? exec : "VM");
            prepare();
            play::Player p;
            ASSERT_TRUE(p.Start(game, *exec ? std::vector<std::string>{exec} : std::vector<std::string>{}, home.path, dir.path));
            ASSERT_TRUE(p.WaitFor("racing", play::kStartSeconds)) << p.Output();
            std::atomic<bool> stop{false};
            long swaps = 0;
            std::thread swapper([&] {
                const auto until = play::Clock::now() + std::chrono::seconds(4);
                for (; !stop && play::Clock::now() < until; ++swaps) swap();
            });
            const int rc = p.Finish(play::kStartSeconds);
            stop = true;
            swapper.join();
            EXPECT_EQ(rc, 0) << p.Errors();
            EXPECT_GT(swaps, 100);
            const play::Lines lines = p.GameLines();
            for (const std::string& l : lines) EXPECT_EQ(l.rfind("read outside", 0), std::string::npos) << l;
            check(lines);
        }
    }
};

TEST_F(WholeFilePlay, KilledWhileWritingEveryFileIsOldOrNewAndNoTemporaryStays) {
    const std::string game = Pack(kKilledGame, "killed");
    const std::string save = home.path + "/TavelorinKilledWrites";
    fs::create_directories(save);
    const std::string src[2] = {Bytes('a', 2 << 20), Bytes('b', (2 << 20) + 7)};
    WriteFile(dir.path + "/src0.bin", src[0]);
    WriteFile(dir.path + "/src1.bin", src[1]);
    const std::string pad = Bytes('p', 1000000), hpad = Bytes('h', 200000);
    auto ini = [&](int gen) { return "[s]\r\nv=" + std::to_string(gen) + pad + std::to_string(gen) + "\r\n"; };

    // Before the first start: a temporary of a run that has ended, and one of a run that goes
    // on (this test program's own, as another player's would be).
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string dead = ".tavtmp-" + std::to_string(child) + "-1-0";
    WriteFile(save + "/" + dead, "cut");
    FileReplace live;
    ASSERT_NE(FileReplace_Begin(&live, (save + "/other.dat").c_str()), nullptr);
    const std::string liveName = fs::path(live.temp).filename().string();

    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::set<std::string> files = {"slot.sav", "gen.ini", "copy.bin", "hiscore.dat", "achievementcache.dat", liveName};
    int gen = 0, killedMidWrite = 0;
    constexpr int kKills = 16;
    for (int round = 0; round <= kKills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<std::string> options = round % 4 < 2 ? std::vector<std::string>{} : std::vector<std::string>{"-oldexec"};
        play::Player p;
        ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
        ASSERT_TRUE(p.WaitForStart("start ", play::kStartSeconds)) << p.Output() << p.Errors();
        // The saved game the killed run left loads, and it is the last one written or the one
        // being written.
        const int loaded = LastNumber(p.GameLines(), "start ", -1);
        ASSERT_FALSE(Has(p.GameLines(), "start failed")) << p.Output();
        EXPECT_TRUE(loaded == gen || loaded == gen + 1) << loaded << " after " << gen;
        gen = loaded;
        // Started, the player has removed what killed runs left; its own temporaries may be
        // there while it writes, and so may the other run's.
        for (const std::string& t : Temporaries(save))
            EXPECT_TRUE(t == liveName || t.rfind(".tavtmp-" + std::to_string(p.Pid()) + "-", 0) == 0) << t;
        EXPECT_TRUE(fs::exists(live.temp));
        if (round == kKills) break;  // the last start only shows what the last kill left

        if (round % 4 != 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        } else {
            // At the end of the run: "hiscore.dat" is written at shut-down.
            p.WaitForStart("ending ", play::kWaitSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 100));
        }
        p.Signal(SIGKILL);
        p.Finish();
        const play::Lines lines = p.GameLines();
        gen = LastNumber(lines, "wrote ", gen);
        killedMidWrite += !Temporaries(save).empty() && Temporaries(save) != std::vector<std::string>{liveName};

        for (const auto& [name, bytes] : Files(save)) {
            SCOPED_TRACE(name);
            if (name.rfind(".tavtmp-", 0) == 0) continue;
            EXPECT_TRUE(files.count(name)) << "a file of its own";
            if (name == "gen.ini") EXPECT_TRUE(bytes == ini(gen) || bytes == ini(gen + 1)) << bytes.size() << " after " << gen;
            if (name == "copy.bin") EXPECT_TRUE(bytes == src[0] || bytes == src[1]) << bytes.size();
            if (name == "hiscore.dat") EXPECT_EQ(HighScoreFault(bytes, hpad), "");
            if (name == "slot.sav") EXPECT_GT(bytes.size(), pad.size());
        }
    }
    EXPECT_GT(gen, 0) << "the runs wrote nothing";
    std::printf("%d of %d kills left a temporary\n", killedMidWrite, kKills);
    EXPECT_FALSE(fs::exists(save + "/" + dead));
    EXPECT_FALSE(FileReplace_Finish(&live, false));
}

// A small tmpfs mounted over a folder, in a mount namespace of this test program's own where it
// may have one, so that the mount never outlives the test.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& path, const std::string& size) : path_(path) {
        if (unshare(CLONE_NEWNS) == 0) mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        mounted_ = mount("tavfull", path.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

    // Fills the file system with one file until not a byte more fits.
    bool Fill(const std::string& name) {
        const int fd = open((path_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return false;
        const std::string block(65536, 'f');
        for (size_t chunk : {block.size(), size_t(4096), size_t(1)})
            while (write(fd, block.data(), chunk) > 0) {
            }
        const bool full = errno == ENOSPC;
        close(fd);
        return full;
    }

private:
    std::string path_;
    bool mounted_ = false;
    std::string error_;
};

TEST_F(WholeFilePlay, OnAFullFileSystemEveryWriterKeepsTheOldFileAndSaysSo) {
    SmallFileSystem disk(home.path, "2m");
    if (!disk.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (" << disk.Error() << "); run as root to test a full disk";
    const std::string game = Pack(kFullDiskGame, "full");
    const std::string save = home.path + "/TavelorinFullDisk";
    fs::create_directories(save);
    WriteFile(dir.path + "/src1.bin", Bytes('1', 5000));
    WriteFile(dir.path + "/src2.bin", Bytes('2', 9000));
    // The debugger's layout, and an achievement queue of one entry, both rewritten by every run.
    WriteFile(save + "/Debug.ini", "[MessagesWindow]\r\nVisible=true\r\nbottom=500\r\ntop=100\r\nleft=700\r\nright=1100\r\n");
    WriteFile(save + "/achievementcache.dat", std::string("\x01\0\0\0a\0\x05\0\0\0", 10));
    {
        play::Player p;
        ASSERT_TRUE(p.Start(game, {}, home.path, dir.path));
        ASSERT_EQ(p.Finish(play::kStartSeconds), 0) << p.Output() << p.Errors();
        EXPECT_EQ(play::Joined(p.GameLines()), play::Joined({"gen 1", "save -1", "copy 0", "model 1"})) << p.Output();
    }
    const auto files = Files(save);
    for (const char* name : {"slot.sav", "opts.ini", "copy.bin", "shape.d3d", "hiscore.dat", "shot.bmp", "Debug.ini"})
        EXPECT_TRUE(files.count(name)) << name;
    const std::vector<std::string> before = Summary(save);
    ASSERT_TRUE(disk.Fill("filler"));

    // Generation 2 on a full disk, with the debugger, whose layout is written at the end too.
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-debug"}, {"-debug", "-oldexec"}}) {
        SCOPED_TRACE(options.back());
        play::Player p;
        ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
        ASSERT_EQ(p.Finish(play::kStartSeconds), 0) << p.Output() << p.Errors();
        const play::Lines lines = p.GameLines();
        EXPECT_TRUE(Has(lines, "gen 2")) << p.Output();
        EXPECT_TRUE(HasStart(lines, "game_save - unable to write file ")) << p.Output();
        EXPECT_TRUE(Has(lines, "Unable to write INI file opts.ini")) << p.Output();
        EXPECT_TRUE(Has(lines, "copy -1")) << p.Output();
        EXPECT_TRUE(Has(lines, "model 0")) << p.Output();
        EXPECT_EQ(Summary(save), before) << "every file as the first run left it, and no temporary";
    }
}

TEST_F(WholeFilePlay, HardLinkedFilesOfTheSaveAreaAreRefused) {
    const std::string game = Pack(kHardLinkGame, "links");
    const std::string save = home.path + "/TavelorinHardLinks";
    fs::create_directories(save);
    game::TempDir outside;
    const std::map<std::string, std::string> secrets = {
        {"secret.txt", "outside text"}, {"secret.ini", "[s]\r\nk=outside\r\n"}, {"secret.sav", "not a saved game"}};
    for (const auto& [name, bytes] : secrets) WriteFile(outside.path + "/" + name, bytes);
    for (const auto& [from, to] : {std::pair<const char*, const char*>{"secret.txt", "linked.txt"},
                                   {"secret.ini", "linked.ini"}, {"secret.sav", "linked.sav"}})
        ASSERT_EQ(link((outside.path + "/" + from).c_str(), (save + "/" + to).c_str()), 0) << strerror(errno);
    WriteFile(save + "/plain.txt", "outside text");

    ExpectLinesOnBothExecutors(game, {"exists 0 1", "md5 [] [" + Md5("outside text") + "]", "sha1 []",
                                      "ERROR!!! :: Failed to open file: linked.txt", "text -1", "append -1",
                                      "Error opening binary file linked.txt", "bin -1",
                                      "Unable to open source file linked.txt", "copy -1", "ini [none]",
                                      "Unable to write INI file linked.ini", "game_save - unable to write file linked.sav",
                                      "save -1", "game_load - unable to find file linked.sav", "load 0"});
    for (const auto& [name, bytes] : secrets) EXPECT_EQ(play::ReadFile(outside.path + "/" + name), bytes) << name;
    EXPECT_FALSE(fs::exists(save + "/copy.txt"));
}

// The start-up sweep removes what has the form of a temporary of a run that ended: game code
// can make no such name, so the game's own files never go with them.
TEST_F(WholeFilePlay, GameCodeCannotNameAFileAsThePlayersTemporaries) {
    const std::string game = Pack(kTemporaryNamesGame, "temporaries");
    const std::string save = home.path + "/TavelorinTemporaryNames";
    ExpectLinesOnBothExecutors(game, {"write -1",
                                      "Error opening binary file sub/.tavtmp-7-8-9", "bin -1",
                                      "Unable to write INI file .tavtmp-2-3-4", "copy -1", "exists 0011"});
    EXPECT_EQ(Temporaries(save), std::vector<std::string>{});
    EXPECT_EQ(play::ReadFile(save + "/keep.txt"), "kept");
    EXPECT_EQ(play::ReadFile(save + "/.tavtmp-1-2"), "near");
}

// While the game appends to and reads a file of its save area, an outside process swaps that
// name between a file of its own and a hard link to a file outside, as fast as it can: the
// game never reads the file outside, and that file never changes.
TEST_F(WholeFilePlay, AHardLinkSwappedInWhileTheGameOpensItsFileReachesNothingOutside) {
    const std::string game = Pack(kRaceGame, "race");
    const std::string save = home.path + "/TavelorinLinkRace";
    fs::create_directories(save);
    game::TempDir outside;
    const std::string secret = outside.path + "/secret.txt", secretBytes = "secret\r\n[s]\r\nk=secret\r\n";
    WriteFile(secret, secretBytes);
    const std::string name = save + "/race.txt", linked = save + "/race.lnk", fresh = save + "/race.new";
    RaceOnBothExecutors(
        game,
        [&] {
            fs::remove(name);  // it may still be the other name of the file outside
            WriteFile(name, "plain\r\n[s]\r\nk=plain\r\n");
        },
        [&] {
            if (link(secret.c_str(), linked.c_str()) == 0) rename(linked.c_str(), name.c_str());
            WriteFile(fresh, "plain\r\n[s]\r\nk=plain\r\n");
            rename(fresh.c_str(), name.c_str());
        },
        [&](const play::Lines& lines) {
            EXPECT_TRUE(Has(lines, "done"));
            EXPECT_EQ(play::ReadFile(secret), secretBytes);
        });
}

// While the game works in a folder of its save area, an outside process swaps that folder for
// a link to a folder outside and back, as fast as it can: no road of game code changes, makes
// or removes anything in the folder outside, or reads or lists anything of it.
TEST_F(WholeFilePlay, AFolderSwappedForALinkWhileTheGameWorksInItReachesNothingOutside) {
    const std::string game = Pack(kFolderRaceGame, "folderrace");
    const std::string save = home.path + "/TavelorinFolderRace";
    game::TempDir outside;
    for (const char* name : {"secret.txt", "gone.txt", "a.txt", "log.txt", "secret.out"}) WriteFile(outside.path + "/" + name, "secret");
    fs::create_directories(outside.path + "/onlyoutside");
    const std::vector<std::string> before = Summary(outside.path);
    auto entries = [](const std::string& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(folder)) out.insert(fs::relative(e.path(), folder).string());
        return out;
    };
    const std::set<std::string> names = entries(outside.path);
    const std::string sub = save + "/sub", other = save + "/other";
    RaceOnBothExecutors(
        game,
        [&] {
            fs::remove_all(save);
            fs::create_directories(sub);
            for (const char* name : {"secret.txt", "gone.txt", "a.txt"}) WriteFile(sub + "/" + name, "plain");
            fs::create_directory_symlink(outside.path, other);
        },
        [&] { renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE); },
        [&](const play::Lines& lines) {
            // The game did get its work done while the folder was its own.
            EXPECT_GT(LastNumber(lines, "appends ", 0), 0);
            const std::string own = fs::is_symlink(sub) ? other : sub;
            for (const char* made : {"log.txt", "bin.dat", "deep/opts.ini", "shape.d3d", "slot.sav", "shot.bmp", "spr.png", "back.png"})
                EXPECT_TRUE(fs::is_regular_file(own + "/" + made)) << made;
            // A rename back refused while the folder was away leaves the file renamed once.
            EXPECT_NE(fs::exists(own + "/a.txt"), fs::exists(own + "/b.txt"));
            EXPECT_EQ(Summary(outside.path), before);
            EXPECT_EQ(entries(outside.path), names);
        });
}

}  // namespace
