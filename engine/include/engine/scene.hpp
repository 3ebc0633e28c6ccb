#pragma once
// The scene: owns every scene object, runs the lifecycle hooks and the deferred destruction.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/object.hpp"

namespace testing_support {
struct EngineAccess;
}

namespace engine {

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    // Deferred to the end of the frame. Destroying an object destroys its children and components.
    void Destroy(Object* target);
    void DontDestroyOnLoad(SceneObject* object);
    // Marks every root that does not survive scene loads for destruction at the end of the frame.
    void UnloadNonPersistent();

    const std::vector<SceneObject*>& Roots() const {
        if (rootHoles_) const_cast<Scene*>(this)->CompactSiblings(nullptr);
        return roots_;
    }
    std::size_t ObjectCount() const { return objects_.size(); }

    // First live component of class T on an object active in the hierarchy, in hierarchy order.
    template <class T>
    T* FindFirstObjectOfType(bool includeInactive = false) const {
        for (auto* root : roots_)
            if (root->IsAlive() && !root->IsDestroyPending())
                if (auto* t = FindIn<T>(*root, includeInactive)) return t;
        return nullptr;
    }

    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto* root : roots_) {
            for (auto* t : root->GetComponentsInChildren<T>(includeInactive))
                if (!t->IsDestroyPending() && !t->Owner().IsDestroyPending()) out.push_back(t);
        }
        return out;
    }

    // First active object with this name, in hierarchy order.
    SceneObject* FindObject(std::string_view name) const;

    std::size_t ActiveComponentCount() const { return activeCount_; }
    // Grows whenever an object is deactivated or anything is destroyed: while it stays the same, what was
    // active and alive still is.
    std::uint64_t DeactivationCount() const { return deactivationCount_; }

private:
    friend class SceneObject;
    friend class Component;
    friend class Application;  // the frame loop is the only caller of the passes below
    friend struct ::testing_support::EngineAccess;

    // Frame passes, in the order the application's frame loop runs them.
    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void ProcessDestroyed();
    void BroadcastPause(bool paused);
    void BroadcastFocus(bool focused);
    void BroadcastQuit();
    // Destroys everything now (application shutdown), running OnDisable and OnDestroy.
    void DestroyAllNow();

    template <class T>
    static T* FindIn(const SceneObject& o, bool includeInactive) {
        if (!includeInactive && !o.ActiveInHierarchy()) return nullptr;
        for (const auto& c : o.Components())
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && c->IsAlive() && !c->IsDestroyPending()) return t;
        for (auto* child : o.Children())
            if (child->IsAlive() && !child->IsDestroyPending())
                if (auto* t = FindIn<T>(*child, includeInactive)) return t;
        return nullptr;
    }

    void OnAttached(Component& c);
    void OnActivated(SceneObject& root);
    void OnDeactivated(SceneObject& root);
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    void AddActive(Component& c);
    void RemoveActive(Component& c);
    void CompactActive();
    template <class F>
    static void ForEachIn(const std::vector<Component*>& list, F&& f);
    template <class F>
    void ForEachActive(F&& f) {
        ForEachIn(active_, std::forward<F>(f));
    }
    void DestroyObjectNow(SceneObject& o);
    void DestroyComponentNow(Component& c);
    void RunDestroyHooks(SceneObject& o);
    void MarkDead(SceneObject& o);
    void Unlink(SceneObject& o);
    void CompactSiblings(SceneObject* parent);
    void Bury();

    std::unordered_map<const SceneObject*, std::unique_ptr<SceneObject>> objects_;
    std::vector<SceneObject*> roots_;
    std::vector<Component*> active_;  // enabled components on active objects; null slots compacted later
    // The same, per frame hook, holding only the components whose class overrides it.
    std::vector<Component*> hookLists_[Component::kFrameHookCount];
    std::size_t activeCount_ = 0;
    std::uint64_t deactivationCount_ = 0;
    bool activeHoles_ = false;
    std::vector<Ref<Component>> startQueue_;
    std::vector<Ref<Object>> destroyQueue_;
    // Emptied lists kept with their capacity for the next frame's round or walk; a nested round or walk
    // finds them taken and makes its own.
    std::vector<Ref<Component>> startBatch_;
    std::vector<Ref<Object>> destroyBatch_;
    std::vector<Ref<SceneObject>> walkObjects_;
    std::vector<Ref<Component>> walkComponents_;
    // Objects destroyed in the current round stay linked (dead) until Bury takes them out of their
    // sibling lists in one sweep per list and frees them, so destroying many siblings is not quadratic.
    std::vector<SceneObject*> buried_;
    std::vector<SceneObject*> holeyParents_;
    bool rootHoles_ = false;
};

}  // namespace engine
