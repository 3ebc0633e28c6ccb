/*
 * Simulates particle systems on the CPU. Enabled systems register with the ParticleWorld, whose
 * LateUpdate hook starts those waiting to play and then steps each one. Simulate ages and moves
 * the living particles, then advances the emission time pass by pass, where EmitSpan turns a
 * stretch of time into calls to EmitOne. playing_ and emitting_ are separate, because a system
 * that has stopped emitting goes on until its last particle dies.
 */
#include "engine/particles.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kGravity = 9.81f;
// Keeps a pass of zero length from looping forever inside one step.
constexpr int kMaxPassesPerStep = 1000;
// Summed float frame times land a hair off round values: a pass that is over by this much is over, a
// particle this close to its lifetime has lived it, and a rate this close to a whole particle emits it.
constexpr float kTimeSlack = 1e-5f;

}  // namespace

// ---- ParticleWorld ----

ParticleWorld::ParticleWorld(Application& app) : app_(app), seeds_(app.Seed() ^ 0x7061727469636c65ULL) {
    // The hook holds this, so the destructor has to remove it.
    hook_ = app.AddFrameHook(FrameSlot::LateUpdate, [this] {
        const FrameClock& clock = app_.Clock();
        const auto& list = systems_.Items();
        for (std::size_t i = 0; i < list.size(); ++i) {
            ParticleSystem* s = list[i];
            if (s->autoPlayPending_) {
                s->autoPlayPending_ = false;
                // Play(false), since each child registers by itself and has its own playOnAwake.
                if (s->main.playOnAwake && !s->playing_) s->Play(false);
            }
            const float dt = s->main.useUnscaledTime ? clock.unscaledDeltaTime : clock.deltaTime;
            s->Simulate(dt * s->main.simulationSpeed);
        }
    });
}

ParticleWorld::~ParticleWorld() { app_.RemoveFrameHook(hook_); }

ParticleWorld& ParticleWorld::Current() { return Application::Current().Service<ParticleWorld>(); }

// ---- ParticleSystem ----

void ParticleSystem::Awake() {
    // Seeds are handed out in the order systems awake, from a stream derived from the
    // application's seed, so the same seed and order repeat the same particles.
    if (Application::HasCurrent()) rng_.Seed(ParticleWorld::Current().seeds_.NextU64());
}

void ParticleSystem::OnEnable() {
    if (!Application::HasCurrent()) return;
    world_ = &ParticleWorld::Current();
    world_->systems_.Add(this, slot_);
    // Starting waits for the hook, so settings changed before the next LateUpdate still count, and
    // an explicit Play or Stop until then cancels it.
    autoPlayPending_ = true;
}

void ParticleSystem::OnDisable() {
    // Only the stepping ends. Particles and play state stay, and a system disabled while playing
    // carries on from there when enabled again.
    if (world_ != nullptr) world_->systems_.Remove(slot_);
    world_ = nullptr;
}

template <class F>
void ParticleSystem::ForFamily(bool withChildren, F&& f) {
    f(this);  // itself even on an inactive object
    if (!withChildren) return;
    Owner().ForEachComponentInChildren<ParticleSystem>([&](ParticleSystem* s) {
        if (s != this) f(s);
    });
}

