/*
 * Maps humanoid bones to scene paths and turns limbs and single bones towards world-space goals.
 * An avatar holds a path per mapped bone; it is filled from JSON keyed by bone name, or while a
 * default skeleton is built under a given object. The two solvers take transforms directly and
 * know nothing of avatars, so the caller has to find the bones first. They start from the current
 * pose and write rotations back, so their result depends on what posed the bones before them.
 */
#include "engine/ik.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/object.hpp"
#include "engine/scene.hpp"

namespace engine {
namespace {

// Indexed by the numeric value of HumanBodyBones, so the order here must follow the enumerators.
// Both name lookups rely on it.
constexpr std::array<std::string_view, kHumanBoneCount> kBoneNames = {
    "Hips",         "Spine",        "Chest",        "Neck",     "Head",          "LeftEye",       "RightEye",
    "LeftShoulder", "LeftUpperArm", "LeftLowerArm", "LeftHand", "RightShoulder", "RightUpperArm", "RightLowerArm",
    "RightHand",    "LeftUpperLeg", "LeftLowerLeg", "LeftFoot", "RightUpperLeg", "RightLowerLeg", "RightFoot"};

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The part of v square to the unit direction d.
Vector3 Across(const Vector3& v, const Vector3& d) { return v - d * Vector3::Dot(v, d); }

// The cross product with up vanishes when d is vertical, so right is used there. For a unit d the
// limit of 1e-8 on the squared length means within about 0.0001 radians of vertical.
Vector3 AnyPerpendicular(const Vector3& d) {
    Vector3 p = Vector3::Cross(d, Vector3::up());
    if (p.sqrMagnitude() < 1e-8f) p = Vector3::Cross(d, Vector3::right());
    return p.normalized();
}

}  // namespace

// A value outside the enum's range gives an empty view instead of reading past the table.
std::string_view HumanBoneName(HumanBodyBones bone) {
    const auto i = static_cast<std::size_t>(bone);
    return i < kHumanBoneCount ? kBoneNames[i] : std::string_view{};
}

// The match is exact and case-sensitive: "Hips" is found, "hips" gives nullopt.
std::optional<HumanBodyBones> HumanBoneFromName(std::string_view name) {
    for (std::size_t i = 0; i < kHumanBoneCount; ++i)
        if (kBoneNames[i] == name) return static_cast<HumanBodyBones>(i);
    return std::nullopt;
}

// Mapping a bone again replaces its path, and a bone out of range is ignored. An empty path still
// marks the bone as mapped.
void HumanoidAvatar::Map(HumanBodyBones bone, std::string path) {
    const auto i = static_cast<std::size_t>(bone);
    if (i >= kHumanBoneCount) return;
    bonePaths[i] = std::move(path);
    mapped[i] = true;
}

// Chest, neck, eyes and shoulders are optional; one missing bone from the list below makes the
// avatar invalid. Only the mapping is checked, not whether a path leads to an object.
bool HumanoidAvatar::IsValid() const {
    using B = HumanBodyBones;
    for (B b : {B::Hips, B::Spine, B::Head, B::LeftUpperArm, B::LeftLowerArm, B::LeftHand, B::RightUpperArm,
                B::RightLowerArm, B::RightHand, B::LeftUpperLeg, B::LeftLowerLeg, B::LeftFoot, B::RightUpperLeg,
                B::RightLowerLeg, B::RightFoot})
        if (!Has(b)) return false;
    return true;
}

// Stops at the first bad entry and returns null. Completeness is not checked here: an empty object
// gives an avatar without bones, so callers that need a full body must ask IsValid.
std::shared_ptr<HumanoidAvatar> HumanoidAvatar::FromJson(const nlohmann::json& doc, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<HumanoidAvatar> {
        if (error != nullptr) *error = why;
        return nullptr;
    };
    if (!doc.is_object()) return fail("an avatar is an object of bone names and paths");
    auto avatar = std::make_shared<HumanoidAvatar>();
    for (const auto& [key, value] : doc.items()) {
        auto bone = HumanBoneFromName(key);
        if (!bone) return fail("unknown bone \"" + key + "\"");
        if (!value.is_string()) return fail("the path of \"" + key + "\" must be text");
        avatar->Map(*bone, value.get<std::string>());
    }
    return avatar;
}

std::shared_ptr<HumanoidAvatar> HumanoidAvatar::BuildDefaultRig(SceneObject& root, float height) {
    using B = HumanBodyBones;
    const float k = height / 1.7f;
    auto avatar = std::make_shared<HumanoidAvatar>();
    Scene& scene = root.GetScene();
    std::array<SceneObject*, kHumanBoneCount> made{};
    // Parents must be added before their children, since a child needs both the parent object and
    // the path returned for it.
    auto add = [&](B bone, SceneObject* parent, Vector3 local, const std::string& parentPath) {
        SceneObject* o = scene.CreateObject(std::string(HumanBoneName(bone)), parent);
        o->GetTransform().SetLocalPosition(local * k);
        made[static_cast<std::size_t>(bone)] = o;
        std::string path = parentPath.empty() ? o->Name() : parentPath + "/" + o->Name();
        avatar->Map(bone, path);
        return std::pair{o, path};
    };
    auto [hips, hipsPath] = add(B::Hips, &root, {0, 0.95f, 0}, "");
    auto [spine, spinePath] = add(B::Spine, hips, {0, 0.10f, 0}, hipsPath);
    auto [chest, chestPath] = add(B::Chest, spine, {0, 0.15f, 0}, spinePath);
    auto [neck, neckPath] = add(B::Neck, chest, {0, 0.20f, 0}, chestPath);
    auto [head, headPath] = add(B::Head, neck, {0, 0.10f, 0}, neckPath);
    add(B::LeftEye, head, {-0.03f, 0.06f, 0.08f}, headPath);
    add(B::RightEye, head, {0.03f, 0.06f, 0.08f}, headPath);
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? -1.0f : 1.0f;
        const B shoulder = side == 0 ? B::LeftShoulder : B::RightShoulder;
        const B upperArm = side == 0 ? B::LeftUpperArm : B::RightUpperArm;
        const B lowerArm = side == 0 ? B::LeftLowerArm : B::RightLowerArm;
        const B hand = side == 0 ? B::LeftHand : B::RightHand;
        auto [sh, shPath] = add(shoulder, chest, {0.05f * x, 0.15f, 0}, chestPath);
        auto [ua, uaPath] = add(upperArm, sh, {0.12f * x, 0, 0}, shPath);
        // The elbow sits 0.02 behind the line from shoulder to hand, and the knee below 0.02 in
        // front of its line. This slight bend gives SolveTwoBoneIk a side to bend to when there is
        // no hint.
        auto [la, laPath] = add(lowerArm, ua, {0.28f * x, 0, -0.02f}, uaPath);
        add(hand, la, {0.25f * x, 0, 0.02f}, laPath);
        const B upperLeg = side == 0 ? B::LeftUpperLeg : B::RightUpperLeg;
        const B lowerLeg = side == 0 ? B::LeftLowerLeg : B::RightLowerLeg;
        const B foot = side == 0 ? B::LeftFoot : B::RightFoot;
        auto [ul, ulPath] = add(upperLeg, hips, {0.10f * x, -0.05f, 0}, hipsPath);
        auto [ll, llPath] = add(lowerLeg, ul, {0, -0.42f, 0.02f}, ulPath);
        add(foot, ll, {0, -0.42f, -0.02f}, llPath);
    }
    return avatar;
}

