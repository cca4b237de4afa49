// 3D primitives, shapes, models and their file, the recorder, and what they put on screen.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "Files/Graphics/Graphics_3D.h"
#include "Files/Graphics/Graphics_3D_Model.h"
#include "Function/Call.h"
#include "Port/D3D/D3D.h"
#include "tests/Graphics/GraphicsFixture.h"

namespace {

// Fixture for the tests below. It gives each test a scratch directory, helpers to compile, draw
// and texture things, and a teardown that puts the shared 3D state back. The tests call the
// engine's global functions directly, so models, lighting, culling and fog would otherwise carry
// over from one test to the next.
class D3DShapeTest : public GraphicsTest {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side from sharing a directory and
        // deleting each other's files.
        dir_ = ::testing::TempDir() + "d3dshape-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // This runs even when an ASSERT has left the test early, so tests may switch culling, fog
        // or 3D mode on without undoing it. Models go before the base teardown because their
        // recorders can hold vertex buffers.
        Model_Destroy_All();
        GR_Set_Lighting(false);
        GR_Set_Culling(false);
        GR_Set_Fog(false, 0, 0, 1);
        GR_3D_Set_Mode(false);
        GR_3D_Transform_Set_Identity();
        std::filesystem::remove_all(dir_);
        GraphicsTest::TearDown();
    }
    // A model holding one command, compiled untextured; its recorder.
    GraphicsRecorder* Compile(int32_t type, std::vector<float> p) {
        // Drawing with texture -1 makes the model build a recorder, and back() is the newest one.
        // The model owns it, so the pointer is good until TearDown destroys the models.
        const int32_t m = Model_Create();
        Model_Command(m, type, p.data(), int32_t(p.size()));
        Model_Get(m)->Draw(0, 0, 0, -1);
        return Model_Get(m)->recorders.back();
    }
    // An ortho 3D view of the game area with the room's y running upwards.
    void Begin3D(uint32_t clear = 0) {
        GR_3D_Set_Mode(true);
        Begin(clear);
        GR_3D_Set_Projection_Ortho(0, 0, float(s_gameW), float(s_gameH), 0);
        // Without a fresh depth buffer, geometry from an earlier frame of the same test could hide
        // what is drawn now.
        GR_3D_Clear_Depth();
    }
    // A texture whose device texture is exactly its image, so that 0..1 spans it.
    int32_t Texture(const std::vector<uint32_t>& px, int32_t w) {
        // The image is square, w by w, at four bytes a pixel. The cast drops const only because
        // the parameter is a plain byte pointer.
        const int32_t t = GR_Texture_Create_From_Pixels(w, w, reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(px.data())), px.size() * 4);
        // If the device texture were wider than the image, u = 1 would fall beyond the picture and
        // the colour checks would sample padding. A product of exactly 1 rules that out.
        EXPECT_EQ(GR_Texture_Get_Slot(t)->inverseWidth * float(w), 1.0f);
        return t;
    }
    int32_t Solid(uint32_t argb) { return Texture(std::vector<uint32_t>(64 * 64, argb), 64); }
    std::string File(const std::string& name) { return dir_ + name; }
    void Write(const std::string& name, const std::string& text) { std::ofstream(File(name), std::ios::binary) << text; }
    std::string dir_;
};

}  // namespace

TEST_F(D3DShapeTest, PrimitivesKeepTheirLimitAndDrawOnlyKnownKinds) {
    Open(64, 48);
    Begin3D();
    GR_3D_Primitive_Begin(1, -1);
    // One vertex more than the primitive holds: of 1002 sent, 1001 are counted and the last is
    // dropped.
    for (int i = 0; i < 1002; ++i) GR_3D_Vertex(float(i % 64), 10, 0);
    EXPECT_EQ(GR_3D_Primitive_Count(), 1001);
    // Flushing before the counter is read keeps earlier batched work from being counted as part of
    // this primitive.
    Graphics::Flush();
    const uint64_t calls = Graphics::DrawCallCount();
    GR_3D_Primitive_End();
    Graphics::Flush();
    EXPECT_EQ(Graphics::DrawCallCount(), calls + 1);
    // Kind 7 is not a known primitive. Its vertices are still collected and counted, but ending it
    // adds no draw call, so the total stays at calls + 1.
    GR_3D_Primitive_Begin(7, -1);
    for (int i = 0; i < 6; ++i) GR_3D_Vertex(float(i), 0, 0);
    EXPECT_EQ(GR_3D_Primitive_Count(), 6);
    GR_3D_Primitive_End();
    Graphics::Flush();
    EXPECT_EQ(Graphics::DrawCallCount(), calls + 1);
    End();
}

