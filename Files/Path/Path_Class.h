// A path: control points, each with a speed factor, and the polyline computed from them
// (straight through the points, or smoothed around each corner), with the distance along it at
// every computed point. Instances follow paths, game code edits them and the planners build
// them.
//
// Edits only mark the computed polyline out of date; the next query recomputes it. Building a
// path point by point therefore costs one computation, not one per point.
#pragma once
#include <cstdint>
#include <vector>

#include "Platform/MemoryManager.h"

class CStream;
class FileView;

struct PathPoint {
    float x = 0.0f, y = 0.0f;
    float speed = 0.0f;  // percent of the follower's path speed (100 = unchanged)
};

struct PathComputedPoint {
    float x = 0.0f, y = 0.0f, speed = 0.0f;
    float length = 0.0f;  // distance along the polyline from the first computed point
};

class CPath : public MemoryManager::Managed {
public:
    // The stream record version written and accepted.
    static constexpr int32_t kStreamVersion = 530;
    // Smoothing subdivides each corner at most this deep (2^8 - 1 points a corner).
    static constexpr int32_t kMaxPrecision = 8;

    CPath() = default;

    // ---- queries
    // The control point; an index outside the points gives (0, 0) with speed 1.
    PathPoint GetPoint(int32_t index) const;
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float GetSpeed(float t) const;
    float GetLength() const;
    int32_t GetPointCount() const { return static_cast<int32_t>(points_.size()); }
    int32_t GetKind() const { return kind_; }
    bool GetClosed() const { return closed_; }
    // As stored: a game file's precision is kept as given, SetPrecision clamps to 0..8.
    int32_t GetPrecision() const { return precision_; }
    void GetCentre(float* x, float* y) const;
    int32_t GetComputedCount() const;
    const PathComputedPoint& GetComputed(int32_t index) const;

    // The distance from (ax, ay) to (bx, by) as path lengths are summed: differences and
    // squares in double, the sum of squares rounded to float before the root.
    static float SegmentLength(float ax, float ay, float bx, float by);

    // ---- edits
    void InsertPoint(int32_t index, float x, float y, float speed);
    int32_t AddPoint(float x, float y, float speed);
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    void Clear();
    void Reverse();
    void Shift(float dx, float dy);
    void Append(const CPath* other);
    void Mirror();
    void Flip();
    void Rotate(float angle);
    void Scale(float sx, float sy);
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision);
    void Assign(const CPath* other);

    // ---- loading and saving
    // One record of the PATH chunk at off. False when its fields or points do not lie inside
    // the chunk; *name gets the record's name (null when it has none).
    bool LoadFromRecord(FileView& chunk, uint64_t off, const char** name);
    // A stream record; false when its version is not 530 or it runs past the stream's end.
    bool ReadStream(CStream* stream);
    void WriteStream(CStream* stream) const;

    // A line strip through the path in the current drawing colour. With absolute set the path
    // lies where its points say, shifted by (x, y); otherwise it starts at (x, y).
    void Draw(float x, float y, bool absolute) const;

private:
    void Changed() { dirty_ = true; }
    void Compute() const;
    void ComputeStraight() const;
    void ComputeSmooth() const;
    void Subdivide(int32_t depth, const PathPoint& p0, const PathPoint& p1, const PathPoint& p2) const;
    void ComputeLengths() const;
    void Push(const PathPoint& p) const { computed_.push_back({p.x, p.y, p.speed, 0.0f}); }
    void Transform(void (*change)(PathPoint& p, float a, float b), float a, float b);

    // Game code grows both without bound: they are held to the memory ceiling.
    MemoryManager::Vector<PathPoint> points_;
    int32_t kind_ = 0;
    bool closed_ = true;
    int32_t precision_ = 4;
    mutable MemoryManager::Vector<PathComputedPoint> computed_;
    mutable float length_ = 0.0f;
    mutable bool dirty_ = false;
};
