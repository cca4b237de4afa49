// Random programs on every executor of the player for as long as it is given: each batch of
// generated programs is packed into one game, played on the VM (with and without its
// shortcuts, with and without -trace) and on the tree executor, and the consoles compared
// (tests/Engine/ExecDiff.h). A batch that differs is played again program by program, and the
// first program that differs alone is written to the findings folder.
//   execdiff --player PATH [--seconds N] [--seed FIRST] [--count N] [--per-game N] [--out DIR]
//   execdiff --print SEED   (the program of one seed, to study a difference)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/Engine/ExecDiff.h"

int main(int argc, char** argv) {
    std::string player, out = ".";
    double seconds = 60;
    uint64_t seed = 1, count = 0;
    int perGame = 8;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--player") player = value();
        else if (a == "--seconds") seconds = std::atof(value());
        else if (a == "--seed") seed = std::strtoull(value(), nullptr, 10);
        else if (a == "--count") count = std::strtoull(value(), nullptr, 10);
        else if (a == "--per-game") perGame = std::max(1, std::atoi(value()));
        else if (a == "--out") out = value();
        else if (a == "--print") {
            std::printf("%s", execdiff::Describe(execdiff::Generate(std::strtoull(value(), nullptr, 10))).c_str());
            return 0;
        }
        else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (player.empty()) {
        std::fprintf(stderr, "usage: execdiff --player PATH [--seconds N] [--seed FIRST] [--count N] [--per-game N] [--out DIR]\n");
        return 2;
    }
    std::filesystem::create_directories(out);
    char buf[] = "/tmp/tav_execdiff_XXXXXX";
    const std::string dir = mkdtemp(buf);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint64_t done = 0, findings = 0;
    while ((count ? done < count : std::chrono::steady_clock::now() < end)) {
        std::vector<execdiff::Program> batch;
        for (int i = 0; i < perGame; ++i) batch.push_back(execdiff::Generate(seed + done + static_cast<uint64_t>(i)));
        done += static_cast<uint64_t>(perGame);
        if (execdiff::CheckPrograms(batch, player, dir).empty()) continue;
        for (const execdiff::Program& p : batch) {
            const std::string report = execdiff::CheckPrograms({p}, player, dir);
            if (report.empty()) continue;
            ++findings;
            const std::string file = out + "/execdiff-" + std::to_string(p.seed) + ".txt";
            std::ofstream(file) << report;
            std::printf("seed %llu differs: %s\n", static_cast<unsigned long long>(p.seed), file.c_str());
            break;
        }
    }
    std::filesystem::remove_all(dir);
    std::printf("execdiff: %llu programs from seed %llu, %llu differing\n", static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(findings));
    return findings ? 1 : 0;
}