TEST_F(D3DShapeTest, CurvedShapesClampStepsAndSplitRings) {
    Open(64, 48);
    // Recorded as triangle lists: a strip of n vertices gives 3(n - 2).
    struct Case {
        // The parameters are two opposite corners and two texture repeats. Cylinder and cone then
        // take a closed flag and a step count, while the ellipsoid takes the step count alone. A
        // side strip has two vertices for each step plus a closing pair: 3 steps give 2 * (3 + 1)
        // = 8 vertices, so 18 in the list. The ellipsoid has one strip per ring, and an odd step
        // count rounds the rings up: 4 steps make 2 rings, 5 make 3.
        const char* what;
        int32_t type;
        std::vector<float> p;
        size_t triangleVertices;
    } cases[] = {
        {"cylinder 2 steps as 3", 11, {0, 0, 0, 10, 10, 10, 1, 1, 0, 2}, 3 * (8 - 2)},
        {"cylinder 500 steps as 128", 11, {0, 0, 0, 10, 10, 10, 1, 1, 0, 500}, 3 * (258 - 2)},
        {"closed cylinder adds two fans", 11, {0, 0, 0, 10, 10, 10, 1, 1, 1, 3}, 3 * 6 + 2 * 3 * 3},
        {"cone", 12, {0, 0, 0, 10, 10, 10, 1, 1, 0, 4}, 3 * (10 - 2)},
        {"ellipsoid 4 steps, 2 rings", 13, {0, 0, 0, 10, 10, 10, 1, 1, 4}, 2 * 3 * (10 - 2)},
        {"ellipsoid 5 steps, 3 rings", 13, {0, 0, 0, 10, 10, 10, 1, 1, 5}, 3 * 3 * (12 - 2)},
        {"wall", 14, {0, 0, 0, 10, 0, 10, 1, 1}, 6},
        {"zero-length wall", 14, {5, 5, 0, 5, 5, 10, 1, 1}, 0},
        {"floor", 15, {0, 0, 0, 10, 10, 0, 1, 1}, 6},
        {"block", 10, {0, 0, 0, 10, 10, 10, 1, 1}, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Compile(c.type, c.p)->triangles.v.size(), c.triangleVertices);
    }
}

TEST_F(D3DShapeTest, BlockFacesCarryTheirNormalsAndTextureCoordinates) {
    Open(64, 48);
    // Draw colours hold red in the low byte, vertex colours are ARGB, so 0x0000FF is stored as
    // 0xFFFF0000.
    GR_Draw_Set_Color(0x0000FF);
    const auto& v = Compile(10, {1, 2, 3, 4, 5, 6, 2, 3})->triangles.v;
    ASSERT_EQ(v.size(), 36u);
    struct Row {
        // The block runs from (1, 2, 3) to (4, 5, 6) with repeats 2 and 3. Corner a has texture
        // coordinates (0, 0) and c, diagonally opposite on the same face, has (2, 3). Face 3, for
        // instance, lies at x = 4 and goes from (4, 5, 3) to (4, 2, 6).
        int face;
        float nx, ny, nz;
        float ax, ay, az, cx, cy, cz, cu, cv;  // corner a, and corner c with its (u, v)
    } rows[] = {
        {0, 0, 0, -1, 1, 2, 3, 4, 5, 3, 2, 3}, {1, 0, 0, 1, 1, 2, 6, 4, 5, 6, 2, 3},
        {2, 0, 1, 0, 1, 5, 3, 4, 5, 6, 2, 3},  {3, 1, 0, 0, 4, 5, 3, 4, 2, 6, 2, 3},
        {4, 0, -1, 0, 4, 2, 3, 1, 2, 6, 2, 3}, {5, -1, 0, 0, 1, 2, 3, 1, 5, 6, 2, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.face);
        // Each face takes six consecutive vertices, so face 3 starts at index 18. The size check
        // above must stay an ASSERT, or this could point past the end.
        const NormalTexturedVertex* f = &v[size_t(r.face) * 6];
        EXPECT_EQ(f[0].nx, r.nx);
        EXPECT_EQ(f[0].ny, r.ny);
        EXPECT_EQ(f[0].nz, r.nz);
        EXPECT_EQ((std::vector<float>{f[0].x, f[0].y, f[0].z, f[0].u, f[0].v}), (std::vector<float>{r.ax, r.ay, r.az, 0, 0}));
        EXPECT_EQ((std::vector<float>{f[2].x, f[2].y, f[2].z, f[2].u, f[2].v}), (std::vector<float>{r.cx, r.cy, r.cz, r.cu, r.cv}));
        // Two triangles (a, b, c) and (c, d, a); the draw colour with bit 0 cleared.
        EXPECT_EQ(f[3].x, f[2].x);
        EXPECT_EQ(f[5].x, f[0].x);
        EXPECT_EQ(f[0].color, 0xFFFF0000u & ~1u);
    }
}

