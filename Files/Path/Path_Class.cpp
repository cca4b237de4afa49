/*
 * Keeps a path as a list of control points and turns it, when first asked, into a polyline of
 * computed points that carry their running length. Edits, setters and loaders change the control
 * points or settings and finish with Changed(), while a query that finds dirty_ set runs Compute
 * first. Compute fills computed_ by the straight or the smooth method, then measures it.
 * GetPosition maps a fraction of the total length onto that polyline, and speed queries and
 * drawing go through it. The const queries therefore write shared state, so two threads must not
 * query the same path while it is dirty.
 */
#include "Files/Path/Path_Class.h"

#include <algorithm>
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/DataFile/FileView.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Support/Support_Stream.h"

namespace {

// The single-precision pi: every degree-radian conversion uses it.
constexpr float kPiF = 3.1415927f;
// The primitive builder keeps at most this many vertices of one primitive; drawing more would
// only spend time on points it drops.
constexpr int64_t kMaxStripVertices = 1001;
// A smoothed corner is split further only while a half-leg is longer than 4 (squared: 16).
constexpr double kSplitSquared = 16.0;

PathPoint Mid(const PathPoint& a, const PathPoint& b) {
    return {static_cast<float>((double(a.x) + b.x) / 2.0), static_cast<float>((double(a.y) + b.y) / 2.0),
            static_cast<float>((double(a.speed) + b.speed) / 2.0)};
}

// The squared distance spares a root, so thresholds compared with it must be squared too.
double Squared(const PathPoint& a, const PathPoint& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

// ---- queries --------------------------------------------------------------------------------

PathPoint CPath::GetPoint(int32_t index) const {
    if (index < 0 || index >= GetPointCount()) return {0.0f, 0.0f, 1.0f};
    return points_[static_cast<size_t>(index)];
}

// Takes a fraction of the path's length, not a point index; values outside 0 to 1 land on the
// ends. A path without computed points answers position 0,0 and speed 100. Each of the three
// outputs may be null.
void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
    if (dirty_) Compute();
    float rx = 0.0f, ry = 0.0f, rs = 100.0f;
    const size_t n = computed_.size();
    if (n > 0) {
        const PathComputedPoint* p = computed_.data();
        if (n == 1 || length_ == 0.0f || t <= 0.0f) {
            rx = p[0].x, ry = p[0].y, rs = p[0].speed;
        } else if (t >= 1.0f) {
            rx = p[n - 1].x, ry = p[n - 1].y, rs = p[n - 1].speed;
        } else {
            const float d = static_cast<float>(double(length_) * t);
            // The last segment whose start lies at or before d; lengths never decrease, so the
            // first point beyond d ends it.
            const PathComputedPoint* after = std::upper_bound(
                p + 1, p + n - 1, d, [](float v, const PathComputedPoint& c) { return v < c.length; });
            // The search leaves out the last point, so i is at most n - 2 and p[i + 1] always
            // exists. With lengths 0, 10, 30 and t = 0.5, d is 15, no searched point lies beyond
            // it, i becomes 1, and f below is (15 - 10) / 20 = 0.25.
            const size_t i = static_cast<size_t>(after - p) - 1;
            const PathComputedPoint &a = p[i], &b = p[i + 1];
            const double span = double(b.length) - a.length;
            // Happens only when the last two points coincide and d was rounded up to the full
            // length; dividing by the span would then fail.
            if (span == 0.0) {
                rx = a.x, ry = a.y, rs = a.speed;
            } else {
                const double f = (double(d) - a.length) / span;
                rx = static_cast<float>(a.x + (double(b.x) - a.x) * f);
                ry = static_cast<float>(a.y + (double(b.y) - a.y) * f);
                rs = static_cast<float>(a.speed + (double(b.speed) - a.speed) * f);
            }
        }
    }
    if (x) *x = rx;
    if (y) *y = ry;
    if (speed) *speed = rs;
}

float CPath::GetSpeed(float t) const {
    float v;
    GetPosition(t, nullptr, nullptr, &v);
    return v;
}

float CPath::GetLength() const {
    if (dirty_) Compute();
    return length_;
}

int32_t CPath::GetComputedCount() const {
    if (dirty_) Compute();
    return static_cast<int32_t>(computed_.size());
}

// The reference points into computed_, so it must not be kept across an edit or a recomputation.
// An index out of range gets a shared zeroed point instead.
const PathComputedPoint& CPath::GetComputed(int32_t index) const {
    static const PathComputedPoint none{};
    if (dirty_) Compute();
    if (index < 0 || index >= static_cast<int32_t>(computed_.size())) return none;
    return computed_[static_cast<size_t>(index)];
}

// The middle of the control points' bounding box, not their average: x values 0, 0 and 10 give 5.
// Both outputs must be non-null, and the starting bounds suit coordinates within 1e8 of zero.
void CPath::GetCentre(float* x, float* y) const {
    if (points_.empty()) {
        *x = *y = 0.0f;
        return;
    }
    float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
    for (const PathPoint& p : points_) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    *x = static_cast<float>((double(minX) + maxX) / 2.0);
    *y = static_cast<float>((double(minY) + maxY) / 2.0);
}

// ---- edits ----------------------------------------------------------------------------------

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
    // An index equal to the count is allowed and appends, which AddPoint relies on.
    if (index < 0 || index > GetPointCount()) return;
    // Past the memory ceiling the point is refused (reported) and the path stays as it was.
    if (!MemoryManager::Guarded([&] { points_.insert(points_.begin() + index, PathPoint{x, y, speed}); })) return;
    Changed();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
    InsertPoint(GetPointCount(), x, y, speed);
    return GetPointCount() - 1;
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
    if (index < 0 || index >= GetPointCount()) return;
    points_[static_cast<size_t>(index)] = {x, y, speed};
    Changed();
}

