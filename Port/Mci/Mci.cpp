/*
 * Carries out media control command strings. Mci_SendString offers the text to the responder, then
 * Execute splits it into words and passes it to the CD checks, to OpenTrack or to the track its
 * alias names. A playing track owns an open file, an OpenAL source with its buffers and a thread
 * that decodes the next part into buffers already played. One mutex serialises the commands;
 * another in each track keeps its thread and a volume change apart. A track must be opened before
 * other commands can name it, and halting it joins the thread before the source and the file go.
 */
#include "Port/Mci/Mci.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kQueueBuffers = 4;
// About 190 ms of sound at 44.1 kHz per buffer: four of them ride out a refill thread that a
// loaded machine keeps waiting.
constexpr sf_count_t kBufferFrames = 8192;

// One opened alias. Before play, and again after Halt, it holds little more than its path and
// settings. The refill thread keeps a raw pointer to it, so it must stay at its address while that
// thread runs, which the unique_ptr in the table ensures.
struct Track {
    std::string path;
    bool repeat = false;
    float gain = 1.0f;
    // Playing: a source, its buffers, the open file and the refill thread exist.
    bool active = false;
    // Set by the refill thread when the last buffer has played. The track stays active until Halt,
    // so both flags are needed to tell playing from played out.
    std::atomic<bool> finished{false};
    std::atomic<bool> stop{false};
    std::mutex lock;  // the file and the source, between the thread and the commands
    SNDFILE* file = nullptr;
    SF_INFO info{};
    ALuint source = 0;
    ALuint buffers[kQueueBuffers] = {};
    bool ended = false;  // the file gave its last frame (no repeat)
    // Decoding space reused for each buffer: 8192 frames of stereo take 16384 samples.
    std::vector<short> pcm;
    std::thread thread;

    // A track still playing when the program ends without closing it: its thread is stopped
    // (OpenAL itself may already be gone, so its names are left to the library).
    ~Track() {
        // The loop reads the file, so the join comes before the close; destroying a thread that is
        // still joinable would also end the program. After Halt nothing is left to do here.
        stop = true;
        if (thread.joinable()) thread.join();
        if (file) sf_close(file);
    }
};

// Held for the whole of a command, so a pointer from Find stays valid while it is used. The refill
// threads never take it, which lets Halt join them while it is held.
std::mutex g_commands;
std::map<std::string, std::unique_ptr<Track>> g_tracks;  // by alias, lower case
MciResponder g_responder;

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Words separated by blanks; a word in double quotes keeps its blanks (the quotes dropped).
// False when a quote is not closed.
bool Split(const char* text, std::vector<std::string>* words, std::vector<bool>* quoted) {
    const char* p = text;
    while (*p) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        if (*p == '"') {
            // The next quote ends the word and no blank is needed after it, so "a"b gives the two
            // words a and b.
            const char* end = std::strchr(p + 1, '"');
            if (!end) return false;
            words->emplace_back(p + 1, end);
            quoted->push_back(true);
            p = end + 1;
            continue;
        }
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        words->emplace_back(start, p);
        quoted->push_back(false);
    }
    return true;
}

// The number of words must match exactly, so one extra word makes the form unknown. Only the given
// words are lowered; the expected ones must already be in lower case.
bool SameWords(const std::vector<std::string>& words, size_t from, std::initializer_list<const char*> expect) {
    if (words.size() != from + expect.size()) return false;
    size_t i = from;
    for (const char* e : expect)
        if (Lower(words[i++]) != e) return false;
    return true;
}

bool ReadInt(const std::string& s, long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // The whole word has to be a number: "-5" is accepted, "12x" stops at the x and is refused.
    if (*end) return false;
    *out = v;
    return true;
}