TEST_F(D3DShapeTest, RecorderTurnsStripsAndFansIntoWholeLists) {
    Open(64, 48);
    std::vector<NormalTexturedVertex> v(5);
    // Each x is the vertex's own index, so the lists that come out can be read as vertex numbers.
    for (size_t i = 0; i < v.size(); ++i) v[i].x = float(i);
    auto xs = [](const auto& l) {
        std::vector<float> out;
        for (const auto& p : l) out.push_back(p.x);
        return out;
    };
    struct Case {
        // Types 1 to 6 are points, line list, line strip, triangle list, triangle strip and fan.
        // The strip's second triangle comes out as 3, 2, 1 and not 1, 2, 3, which keeps its
        // winding equal to its neighbours' for culling. Vertices that do not complete a shape are
        // dropped: five in a triangle list yield one triangle, and two in a strip yield nothing.
        int32_t type, n;
        std::vector<float> triangles, lines, points;
    } cases[] = {
        {5, 5, {0, 1, 2, 3, 2, 1, 2, 3, 4}, {}, {}},
        {6, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}, {}, {}},
        {3, 3, {}, {0, 1, 1, 2}, {}},
        {5, 2, {}, {}, {}},
        {6, 1, {}, {}, {}},
        {4, 5, {0, 1, 2}, {}, {}},
        {2, 3, {}, {0, 1}, {}},
        {1, 2, {}, {}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " n " << c.n);
        GraphicsRecorder r;
        r.Add(c.type, c.n, v.data());
        EXPECT_EQ(xs(r.triangles.v), c.triangles);
        EXPECT_EQ(xs(r.lines.v), c.lines);
        EXPECT_EQ(xs(r.points.v), c.points);
    }
}

TEST_F(D3DShapeTest, ModelsCompileOncePerTextureAndRecolourDrawColourOnly) {
    Open(64, 48);
    Begin3D();
    const int32_t m = Model_Create();
    // Parameters for the commands below: 0 begins a primitive of kind 4, a triangle list, 2 adds a
    // plain vertex, 3 adds a vertex with its own colour and alpha, and 1 ends the primitive. Only
    // the third vertex therefore has a colour independent of the draw colour.
    const float tri[][5] = {{4}, {0, 0, 0}, {10, 0, 0}, {0, 10, 0, 0x00FF00, 1}};
    Model_Command(m, 0, tri[0], 1);
    Model_Command(m, 2, tri[1], 3);
    Model_Command(m, 2, tri[2], 3);
    Model_Command(m, 3, tri[3], 5);
    Model_Command(m, 1, nullptr, 0);
    CModel3D* model = Model_Get(m);
    const int32_t a = Solid(0xFFFFFFFFu), b = Solid(0xFF808080u);
    GR_Draw_Set_Color(0x0000FF);
    model->Draw(0, 0, 0, a);
    model->Draw(0, 0, 0, b);
    ASSERT_EQ(model->recorders.size(), 2u);
    // Kept from before the draw colour changes, to show that the recolouring below leaves this
    // vertex alone.
    const uint32_t own = model->recorders[0]->triangles.v[2].color;
    EXPECT_EQ(model->recorders[0]->triangles.v[0].color, 0xFFFF0000u);
    GR_Draw_Set_Color(0xFF0000);
    // The texture has been seen before, so its recorder is reused and only its draw-coloured
    // vertices are rewritten. 0xFF0000 becomes 0xFF0000FF in ARGB, and with bit 0 cleared
    // 0xFF0000FE.
    model->Draw(0, 0, 0, a);
    EXPECT_EQ(model->recorders.size(), 2u);
    EXPECT_EQ(model->recorders[0]->triangles.v[0].color, 0xFF0000FFu & ~1u);
    EXPECT_EQ(model->recorders[0]->triangles.v[1].color, 0xFF0000FFu & ~1u);
    EXPECT_EQ(model->recorders[0]->triangles.v[2].color, own);
    End();
    GR_Texture_Free(a);
    GR_Texture_Free(b);
}

