#pragma once
// Test-only access to the frame loop's internals: run one pass alone, or rewind the fixed-step clock.
#include "engine/application.hpp"
#include "engine/scene.hpp"

namespace testing_support {

struct EngineAccess {
    static void ProcessDestroyed(engine::Scene& scene) { scene.ProcessDestroyed(); }
    static void DestroyAllNow(engine::Scene& scene) { scene.DestroyAllNow(); }
    static engine::FrameClock& Clock(engine::Application& app) { return app.clock_; }
};

}  // namespace testing_support