void CPath::DeletePoint(int32_t index) {
    if (index < 0 || index >= GetPointCount()) return;
    points_.erase(points_.begin() + index);
    Changed();
}

void CPath::Clear() {
    // Assigning new vectors gives the storage back, which clear() would not do. Kind, closed flag
    // and precision stay as they were.
    points_ = MemoryManager::Vector<PathPoint>();
    computed_ = MemoryManager::Vector<PathComputedPoint>();
    length_ = 0.0f;
    // The empty result is already the right one for no points, so nothing is left to compute.
    dirty_ = false;
}

void CPath::Reverse() {
    if (points_.size() < 2) return;
    std::reverse(points_.begin(), points_.end());
    Changed();
}

void CPath::Shift(float dx, float dy) {
    for (PathPoint& p : points_) {
        p.x = static_cast<float>(double(p.x) + dx);
        p.y = static_cast<float>(double(p.y) + dy);
    }
    Changed();
}

void CPath::Append(const CPath* other) {
    if (!other || other->points_.empty()) return;
    // Appending a path to itself: the source must not be read while it grows.
    if (!MemoryManager::Guarded([&] {
            // The copy allocates as well, so it is made inside the guard.
            const MemoryManager::Vector<PathPoint> source = other->points_;
            points_.insert(points_.end(), source.begin(), source.end());
        }))
        return;
    Changed();
}

// Moves the centre to the origin, applies the change to each point and moves back, so the shape
// turns or scales in place. The change is a plain function pointer, so lambdas passed here cannot
// capture; their parameters travel through a and b.
void CPath::Transform(void (*change)(PathPoint& p, float a, float b), float a, float b) {
    float cx, cy;
    GetCentre(&cx, &cy);
    Shift(-cx, -cy);
    for (PathPoint& p : points_) change(p, a, b);
    Shift(cx, cy);
}

void CPath::Mirror() {
    // With a centre of 5, an x of 2 becomes -3, then 3, and ends at 8.
    Transform([](PathPoint& p, float, float) { p.x = -p.x; }, 0.0f, 0.0f);
}

void CPath::Flip() {
    Transform([](PathPoint& p, float, float) { p.y = -p.y; }, 0.0f, 0.0f);
}

// The angle is in degrees. At 90, an offset of (1, 0) from the centre becomes about (0, -1), which
// is counterclockwise where y grows downwards.
void CPath::Rotate(float angle) {
    const float r = static_cast<float>(double(angle) * kPiF / 180.0);
    const float c = static_cast<float>(std::cos(double(r))), s = static_cast<float>(std::sin(double(r)));
    Transform(
        [](PathPoint& p, float c, float s) {
            const double dx = p.x, dy = p.y;
            p.x = static_cast<float>(c * dx + s * dy);
            p.y = static_cast<float>(c * dy - s * dx);
        },
        c, s);
}

void CPath::Scale(float sx, float sy) {
    Transform(
        [](PathPoint& p, float sx, float sy) {
            p.x = static_cast<float>(double(p.x) * sx);
            p.y = static_cast<float>(double(p.y) * sy);
        },
        sx, sy);
}