TEST_F(D3DShapeTest, ModelFileSavesFixedFieldsAndReadsBack) {
    Open(64, 48);
    const int32_t m = Model_Create();
    const float cyl[10] = {0, 0, 0, 32, 32, 64, 1, 1, 1, 24};
    Model_Command(m, 11, cyl, 10);
    ASSERT_TRUE(Model_Get(m)->Save(File("one.d3d").c_str()));
    std::ifstream in(File("one.d3d"));
    std::stringstream text;
    text << in.rdbuf();
    // The file has the version 100, the command count, then one line per command: its type and ten
    // parameters, each a space and a field ten wide with four decimals.
    EXPECT_EQ(text.str(), "100\n1\n11     0.0000     0.0000     0.0000    32.0000    32.0000    64.0000     1.0000     1.0000     1.0000    24.0000\n");
    const int32_t back = Model_Create();
    ASSERT_TRUE(Model_Get(back)->Load(File("one.d3d").c_str()));
    ASSERT_EQ(Model_Get(back)->commands.size(), 1u);
    EXPECT_EQ(Model_Get(back)->commands[0].type, 11);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Model_Get(back)->commands[0].p[i], cyl[i]) << i;
    // Nothing is left beside the file, and a save that cannot be written answers false.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
    EXPECT_FALSE(Model_Get(m)->Save((dir_ + "missing/dir/x.d3d").c_str()));
}

