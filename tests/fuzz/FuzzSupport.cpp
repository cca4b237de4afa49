/*
 * Builds a small game in memory, one object and two rooms, from script text for its create and
 * step events. The shorter overloads only choose whether events stay source text or become
 * compiled code entries; the four-argument one does the work. An empty result means compiling or
 * building failed.
 */
#include "FuzzSupport.h"

#include "writer/GameWriter.h"
#include "writer/ObjectRoomWriter.h"
#include "writer/ScriptCode.h"

namespace fuzz {

std::vector<uint8_t> PackGame(const std::string& create, const std::string& step,
                              const std::function<void(tavw::GameWriter&)>& more) {
    return PackGame(create, step, more, false);
}

std::vector<uint8_t> PackBytecodeGame(const std::string& create, const std::string& step) {
    return PackGame(create, step, nullptr, true);
}

std::vector<uint8_t> PackGame(const std::string& create, const std::string& step,
                              const std::function<void(tavw::GameWriter&)>& more, bool bytecode) {
    tavw::GameWriter w;
    w.General().gameName = "TavelorinFuzz";
    tavw::ObjectDesc o;
    o.name = "fuzzed";
    tavw::ObjectEventDesc e;
    e.type = 0;
    e.number = 0;
    // Bytecode games carry each event's code as an entry of the code chunk, compiled by the
    // player's own compiler.
    auto code = [&](const std::string& source, tavw::ObjectEventDesc* ev) {
        if (!bytecode) {
            ev->source = source;
            return true;
        }
        tavw::Asm words;
        std::string error;
        if (!tavw::CompileScript(source, {}, &words, &error)) return false;
        // Named by event type, so create gives fuzzed_0 and step fuzzed_3, which keeps the two
        // entries distinct.
        ev->codeEntry = w.AddCode("fuzzed_" + std::to_string(ev->type), words);
        return true;
    };
    if (bytecode) tavw::ScriptCode_Prepare();
    if (!code(create, &e)) return {};
    o.events.push_back(e);
    // The copy in o.events is kept while e is reused: its source or code entry is overwritten and
    // number stays 0.
    if (!step.empty()) {
        e.type = 3;
        if (!code(step, &e)) return {};
        o.events.push_back(e);
    }
    w.Section<tavw::ObjectSection>().Add(o);
    // Only the first room gets the instance; i = 1 adds an empty one.
    for (int i = 0; i < 2; ++i) {
        tavw::RoomDesc r;
        r.name = i ? "second" : "first";
        r.speed = 1000;
        if (i == 0) {
            tavw::RoomInstanceDesc in;
            in.object = 0;
            in.id = 100001;
            r.instances.push_back(in);
        }
        w.General().roomOrder.push_back(w.Section<tavw::RoomSection>().Add(r));
    }
    w.General().lastInstanceId = 100001;
    // Runs last, so more finds the object and both rooms already in the writer.
    if (more) more(w);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!w.Build(&bytes, &error)) bytes.clear();
    return bytes;
}

}  // namespace fuzz