// OpenFile lets only one or two channels through, so whatever is not mono here is stereo.
ALenum Format(const Track& t) { return t.info.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

// Fills buffer b with the next part of the file; false when the file has no more to give.
bool Fill(Track& t, ALuint b) {
    if (t.ended) return false;
    const size_t want = size_t(kBufferFrames) * size_t(t.info.channels);
    if (t.pcm.size() < want) t.pcm.resize(want);
    sf_count_t got = sf_readf_short(t.file, t.pcm.data(), kBufferFrames);
    // Repeating rewinds only when a read gives nothing, so a short last part is queued at its own
    // length without padding. If the read after the rewind is empty too, the track ends instead of
    // trying forever.
    if (got <= 0 && t.repeat) {
        sf_seek(t.file, 0, SEEK_SET);
        got = sf_readf_short(t.file, t.pcm.data(), kBufferFrames);
    }
    if (got <= 0) {
        t.ended = true;
        return false;
    }
    // got counts frames, not samples: 8192 stereo frames are 8192 * 2 * 2 = 32768 bytes. OpenAL
    // copies them, so pcm is free for the next buffer.
    alBufferData(b, Format(t), t.pcm.data(), ALsizei(got * t.info.channels * ALsizei(sizeof(short))), t.info.samplerate);
    return true;
}

// One pass of the refill thread: processed buffers get the next part of the file, a source
// that ran dry while more is coming starts again, and the end of a track is noticed.
void Refill(Track& t) {
    std::lock_guard<std::mutex> g(t.lock);
    ALint processed = 0;
    alGetSourcei(t.source, AL_BUFFERS_PROCESSED, &processed);
    // A buffer that Fill has nothing for stays out of the queue, which is how the queue drains at
    // the end. Its name remains in t.buffers for Halt to delete.
    while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(t.source, 1, &b);
        if (Fill(t, b)) alSourceQueueBuffers(t.source, 1, &b);
    }
    ALint queued = 0, state = 0;
    alGetSourcei(t.source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(t.source, AL_SOURCE_STATE, &state);
    if (queued > 0 && state != AL_PLAYING) alSourcePlay(t.source);
    // The end of the file is not yet the end of the sound: when ended is set, up to three buffers,
    // about 560 ms at 44.1 kHz, can still be waiting to play.
    if (queued == 0 && t.ended) t.finished = true;
}

void RefillLoop(Track* t) {
    while (!t->stop) {
        Refill(*t);
        if (t->finished) break;
        // Short beside the 186 ms a full buffer lasts at 44.1 kHz, and it keeps the join in Halt
        // from waiting long.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Stops a playing track and frees what playing it took.
void Halt(Track& t) {
    if (!t.active) return;
    // The thread uses the source, the buffers and the file, so it is joined before any of them is
    // freed. t.lock must not be held across the join, as Refill may be waiting for it.
    t.stop = true;
    if (t.thread.joinable()) t.thread.join();
    alSourceStop(t.source);
    // OpenAL refuses to delete a buffer that is still queued on a source, so the stopped source
    // lets go of its queue first.
    alSourcei(t.source, AL_BUFFER, 0);
    alDeleteSources(1, &t.source);
    alDeleteBuffers(kQueueBuffers, t.buffers);
    sf_close(t.file);
    t.file = nullptr;
    t.source = 0;
    t.active = false;
    t.finished = false;
    t.stop = false;
    // Reset nowhere else: left set, it would make Fill refuse every buffer of the next play. The
    // path and the gain are kept, so a volume lasts over a stop.
    t.ended = false;
    t.pcm = std::vector<short>();
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Opens the file for decoding; 0 or the error.
uint32_t OpenFile(const std::string& path, SNDFILE** file, SF_INFO* info) {
    // A folder or a device counts as not found; a regular file that cannot be decoded is an
    // invalid file.
    if (!IsRegularFile(path)) return kMciErrFileNotFound;
    *info = SF_INFO{};
    *file = sf_open(path.c_str(), SFM_READ, info);
    if (!*file) return kMciErrInvalidFile;
    if ((info->channels != 1 && info->channels != 2) || info->samplerate <= 0) {
        sf_close(*file);
        *file = nullptr;
        return kMciErrInvalidFile;
    }
    return 0;
}

uint32_t Play(Track& t, bool repeat) {
    t.repeat = repeat;
    if (t.active) return 0;
    // Without a sound device the track is silent: nothing to play it on.
    if (!alcGetCurrentContext()) return 0;
    uint32_t err = OpenFile(t.path, &t.file, &t.info);
    if (err) return err;
    // alGetError keeps an error until it is read, so one left by earlier calls would be taken for
    // a failure of alGenSources.
    alGetError();
    alGenSources(1, &t.source);
    if (alGetError() != AL_NO_ERROR) {
        sf_close(t.file);
        t.file = nullptr;
        return kMciErrHardware;
    }
    alGenBuffers(kQueueBuffers, t.buffers);
    if (alGetError() != AL_NO_ERROR) {
        // Each failure undoes the steps before it and leaves active false, so a later Halt has
        // nothing to free.
        alDeleteSources(1, &t.source);
        sf_close(t.file);
        t.file = nullptr;
        return kMciErrHardware;
    }
    alSourcef(t.source, AL_GAIN, t.gain);
    // The source sits at the listener's own position, so a moving listener neither pans nor fades
    // mono music.
    alSourcei(t.source, AL_SOURCE_RELATIVE, AL_TRUE);
    // Up to four buffers are filled before the start, about 743 ms at 44.1 kHz. No thread runs
    // yet, so the lock is not needed.
    for (ALuint b : t.buffers)
        if (Fill(t, b)) alSourceQueueBuffers(t.source, 1, &b);
    alSourcePlay(t.source);
    t.active = true;
    t.finished = false;
    t.stop = false;
    // Started last, because the thread reads the flags and uses the source and the file from its
    // first pass.
    t.thread = std::thread(RefillLoop, &t);
    return 0;
}

Track* Find(const std::string& alias) {
    auto it = g_tracks.find(Lower(alias));
    return it == g_tracks.end() ? nullptr : it->second.get();
}

// "open \"path\" type mpegvideo alias NAME"
uint32_t OpenTrack(const std::vector<std::string>& w, const std::vector<bool>& q) {
    // Six words by position: open, the path, type, mpegvideo, alias and the name. The path must
    // have been in quotes, and the name must not.
    if (w.size() != 6 || !q[1] || Lower(w[2]) != "type" || Lower(w[3]) != "mpegvideo" || Lower(w[4]) != "alias")
        return kMciErrUnrecognizedKeyword;
    if (q[5] || w[5].empty()) return kMciErrMissingParameter;
    const std::string alias = Lower(w[5]);
    // Execute sends the word cdaudio to the CD checks before it looks up aliases, so a track of
    // that name could never be reached.
    if (alias == "cdaudio" || g_tracks.count(alias)) return kMciErrDuplicateAlias;
    SNDFILE* file = nullptr;
    SF_INFO info;
    // Opened only to report a bad file at once; Play opens it again by its path.
    if (uint32_t err = OpenFile(w[1], &file, &info)) return err;
    sf_close(file);
    auto t = std::make_unique<Track>();
    t->path = w[1];
    g_tracks[alias] = std::move(t);
    return 0;
}

uint32_t TrackCommand(Track& t, const std::string& verb, const std::vector<std::string>& w, std::string* reply) {
    if (verb == "play") {
        if (w.size() == 2) return Play(t, false);
        if (SameWords(w, 2, {"repeat"})) return Play(t, true);
        return kMciErrUnrecognizedKeyword;
    }
    if (verb == "stop" && w.size() == 2) {
        // Halt keeps no position, so stop and seek to start have the same effect: the next play
        // begins at the first frame.
        Halt(t);
        return 0;
    }
    if (verb == "seek" && SameWords(w, 2, {"to", "start"})) {
        Halt(t);
        return 0;
    }
    if (verb == "close" && w.size() == 2) {
        Halt(t);
        // This destroys the track t refers to, so t must not be used afterwards. Halt comes first
        // because the destructor does not delete the OpenAL names.
        g_tracks.erase(Lower(w[1]));
        return 0;
    }
    if (verb == "set") {
        // Accepted without effect, as no track command here takes or answers a time.
        if (SameWords(w, 2, {"time", "format", "milliseconds"}) || SameWords(w, 2, {"time", "format", "ms"}) ||
            SameWords(w, 2, {"seek", "exactly", "on"}) || SameWords(w, 2, {"seek", "exactly", "off"}))
            return 0;
        return kMciErrUnrecognizedKeyword;
    }
    if (verb == "setaudio") {
        long volume = 0;
        if (w.size() != 5 || Lower(w[2]) != "volume" || Lower(w[3]) != "to") return kMciErrUnrecognizedKeyword;
        if (!ReadInt(w[4], &volume)) return kMciErrBadInteger;
        // A volume of 1000 is a gain of 1.0 and 500 gives 0.5; negative values become 0.
        t.gain = volume < 0 ? 0.0f : float(double(volume) / 1000.0);
        // Without a source the gain is only stored, and the next Play applies it.
        if (t.active) {
            std::lock_guard<std::mutex> g(t.lock);
            alSourcef(t.source, AL_GAIN, t.gain);
        }
        return 0;
    }
    if (verb == "status" && SameWords(w, 2, {"mode"})) {
        *reply = t.active && !t.finished ? "playing" : "stopped";
        return 0;
    }
    return kMciErrUnrecognizedCommand;
}

// The CD functions' commands, each known by its form; the drive is never there.
bool IsCdCommand(const std::string& verb, const std::vector<std::string>& w) {
    // These helpers check only the form of a word. The values are dropped, since every known CD
    // command ends in the same hardware error.
    auto num = [&](size_t i) {
        long v;
        return i < w.size() && ReadInt(w[i], &v);
    };
    auto position = [&](size_t i) {
        if (i >= w.size()) return false;
        for (char c : w[i])
            if (!(c >= '0' && c <= '9') && c != ':') return false;
        return !w[i].empty();
    };
    if (verb == "open" || verb == "close" || verb == "stop" || verb == "pause") return w.size() == 2;
    // "from" alone takes a position with colons, such as 2:00:00:00, while "from 2 to 3" needs
    // plain integers.
    if (verb == "play")
        return w.size() == 2 || (w.size() == 4 && Lower(w[2]) == "from" && position(3)) ||
               (w.size() == 6 && Lower(w[2]) == "from" && num(3) && Lower(w[4]) == "to" && num(5));
    if (verb == "seek") return w.size() == 4 && Lower(w[2]) == "to" && position(3);
    if (verb == "status")
        return SameWords(w, 2, {"media", "present"}) || SameWords(w, 2, {"number", "of", "tracks"}) ||
               SameWords(w, 2, {"mode"}) || SameWords(w, 2, {"position"}) || SameWords(w, 2, {"length", "wait"}) ||
               (w.size() == 5 && Lower(w[2]) == "length" && Lower(w[3]) == "track" && num(4));
    if (verb == "set") {
        for (const char* f : {"tmsf", "ms", "milliseconds"})
            if (SameWords(w, 2, {"time", "format", f}) || SameWords(w, 2, {"time", "format", f, "wait"})) return true;
        return SameWords(w, 2, {"door", "open"}) || SameWords(w, 2, {"door", "closed"});
    }
    return false;
}

uint32_t Execute(const char* command, std::string* reply) {
    std::vector<std::string> w;
    std::vector<bool> q;
    if (!Split(command, &w, &q) || w.size() < 2 || q[0]) return kMciErrUnrecognizedCommand;
    const std::string verb = Lower(w[0]);
    // A quoted "cdaudio" is a file name, so it goes on to OpenTrack like any other path.
    if (!q[1] && Lower(w[1]) == "cdaudio")
        return IsCdCommand(verb, w) ? kMciErrHardware : kMciErrUnrecognizedCommand;
    if (verb == "open") return OpenTrack(w, q);
    if (q[1]) return kMciErrUnrecognizedCommand;
    Track* t = Find(w[1]);
    if (!t) {
        // A known verb with an unknown alias means that the device is not open; an unknown verb is
        // reported as such.
        static const char* const verbs[] = {"play", "stop", "seek", "close", "set", "setaudio", "status"};
        for (const char* v : verbs)
            if (verb == v) return kMciErrInvalidDeviceName;
        return kMciErrUnrecognizedCommand;
    }
    return TrackCommand(*t, verb, w, reply);
}

}  // namespace

uint32_t Mci_SendString(const char* command, char* reply, uint32_t replySize) {
    std::lock_guard<std::mutex> g(g_commands);
    std::string answer;
    uint32_t err = 0;
    std::optional<uint32_t> scripted;
    // Runs with g_commands held, so a responder must not call Mci_SendString, Mci_CloseAll or
    // Mci_SetResponder itself.
    if (g_responder) scripted = g_responder(command ? command : "", &answer);
    if (scripted) err = *scripted;
    else err = command ? Execute(command, &answer) : kMciErrUnrecognizedCommand;
    // A responder may answer an error together with a text; a failed real command always leaves
    // the reply empty.
    if (err && !scripted) answer.clear();
    if (reply && replySize > 0) {
        // One byte is kept for the terminator: "playing" needs a size of 8, and a size of 5 gives
        // "play".
        size_t n = std::min<size_t>(answer.size(), replySize - 1);
        std::memcpy(reply, answer.data(), n);
        reply[n] = 0;
    }
    return err;
}

bool Mci_GetErrorString(uint32_t error, char* text, uint32_t size) {
    const char* s = nullptr;
    switch (error) {
    case kMciErrUnrecognizedKeyword: s = "The specified command has an unrecognized keyword."; break;
    case kMciErrUnrecognizedCommand: s = "The specified command is not recognized."; break;
    case kMciErrHardware: s = "The device is not ready: there is no CD drive or no disc."; break;
    case kMciErrInvalidDeviceName: s = "The specified device is not open or is not recognized."; break;
    case kMciErrMissingParameter: s = "The specified command is missing a parameter."; break;
    case kMciErrFileNotFound: s = "The specified file cannot be found."; break;
    case kMciErrDuplicateAlias: s = "The specified alias is already in use."; break;
    case kMciErrBadInteger: s = "The specified integer is invalid."; break;
    case kMciErrInvalidFile: s = "The specified file cannot be played: its format is not supported."; break;
    default: break;
    }
    // Taken before the fallback text makes s non-null.
    const bool known = s != nullptr;
    if (!s) s = "Unknown error.";
    if (text && size > 0) {
        size_t n = std::min<size_t>(std::strlen(s), size - 1);
        std::memcpy(text, s, n);
        text[n] = 0;
    }
    return known;
}

void Mci_CloseAll() {
    std::lock_guard<std::mutex> g(g_commands);
    for (auto& [alias, t] : g_tracks) Halt(*t);
    g_tracks.clear();
}

void Mci_SetResponder(MciResponder responder) {
    std::lock_guard<std::mutex> g(g_commands);
    g_responder = std::move(responder);
}
