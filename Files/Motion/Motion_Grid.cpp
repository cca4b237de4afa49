/*
 * Keeps a table of grids whose cells are free or forbidden and finds paths through them for the
 * motion built-ins. A path request turns room coordinates into cells, spreads numbered marks
 * breadth-first from the start until the goal is reached, then follows falling marks back and
 * reverses the collected points. The marks are written into the grid's own cells, so they must be
 * wiped after a search and before anything else reads the grid. All searches share one queue, so
 * only one can run at a time.
 */
#include "Files/Motion/Motion_Grid.h"

#include <algorithm>
#include <vector>

#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Object/Instance.h"
#include "Files/Path/Path_Class.h"
#include "Files/Run/Run_Steps.h"

namespace {

// Owns the grids, and the position in the table is the index that scripts hold. Destroying a grid
// leaves a null slot so that the other indices stay valid; a later grid may take the slot over.
std::vector<CGrid*> g_grids;

// The breadth-first queue shared by every search: a ring whose capacity is a power of two,
// doubled when full, so a search allocates nothing once it has grown.
struct SearchQueue {
    std::vector<int32_t> ring;
    size_t read = 0, write = 0;

    // Only the positions go back to the start; the ring keeps the size it has grown to.
    void Reset() { read = write = 0; }
    bool Empty() const { return read == write; }
    void Push(int32_t cell) {
        if (ring.empty()) ring.resize(4096);
        const size_t mask = ring.size() - 1;
        // One slot always stays unused, because read equal to write already means empty. A ring of
        // 4096 thus holds 4095 cells and the next push doubles it. The cells are copied in queue
        // order, so that they start at 0 again.
        if (((write + 1) & mask) == read) {
            std::vector<int32_t> bigger(ring.size() * 2);
            size_t n = 0;
            for (size_t i = read; i != write; i = (i + 1) & mask) bigger[n++] = ring[i];
            ring.swap(bigger);
            read = 0;
            write = n;
        }
        ring[write] = cell;
        write = (write + 1) & (ring.size() - 1);
    }
    // Does not check for an empty queue; the caller asks Empty first.
    int32_t Pop() {
        const int32_t cell = ring[read];
        read = (read + 1) & (ring.size() - 1);
        return cell;
    }
} g_queue;

// The columns and rows a room rectangle covers, clipped to the grid; false when none.
bool Covered(const CGrid& g, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t* c0, int32_t* r0, int32_t* c1,
             int32_t* r1) {
    // Truncating division: a coordinate less than one cell outside still maps to 0.
    int64_t a = (std::min(x1, x2) - g.left) / g.cellWidth, b = (std::max(x1, x2) - g.left) / g.cellWidth;
    int64_t c = (std::min(y1, y2) - g.top) / g.cellHeight, d = (std::max(y1, y2) - g.top) / g.cellHeight;
    a = std::max<int64_t>(a, 0), c = std::max<int64_t>(c, 0);
    b = std::min<int64_t>(b, g.hcells - 1), d = std::min<int64_t>(d, g.vcells - 1);
    // After clipping, a range that lies wholly off one side has its ends crossed. With top 0 and
    // height 32, rows from -70 to -40 give -2 and -1, clipped to 0 and -1, so nothing is covered.
    if (a > b || c > d) return false;
    *c0 = int32_t(a), *c1 = int32_t(b), *r0 = int32_t(c), *r1 = int32_t(d);
    return true;
}

void FillRectangle(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    CGrid* g = MotionGrid_Get(grid);
    int32_t c0, r0, c1, r1;
    if (!g || !Covered(*g, x1, y1, x2, y2, &c0, &r0, &c1, &r1)) return;
    // Cells are stored column by column: the index is column times vcells plus row.
    for (int32_t i = c0; i <= c1; ++i)
        for (int32_t j = r0; j <= r1; ++j) g->cells[int64_t(i) * g->vcells + j] = value;
}

void SetCell(int32_t grid, int32_t h, int32_t v, int32_t value) {
    CGrid* g = MotionGrid_Get(grid);
    if (g && h >= 0 && h < g->hcells && v >= 0 && v < g->vcells) g->cells[int64_t(h) * g->vcells + v] = value;
}

// The right and bottom edges are exclusive. The products are 64-bit, so a large grid far from the
// origin cannot overflow.
bool Inside(const CGrid& g, int64_t x, int64_t y) {
    return x >= g.left && x < g.left + int64_t(g.cellWidth) * g.hcells && y >= g.top &&
           y < g.top + int64_t(g.cellHeight) * g.vcells;
}

// The search proper, on marks; answers the goal cell's index or -1.
int64_t Search(CGrid& g, int32_t start, int32_t goal, bool diagonal) {
    int32_t* m = g.cells;
    const int32_t v = g.vcells;
    // In the cells 0 is free, a negative value forbidden and a positive value a search mark. The
    // start gets 1, so it is not entered again, and each further cell gets one more than the cell
    // it was reached from.
    m[start] = 1;
    g_queue.Push(start);
    while (!g_queue.Empty()) {
        const int32_t cell = g_queue.Pop();
        if (cell == goal) return cell;
        // With 10 rows, cell 23 is column 2, row 3; its neighbours are 13 to the left, 33 to the
        // right, 22 above and 24 below.
        const int32_t x = cell / v, y = cell % v;
        const int32_t mark = m[cell] + 1;
        // All neighbours are judged before any is marked.
        const bool l = x > 0 && m[cell - v] == 0, r = x < g.hcells - 1 && m[cell + v] == 0;
        const bool u = y > 0 && m[cell - 1] == 0, d = y < v - 1 && m[cell + 1] == 0;
        // A diagonal move needs both straight neighbours beside it to be free and unmarked, so it
        // never cuts the corner of a forbidden cell. Those two tests also come first because they
        // keep the diagonal index inside the grid.
        const bool dl = diagonal && d && l && m[cell - v + 1] == 0, ul = diagonal && u && l && m[cell - v - 1] == 0;
        const bool dr = diagonal && d && r && m[cell + v + 1] == 0, ur = diagonal && u && r && m[cell + v - 1] == 0;
        auto visit = [&](bool ok, int32_t at) {
            if (!ok) return;
            // A cell is marked when it is queued, not when it is taken out, so no cell enters the
            // queue twice.
            m[at] = mark;
            g_queue.Push(at);
        };
        visit(l, cell - v);
        visit(r, cell + v);
        visit(u, cell - 1);
        visit(d, cell + 1);
        visit(dl, cell - v + 1);
        visit(ul, cell - v - 1);
        visit(dr, cell + v + 1);
        visit(ur, cell + v - 1);
    }
    // The queue ran empty, so the goal is cut off from the start.
    return -1;
}

// From the goal back to the start, adding the centres of the cells between.
void WalkBack(const CGrid& g, CPath* path, int32_t start, int32_t goal, bool diagonal) {
    const int32_t* m = g.cells;
    const int32_t v = g.vcells;
    int32_t cell = goal;
    while (cell != start) {
        // The step back goes to a neighbour whose mark is exactly one lower, so a goal marked 4
        // passes through 3 and 2 to the start at 1. Straight steps are tried before diagonal ones.
        const int32_t x = cell / v, y = cell % v, want = m[cell] - 1;
        auto is = [&](int32_t dx, int32_t dy) {
            const int32_t nx = x + dx, ny = y + dy;
            return nx >= 0 && nx < g.hcells && ny >= 0 && ny < v && m[nx * v + ny] == want;
        };
        // A diagonal step back never cuts the corner of a forbidden cell either.
        auto diag = [&](int32_t dx, int32_t dy) {
            return diagonal && is(dx, dy) && m[(x + dx) * v + y] >= 0 && m[x * v + y + dy] >= 0;
        };
        int32_t dx = 0, dy = 0;
        if (is(-1, 0)) dx = -1;
        else if (is(1, 0)) dx = 1;
        else if (is(0, -1)) dy = -1;
        else if (is(0, 1)) dy = 1;
        else if (diag(-1, 1)) dx = -1, dy = 1;
        else if (diag(1, 1)) dx = 1, dy = 1;
        else if (diag(-1, -1)) dx = -1, dy = -1;
        else if (diag(1, -1)) dx = 1, dy = -1;
        else return;  // cannot happen: the cell's own predecessor always qualifies
        cell = (x + dx) * v + (y + dy);
        // The centre of the start cell is left out, as is that of the goal cell, because the
        // caller adds the exact start and goal points itself.
        if (cell == start) break;
        path->AddPoint(float(g.left + int64_t(x + dx) * g.cellWidth + g.cellWidth / 2),
                       float(g.top + int64_t(y + dy) * g.cellHeight + g.cellHeight / 2), 100.0f);
    }
}

}  // namespace

