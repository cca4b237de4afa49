// 1,000 boxes settling on a static ground: the player's world step (sub-steps, contact records,
// copy-back to instances, dispatch) against the same scene stepped by bare Box2D in the same
// run. Prints both times and their ratio.
#include <box2d/box2d.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "Files/Object/Instance.h"
#include "Files/Physics/Physics.h"

namespace {
constexpr int kBoxes = 1000;
constexpr int kSteps = 300;
constexpr float kScale = 0.5f;  // exact in binary, so both sides start from the same positions

// The ground and the boxes in world units, shared by both sides.
struct Layout {
    float x, y;
};
std::vector<Layout> Boxes() {
    std::vector<Layout> out;
    for (int i = 0; i < kBoxes; ++i) out.push_back({2.0f + static_cast<float>(i % 40) * 1.2f, 50.0f - static_cast<float>(i / 40) * 1.2f});
    return out;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double RunPlayer(float* lastY) {
    CPhysicsWorld world(kScale, 60);
    std::vector<std::unique_ptr<CInstance>> instances;
    auto bind = [&](float x, float y, float hw, float hh, float density) {
        auto inst = std::make_unique<CInstance>();
        inst->x = x / kScale;
        inst->y = y / kScale;
        CPhysicsFixture fixture;
        fixture.SetBoxShape(hw, hh);
        fixture.def.density = density;
        fixture.def.friction = 0.6f;
        // Objects without collision events never collide; one positive group joins them all.
        fixture.def.filter.groupIndex = 1;
        world.BindFixture(&fixture, inst.get());
        instances.push_back(std::move(inst));
    };
    bind(25, 55, 30, 0.5f, 0);
    for (const Layout& b : Boxes()) bind(b.x, b.y, 0.5f, 0.5f, 1);
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < kSteps; ++s) world.Step(60);
    const double t = Seconds(start);
    *lastY = instances.back()->y * kScale;
    for (auto& i : instances) {
        delete i->physics_object;
        i->physics_object = nullptr;
    }
    return t;
}

double RunBare(float* lastY) {
    b2World world(b2Vec2(0, 10));
    auto make = [&](float x, float y, float hw, float hh, float density) {
        b2BodyDef bd;
        bd.type = density > 0 ? b2_dynamicBody : b2_staticBody;
        bd.position.Set(x, y);
        b2Body* b = world.CreateBody(&bd);
        b2PolygonShape s;
        s.SetAsBox(hw, hh);
        b2FixtureDef fd;
        fd.shape = &s;
        fd.density = density;
        fd.friction = 0.6f;
        b->CreateFixture(&fd);
        return b;
    };
    make(25, 55, 30, 0.5f, 0);
    b2Body* last = nullptr;
    for (const Layout& b : Boxes()) last = make(b.x, b.y, 0.5f, 0.5f, 1);
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < kSteps; ++s) {
        world.Step(1.0f / 60, 10, 10);
        world.ClearForces();
    }
    const double t = Seconds(start);
    *lastY = last->GetPosition().y;
    return t;
}
}  // namespace

int main() {
    float playerY = 0, bareY = 0;
    // One warm-up of each, then the best of three.
    RunPlayer(&playerY);
    RunBare(&bareY);
    double player = 1e30, bare = 1e30;
    for (int k = 0; k < 3; ++k) {
        player = std::min(player, RunPlayer(&playerY));
        bare = std::min(bare, RunBare(&bareY));
    }
    std::printf("%d boxes, %d steps: player %.3f s, bare Box2D %.3f s, ratio %.2f (last box at %.3f / %.3f m)\n", kBoxes,
                kSteps, player, bare, player / bare, playerY, bareY);
    return 0;
}