// Places the joint between the two bones first, then aims the second bone at the target, and turns
// the end last. The steps count on lower moving with upper and end moving with lower, so the three
// must be a parent chain. Bone lengths are measured from the pose and do not change.
void SolveTwoBoneIk(Transform& upper, Transform& lower, Transform& end, const Vector3& goal,
                    const Quaternion& goalRotation, float positionWeight, float rotationWeight, const Vector3& hint,
                    float hintWeight) {
    // NaN would pass straight through clamp, so a weight that is not finite counts as 0. That
    // includes infinity, which does not become 1.
    positionWeight = std::clamp(std::isfinite(positionWeight) ? positionWeight : 0.0f, 0.0f, 1.0f);
    rotationWeight = std::clamp(std::isfinite(rotationWeight) ? rotationWeight : 0.0f, 0.0f, 1.0f);
    hintWeight = std::clamp(std::isfinite(hintWeight) ? hintWeight : 0.0f, 0.0f, 1.0f);

    if (positionWeight > 0.0f && Finite(goal)) {
        const Vector3 a = upper.Position();
        const Vector3 b = lower.Position();
        const Vector3 c = end.Position();
        const float l1 = Vector3::Distance(a, b);
        const float l2 = Vector3::Distance(b, c);
        // The weight moves the target, not the joint angles: at 0.5 the end aims at the midpoint
        // between where it is and the goal.
        const Vector3 target = Vector3::Lerp(c, goal, positionWeight);
        const Vector3 toTarget = target - a;
        const float d = toTarget.magnitude();
        // These lengths are divisors or directions below. With a bone of no length or a target on
        // the upper joint, the position step is skipped and the rotation step still runs.
        if (l1 > 1e-6f && l2 > 1e-6f && d > 1e-6f) {
            // With l1 = l2 = 1 and d = 1, cosA is (1 + 1 - 1) / 2 = 0.5, so the upper bone leans
            // 60 degrees off the line to the target. With d = 3 the value 1.5 is clamped to 1 and
            // the limb points straight at it.
            const Vector3 dir = toTarget / d;
            // Law of cosines for the angle at the upper joint; out of reach it is 0 (straight) or
            // 180 degrees (folded), never NaN.
            const float cosA = std::clamp((l1 * l1 + d * d - l2 * l2) / (2.0f * l1 * d), -1.0f, 1.0f);
            const float sinA = std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
            // The bend keeps its present side unless a hint pulls it elsewhere. A hint on the line
            // to the target has no sideways part and is ignored.
            Vector3 pole = Across(b - a, dir).normalized();
            if (hintWeight > 0.0f && Finite(hint)) {
                const Vector3 toHint = Across(hint - a, dir).normalized();
                if (toHint != Vector3::zero()) pole = Vector3::Lerp(pole, toHint, hintWeight).normalized();
            }
            // Reached when the limb lies straight along the line to the target, or when the
            // present side and an opposite hint cancel out at half weight.
            if (pole == Vector3::zero()) pole = AnyPerpendicular(dir);
            const Vector3 bNew = a + (dir * cosA + pole * sinA) * l1;
            upper.SetRotation((Quaternion::FromToRotation(b - a, bNew - a) * upper.Rotation()).normalized());
            // Turning the upper bone has moved both lower joints, so the positions read at the
            // start are stale and must be read again.
            const Vector3 bNow = lower.Position();
            const Vector3 cNow = end.Position();
            lower.SetRotation((Quaternion::FromToRotation(cNow - bNow, target - bNow) * lower.Rotation()).normalized());
        }
    }
    // Comes last because turning the parents also turns the end. The blend starts from the
    // rotation the end has after that.
    if (rotationWeight > 0.0f && Finite(goalRotation))
        end.SetRotation(Quaternion::Slerp(end.Rotation(), goalRotation.normalized(), rotationWeight));
}

