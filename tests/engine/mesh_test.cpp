/*
 * Checks mesh geometry, the loading of meshes from JSON, and the renderers and materials that use
 * them. Generated shapes are measured triangle by triangle: size, winding, normals and total area.
 * The renderer tests run inside an application, since they look at the list of active renderers
 * that RenderWorld keeps.
 */
#include "engine/mesh.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>

#include "engine/material.hpp"
#include "engine/mesh_renderer.hpp"
#include "support/app_fixture.hpp"

namespace {

using engine::Mesh;
using engine::Vector3;

// One shape with its expected size and a way to find an inner point for any face. A single fixed
// point is not enough for every shape: the centre of a torus lies in its hole.
struct Primitive {
    const char* name;
    std::shared_ptr<Mesh> mesh;
    Vector3 size;
    // A point inside the shape next to a face, to tell outwards from inwards.
    std::function<Vector3(const Vector3&)> inside;
};

Vector3 Origin(const Vector3&) { return Vector3::zero(); }

TEST(MeshTest, PrimitivesHaveTheirSizeAndEveryFaceWindsOutwards) {
    const Primitive shapes[] = {
        {"box", Mesh::Box({2, 1, 3}), {2, 1, 3}, Origin},
        {"sphere", Mesh::Sphere(), {1, 1, 1}, Origin},
        {"capsule",
         Mesh::Capsule(),
         {1, 2, 1},
         [](const Vector3& c) {
             // The nearest point on the segment between the centres of the two round ends: height
             // 2 less two radii of 0.5 leaves y from -0.5 to 0.5.
             return Vector3{0, std::clamp(c.y, -0.5f, 0.5f), 0};
         }},
        {"cylinder", Mesh::Cylinder(), {1, 2, 1}, Origin},
        {"cone",
         Mesh::Cone(),
         {1, 1, 1},
         [](const Vector3&) {
             return Vector3{0, -0.25f, 0};
         }},
        {"plane",
         Mesh::Plane(2, 4),
         {2, 0, 4},
         [](const Vector3&) {
             // A flat sheet has no inside, so a point below it stands in and the upper side counts
             // as outwards.
             return Vector3{0, -1, 0};
         }},
        {"torus",
         Mesh::Torus(0.5f, 0.2f),
         {1.4f, 0.4f, 1.4f},
         [](const Vector3& c) {
             // The nearest point on the circle of radius 0.5 that runs through the middle of the
             // tube. With a tube radius of 0.2 the full width is 2 * (0.5 + 0.2) = 1.4.
             return Vector3{c.x, 0, c.z}.normalized() * 0.5f;
         }},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        const Mesh& m = *s.mesh;
        // Without triangles the loop below would check nothing and pass.
        ASSERT_GT(m.TriangleCount(), 0u);
        ASSERT_EQ(m.Normals().size(), m.Vertices().size());
        const Vector3 size = m.LocalBounds().size();
        // Rounded shapes are polygons inside their circle: up to a few percent short.
        EXPECT_NEAR(size.x, s.size.x, s.size.x * 0.05f + 1e-6f);
        EXPECT_NEAR(size.y, s.size.y, 1e-4f);
        EXPECT_NEAR(size.z, s.size.z, s.size.z * 0.05f + 1e-6f);
        for (std::size_t i = 0; i < m.Indices().size(); i += 3) {
            const Vector3& a = m.Vertices()[m.Indices()[i]];
            const Vector3& b = m.Vertices()[m.Indices()[i + 1]];
            const Vector3& c = m.Vertices()[m.Indices()[i + 2]];
            // The order of the corners decides the sign: swapping two indices of a triangle flips
            // n and fails the next check.
            const Vector3 n = Vector3::Cross(c - a, b - a).normalized();
            const Vector3 centroid = (a + b + c) / 3.0f;
            ASSERT_GT(Vector3::Dot(n, centroid - s.inside(centroid)), 0.0f) << "triangle " << i / 3;
            // Winding and stored normal must agree too; for unit vectors, 0.99 allows about 8
            // degrees between them.
            ASSERT_GT(Vector3::Dot(n, m.Normals()[m.Indices()[i]]), 0.99f);
        }
    }
}

// A round shape covers its surface once: its faces add up to a little less than the smooth shape's area
// (the polygon lies inside it), never more (faces doubling each other, as two hemispheres reaching into
// a capsule's straight part would).
TEST(MeshTest, RoundShapesCoverTheirSurfaceOnce) {
    constexpr float kPi = std::numbers::pi_v<float>;
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        float area;
    };
    // Sphere area is 4πr², and a capsule adds 2πr times its straight part, which is the height
    // less two radii: 2.0 - 1.0 = 1.0 for the first, 0.4 - 0.1 = 0.3 for the limb, 1.0 - 0.6 = 0.4
    // for odd rings. The cylinder adds its two end discs to its side.
    const Case cases[] = {
        {"sphere", Mesh::Sphere(0.5f, 24, 16), 4 * kPi * 0.25f},
        {"capsule", Mesh::Capsule(0.5f, 2.0f, 24, 16), 4 * kPi * 0.25f + 2 * kPi * 0.5f * 1.0f},
        {"limb capsule", Mesh::Capsule(0.05f, 0.4f, 24, 12), 4 * kPi * 0.0025f + 2 * kPi * 0.05f * 0.3f},
        {"capsule with odd rings", Mesh::Capsule(0.3f, 1.0f, 24, 15), 4 * kPi * 0.09f + 2 * kPi * 0.3f * 0.4f},
        {"cylinder", Mesh::Cylinder(0.5f, 2.0f, 24), 2 * kPi * 0.25f + 2 * kPi * 0.5f * 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh& m = *c.mesh;
        float area = 0.0f;
        for (std::size_t i = 0; i < m.Indices().size(); i += 3) {
            const Vector3& a = m.Vertices()[m.Indices()[i]];
            const Vector3& b = m.Vertices()[m.Indices()[i + 1]];
            const Vector3& d = m.Vertices()[m.Indices()[i + 2]];
            // Half the length of the cross product is the triangle's area, whichever way it winds.
            area += Vector3::Cross(b - a, d - a).magnitude() * 0.5f;
        }
        EXPECT_LE(area, c.area * 1.0001f);
        // Leaves room for flat faces: a 24-sided polygon covers about 98.9% of its circle. The
        // upper bound above allows only for rounding.
        EXPECT_GE(area, c.area * 0.97f);
    }
}

TEST(MeshTest, ContentMeshesAreCheckedAndGetNormals) {
    const auto ok = nlohmann::json::parse(R"({"name": "wedge", "vertices": [[0,0,0],[1,0,0],[0,1,0],[0,0,1]],
        "submeshes": [[0,2,1],[0,1,3]]})");
    std::string error;
    auto mesh = Mesh::FromJson(ok, &error);
    ASSERT_TRUE(mesh) << error;
    EXPECT_EQ(mesh->Name(), "wedge");
    ASSERT_EQ(mesh->SubMeshes().size(), 2u);
    // The submeshes share one index list: the first takes entries 0 to 2, so the second starts at
    // 3.
    EXPECT_EQ(mesh->SubMeshes()[1].indexStart, 3u);
    // Vertex 2 belongs to the first triangle only, so its normal is that face's own and not a
    // blend with the second.
    EXPECT_EQ(mesh->Normals()[2], (Vector3{0, 0, 1}));  // (0, 2, 1) is counter-clockwise seen from +z

