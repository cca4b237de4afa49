// Motion-planning grids: a rectangle of the room cut into cells that are free (0) or forbidden
// (-1), searched breadth-first for a way between two points, with or without diagonal moves.
// The answer is written into a path.
#pragma once
#include <cstdint>

class CInstance;
class CPath;

// A grid never holds more cells than this (4 bytes each).
constexpr int64_t kMaxGridCells = int64_t(1) << 24;

class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    int32_t left, top, cellWidth, cellHeight, hcells, vcells;
    // Column by column: cell (i, j) is cells[i * vcells + j].
    int32_t* cells;
};

// -1 (and no grid) when a cell size or count is below 1 or there would be more than
// kMaxGridCells cells.
int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
void MotionGrid_Destroy(int32_t grid);
CGrid* MotionGrid_Get(int32_t grid);
void MotionGrid_ClearAll(int32_t grid);
void MotionGrid_ClearCell(int32_t grid, int32_t h, int32_t v);
void MotionGrid_AddCell(int32_t grid, int32_t h, int32_t v);
void MotionGrid_ClearRectangle(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddRectangle(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddInstance(int32_t grid, CInstance* instance, bool precise);
// True when a way was found; the path then runs from the start through the centres of the
// cells between to the goal. A failed search leaves the path as it was.
bool MotionGrid_Path(int32_t grid, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);
void MotionGrid_Draw(int32_t grid);
void MotionGrid_FreeAll();
