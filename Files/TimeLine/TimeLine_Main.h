// Time lines: resources of moments (event code at a step number). An instance that runs a time
// line advances its position by its speed every step, and every moment the position passes is
// performed for that instance.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/DataFile/FileView.h"

class CEvent;
class CInstance;

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // Reads the record at rec of the chunk. False for a record that does not fit, moments out
    // of ascending order (refused with the time line's name and the two steps), or a moment
    // whose event cannot be bound.
    bool Load(FileView& chunk, uint64_t rec, bool hasBytecode, const char* name);
    bool CompileMoments(bool hasBytecode);
    int32_t GetMomentCount() const { return static_cast<int32_t>(steps_.size()); }
    int32_t GetMomentTime(int32_t k) const;
    CEvent* GetMomentEvent(int32_t k) const;
    int32_t FindMomentForward(double position) const;
    int32_t FindMomentBackward(double position) const;
    int32_t FindMomentIndex(int32_t step) const;
    void DeleteMoment(int32_t step);
    void Clear();

private:
    std::vector<int32_t> steps_;
    std::vector<CEvent*> events_;  // owned
};

void TimeLine_Init();
// The time-line chunk. False (table left empty) for a list or record that does not fit.
bool TimeLine_Load(FileView chunk, bool hasBytecode);
bool TimeLine_Prepare(bool hasBytecode);
bool TimeLine_Exists(int32_t index);
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_FindByName(const char* name);
CTimeLine* TimeLine_Get(int32_t index);
bool TimeLine_Delete(int32_t index);
int32_t TimeLine_Add();
// Hands the moment lookup to the event layer.
void TimeLine_InstallHooks();

// Advances one instance's time line by its speed and performs the moments passed. The time
// line is fetched again by index after every moment, so a moment that deletes or clears its
// own time line ends the range there; what a running moment deletes is freed once it is done.
void TimeLine_Advance(CInstance* instance);
