#pragma once
// Scene objects and components.
//
// Lifecycle of a component (each hook at most once per transition):
//   Awake      when its object is first active in the hierarchy (at once if it already is)
//   OnEnable   after Awake, and whenever it becomes enabled while its object is active in hierarchy
//   Start      before its first FixedUpdate or Update
//   FixedUpdate / Update / LateUpdate   every fixed step / frame while active and enabled
//   OnDisable  when it stops being active and enabled (disabled, object deactivated, or destroyed)
//   OnDestroy  when it is destroyed, only if it was ever awoken
// Activation walks the hierarchy parent first, components in the order they were added; Awake and
// OnEnable are interleaved per component. Destruction is deferred to the end of the frame; until then
// the object still answers, afterwards every Ref to it reads as absent.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/math.hpp"

namespace engine {

class Scene;
class SceneObject;
class Component;
template <class T>
class Ref;
namespace detail {
struct LivenessAccess;
}

namespace detail {
// Liveness of every object in one packed table of generations: an object owns a cell while it lives and
// bumps its generation when it dies, so a (cell, generation) pair read later tells whether that object
// still lives. Cell 0 never changes: handles without an object point there and always read "alive".
// Frame thread only; cells are reused, a cell whose generation would wrap is retired instead.
struct LiveCell {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
};
inline std::uint32_t g_liveZero = 0;
inline const std::uint32_t* g_liveGenerations = &g_liveZero;
inline bool Lives(LiveCell c) { return g_liveGenerations[c.index] == c.generation; }
LiveCell AcquireLiveCell();
void ReleaseLiveCell(LiveCell c);  // once, when the object dies
}  // namespace detail

// Base of everything a Ref can point at.
class Object {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    bool IsAlive() const { return detail::Lives(live_); }
    bool IsDestroyPending() const { return destroyPending_; }

protected:
    Object() : live_(detail::AcquireLiveCell()) {}

private:
    friend class Scene;
    template <class T>
    friend class Ref;
    friend struct detail::LivenessAccess;  // engine services that watch an object without holding a Ref
    detail::LiveCell LivenessToken() const { return live_; }
    void MarkDead() {
        if (IsAlive()) detail::ReleaseLiveCell(live_);
    }

    detail::LiveCell live_;
    bool destroyPending_ = false;
};

// A reference that never dangles: once the target is destroyed it reads as absent.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target) {
        if (target != nullptr) live_ = static_cast<const Object*>(target)->LivenessToken();
    }
    template <class U>
    Ref(const Ref<U>& other) requires std::is_convertible_v<U*, T*> : Ref(static_cast<T*>(other.Get())) {}

    T* Get() const { return ptr_ != nullptr && detail::Lives(live_) ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    void Reset() {
        ptr_ = nullptr;
        live_ = {};
    }

private:
    T* ptr_ = nullptr;
    detail::LiveCell live_;
};

// Position, rotation and scale relative to the parent object.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(&owner) {}

    Vector3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& p) { localPosition_ = p; }
    Quaternion LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q) { localRotation_ = q; }
    Vector3 LocalScale() const { return localScale_; }
    void SetLocalScale(const Vector3& s) { localScale_ = s; }
    Vector3 LocalEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& e) { localRotation_ = Quaternion::Euler(e.x, e.y, e.z); }

    Vector3 Position() const;
    void SetPosition(const Vector3& world);
    Quaternion Rotation() const;
    void SetRotation(const Quaternion& world);
    Vector3 EulerAngles() const { return Rotation().eulerAngles(); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e.x, e.y, e.z)); }
    Vector3 LossyScale() const;

    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    Vector3 TransformDirection(const Vector3& local) const { return Rotation() * local; }
    Vector3 Forward() const { return Rotation() * Vector3{0, 0, 1}; }
    Vector3 Right() const { return Rotation() * Vector3{1, 0, 0}; }
    Vector3 Up() const { return Rotation() * Vector3{0, 1, 0}; }

    SceneObject& Owner() const { return *owner_; }

private:
    SceneObject* owner_;
    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_ = Quaternion::identity();
    Vector3 localScale_{1, 1, 1};
};

namespace detail {
// The per-frame hooks a component class overrides; the frame passes visit only those components.
enum FrameHooks : std::uint8_t { kFixedUpdateHook = 1, kUpdateHook = 2, kLateUpdateHook = 4, kAllFrameHooks = 7 };
template <class T>
struct HookProbe;
template <class T>
constexpr std::uint8_t FrameHooksOf();
}  // namespace detail

