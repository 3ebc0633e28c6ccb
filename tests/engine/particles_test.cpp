/*
 * Drives particle systems through fixed time steps and checks particle counts, state flags and
 * positions. Make builds a silent system, each test configures it and calls Play or Emit, and
 * Frames(n, dt) moves time forward. Counts can be exact because rates, bursts and lifetimes are
 * worked out against that step. RunOnce skips Make, since it needs the component's own defaults.
 */
#include "engine/particles.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/app_fixture.hpp"

namespace {

using engine::ParticleBurst;
using engine::ParticleSystem;
using engine::Vector3;

class ParticlesTest : public testing_support::AppTest {
protected:
    // A system that only does what the test asks: no rate, no auto play.
    ParticleSystem* Make(const std::string& name, engine::SceneObject* parent = nullptr) {
        // The settings below come after AddComponent and still take effect, since the component
        // does not start playing while it is being added.
        auto* o = engine::CreateObject(name, parent);
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->emission.rateOverTime = 0;
        return ps;
    }
};

TEST_F(ParticlesTest, ABurstEmitsItsCountOncePerPass) {
    auto* ps = Make("confetti");
    ps->main.duration = 1.0f;
    ps->main.loop = true;
    // Ten seconds outlasts the 1.1 s simulated here, so no particle dies and the count is the
    // total emitted.
    ps->main.startLifetime = 10.0f;
    // The second burst fires 5 particles in 3 cycles 0.1 s apart, at 0.5, 0.6 and 0.7 s, which
    // adds 15 to the first 200.
    ps->emission.bursts = {ParticleBurst{0.0f, 200}, ParticleBurst{0.5f, 5, 3, 0.1f}};
    EXPECT_EQ(ps->ParticleCount(), 0u);
    ps->Play();
    Frames(1, 0.1);
    EXPECT_EQ(ps->ParticleCount(), 200u);
    Frames(4, 0.1);  // t = 0.5: the first cycle of the second burst
    EXPECT_EQ(ps->ParticleCount(), 205u);
    Frames(2, 0.1);  // its other two cycles
    EXPECT_EQ(ps->ParticleCount(), 215u);
    // The frame that lands on 1.0 s does not yet repeat the burst at time 0; the following one
    // does, giving 215 + 200 = 415.
    Frames(3, 0.1);  // the pass ends at 1.0 s
    EXPECT_EQ(ps->ParticleCount(), 215u);
    Frames(1, 0.1);  // the next pass begins
    EXPECT_EQ(ps->ParticleCount(), 415u);
}

TEST_F(ParticlesTest, PlayStopAndClear) {
    auto* ps = Make("splash");
    ps->emission.rateOverTime = 10;
    ps->main.startLifetime = 0.5f;
    EXPECT_FALSE(ps->IsPlaying());
    ps->Play();
    EXPECT_TRUE(ps->IsPlaying());
    Frames(10, 0.1);  // 1 s: 10 emitted, those older than 0.5 s gone
    EXPECT_EQ(ps->ParticleCount(), 5u);

    ps->Stop();
    EXPECT_FALSE(ps->IsPlaying());
    EXPECT_FALSE(ps->IsEmitting());
    EXPECT_TRUE(ps->IsAlive());  // the last particles live out their lives
    Frames(2, 0.1);
    EXPECT_EQ(ps->ParticleCount(), 3u);
    Frames(5, 0.1);
    EXPECT_EQ(ps->ParticleCount(), 0u);
    EXPECT_TRUE(ps->IsStopped());

    ps->Play();
    Frames(3, 0.1);
    EXPECT_EQ(ps->ParticleCount(), 3u);
    ps->Clear();  // clears but keeps playing
    EXPECT_EQ(ps->ParticleCount(), 0u);
    EXPECT_TRUE(ps->IsPlaying());
    Frames(2, 0.1);
    EXPECT_EQ(ps->ParticleCount(), 2u);
    ps->Stop(true, engine::ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(ps->ParticleCount(), 0u);
}

TEST_F(ParticlesTest, ASystemThatDoesNotLoopEndsAfterItsDurationAndLastParticle) {
    auto* ps = Make("puff");
    ps->main.loop = false;
    ps->main.duration = 0.3f;
    ps->main.startLifetime = 0.5f;
    ps->emission.bursts = {ParticleBurst{0.0f, 4}};
    ps->Play();
    Frames(4, 0.1);
    EXPECT_FALSE(ps->IsEmitting());
    EXPECT_TRUE(ps->IsPlaying());
    // The burst came out in the first frame, so after five frames it has aged 0.4 s, not 0.5.
    Frames(1, 0.1);
    EXPECT_EQ(ps->ParticleCount(), 4u);
    Frames(1, 0.1);  // the burst's particles reach 0.5 s
    EXPECT_EQ(ps->ParticleCount(), 0u);
    EXPECT_FALSE(ps->IsPlaying());
    Frames(20, 0.1);
    EXPECT_EQ(ps->ParticleCount(), 0u);
}

TEST_F(ParticlesTest, ChildEffectsFollowTheirParentUnlessAskedNot) {
    auto* parent = Make("parent");
    auto* child = Make("child", &parent->Owner());
    auto* hidden = Make("hidden", &parent->Owner());
    hidden->Owner().SetActive(false);
    parent->Play();
    EXPECT_TRUE(child->IsPlaying());
    EXPECT_FALSE(hidden->IsPlaying());
    // False limits the call to the parent. The plain Stop below still reaches the child although
    // the parent has already stopped.
    parent->Stop(false);
    EXPECT_FALSE(parent->IsPlaying());
    EXPECT_TRUE(child->IsPlaying());
    parent->Stop();
    EXPECT_FALSE(child->IsPlaying());
    // Emit works on a stopped system, and the child's three particles alone keep the parent alive
    // unless children are left out.
    child->Emit(3);
    EXPECT_TRUE(parent->IsAlive());
    EXPECT_FALSE(parent->IsAlive(false));
    parent->Clear();
    EXPECT_EQ(child->ParticleCount(), 0u);
}

TEST_F(ParticlesTest, ParticlesFlyWithTheirSpeedAndFallWithGravity) {
    auto* ps = Make("spark");
    ps->main.simulationSpace = engine::SimulationSpace::World;
    ps->main.startSpeed = 2.0f;
    ps->main.gravityModifier = 1.0f;
    ps->shape.shape = engine::ParticleShape::Point;
    ps->GetTransform().SetPosition({1, 2, 3});
    ps->GetTransform().SetEulerAngles({0, 90, 0});  // +z turned to +x
    ps->Emit(1);
    ASSERT_EQ(ps->ParticleCount(), 1u);
    EXPECT_EQ(ps->Particles()[0].position, (Vector3{1, 2, 3}));
    Frames(10, 0.1);
    const auto& p = ps->Particles()[0];
    EXPECT_NEAR(p.velocity.x, 2.0f, 1e-4f);
    EXPECT_NEAR(p.velocity.y, -9.81f, 1e-3f);
    EXPECT_NEAR(p.position.x, 3.0f, 1e-4f);
    // Exact free fall over 1 s is 4.9, but steps of 0.1 s give about 4.4 or 5.4 depending on
    // whether position or velocity is updated first, so only a drop of more than 4 is required.
    EXPECT_LT(p.position.y, 2.0f - 4.0f);
    // Inactive systems do not move.
    ps->Owner().SetActive(false);
    // A copy is needed, as a reference would compare the particle with itself.
    const Vector3 before = ps->Particles()[0].position;
    Frames(5, 0.1);
    EXPECT_EQ(ps->Particles()[0].position, before);
}

std::vector<Vector3> RunOnce(testing_support::AppTest& t) {
    auto* o = engine::CreateObject("noise");
    o->AddComponent<engine::ParticleSystem>();  // rate 10, playing on awake, cone
    auto* ps = o->GetComponent<ParticleSystem>();
    ps->main.startSpeed = engine::MinMaxValue(1.0f, 3.0f);
    t.Frames(30, 0.05);
    std::vector<Vector3> out;
    for (const auto& p : ps->Particles()) out.push_back(p.position);
    return out;
}

TEST_F(ParticlesTest, TheSameSeedGivesTheSameParticlesWithoutTouchingTheGameDraws) {
    const auto first = RunOnce(*this);
    ASSERT_EQ(first.size(), 15u);
    Restart();
    // The first game draw after a restart is the reference: if particles drew from the same
    // generator, the draw after the second run would differ.
    const float gameDraw = engine::Random::Value();
    Restart();
    const auto second = RunOnce(*this);
    EXPECT_EQ(engine::Random::Value(), gameDraw);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]);
    EXPECT_NE(first[0], first[1]);
}

}  // namespace