TEST_F(D3DShapeTest, ModelFilesAreReadAsOutsideInput) {
    Open(64, 48);
    struct Case {
        // The first line must be 100 or the load fails; after that, damage costs data but not the
        // load. The count is only an upper limit, and a huge or negative one reads no commands. A
        // line that cannot be parsed still makes a command of type 0, keeping the fields of the
        // line before: "zz" after "2 5 6 7" has 5 as its first parameter. lastP0 is ignored when
        // no command is expected.
        const char* what;
        std::string text;
        bool loads;
        std::vector<int32_t> types;
        float lastP0;
    } cases[] = {
        {"header only", "100", true, {}, 0},
        {"wrong header", "101\n1\n2 1 2 3\n", false, {}, 0},
        {"empty", "", false, {}, 0},
        {"no final break", "100\n1\n2 7 8 9", true, {2}, 7},
        {"type 16 kept", "100\n1\n16 1 2 3\n", true, {16}, 1},
        {"fewer lines than count", "100\n5\n2 1 2 3\n", true, {2}, 1},
        {"huge count", "100\n99999999999999999999999\n2 1 2 3\n", true, {}, 0},
        {"negative count", "100\n-7\n2 1 2 3\n", true, {}, 0},
        {"garbage line keeps previous fields", "100\n2\n2 5 6 7\nzz\n", true, {2, 0}, 5},
        {"partial line", "100\n2\n2 5 6 7\n3 9\n", true, {2, 3}, 9},
        {"type out of range", "100\n1\n99999999999 1 2\n", true, {0}, 0},
        {"nan", "100\n1\n2 nan -nan inf\n", true, {2}, NAN},
        {"crlf and blank runs", "100\r\n\r\n2\r\n\r\n2 1 2 3\r\n2 4\r\n", true, {2, 2}, 4},
        {"megabyte line", "100\n1\n2 1" + std::string(1 << 20, '0') + "\n", true, {2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("m.d3d", c.text);
        CModel3D model;
        EXPECT_EQ(model.Load(File("m.d3d").c_str()), c.loads);
        std::vector<int32_t> types;
        for (const auto& cmd : model.commands) types.push_back(cmd.type);
        EXPECT_EQ(types, c.types);
        if (!model.commands.empty()) {
            const float got = model.commands.back().p[0];
            // NaN compares unequal to itself, so EXPECT_EQ would fail even on the right result.
            if (std::isnan(c.lastP0))
                EXPECT_TRUE(std::isnan(got));
            else
                EXPECT_EQ(got, c.lastP0);
        }
    }
    CModel3D model;
    EXPECT_FALSE(model.Load(File("absent.d3d").c_str()));
    // Drawing what was read draws nothing odd.
    Write("m.d3d", "100\n3\n16 1 2 3\n0 4\n1\n");
    // The three commands are an unknown type 16, then a triangle list begun and ended without a
    // vertex.
    ASSERT_TRUE(model.Load(File("m.d3d").c_str()));
    Begin3D();
    model.Draw(0, 0, 0, -1);
    End();
}

// ---------------------------------------------------------------- pictures

TEST_F(D3DShapeTest, LitBlockShowsThreeFaceShades) {
    Open(64, 64);
    Begin3D();
    // The eye sits on the block's diagonal, so exactly three faces are in view: +x, +y and +z.
    GR_3D_Set_Projection_Ext(60, 60, 60, 0, 0, 0, 0, 0, 1, 60, 1, 1, 1000);
    GR_Set_Lighting(true);
    Graphics::SetAmbientLight(0x202020);
    // The three components differ so that each visible face meets the light at its own angle. The
    // cosines are about 0.27, 0.53 and 0.80 for +x, +y and +z; equal components would give one
    // shade for all.
    Graphics::DefineDirectionalLight(0, -1, -2, -3, 0xFFFFFF);
    Graphics::EnableLight(0, true);
    GR_Draw_Set_Color(0xFFFFFF);
    GR_3D_Draw_Block(-10, -10, -10, 10, 10, 10, -1, 1, 1);
    End();
    std::map<uint32_t, int> counts;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ++counts[Px(x, y)];
    std::set<uint32_t> shades;
    // Black is the background, and colours on 30 pixels or fewer are taken as stray ones and not
    // as a face.
    for (auto [c, n] : counts)
        if (c != 0 && n > 30) shades.insert(c);
    EXPECT_EQ(shades.size(), 3u);
    // Grey: the light is white, and no face is darker than the ambient light.
    for (uint32_t c : shades) {
        EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF);
        // One below the ambient 0x20, to allow for rounding.
        EXPECT_GE(c & 0xFF, 0x1Fu);
    }
    // TearDown does not touch the lights, so this one is switched off here.
    Graphics::EnableLight(0, false);
}

TEST_F(D3DShapeTest, NearerBlockHidesFartherInEitherOrder) {
    Open(64, 48);
    for (bool nearFirst : {false, true}) {
        SCOPED_TRACE(nearFirst);
        Begin3D();
        for (int i = 0; i < 2; ++i) {
            // True on the first pass when the near block goes first, and on the second when it
            // does not. In this view smaller z is nearer, so the green block at z = 0 must win
            // both times.
            const bool nearNow = (i == 0) == nearFirst;
            GR_Draw_Set_Color(nearNow ? 0x00FF00 : 0x0000FF);
            const float z = nearNow ? 0 : 100;
            GR_3D_Draw_Block(10, 10, z, 50, 40, z + 10, -1, 1, 1);
        }
        End();
        EXPECT_EQ(Px(32, 24), 0x00FF00u);
    }
}

TEST_F(D3DShapeTest, FloorRepeatTilesItsTextureAndRestoresRepeat) {
    Open(64, 48);
    // Left half red, right half blue.
    std::vector<uint32_t> px(64 * 64);
    for (int i = 0; i < 64 * 64; ++i) px[size_t(i)] = (i % 64) < 32 ? 0xFFFF0000u : 0xFF0000FFu;
    const int32_t t = Texture(px, 64);
    // Repeat is off beforehand, so the floor has to switch it on for its own tiling and put it
    // back afterwards.
    GR_Texture_Set_Repeat(false);
    Begin3D();
    GR_Draw_Set_Color(0xFFFFFF);
    GR_3D_Draw_Floor(0, 0, 0, 64, 48, 0, t, 2, 1);
    End();
    EXPECT_FALSE(GR_Texture_Get_Repeat());
    // Red, blue, red, blue across in 16-pixel bands.
    const uint32_t want[4] = {0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF};
    // Sampling at x = 8, 24, 40 and 56 hits the middle of each band, away from edges where
    // filtering may mix red and blue.
    for (int band = 0; band < 4; ++band) EXPECT_TRUE(Near(Px(band * 16 + 8, 24), want[band])) << band;
    // A zero-length wall draws nothing and keeps the setting either way.
    for (bool repeat : {false, true}) {
        GR_Texture_Set_Repeat(repeat);
        Begin3D(0x101010);
        GR_3D_Draw_Wall(5, 5, 0, 5, 5, 100, t, 1, 1);
        End();
        EXPECT_EQ(GR_Texture_Get_Repeat(), repeat);
        EXPECT_EQ(Px(5, 5), 0x101010u);
    }
    GR_Texture_Set_Repeat(false);
    GR_Texture_Free(t);
}

TEST_F(D3DShapeTest, FogTintsAFarWall) {
    Open(64, 48);
    for (bool fog : {false, true}) {
        SCOPED_TRACE(fog);
        Begin3D();
        // The eye at y = -200 is 500 away from the wall at y = 300, far past the fog's end at 100,
        // so the wall takes the fog colour completely.
        GR_3D_Set_Projection_Ext(0, -200, 20, 0, 0, 20, 0, 0, 1, 60, 64.0f / 48, 1, 2000);
        GR_Set_Fog(fog, 0x00FF00, 10, 100);
        GR_Draw_Set_Color(0x0000FF);
        GR_3D_Draw_Wall(-300, 300, -200, 300, 300, 200, -1, 1, 1);
        End();
        // Px answers with red in the high byte, so the draw colour 0x0000FF reads back as
        // 0xFF0000. Green reads the same either way.
        EXPECT_EQ(Px(32, 24), fog ? 0x00FF00u : 0xFF0000u);
    }
}

TEST_F(D3DShapeTest, CullingHidesBackFaces) {
    Open(64, 48);
    for (bool cull : {false, true}) {
        SCOPED_TRACE(cull);
        GR_Set_Culling(cull);
        int shown = 0;
        for (bool flipped : {false, true}) {
            Begin3D();
            GR_Draw_Set_Color(0xFFFFFF);
            // Swapping the two x values covers the same area with the opposite winding. With
            // culling on, just one of the two may show; which one is left open.
            if (flipped)
                GR_3D_Draw_Floor(64, 0, 0, 0, 48, 0, -1, 1, 1);
            else
                GR_3D_Draw_Floor(0, 0, 0, 64, 48, 0, -1, 1, 1);
            End();
            shown += Near(Px(32, 24), 0xFFFFFF);
        }
        EXPECT_EQ(shown, cull ? 1 : 2);
    }
}

TEST_F(D3DShapeTest, ModelWhoseTextureWasFreedDrawsUntextured) {
    Open(64, 48);
    const int32_t m = Model_Create();
    const float floor[8] = {0, 0, 0, 64, 48, 0, 1, 1};
    Model_Command(m, 15, floor, 8);
    // A green texture under a white draw colour tells the two outcomes apart: green while the
    // texture exists, white once the model draws untextured.
    int32_t t = Solid(0xFF00FF00u);
    GR_Draw_Set_Color(0xFFFFFF);
    Begin3D();
    Model_Get(m)->Draw(0, 0, 0, t);
    End();
    EXPECT_EQ(Px(32, 24), 0x00FF00u);
    GR_Texture_Free(t);
    Begin3D();
    Model_Get(m)->Draw(0, 0, 0, t);
    End();
    EXPECT_TRUE(Near(Px(32, 24), 0xFFFFFF));
    // A display reset drops the buffers; the next draw rebuilds them.
    Model_Release_All_Buffers();
    EXPECT_EQ(Model_Get(m)->recorders[0]->triangles.buffer, nullptr);
    Begin3D();
    // The offset of 8 moves the floor's left edge from x = 0 to 8, so pixel 4 must now be
    // background while the middle is still covered.
    Model_Get(m)->Draw(8, 0, 0, t);
    End();
    EXPECT_EQ(Px(4, 24), 0u);
    EXPECT_TRUE(Near(Px(32, 24), 0xFFFFFF));
}

// ---------------------------------------------------------------- built-ins

TEST_F(D3DShapeTest, BuiltinsConvertTheirArgumentsAsGameCodeSeesThem) {
    Open(64, 48);
    InitD3DFunctions();
    // The order of the rows matters: pop fails on the empty stack, and top and discard succeed
    // only because push came before them. The save and load rows tell two failures apart: -1 for
    // an argument of the wrong type, 0 for a model id that does not exist.
    call::Check({
        {"d3d_start", {}, call::R(1)},
        {"d3d_start", {}, call::R(1)},
        {"d3d_transform_stack_pop", {}, call::R(0)},
        {"d3d_transform_stack_push", {}, call::R(1)},
        {"d3d_transform_stack_top", {}, call::R(1)},
        {"d3d_transform_stack_discard", {}, call::R(1)},
        {"d3d_transform_stack_empty", {}, call::R(1)},
        {"d3d_model_create", {}, call::R(0)},
        {"d3d_model_save", {"x", "y"}, call::R(-1)},
        {"d3d_model_load", {0, 0}, call::R(-1)},
        {"d3d_model_save", {7, "m.d3d"}, call::R(0)},
    });
    // Reals count as true from 0.5 upwards, not merely when they are non-zero.
    struct Flag {
        double arg;
        bool on;
    } flags[] = {{0.5, true}, {0.49, false}, {1, true}};
    for (const Flag& f : flags) {
        call::Call("d3d_set_hidden", {f.arg});
        EXPECT_EQ(Graphics::ZEnabled(), f.on) << f.arg;
    }
    // Fog distances are cut to 16 bits; out-of-range reals do not upset the conversion.
    struct Fog {
        // The fraction is cut first, then the low 16 bits are taken as signed: 70000 - 65536 =
        // 4464, and -70000.7 becomes -70000 and then -4464. Values with no integer equivalent,
        // such as 1e300 and NaN, give 0.
        double start;
        float want;
    } fogs[] = {{70000, 4464}, {-70000.7, -4464}, {12.9, 12}, {1e300, 0}, {NAN, 0}};
    for (const Fog& f : fogs) {
        call::Call("d3d_set_fog", {1, 0xFF, f.start, 100});
        // Render states are 32-bit integers, and the fog start is kept there as the bit pattern of
        // a float, so the bits are copied back rather than converted.
        const uint32_t bits = Graphics::CachedRenderState(D3D::RS_FOGSTART);
        float got;
        std::memcpy(&got, &bits, 4);
        EXPECT_EQ(got, f.want) << f.start;
    }
    // Fog must be off again before the lit floors below are compared by colour.
    call::Call("d3d_set_fog", {0, 0, 0, 0});
    call::Call("d3d_light_define_ambient", {"white"});
    call::Call("d3d_light_define_ambient", {1e300});

    // A light pointing down onto a floor: its length does not matter, and no direction at all
    // leaves the light as it was.
    auto litFloor = [&](std::vector<call::In> direction) {
        Begin3D();
        call::Call("d3d_set_lighting", {1});
        // Light 0 first gets a known white light pointing down, so each call starts alike. A zero
        // direction that was wrongly accepted would replace it with black and show in the pixel.
        call::Call("d3d_light_define_direction", {0, 0, 0, -1, 0xFFFFFF});
        call::Call("d3d_light_define_direction", direction);
        call::Call("d3d_light_enable", {0, 1});
        GR_Draw_Set_Color(0xFFFFFF);
        GR_3D_Draw_Floor(0, 0, 0, 64, 48, 0, -1, 1, 1);
        call::Call("d3d_set_lighting", {0});
        End();
        return Px(32, 24);
    };
    const uint32_t full = litFloor({0, 0, 0, -1, 0xFFFFFF});
    EXPECT_TRUE(Near(full, 0xFFFFFF)) << std::hex << full;
    EXPECT_EQ(litFloor({0, 0, 0, -2, 0xFFFFFF}), full);
    EXPECT_EQ(litFloor({0, 0, 0, 0, 0x000000}), full);
    // A half-bright light must come through as half grey, which shows that the second definition
    // does take effect when its direction is valid.
    EXPECT_TRUE(Near(litFloor({0, 0, 0, -1, 0x808080}), 0x808080));
    call::Call("d3d_end", {});
}