// Rotates the bone so that localAxis, given in the bone's own space, points towards the
// world-space target.
void TurnBoneTowards(Transform& bone, const Vector3& localAxis, const Vector3& target, float weight, float maxDegrees) {
    weight = std::clamp(std::isfinite(weight) ? weight : 0.0f, 0.0f, 1.0f);
    if (weight <= 0.0f || !Finite(target)) return;
    const Vector3 now = bone.Rotation() * localAxis;
    const Vector3 want = target - bone.Position();
    // A zero axis or a target on the bone itself gives no direction to turn to, so the pose is
    // left alone.
    if (now.sqrMagnitude() < 1e-12f || want.sqrMagnitude() < 1e-12f) return;
    Quaternion turn = Quaternion::FromToRotation(now, want);
    const float angle = Quaternion::Angle(Quaternion::identity(), turn);
    // The limit applies before the weight: a target 90 degrees away with a limit of 30 and a
    // weight of 0.5 turns the bone 15 degrees, not 30.
    if (angle > maxDegrees && angle > 0.0f) turn = Quaternion::Slerp(Quaternion::identity(), turn, maxDegrees / angle);
    turn = Quaternion::Slerp(Quaternion::identity(), turn, weight);
    bone.SetRotation((turn * bone.Rotation()).normalized());
}

}  // namespace engine
