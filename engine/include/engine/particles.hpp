#pragma once
// Particle effects: emitters with a rate and bursts, simulated in engine time after the late updates.
//
// A system plays for `duration` seconds (again and again when looping), emitting `rateOverTime`
// particles a second plus its bursts; each particle lives its start lifetime, moves with its start
// speed and falls with gravity × gravityModifier. Play, Stop and Clear act on the system and, by
// default, on the systems on its active descendants (its child effects).
//
// Random values come from the system's own stream, seeded from the run's seed in the order systems
// are created, so a seeded run looks the same every time and particles never disturb the game's
// draws.
//
// Particles are kept in simulation space: the world, or the system's object for Local (they then
// move with it); SimulationToWorld() maps them for drawing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/application.hpp"
#include "engine/material.hpp"
#include "engine/math.hpp"
#include "engine/matrix.hpp"
#include "engine/object.hpp"
#include "engine/random.hpp"
#include "engine/render_world.hpp"

namespace engine {

class ParticleWorld;

// A value drawn uniformly from [min, max] per particle; a constant when both are equal.
struct MinMaxValue {
    float min = 0.0f;
    float max = 0.0f;
    MinMaxValue() = default;
    MinMaxValue(float constant) : min(constant), max(constant) {}  // NOLINT: a constant reads naturally
    MinMaxValue(float lo, float hi) : min(lo), max(hi) {}
    float Pick(RandomSource& rng) const { return min == max ? min : rng.Range(min, max); }
};

struct ParticleBurst {
    float time = 0.0f;  // seconds into each pass of the system's duration
    int count = 0;
    int cycles = 1;
    float interval = 0.01f;  // between cycles
};

enum class ParticleShape { Point, Sphere, Cone, Box };
enum class SimulationSpace { Local, World };
enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

struct Particle {
    Vector3 position;
    Vector3 velocity;
    float age = 0.0f;
    float lifetime = 1.0f;
    float startSize = 1.0f;
    float size = 1.0f;
    Color startColor = Color::white();
    Color color = Color::white();
    float rotation = 0.0f;  // degrees about the view axis, for billboards
};

class ParticleSystem : public Component {
public:
    struct MainModule {
        float duration = 5.0f;
        bool loop = true;
        MinMaxValue startDelay{0.0f};
        MinMaxValue startLifetime{5.0f};
        MinMaxValue startSpeed{5.0f};
        MinMaxValue startSize{1.0f};
        MinMaxValue startRotation{0.0f};
        Color startColor = Color::white();
        float gravityModifier = 0.0f;
        int maxParticles = 1000;
        bool playOnAwake = true;  // from the first particle pass after the object is enabled
        SimulationSpace simulationSpace = SimulationSpace::Local;
        float simulationSpeed = 1.0f;
        bool useUnscaledTime = false;
    };
    struct EmissionModule {
        bool enabled = true;
        float rateOverTime = 10.0f;
        std::vector<ParticleBurst> bursts;
    };
    struct ShapeModule {
        ParticleShape shape = ParticleShape::Cone;
        float angle = 25.0f;  // cone half angle in degrees, about the object's +z
        float radius = 1.0f;  // sphere radius, cone base radius
        Vector3 boxSize{1, 1, 1};
    };
    struct LifetimeModule {
        bool enabled = false;
        Color endColor = Color::clear();  // multiplied onto the start colour, reached at the end of life
        float endSize = 1.0f;             // size multiplier at the end of life
    };

    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    LifetimeModule overLifetime;
    // What each particle is drawn with (its "_MainTex" and colour times the particle's); null draws
    // plain squares in the particle's colour.
    std::shared_ptr<Material> material;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
    void Clear(bool withChildren = true);
    // Right now, whether playing or not (up to maxParticles).
    void Emit(int count);

    // From Play until Stop, or until a system that does not loop has emitted its duration and its
    // last particle has died.
    bool IsPlaying() const { return playing_; }
    bool IsEmitting() const { return emitting_; }
    bool IsStopped() const { return !playing_ && particles_.empty(); }
    // Has live particles or is still emitting, counting child effects by default.
    bool IsAlive(bool withChildren = true) const;

    std::size_t ParticleCount() const { return particles_.size(); }
    const std::vector<Particle>& Particles() const { return particles_; }
    // Seconds into the current pass of the duration.
    float Time() const { return time_; }
    Matrix4x4 SimulationToWorld() const;

    // Restarts the random stream; Play then emits the same particles each time.
    void SetRandomSeed(std::uint64_t seed) { rng_.Seed(seed); }

    // Advances by dt seconds of the system's clock; the particle pass calls it every frame.
    void Simulate(float dt);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ParticleWorld;
    // This system and, when asked, every one on its object and below: no list, as Play runs on animation
    // frames of a steady level.
    template <class F>
    void ForFamily(bool withChildren, F&& f);
    void EmitOne();
    void EmitSpan(float from, float to, bool includeStart);

    std::vector<Particle> particles_;
    RandomSource rng_;
    bool playing_ = false;
    bool emitting_ = false;
    bool autoPlayPending_ = false;  // play-on-awake waits for the first step, after set-up code ran
    bool passStarted_ = false;      // false until the first step of a pass, so bursts at 0 fire once
    float time_ = 0.0f;
    float delay_ = 0.0f;
    float rateCarry_ = 0.0f;
    ParticleWorld* world_ = nullptr;
    std::size_t slot_ = detail::kNoListSlot;
};

// Service of the application: simulates every enabled system once per frame, after LateUpdate.
class ParticleWorld {
public:
    explicit ParticleWorld(Application& app);
    ~ParticleWorld();
    static ParticleWorld& Current();
    const std::vector<ParticleSystem*>& Systems() const { return systems_.Items(); }

private:
    friend class ParticleSystem;
    Application& app_;
    RandomSource seeds_;
    detail::ComponentList<ParticleSystem> systems_;
    Application::HookId hook_ = 0;
};

}  // namespace engine
