#pragma once
// A fresh application with helpers for anchors and paths. Frames of 1/64 s, so half a second is
// exactly 32 frames and segment ends fall on whole frames.
#include <memory>
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "support/app_fixture.hpp"

namespace actions_testing {

class ActionsTest : public testing_support::AppTest {
public:
    static constexpr double kFrame = 1.0 / 64.0;
    void Frames(int n) { AppTest::Frames(n, kFrame); }

    static engine::SceneObject* Anchor(const std::string& name, engine::Vector3 at,
                                       engine::SceneObject* parent = nullptr) {
        auto* anchor = engine::CreateObject(name, parent);
        anchor->GetTransform().SetPosition(at);
        return anchor;
    }
    static std::vector<engine::Ref<engine::SceneObject>> Path(const std::vector<engine::Vector3>& points) {
        std::vector<engine::Ref<engine::SceneObject>> out;
        for (std::size_t i = 0; i < points.size(); ++i) out.push_back(Anchor("P" + std::to_string(i), points[i]));
        return out;
    }
};

inline void ExpectNear(engine::Vector3 actual, engine::Vector3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace actions_testing
