// What path following needs of a path: whether it exists, its length, whether it is closed and
// the point at a fraction of its length. The path module installs these; until it does, no path
// exists and instances follow nothing.
#pragma once
#include <cstdint>

struct PathFollowService {
    bool (*exists)(int32_t path);
    double (*length)(int32_t path);
    bool (*closed)(int32_t path);
    // x, y and the speed factor (100 = normal speed) at fraction t of the length; t outside
    // 0..1 gives the nearer end.
    void (*position)(int32_t path, double t, double* x, double* y, double* speedFactor);
};

void Path_SetFollowService(const PathFollowService& service);
const PathFollowService& Path_GetFollowService();