CGrid::CGrid(int32_t l, int32_t t, int32_t h, int32_t v, int32_t cw, int32_t ch)
    : left(l), top(t), cellWidth(cw), cellHeight(ch), hcells(h), vcells(v), cells(new int32_t[size_t(int64_t(h) * v)]()) {}

CGrid::~CGrid() { delete[] cells; }

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight) {
    // The sizes are checked before the constructor allocates, with the product taken in 64 bits,
    // so an oversized grid is refused with -1 instead of wrapping round to a small one.
    if (hcells < 1 || vcells < 1 || cellWidth < 1 || cellHeight < 1 || int64_t(hcells) * vcells > kMaxGridCells) return -1;
    auto* g = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
    for (size_t i = 0; i < g_grids.size(); ++i)
        if (!g_grids[i]) {
            g_grids[i] = g;
            return int32_t(i);
        }
    g_grids.push_back(g);
    return int32_t(g_grids.size() - 1);
}

// Answers null for a negative index, one past the table and a destroyed grid, and the functions
// taking an index rely on that to do nothing for a bad one.
CGrid* MotionGrid_Get(int32_t grid) {
    return grid >= 0 && size_t(grid) < g_grids.size() ? g_grids[size_t(grid)] : nullptr;
}

void MotionGrid_Destroy(int32_t grid) {
    if (!MotionGrid_Get(grid)) return;
    delete g_grids[size_t(grid)];
    g_grids[size_t(grid)] = nullptr;
}