void ParticleSystem::Play(bool withChildren) {
    ForFamily(withChildren, [](ParticleSystem* s) {
        s->autoPlayPending_ = false;
        // A system already emitting is not restarted; one that is only living out its last
        // particles is.
        if (s->playing_ && s->emitting_) return;
        s->playing_ = true;
        s->emitting_ = true;
        s->time_ = 0.0f;
        s->passStarted_ = false;
        s->rateCarry_ = 0.0f;
        s->delay_ = std::max(0.0f, s->main.startDelay.Pick(s->rng_));
    });
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
    ForFamily(withChildren, [behavior](ParticleSystem* s) {
        s->autoPlayPending_ = false;
        // Particles left alive still move and age, since Simulate does not ask for playing_.
        s->playing_ = false;
        s->emitting_ = false;
        if (behavior == ParticleStopBehavior::StopEmittingAndClear) s->particles_.clear();
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForFamily(withChildren, [](ParticleSystem* s) { s->particles_.clear(); });
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) EmitOne();
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    bool alive = false;
    // ForFamily is not const, but the lambda only reads.
    const_cast<ParticleSystem*>(this)->ForFamily(
        withChildren, [&alive](const ParticleSystem* s) { alive = alive || s->emitting_ || !s->particles_.empty(); });
    return alive;
}

Matrix4x4 ParticleSystem::SimulationToWorld() const {
    // World-space particles already hold world positions; local ones follow the object.
    return main.simulationSpace == SimulationSpace::World ? Matrix4x4::Identity() : LocalToWorldMatrix(GetTransform());
}

void ParticleSystem::EmitOne() {
    // At the limit new particles are dropped, not queued.
    if (static_cast<int>(particles_.size()) >= main.maxParticles) return;
    constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
    Vector3 pos, dir{0, 0, 1};
    switch (shape.shape) {
        case ParticleShape::Point: break;
        case ParticleShape::Cone: {
            const float maxTilt = std::clamp(shape.angle, 0.0f, 90.0f) * std::numbers::pi_v<float> / 180.0f;
            // Drawing the cosine evenly, not the angle, spreads directions evenly over the cone's
            // cap; an even angle would crowd them at the axis.
            const float cosTilt = rng_.Range(std::cos(maxTilt), 1.0f);
            const float sinTilt = std::sqrt(std::max(0.0f, 1.0f - cosTilt * cosTilt));
            const float around = rng_.Range(0.0f, kTau);
            dir = {sinTilt * std::cos(around), sinTilt * std::sin(around), cosTilt};
            // The root fills the disc evenly: a draw of 0.25 gives half the radius, and that inner
            // disc holds a quarter of the area. The sphere below takes the cube root for the same
            // reason.
            const float r = shape.radius * std::sqrt(rng_.Value());
            const float at = rng_.Range(0.0f, kTau);
            pos = {r * std::cos(at), r * std::sin(at), 0.0f};
            break;
        }
        case ParticleShape::Sphere: {
            const float z = rng_.Range(-1.0f, 1.0f);
            const float around = rng_.Range(0.0f, kTau);
            const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
            dir = {s * std::cos(around), s * std::sin(around), z};
            pos = dir * (shape.radius * std::cbrt(rng_.Value()));
            break;
        }
        case ParticleShape::Box:
            pos = {rng_.Range(-0.5f, 0.5f) * shape.boxSize.x, rng_.Range(-0.5f, 0.5f) * shape.boxSize.y,
                   rng_.Range(-0.5f, 0.5f) * shape.boxSize.z};
            break;
    }
    Particle p;
    const float speed = main.startSpeed.Pick(rng_);
    // Never zero, because Simulate divides the age by it.
    p.lifetime = std::max(1e-4f, main.startLifetime.Pick(rng_));
    p.startSize = p.size = main.startSize.Pick(rng_);
    p.rotation = main.startRotation.Pick(rng_);
    p.startColor = p.color = main.startColor;
    if (main.simulationSpace == SimulationSpace::World) {
        const Transform& t = GetTransform();
        p.position = t.TransformPoint(pos);
        // Only rotated, so the object's scale does not change the speed.
        p.velocity = t.Rotation() * dir * speed;
    } else {
        p.position = pos;
        p.velocity = dir * speed;
    }
    particles_.push_back(p);
}

// Emits what falls after from and up to to. Leaving out the start keeps a burst on the border of
// two steps from firing twice; includeStart lets one at time 0 fire when a pass begins.
void ParticleSystem::EmitSpan(float from, float to, bool includeStart) {
    if (!emission.enabled) return;
    // The fraction is carried over: at 10 a second and steps of 0.25 s, the first gives 2.5, emits
    // 2 and keeps 0.5, and the next emits 3.
    rateCarry_ += std::max(0.0f, emission.rateOverTime) * (to - from);
    const auto whole = static_cast<int>(std::floor(rateCarry_ + kTimeSlack));
    rateCarry_ = std::max(0.0f, rateCarry_ - static_cast<float>(whole));
    Emit(whole);
    for (const auto& burst : emission.bursts) {
        for (int c = 0; c < std::max(1, burst.cycles); ++c) {
            const float at = burst.time + static_cast<float>(c) * std::max(0.0f, burst.interval);
            // A burst at the very end of a pass does not fire, except at time 0 of a pass without
            // length.
            if (at >= main.duration && !(at == 0.0f && main.duration <= 0.0f)) break;
            if ((at > from || (includeStart && at == from)) && at <= to) Emit(burst.count);
        }
    }
}

void ParticleSystem::Simulate(float dt) {
    // Written this way round so that NaN is refused along with zero and negative steps.
    if (!(dt > 0.0f)) return;
    // Existing particles first, so what is emitted in this step starts at age 0.
    const Vector3 gravityWorld{0, -kGravity * main.gravityModifier, 0};
    // Local particles need gravity in the object's own axes, or it would turn with the object.
    const Vector3 gravity = main.simulationSpace == SimulationSpace::World
                                ? gravityWorld
                                : Quaternion::Inverse(GetTransform().Rotation()) * gravityWorld;
    std::size_t out = 0;
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        Particle p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime - kTimeSlack) continue;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        if (overLifetime.enabled) {
            const float k = p.age / p.lifetime;
            p.color = p.startColor * Color::Lerp(Color::white(), overLifetime.endColor, k);
            p.size = p.startSize * (1.0f + (overLifetime.endSize - 1.0f) * k);
        }
        // Survivors move down over the dead in place and keep their order; out never passes i.
        particles_[out++] = p;
    }
    particles_.resize(out);

    if (emitting_) {
        float remaining = dt;
        if (delay_ > 0.0f) {
            // A delay may end within a step: 0.3 s left of a 0.5 s step leaves 0.2 s to emit in.
            const float used = std::min(delay_, remaining);
            delay_ -= used;
            remaining -= used;
        }
        // A pass not yet started runs even with no time left, so its bursts at time 0 fire when
        // the delay uses up the step exactly.
        for (int pass = 0; pass < kMaxPassesPerStep && emitting_ && (remaining > 0.0f || !passStarted_); ++pass) {
            if (delay_ > 0.0f) break;
            // A step is split at the end of a pass: with duration 1, time 0.9 and 0.25 s left,
            // this pass gets 0.1 s and the next 0.15 s.
            float end = std::min(time_ + remaining, std::max(0.0f, main.duration));
            if (main.duration - end < kTimeSlack) end = std::max(0.0f, main.duration);
            EmitSpan(time_, end, !passStarted_);
            passStarted_ = true;
            remaining -= end - time_;
            if (remaining < kTimeSlack) remaining = 0.0f;
            time_ = end;
            if (time_ >= main.duration) {
                if (main.loop) {
                    time_ = 0.0f;
                    passStarted_ = false;
                    // Without this the next pass would open in this step, as its passStarted_ is
                    // false; its first bursts belong to the next step.
                    if (remaining <= 0.0f) break;
                } else {
                    emitting_ = false;
                }
            }
        }
    }
    if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

}  // namespace engine
