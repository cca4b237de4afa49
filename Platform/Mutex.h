// A named lock. All of the player's code runs on the main thread, so it never locks: the name
// is ignored, Lock always succeeds and Unlock does nothing.
#pragma once

class Mutex {
public:
    explicit Mutex(const char* name = nullptr) { (void)name; }
    bool Lock() { return true; }
    void Unlock() {}
};