void MotionGrid_ClearAll(int32_t grid) {
    if (CGrid* g = MotionGrid_Get(grid)) std::fill(g->cells, g->cells + int64_t(g->hcells) * g->vcells, 0);
}

void MotionGrid_ClearCell(int32_t grid, int32_t h, int32_t v) { SetCell(grid, h, v, 0); }
void MotionGrid_AddCell(int32_t grid, int32_t h, int32_t v) { SetCell(grid, h, v, -1); }
void MotionGrid_ClearRectangle(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    FillRectangle(grid, x1, y1, x2, y2, 0);
}
void MotionGrid_AddRectangle(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    FillRectangle(grid, x1, y1, x2, y2, -1);
}

void MotionGrid_AddInstance(int32_t grid, CInstance* inst, bool precise) {
    CGrid* g = MotionGrid_Get(grid);
    if (!g || !inst) return;
    // The box is read directly below, so it has to be brought up to date first.
    inst->RefreshBoundingBox();
    int32_t c0, r0, c1, r1;
    if (!Covered(*g, inst->bbox_left, inst->bbox_top, inst->bbox_right, inst->bbox_bottom, &c0, &r0, &c1, &r1)) return;
    for (int32_t i = c0; i <= c1; ++i)
        for (int32_t j = r0; j <= r1; ++j) {
            int32_t& cell = g->cells[int64_t(i) * g->vcells + j];
            if (!precise) {
                cell = -1;
                continue;
            }
            // A cell that is already forbidden stays so, which saves the costlier collision test.
            if (cell < 0) continue;
            const double x = g->left + double(i) * g->cellWidth, y = g->top + double(j) * g->cellHeight;
            // The rectangle ends on the cell's last pixel: a 32 wide cell at 64 is tested from 64
            // to 95, so an instance touching only the next cell does not block this one.
            if (inst->CollisionRectangle(x, y, x + g->cellWidth - 1, y + g->cellHeight - 1, true)) cell = -1;
        }
}

bool MotionGrid_Path(int32_t grid, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal) {
    CGrid* g = MotionGrid_Get(grid);
    if (!g || !path) return false;
    // A search that finds its goal leaves cells waiting in the shared queue, and they must not
    // leak into this one.
    g_queue.Reset();
    // This has to come before the divisions below, which truncate and would map a point just left
    // of or above the grid to cell 0.
    if (!Inside(*g, xs, ys) || !Inside(*g, xg, yg)) return false;
    const int32_t v = g->vcells;
    // With the corner at 0, cells of 32 and 10 rows, the point (70, 100) is column 2, row 3, so
    // its index is 23.
    const int32_t start = int32_t((int64_t(xs) - g->left) / g->cellWidth) * v + int32_t((int64_t(ys) - g->top) / g->cellHeight);
    const int32_t goal = int32_t((int64_t(xg) - g->left) / g->cellWidth) * v + int32_t((int64_t(yg) - g->top) / g->cellHeight);
    if (g->cells[start] < 0 || g->cells[goal] < 0) return false;
    const bool found = Search(*g, start, goal, diagonal) >= 0;
    if (found) {
        // The path is changed only once a way is found; a failed request leaves its old points
        // alone.
        path->Clear();
        path->SetKind(0);
        path->SetClosed(false);
        path->AddPoint(float(xg), float(yg), 100.0f);
        WalkBack(*g, path, start, goal, diagonal);
        path->AddPoint(float(xs), float(ys), 100.0f);
        // The points were collected from goal to start, so they are turned round to run from the
        // start.
        path->Reverse();
    }
    // Marks back to free; forbidden cells stay.
    int32_t* c = g->cells;
    // Runs after a failed search too: a mark left behind is not 0, so the next search would treat
    // the cell as taken.
    for (int64_t i = 0, n = int64_t(g->hcells) * v; i < n; ++i)
        if (c[i] > 0) c[i] = 0;
    return found;
}

void MotionGrid_Draw(int32_t grid) {
    const CGrid* g = MotionGrid_Get(grid);
    if (!g) return;
    for (int32_t i = 0; i < g->hcells; ++i)
        for (int32_t j = 0; j < g->vcells; ++j) {
            const uint32_t colour = g->cells[int64_t(i) * g->vcells + j] < 0 ? 0x0000FFu : 0x008000u;
            const float x = float(g->left + double(i) * g->cellWidth), y = float(g->top + double(j) * g->cellHeight);
            GR_Draw_Rectangle_Color(x, y, float(x + double(g->cellWidth)), float(y + double(g->cellHeight)), colour, colour,
                                    colour, colour, false);
        }
}

void MotionGrid_FreeAll() {
    for (CGrid* g : g_grids) delete g;
    // Assigning new objects also releases the memory that clearing would keep. Slots of destroyed
    // grids are null, which delete accepts.
    g_grids = std::vector<CGrid*>();
    g_queue = SearchQueue{};
}