    // Each text breaks one rule, for example an index of 3 with three vertices, where 2 is the
    // highest allowed, two indices that make no triangle, or fewer normals than vertices.
    const char* bad[] = {
        R"({"indices": [0, 1, 2]})",
        R"({"vertices": [[0,0,0],[1,0,0],[0,1,0]], "indices": [0, 1, 3]})",
        R"({"vertices": [[0,0,0],[1,0,0],[0,1,0]], "indices": [0, 1]})",
        R"({"vertices": [[0,0,0],[1,0,0],[0,1,0]], "indices": [0, 1, -2]})",
        R"({"vertices": [[0,0],[1,0,0],[0,1,0]], "indices": [0, 1, 2]})",
        R"({"vertices": [[0,0,0],[1,0,0],[0,1,0]], "indices": [0, 1, 2], "normals": [[0,0,1]]})",
        R"({"vertices": [[0,0,0],[1,0,0],[0,1,0]], "indices": [0, 1, 2], "uv": [[0,0]]})",
        R"({"vertices": [[0,0,0],[1,0,0],[0,1,0]]})",
        R"([1, 2, 3])",
    };
    for (const char* text : bad) {
        // Cleared each time, so a message from the previous text can't satisfy the check below.
        error.clear();
        EXPECT_FALSE(Mesh::FromJson(nlohmann::json::parse(text), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

class MeshRendererTest : public testing_support::AppTest {};

TEST_F(MeshRendererTest, WorldBoundsFollowTheTransformAndTheListFollowsActivation) {
    auto* parent = engine::CreateObject("parent");
    parent->GetTransform().SetPosition({10, 0, 0});
    parent->GetTransform().SetLocalScale({2, 2, 2});
    auto* o = engine::CreateObject("box", parent);
    o->GetTransform().SetLocalPosition({0, 1, 0});
    o->GetTransform().SetLocalEulerAngles({0, 90, 0});
    auto* r = o->AddComponent<engine::MeshRenderer>(Mesh::Box({1, 1, 4}));
    const auto b = r->WorldBounds();
    // The parent's scale also applies to the child's offset: y = 2 * 1 = 2. The quarter turn about
    // y swaps the box's x and z, so 1 by 4 becomes 4 by 1, and the scale makes that 8 by 2.
    EXPECT_EQ(b.center, (Vector3{10, 2, 0}));
    EXPECT_NEAR(b.size().x, 8.0f, 1e-4f);
    EXPECT_NEAR(b.size().z, 2.0f, 1e-4f);

    auto& world = app->Service<engine::RenderWorld>();
    ASSERT_EQ(world.MeshRenderers().size(), 1u);
    parent->SetActive(false);
    EXPECT_TRUE(world.MeshRenderers().empty());
    // Active again before the renderer is disabled, so the second empty list is due to the
    // renderer alone.
    parent->SetActive(true);
    r->SetEnabled(false);
    EXPECT_TRUE(world.MeshRenderers().empty());
}

TEST_F(MeshRendererTest, OwnMaterialsLeaveTheSharedOnesAlone) {
    auto shared = std::make_shared<engine::Material>("paint", engine::Color::red());
    auto* a = engine::CreateObject("a")->AddComponent<engine::MeshRenderer>(Mesh::Box(), shared);
    auto* b = engine::CreateObject("b")->AddComponent<engine::MeshRenderer>(Mesh::Box(), shared);
    // Asking for Materials gives this renderer its own copy of the shared material, so the edits
    // below can't show on b.
    const auto& own = a->Materials();
    own[0]->SetColor("_EmissionColor", engine::Color::white());
    own[0]->EnableKeyword("_EMISSION");
    EXPECT_NE(own[0], shared);
    EXPECT_EQ(a->Materials()[0], own[0]);  // copied once
    EXPECT_EQ(own[0]->EffectiveEmission(), engine::Color::white());
    EXPECT_FALSE(shared->HasColor("_EmissionColor"));
    EXPECT_EQ(b->SharedMaterial(), shared);
    // Emission shows only with its keyword on.
    own[0]->DisableKeyword("_EMISSION");
    // The colour is still set, but without the keyword the effective emission is black.
    EXPECT_EQ(own[0]->EffectiveEmission(), engine::Color::black());
    EXPECT_EQ(engine::Shader::PropertyToID("_EmissionColor"), engine::Shader::PropertyToID("_EmissionColor"));
}

TEST_F(MeshRendererTest, TheSkyIsAGradientMaterialOfTheScene) {
    auto two = engine::SkyMaterial::Make(engine::Color::blue(), engine::Color::white());
    auto c2 = engine::SkyMaterial::ColorsOf(*two);
    EXPECT_FALSE(c2.hasHorizon);
    // With two colours the horizon is their midpoint: blue (0, 0, 1) and white (1, 1, 1) give
    // (0.5, 0.5, 1).
    EXPECT_EQ(c2.horizon, (engine::Color{0.5f, 0.5f, 1.0f, 1.0f}));
    auto three = engine::SkyMaterial::Make(engine::Color::blue(), engine::Color::red(), engine::Color::black());
    EXPECT_EQ(engine::SkyMaterial::ColorsOf(*three).horizon, engine::Color::red());
    engine::RenderWorld::SetSkybox(three);
    EXPECT_EQ(engine::RenderWorld::Skybox(), three);
}

}  // namespace