class Component : public Object {
public:
    ~Component() override;

    SceneObject& Owner() const { return *owner_; }
    Transform& GetTransform() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, and its object active in the hierarchy (and not yet destroyed).
    bool IsActiveAndEnabled() const;
    // How often its object has stopped being active in the hierarchy: routines it owns end with that.
    std::uint32_t Deactivations() const { return deactivations_; }

    template <class T>
    T* GetComponent() const;

    // Application events, sent to every active and enabled component.
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

protected:
    Component() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class Scene;
    friend class SceneObject;
    template <class T>
    friend struct detail::HookProbe;
    static constexpr int kFrameHookCount = 3;
    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not yet
    std::uint32_t deactivations_ = 0;
    std::size_t activeSlot_ = static_cast<std::size_t>(-1);
    std::uint32_t hookSlots_[kFrameHookCount] = {~0u, ~0u, ~0u};  // in the scene's per-hook lists
    std::uint8_t frameHooks_ = detail::kAllFrameHooks;
};

namespace detail {
// Derives from T to see its protected hooks. A hook counts as overridden unless the member T has under
// that name is still Component's own; when that cannot be told (private, overloaded, a final class), it
// counts as overridden, so the pass still calls it.
template <class T>
struct HookProbe : T {
    template <class P>
    static constexpr bool Own(P) {
        return !std::is_same_v<P, void (Component::*)()>;
    }
    static constexpr std::uint8_t Mask() {
        std::uint8_t m = 0;
        if constexpr (requires { Own(&HookProbe::FixedUpdate); }) {
            if (Own(&HookProbe::FixedUpdate)) m |= kFixedUpdateHook;
        } else {
            m |= kFixedUpdateHook;
        }
        if constexpr (requires { Own(&HookProbe::Update); }) {
            if (Own(&HookProbe::Update)) m |= kUpdateHook;
        } else {
            m |= kUpdateHook;
        }
        if constexpr (requires { Own(&HookProbe::LateUpdate); }) {
            if (Own(&HookProbe::LateUpdate)) m |= kLateUpdateHook;
        } else {
            m |= kLateUpdateHook;
        }
        return m;
    }
};
template <class T>
constexpr std::uint8_t FrameHooksOf() {
    if constexpr (std::is_final_v<T>) {
        return kAllFrameHooks;
    } else {
        return HookProbe<T>::Mask();
    }
}
}  // namespace detail

class SceneObject : public Object {
public:
    ~SceneObject() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    int Layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }
    // "Untagged" unless set; the main camera is found by the tag "MainCamera".
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    SceneObject* Parent() const { return parent_; }
    // Keeps the world position, rotation and scale unless worldPositionStays is false.
    void SetParent(SceneObject* parent, bool worldPositionStays = true);
    const std::vector<SceneObject*>& Children() const {
        if (childHoles_) SweepChildren();
        return children_;
    }
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // Direct child by name, or a "a/b/c" path below this object.
    SceneObject* Find(std::string_view path) const;
    SceneObject* Root();

    Transform& GetTransform() { return transform_; }
    const Transform& GetTransform() const { return transform_; }
    Scene& GetScene() const { return *scene_; }

    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto owned = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = owned.get();
        static_cast<Component*>(raw)->frameHooks_ = detail::FrameHooksOf<T>();
        Attach(std::move(owned));
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && c->IsAlive()) return t;
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && c->IsAlive()) out.push_back(t);
        return out;
    }

    // This object and its descendants, depth first; inactive ones only when asked for.
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }

    // The same components in the same order, handed to f one by one instead of in a new list.
    template <class T, class F>
    void ForEachComponentInChildren(F&& f, bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && c->IsAlive()) f(t);
        for (auto* child : children_) child->ForEachComponentInChildren<T>(f, includeInactive);
    }

    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto* child : children_)
            if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }

    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* o = this; o != nullptr; o = o->parent_)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

private:
    friend class Scene;
    SceneObject(Scene& scene, std::string name);
    void Attach(std::unique_ptr<Component> component);
    void SweepChildren() const;

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !ActiveInHierarchy()) return;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && c->IsAlive()) out.push_back(t);
        for (auto* child : children_) child->CollectInChildren<T>(out, includeInactive);
    }

    Scene* scene_;
    std::string name_;
    int layer_ = 0;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool persistent_ = false;  // survives scene loads (roots only)
    bool childHoles_ = false;  // destroyed children still in children_, until the scene's next sweep
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Transform transform_;
};

template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}

}  // namespace engine