void CPath::SetKind(int32_t kind) {
    // Any unknown kind falls back to 0, the straight path.
    kind_ = (kind == 0 || kind == 1) ? kind : 0;
    Changed();
}

void CPath::SetClosed(bool closed) {
    closed_ = closed;
    Changed();
}

void CPath::SetPrecision(int32_t precision) {
    precision_ = std::clamp(precision, 0, kMaxPrecision);
    Changed();
}

// Copies settings and control points but not the computed points, which this path works out
// itself. If the memory is refused, the path ends up empty with the other's settings.
void CPath::Assign(const CPath* other) {
    if (!other || other == this) return;
    kind_ = other->kind_;
    closed_ = other->closed_;
    precision_ = other->precision_;
    if (!MemoryManager::Guarded([&] {
            points_ = other->points_;
            points_.shrink_to_fit();
        }))
        points_.clear();
    Changed();
}

// ---- computation ----------------------------------------------------------------------------

void CPath::Compute() const {
    computed_.clear();
    // Refused by the memory ceiling (reported), the path has no length.
    if (!MemoryManager::Guarded([&] {
            if (kind_ == 1) ComputeSmooth();
            else ComputeStraight();
        }))
        computed_.clear();
    ComputeLengths();
    // Cleared after a refusal too, so a failed computation is not tried again at every query.
    dirty_ = false;
}

void CPath::ComputeStraight() const {
    if (points_.empty()) return;
    // The extra place is for the closing point.
    computed_.reserve(points_.size() + 1);
    for (const PathPoint& p : points_) Push(p);
    if (closed_) Push(points_[0]);
}

// Each corner is replaced by a curve from the middle of its incoming leg to the middle of its
// outgoing one, so the path passes near inner control points rather than through them. An open
// path still starts and ends exactly on its outer points.
void CPath::ComputeSmooth() const {
    const size_t n = points_.size();
    if (n == 0) return;
    // A game file may carry any precision; the depth is what bounds the work.
    const int32_t depth = std::clamp(precision_, 0, kMaxPrecision);
    const PathPoint* c = points_.data();
    if (!closed_) Push(c[0]);
    // An open path of n points has the corners 1 to n - 2. A closed one has n of them, and the
    // index n wraps round to point 0.
    const size_t last = closed_ ? n : (n >= 2 ? n - 2 : 0);
    for (size_t i = 1; i <= last; ++i) {
        const PathPoint& a = c[(i - 1) % n];
        const PathPoint& b = c[i % n];
        const PathPoint& d = c[(i + 1) % n];
        Subdivide(depth, Mid(a, b), b, Mid(b, d));
    }
    if (!closed_) {
        Push(c[n - 1]);
    } else if (!computed_.empty()) {
        // Closed and without any corner point (precision 0) there is nothing to close.
        const PathComputedPoint first = computed_[0];
        computed_.push_back(first);
    }
}

// Splits a quadratic Bezier curve at its middle, with p1 as control point. For (0,0), (10,0),
// (10,10) the middle m is (7.5, 2.5). Only middles are pushed, never p0 or p2, so a depth of d
// adds at most 2^d - 1 points, 15 for a depth of 4.
void CPath::Subdivide(int32_t depth, const PathPoint& p0, const PathPoint& p1, const PathPoint& p2) const {
    if (depth <= 0) return;
    const PathPoint m{static_cast<float>((double(p0.x) + 2.0 * p1.x + p2.x) / 4.0),
                      static_cast<float>((double(p0.y) + 2.0 * p1.y + p2.y) / 4.0),
                      static_cast<float>((double(p0.speed) + 2.0 * p1.speed + p2.speed) / 4.0)};
    if (Squared(p1, p0) > kSplitSquared) Subdivide(depth - 1, p0, Mid(p0, p1), m);
    // Must stay between the two recursive calls, as this keeps computed_ in order along the path.
    Push(m);
    if (Squared(p1, p2) > kSplitSquared) Subdivide(depth - 1, m, Mid(p1, p2), p2);
}

float CPath::SegmentLength(float ax, float ay, float bx, float by) {
    const double dx = double(bx) - ax, dy = double(by) - ay;
    // The square is rounded to single precision before the root; leaving that out would slightly
    // change lengths and the positions derived from them.
    const float squared = static_cast<float>(dx * dx + dy * dy);
    return static_cast<float>(std::sqrt(double(squared)));
}

