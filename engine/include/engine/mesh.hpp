#pragma once
// Triangle meshes: the procedural low-poly primitives and meshes given in content as vertex and
// index lists.
//
// Winding: a front face is counter-clockwise seen from outside, the OpenGL default; its normal is
// Cross(c - a, b - a) in this left-handed world. The primitives are flat shaded (every face has its
// own vertices and normal) and centred on the origin, like the engine's built-in shapes: a unit box,
// a sphere of radius 0.5, a capsule and a cylinder of radius 0.5 and height 2 along y, a cone of
// radius 0.5 and height 1 with its tip up, a plane in x-z facing up and a torus about y.
//
// Sub-meshes split the index list into ranges; a renderer draws range i with material slot i.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/geometry.hpp"
#include "engine/math.hpp"

namespace engine {

struct SubMesh {
    std::uint32_t indexStart = 0;
    std::uint32_t indexCount = 0;
};

class Mesh {
public:
    Mesh() = default;

    // Null (and the reason in *error) when an index is out of range, the count is not a multiple of 3,
    // or a coordinate is not finite. Normals are averaged from the faces.
    static std::shared_ptr<Mesh> Create(std::vector<Vector3> vertices, std::vector<std::uint32_t> indices,
                                        std::string* error = nullptr);
    // {"vertices": [[x, y, z], ...], "indices": [...]} or "submeshes": [[...], [...]] instead of
    // "indices"; optional "normals" ([[x, y, z], ...], one per vertex) and "uv" ([[u, v], ...]).
    static std::shared_ptr<Mesh> FromJson(const nlohmann::json& doc, std::string* error = nullptr);

    static std::shared_ptr<Mesh> Box(const Vector3& size = Vector3::one());
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 12, int rings = 8);
    static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 12, int rings = 8);
    static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 12);
    static std::shared_ptr<Mesh> Cone(float radius = 0.5f, float height = 1.0f, int segments = 12);
    static std::shared_ptr<Mesh> Plane(float width = 1.0f, float depth = 1.0f);
    static std::shared_ptr<Mesh> Torus(float radius = 0.5f, float tube = 0.2f, int segments = 16, int sides = 8);

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    const std::vector<Vector3>& Vertices() const { return vertices_; }
    const std::vector<Vector3>& Normals() const { return normals_; }
    const std::vector<Vector2>& Uvs() const { return uvs_; }
    const std::vector<std::uint32_t>& Indices() const { return indices_; }
    const std::vector<SubMesh>& SubMeshes() const { return subMeshes_; }
    std::size_t TriangleCount() const { return indices_.size() / 3; }
    // Of the vertices, in the mesh's own space.
    const Bounds& LocalBounds() const { return bounds_; }

    void RecalculateNormals();
    void RecalculateBounds();

    // A round shape (the sphere, capsule, cylinder, cone and torus): a renderer may shade its faces
    // smoothly across edges that meet at a shallow angle, keeping the sharp ones.
    bool Rounded() const { return rounded_; }
    void SetRounded(bool rounded) {
        rounded_ = rounded;
        ++version_;
    }

    // Bumped by every change, so a front end knows when to upload the buffers again.
    std::uint64_t Version() const { return version_; }

private:
    friend class MeshBuilder;
    std::string name_;
    std::vector<Vector3> vertices_;
    std::vector<Vector3> normals_;
    std::vector<Vector2> uvs_;
    std::vector<std::uint32_t> indices_;
    std::vector<SubMesh> subMeshes_;
    Bounds bounds_;
    bool rounded_ = false;
    std::uint64_t version_ = 1;
};

}  // namespace engine
