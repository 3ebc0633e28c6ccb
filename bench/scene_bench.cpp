// One frame of a busy scene: 2,000 mesh renderers, 20 emitters of 200 live particles, one humanoid
// rig animated with two hand goals and a look-at.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/animation.hpp"
#include "engine/application.hpp"
#include "engine/camera.hpp"
#include "engine/device.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/particles.hpp"

namespace {

// Keeps the inverse kinematics busy: each callback moves both hand goals a little, so successive
// frames get different targets. It has to sit on the object that carries the Animator, because the
// callback fetches that component from its own object and uses the pointer directly.
struct HandsOnTable : engine::Component, engine::AnimatorIKReceiver {
    float t = 0.0f;
    void OnAnimatorIK(int) override {
        auto* a = GetComponent<engine::Animator>();
        // A fixed step per callback, independent of the frame time, so the motion depends only on
        // how many callbacks have run.
        t += 0.016f;
        // The left hand bobs in height between 1.05 and 1.15; after the first callback t is 0.016
        // and the height about 1.1008.
        a->SetIKPosition(engine::AvatarIKGoal::LeftHand, {-0.2f, 1.1f + 0.05f * std::sin(t), 0.35f});
        a->SetIKPositionWeight(engine::AvatarIKGoal::LeftHand, 1.0f);
        // The right hand moves in depth instead, between 0.30 and 0.40, using the cosine so the
        // two goals are out of step.
        a->SetIKPosition(engine::AvatarIKGoal::RightHand, {0.2f, 1.1f, 0.35f + 0.05f * std::cos(t)});
        a->SetIKPositionWeight(engine::AvatarIKGoal::RightHand, 1.0f);
        a->SetIKHintPosition(engine::AvatarIKHint::RightElbow, {0.5f, 1.0f, -0.3f});
        a->SetIKHintPositionWeight(engine::AvatarIKHint::RightElbow, 1.0f);
        a->SetLookAtPosition({0, 1.2f, 0.6f});
        a->SetLookAtWeight(1.0f, 0.3f, 1.0f, 1.0f, 0.5f);
    }
};

// CreateObject is given no application, so the application is constructed before the first object.
// The scene is then run for 180 frames, and the caller receives it already in its steady state.
std::unique_ptr<engine::Application> BuildScene() {
    engine::AppConfig config;
    config.preferences = engine::MakeMemoryPreferenceStore();
    config.device = std::make_shared<engine::FakeDeviceServices>();
    auto app = std::make_unique<engine::Application>(std::move(config));

    auto* camObject = engine::CreateObject("Main Camera");
    camObject->SetTag("MainCamera");
    camObject->GetTransform().SetPosition({0, 5, -30});
    camObject->AddComponent<engine::Camera>();

    // Four meshes and one material are shared by the 2000 props; i % 4 below gives each mesh 500
    // renderers.
    const std::shared_ptr<engine::Mesh> meshes[] = {engine::Mesh::Box(), engine::Mesh::Sphere(),
                                                    engine::Mesh::Cylinder(), engine::Mesh::Torus()};
    auto material = std::make_shared<engine::Material>("prop", engine::Color::gray());
    auto* props = engine::CreateObject("props");
    for (int i = 0; i < 2000; ++i) {
        auto* o = engine::CreateObject("prop", props);
        // Lays the props out in rows of 50, with x from -25 to 24 and z from 0 to 39. Prop 73
        // lands at x = 23 - 25 = -2 and z = 73 / 50 = 1, by integer division.
        o->GetTransform().SetLocalPosition({static_cast<float>(i % 50) - 25.0f, 0, static_cast<float>(i / 50)});
        // Varies the yaw from prop to prop: number 73 gets 511 % 360 = 151 degrees.
        o->GetTransform().SetLocalEulerAngles({0, static_cast<float>(i * 7 % 360), 0});
        o->AddComponent<engine::MeshRenderer>(meshes[i % 4], material);
    }

    for (int e = 0; e < 20; ++e) {
        auto* o = engine::CreateObject("confetti");
        o->GetTransform().SetPosition({static_cast<float>(e) - 10.0f, 3, 5});
        auto* ps = o->AddComponent<engine::ParticleSystem>();
        // Lifetime, rate and limit belong together: 100 particles a second living 2 s give 200,
        // which is also maxParticles. Changing one of them changes the load, and a longer lifetime
        // also needs a longer warm-up at the end of this function.
        ps->main.startLifetime = 2.0f;
        ps->main.maxParticles = 200;
        ps->main.gravityModifier = 0.3f;
        ps->main.simulationSpace = engine::SimulationSpace::World;
        ps->emission.rateOverTime = 100.0f;
        ps->overLifetime.enabled = true;
    }

    auto* streamer = engine::CreateObject("Streamer");
    auto* animator = streamer->AddComponent<engine::Animator>();
    // The rig is built under the streamer object itself, and the clip's curve paths below, such as
    // "Hips/Spine", name bones of that rig.
    animator->SetAvatar(engine::HumanoidAvatar::BuildDefaultRig(*streamer));
    auto idle = std::make_shared<engine::AnimationClip>();
    // The spine leans 5 degrees and returns, so its first and last keys are equal and the pose
    // matches at both ends of the 2 s.
    idle->curves.push_back({"Hips/Spine",
                            {},
                            {{0, engine::Quaternion::identity()},
                             {1, engine::Quaternion::Euler(5, 0, 0)},
                             {2, engine::Quaternion::identity()}},
                            {}});
    idle->curves.push_back({"Hips/Spine/Chest/Neck/Head",
                            {},
                            {{0, engine::Quaternion::Euler(0, -10, 0)}, {2, engine::Quaternion::Euler(0, 10, 0)}},
                            {}});
    auto controller = std::make_shared<engine::AnimatorController>();
    // The name "Idle" appears twice, once for the layer and once for the state in its list; the
    // two have to stay the same.
    controller->layers.push_back({"Base Layer", "Idle", {{"Idle", idle, 1.0f, {}}}, {}});
    animator->SetController(controller);
    // Placed on the same object as the Animator, as OnAnimatorIK needs.
    streamer->AddComponent<HandsOnTable>();

    for (int i = 0; i < 180; ++i) app->Tick(1.0 / 60);  // 3 s: the emitters are full
    return app;
}

void BM_SceneFrame(benchmark::State& state) {
    auto app = BuildScene();
    for (auto _ : state) app->Tick(1.0 / 60);
    // Counted once after the loop, outside the timing. Together with the renderer count it shows
    // that the intended load was there: 2000 renderers and, with full emitters, 20 * 200 = 4000
    // particles.
    std::size_t particles = 0;
    for (auto* ps : app->Service<engine::ParticleWorld>().Systems()) particles += ps->ParticleCount();
    state.counters["meshRenderers"] = static_cast<double>(app->Service<engine::RenderWorld>().MeshRenderers().size());
    state.counters["particles"] = static_cast<double>(particles);
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMicrosecond);

// The frame plus what a renderer reads back from the scene each frame: every renderer's world
// matrix and bounds, every particle mapped to the world, the camera's matrices.
void BM_SceneFrameWithDrawList(benchmark::State& state) {
    auto app = BuildScene();
    // Belongs to app, which is declared first and so outlives this reference.
    auto& world = app->Service<engine::RenderWorld>();
    for (auto _ : state) {
        app->Tick(1.0 / 60);
        // Collects one number from each result and is handed to DoNotOptimize at the end, so the
        // compiler cannot drop the matrix work as unused.
        float sum = 0.0f;
        for (auto* cam : world.CamerasByDepth()) {
            // The camera matrix is the right-hand factor, so it applies to a point first and the
            // projection second.
            const engine::Matrix4x4 viewProjection = cam->ProjectionMatrix() * cam->WorldToCameraMatrix();
            sum += viewProjection(0, 0);
        }
        for (auto* r : world.MeshRenderers()) {
            // Computed once and passed on to WorldBounds, so the bounds use the same matrix.
            const engine::Matrix4x4 m = r->LocalToWorld();
            sum += m(0, 3) + r->WorldBounds(m).extents.x;
        }
        for (auto* ps : world.ParticleSystems()) {
            // One matrix per system, applied to each of its particles; building it inside the
            // inner loop would repeat the work 200 times for a full emitter.
            const engine::Matrix4x4 toWorld = ps->SimulationToWorld();
            for (const auto& p : ps->Particles()) sum += toWorld.MultiplyPoint3x4(p.position).y;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SceneFrameWithDrawList)->Unit(benchmark::kMicrosecond);

}  // namespace