// Each point gets the distance from the start, a total that never falls; the binary search in
// GetPosition depends on that order.
void CPath::ComputeLengths() const {
    length_ = 0.0f;
    if (computed_.empty()) return;
    computed_[0].length = 0.0f;
    for (size_t i = 1; i < computed_.size(); ++i) {
        const PathComputedPoint& a = computed_[i - 1];
        PathComputedPoint& b = computed_[i];
        b.length = static_cast<float>(double(a.length) + SegmentLength(a.x, a.y, b.x, b.y));
    }
    length_ = computed_.back().length;
}

// ---- loading and saving ---------------------------------------------------------------------

bool CPath::LoadFromRecord(FileView& chunk, uint64_t off, const char** name) {
    if (!chunk.Has(off, 20)) return false;
    const uint32_t nameAt = chunk.U32(off);
    const int32_t kind = chunk.I32(off + 4);
    const int32_t closed = chunk.I32(off + 8);
    const int32_t precision = chunk.I32(off + 12);
    const int32_t n = chunk.I32(off + 16);
    // A record is 20 bytes of header and 12 per point, so 3 points need 56. Checking this before
    // the resize keeps a bad count from asking for memory, and the 64-bit product cannot wrap.
    if (n < 0 || !chunk.Has(off + 20, uint64_t(n) * 12)) return false;
    const char* text = chunk.TextOrNull(nameAt);
    if (!chunk.ok()) return false;
    // Up to here a failure leaves the path untouched; later ones can leave settings or points
    // already replaced.
    kind_ = kind;
    closed_ = closed != 0;
    precision_ = precision;
    if (!MemoryManager::Guarded([&] { points_.resize(static_cast<size_t>(n)); })) return false;
    for (int32_t i = 0; i < n; ++i) {
        const uint64_t at = off + 20 + uint64_t(i) * 12;
        points_[size_t(i)] = {chunk.F32(at), chunk.F32(at + 4), chunk.F32(at + 8)};
    }
    if (name) *name = text;
    Changed();
    return chunk.ok();
}

bool CPath::ReadStream(CStream* stream) {
    if (!stream || stream->ReadInt() != kStreamVersion) return false;
    const int32_t kind = stream->ReadInt();
    const bool closed = stream->ReadBool();
    const int32_t precision = stream->ReadInt();
    const int32_t n = stream->ReadInt();
    const int64_t left = stream->GetSize() - stream->GetPosition();
    // Each point takes three doubles, 24 bytes, so a count larger than the rest of the stream can
    // hold is refused before anything changes.
    if (n < 0 || int64_t(n) * 24 > left) return false;
    kind_ = kind;
    closed_ = closed;
    precision_ = precision;
    if (!MemoryManager::Guarded([&] { points_.resize(static_cast<size_t>(n)); })) return false;
    for (PathPoint& p : points_) {
        p.x = static_cast<float>(stream->ReadDouble());
        p.y = static_cast<float>(stream->ReadDouble());
        p.speed = static_cast<float>(stream->ReadDouble());
    }
    Changed();
    return true;
}

// The order and widths must match ReadStream, which checks the version first. Unlike there, the
// stream must not be null.
void CPath::WriteStream(CStream* stream) const {
    stream->WriteInt(kStreamVersion);
    stream->WriteInt(kind_);
    stream->WriteBool(closed_);
    stream->WriteInt(precision_);
    stream->WriteInt(GetPointCount());
    for (const PathPoint& p : points_) {
        stream->WriteDouble(p.x);
        stream->WriteDouble(p.y);
        stream->WriteDouble(p.speed);
    }
}

// ---- drawing --------------------------------------------------------------------------------

void CPath::Draw(float x, float y, bool absolute) const {
    float x0, y0;
    GetPosition(0.0f, &x0, &y0, nullptr);
    // With absolute set, x and y are added to the path's own coordinates; otherwise the path is
    // moved so that its start lies at x, y.
    const double ox = absolute ? x : double(x) - x0, oy = absolute ? y : double(y) - y0;
    // One step for about every 4 units of length: a length of 400 gives k = 100 and 101 vertices,
    // with i / k running from 0 to 1. The test below also keeps k from being a zero divisor.
    const int32_t k = Real_ToInt(double(GetLength()) * 0.25);
    if (k <= 0) return;
    const int64_t count = std::min<int64_t>(int64_t(k) + 1, kMaxStripVertices);
    GR_Draw_Primitive_Begin(3, -1);
    for (int64_t i = 0; i < count; ++i) {
        float px, py;
        GetPosition(static_cast<float>(double(i) / k), &px, &py, nullptr);
        GR_Draw_Vertex(static_cast<float>(px + ox), static_cast<float>(py + oy));
    }
    GR_Draw_Primitive_End();
}
