#pragma once
// The humanoid rig and its inverse kinematics: which objects are the body's bones, and the solvers
// the animator's IK pass runs (two-bone limbs, look-at).
//
// A character faces its object's +z with y up; its right hand is on the +x side.
#include <array>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/math.hpp"

namespace engine {

class SceneObject;
class Transform;

enum class HumanBodyBones {
    Hips,
    Spine,
    Chest,
    Neck,
    Head,
    LeftEye,
    RightEye,
    LeftShoulder,
    LeftUpperArm,
    LeftLowerArm,
    LeftHand,
    RightShoulder,
    RightUpperArm,
    RightLowerArm,
    RightHand,
    LeftUpperLeg,
    LeftLowerLeg,
    LeftFoot,
    RightUpperLeg,
    RightLowerLeg,
    RightFoot,
    Count
};
inline constexpr std::size_t kHumanBoneCount = static_cast<std::size_t>(HumanBodyBones::Count);

// The enumerator's name ("LeftUpperArm"), and back; nullopt for an unknown name.
std::string_view HumanBoneName(HumanBodyBones bone);
std::optional<HumanBodyBones> HumanBoneFromName(std::string_view name);

enum class AvatarIKGoal { LeftFoot, RightFoot, LeftHand, RightHand };
enum class AvatarIKHint { LeftKnee, RightKnee, LeftElbow, RightElbow };

// Where each bone is below the animator's object, as "a/b/c" paths ("" for the object itself).
class HumanoidAvatar {
public:
    std::array<std::string, kHumanBoneCount> bonePaths;
    std::array<bool, kHumanBoneCount> mapped{};

    void Map(HumanBodyBones bone, std::string path);
    bool Has(HumanBodyBones bone) const { return mapped[static_cast<std::size_t>(bone)]; }
    const std::string& PathOf(HumanBodyBones bone) const { return bonePaths[static_cast<std::size_t>(bone)]; }
    // Hips, spine, head and every limb's three bones are mapped.
    bool IsValid() const;

    // {"Hips": "Root/Hips", "LeftUpperArm": "Root/Hips/Spine/...", ...}; null (reason in *error) for
    // an unknown bone name or a path that is not text.
    static std::shared_ptr<HumanoidAvatar> FromJson(const nlohmann::json& doc, std::string* error = nullptr);

    // Builds a plain rig of bone objects under `root`, about `height` tall, standing on the root's
    // origin in a T pose with elbows bent slightly back and knees slightly forward, and maps it.
    static std::shared_ptr<HumanoidAvatar> BuildDefaultRig(SceneObject& root, float height = 1.7f);
};

// Turns upper and lower so that end moves towards `goal` by positionWeight (0..1), bending in the
// plane of the current bend turned towards `hint` by hintWeight; then turns end towards
// goalRotation by rotationWeight. An unreachable goal straightens the limb along the line to it.
// Lengths are kept; nothing is done for non-finite input or a goal on the upper bone's joint.
void SolveTwoBoneIk(Transform& upper, Transform& lower, Transform& end, const Vector3& goal,
                    const Quaternion& goalRotation, float positionWeight, float rotationWeight, const Vector3& hint,
                    float hintWeight);

// Turns `bone` so that its `localAxis` points towards `target`, by `weight`, at most maxDegrees.
void TurnBoneTowards(Transform& bone, const Vector3& localAxis, const Vector3& target, float weight, float maxDegrees);

}  // namespace engine
