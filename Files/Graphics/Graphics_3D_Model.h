// 3D models: recorded lists of primitive and shape commands, saved as a small text file and
// compiled once per texture into device vertex buffers that later draws replay.
#pragma once
#include <cstdint>
#include <vector>

#include "Files/Graphics_API/Graphics_API.h"
#include "Platform/MemoryManager.h"

struct ModelCommand {
    int32_t type = 0;
    float p[10] = {};
};

// One compiled batch of a model: its primitives as triangle, line and point lists.
class GraphicsRecorder {
public:
    GraphicsRecorder() = default;
    ~GraphicsRecorder();
    GraphicsRecorder(const GraphicsRecorder&) = delete;
    GraphicsRecorder& operator=(const GraphicsRecorder&) = delete;

    // The recorder primitive ends hand their vertices to while a model compiles, else null.
    static GraphicsRecorder* Compiling();

    // Strips, fans and line strips become lists; lists keep whole primitives only.
    void Add(int32_t type, int32_t n, const NormalTexturedVertex* v);
    void Draw(float x, float y, float z);
    void Recolour(uint32_t colour);
    void ReleaseBuffers();

    struct List {
        MemoryManager::Vector<NormalTexturedVertex> v;
        D3D::VertexBuffer* buffer = nullptr;
    };
    // The draw colour the draw-colour vertices carry (bit 0 clear); 0 when there are none.
    uint32_t colourKey = uint32_t(-2);
    // The texture argument compiled for; the device texture is looked up again at every
    // draw, since the slot may have been freed since.
    int32_t textureValue = -1;
    List triangles, lines, points;

private:
    void AddLists(int32_t type, int32_t n, const NormalTexturedVertex* v);
    friend class CModel3D;
    static GraphicsRecorder* s_compiling;
};

class CModel3D : public MemoryManager::Managed {
public:
    ~CModel3D() { Clear(); }
    void Clear();
    void AddCommand(int32_t type, const float* p, int32_t n);
    bool Load(const char* path);
    bool Save(const char* path) const;
    void Draw(float x, float y, float z, int32_t texture);

    // Game code grows the commands, and with them the compiled vertices, without bound: both
    // are held to the memory ceiling.
    MemoryManager::Vector<ModelCommand> commands;
    std::vector<GraphicsRecorder*> recorders;
};

int32_t Model_Create();
void Model_Destroy(int32_t index);
// The model at the index, or null.
CModel3D* Model_Get(int32_t index);
// Appends a command with up to ten parameters; a bad index is ignored.
void Model_Command(int32_t index, int32_t type, const float* p, int32_t n);
void Model_Destroy_All();
// Device buffers go on a display reset; the recorders rebuild them at their next draw.
void Model_Release_All_Buffers();
