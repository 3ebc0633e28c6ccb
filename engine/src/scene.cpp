/*
 * Keeps a tree of objects and drives the lifecycle hooks of the components attached to them.
 * Attaching, activating and enabling lead to EnableComponent, which enters the component in the
 * active and per-hook lists and queues its Start; the Run passes then call hooks from those lists.
 * Destroy only queues: ProcessDestroyed runs the hooks, marks the targets dead and then frees
 * them. Hooks may change the tree while it is walked, so walks use collected Refs, and removals
 * leave null slots or dead siblings to be compacted later. ProcessDestroyed therefore belongs
 * after a frame's passes, not inside one.
 */
#include "engine/scene.hpp"
// Sections:
//   Object, Transform  liveness; world and local placement, lossy scale
//   Component          active-and-enabled
//   SceneObject        activation, siblings, finding by path
//   Scene              creating objects, unloading, activation and enabling, compaction, fixed updates,
//                      pause broadcast, deferred destruction, siblings

#include <limits>

#include "engine/log.hpp"

namespace engine {
namespace {

constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
// Hooks may queue more work (a Start that creates objects, an OnDestroy that destroys others);
// this bounds the rounds so a hook that always queues more cannot hang the frame.
constexpr int kMaxRounds = 64;

Vector3 MulEach(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// A zero scale cannot be undone, so that axis gives 0 instead of infinity or NaN: 6 / 2 is 3, 6 /
// 0 is 0.
float SafeDiv(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
Vector3 DivEach(const Vector3& a, const Vector3& b) {
    return {SafeDiv(a.x, b.x), SafeDiv(a.y, b.y), SafeDiv(a.z, b.z)};
}

// Collects the subtree, parents before children, before the caller runs any hook; a hook may then
// change the child lists without upsetting the walk.
void PreOrder(SceneObject& o, std::vector<Ref<SceneObject>>& out) {
    out.emplace_back(&o);
    for (auto* child : o.Children()) PreOrder(*child, out);
}

void ComponentRefs(const SceneObject& o, std::vector<Ref<Component>>& refs) {
    refs.clear();
    refs.reserve(o.Components().size());
    for (const auto& c : o.Components()) refs.emplace_back(c.get());
}

// Takes a kept list out of its member for the length of a scope and gives it back emptied.
template <class T>
class Borrowed {
public:
    // The member is left empty while it is lent out, so a hook that re-enters the same walk gets
    // an empty list of its own and cannot disturb the outer one.
    explicit Borrowed(std::vector<T>& home) : home_(home), list_(std::move(home)) { list_.clear(); }
    ~Borrowed() {
        list_.clear();
        if (list_.capacity() > home_.capacity()) home_ = std::move(list_);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    std::vector<T>& operator*() { return list_; }
    std::vector<T>* operator->() { return &list_; }

private:
    std::vector<T>& home_;
    std::vector<T> list_;
};

}  // namespace

namespace detail {
namespace {
// Cell 0 is taken from the start and never handed out, so index 0 can stand for no cell.
struct LiveTable {
    std::vector<std::uint32_t> generations{0};
    std::vector<std::uint32_t> free;
};
// Never freed: objects destroyed during exit still release their cells.
LiveTable& Table() {
    static auto* table = new LiveTable;
    return *table;
}
}  // namespace

LiveCell AcquireLiveCell() {
    LiveTable& t = Table();
    std::uint32_t index;
    if (!t.free.empty()) {
        index = t.free.back();
        t.free.pop_back();
    } else {
        index = static_cast<std::uint32_t>(t.generations.size());
        t.generations.push_back(1);
        // push_back may have moved the array, so the shared pointer to it is refreshed. Reusing a
        // free index moves nothing.
        g_liveGenerations = t.generations.data();
    }
    return {index, t.generations[index]};
}

// Raising the generation makes older handles to the cell stop matching. Cell {3, 1} goes to
// generation 2 and its next owner gets {3, 2}; releasing {3, 1} again finds 2 instead of 1 and
// does nothing, so the index is not freed twice.
void ReleaseLiveCell(LiveCell c) {
    LiveTable& t = Table();
    std::uint32_t& g = t.generations[c.index];
    if (c.index == 0 || g != c.generation) return;
    ++g;
    // An index whose generation reaches the maximum is retired; one more increment would wrap
    // round to values that old handles may still hold.
    if (g != std::numeric_limits<std::uint32_t>::max()) t.free.push_back(c.index);
}
}  // namespace detail

Object::~Object() { MarkDead(); }

// ---- Transform ----

Vector3 Transform::Position() const {
    const SceneObject* parent = owner_->Parent();
    return parent != nullptr ? parent->GetTransform().TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(const Vector3& world) {
    const SceneObject* parent = owner_->Parent();
    localPosition_ = parent != nullptr ? parent->GetTransform().InverseTransformPoint(world) : world;
}

Quaternion Transform::Rotation() const {
    const SceneObject* parent = owner_->Parent();
    return parent != nullptr ? parent->GetTransform().Rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(const Quaternion& world) {
    const SceneObject* parent = owner_->Parent();
    localRotation_ = parent != nullptr ? Quaternion::Inverse(parent->GetTransform().Rotation()) * world : world;
}

// Multiplies axis by axis and ignores the rotations between levels, so it is only approximate when
// a rotated child sits under a parent with uneven scale.
Vector3 Transform::LossyScale() const {
    const SceneObject* parent = owner_->Parent();
    return parent != nullptr ? MulEach(parent->GetTransform().LossyScale(), localScale_) : localScale_;
}

Vector3 Transform::TransformPoint(const Vector3& local) const {
    Vector3 inParent = localPosition_ + localRotation_ * MulEach(localScale_, local);
    const SceneObject* parent = owner_->Parent();
    return parent != nullptr ? parent->GetTransform().TransformPoint(inParent) : inParent;
}

// Undoes the ancestors first, from the root down, then this transform's translation, rotation and
// scale: the reverse of TransformPoint. On an axis with zero scale the original value cannot be
// recovered.
Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    const SceneObject* parent = owner_->Parent();
    Vector3 inParent = parent != nullptr ? parent->GetTransform().InverseTransformPoint(world) : world;
    return DivEach(Quaternion::Inverse(localRotation_) * (inParent - localPosition_), localScale_);
}

// ---- Component ----

Component::~Component() = default;

Transform& Component::GetTransform() const { return owner_->GetTransform(); }

bool Component::IsActiveAndEnabled() const { return IsAlive() && enabled_ && owner_->ActiveInHierarchy(); }

// The flag is stored even while the object is inactive; OnActivated reads it later. enableCalled_
// records an OnEnable with no OnDisable since, which keeps the two paired when a hook itself
// toggles the flag.
void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!IsAlive() || !owner_->ActiveInHierarchy()) return;
    Scene& scene = owner_->GetScene();
    if (enabled && !enableCalled_) {
        scene.EnableComponent(*this);
    } else if (!enabled && enableCalled_) {
        scene.DisableComponent(*this);
    }
}

// ---- SceneObject ----

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() = default;

bool SceneObject::ActiveInHierarchy() const {
    for (const SceneObject* o = this; o != nullptr; o = o->parent_)
        if (!o->activeSelf_) return false;
    return true;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active || !IsAlive()) return;
    // Hooks depend on the effective state, not on the flag alone: under an inactive parent the
    // flag changes, but was and now are both false and no hook runs.
    bool was = ActiveInHierarchy();
    activeSelf_ = active;
    bool now = ActiveInHierarchy();
    if (was == now) return;
    if (now) {
        scene_->OnActivated(*this);
    } else {
        scene_->OnDeactivated(*this);
    }
}

void SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    for (SceneObject* p = parent; p != nullptr; p = p->parent_) {
        if (p == this) {
            Log::Error("Cannot parent \"" + name_ + "\" under its own descendant \"" + parent->name_ + "\".");
            return;
        }
    }
    // World values are read while the old parent_ is still in place, since they are computed
    // through it.
    Vector3 worldPos = transform_.Position();
    Quaternion worldRot = transform_.Rotation();
    Vector3 worldScale = transform_.LossyScale();
    bool was = ActiveInHierarchy();

    // Unlink picks the sibling list by parent_, so it must run before parent_ changes.
    scene_->Unlink(*this);
    parent_ = parent;
    if (parent != nullptr) {
        parent->children_.push_back(this);
    } else {
        scene_->roots_.push_back(this);
    }
    if (worldPositionStays) {
        transform_.SetPosition(worldPos);
        transform_.SetRotation(worldRot);
        transform_.SetLocalScale(parent != nullptr ? DivEach(worldScale, parent->GetTransform().LossyScale())
                                                   : worldScale);
    }
    bool now = ActiveInHierarchy();
    if (was != now) {
        if (now) {
            scene_->OnActivated(*this);
        } else {
            scene_->OnDeactivated(*this);
        }
    }
}

void SceneObject::SweepChildren() const { scene_->CompactSiblings(const_cast<SceneObject*>(this)); }

// Dead siblings are swept first so they are not counted. An object missing from its list gets 0,
// the same as a first sibling.
int SceneObject::SiblingIndex() const {
    scene_->CompactSiblings(parent_);
    const auto& list = parent_ != nullptr ? parent_->children_ : scene_->roots_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

void SceneObject::SetSiblingIndex(int index) {
    scene_->CompactSiblings(parent_);
    auto& list = parent_ != nullptr ? parent_->children_ : scene_->roots_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    // Clamped against the list without this object: of 4 siblings 3 remain, so index 9 becomes 3
    // and the object goes last.
    int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + clamped, this);
}

void SceneObject::SetAsLastSibling() {
    auto& list = parent_ != nullptr ? parent_->children_ : scene_->roots_;
    SetSiblingIndex(static_cast<int>(list.size()));
}

// Takes one path part per level, as in "body/arm", and keeps the first live child of that name
// without going back to try a later namesake. An empty path returns this object. Inactive children
// match too, unlike in Scene::FindObject.
SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* current = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (auto* child : current->children_) {
            if (child->name_ == part && child->IsAlive()) {
                next = child;
                break;
            }
        }
        if (next == nullptr) return nullptr;
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(current);
}

SceneObject* SceneObject::Root() {
    SceneObject* o = this;
    while (o->parent_ != nullptr) o = o->parent_;
    return o;
}

// The scene is told last because OnAttached may call Awake at once, and Awake needs the owner to
// be set.
void SceneObject::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.owner_ = this;
    components_.push_back(std::move(component));
    scene_->OnAttached(c);
}

// ---- Scene ----

Scene::Scene() = default;

Scene::~Scene() { DestroyAllNow(); }

// objects_ owns the object; roots_ and children_ hold plain pointers, and so does the caller. A
// null or dead parent makes it a root.
SceneObject* Scene::CreateObject(std::string name, SceneObject* parent) {
    std::unique_ptr<SceneObject> owned(new SceneObject(*this, std::move(name)));
    SceneObject* raw = owned.get();
    objects_.emplace(raw, std::move(owned));
    if (parent != nullptr && parent->IsAlive()) {
        raw->parent_ = parent;
        parent->children_.push_back(raw);
    } else {
        roots_.push_back(raw);
    }
    return raw;
}

// Only queues: the target stays alive until ProcessDestroyed. destroyPending_ keeps a second call
// from queueing it twice.
void Scene::Destroy(Object* target) {
    if (target == nullptr || !target->IsAlive() || target->destroyPending_) return;
    target->destroyPending_ = true;
    destroyQueue_.emplace_back(target);
}

void Scene::DontDestroyOnLoad(SceneObject* object) {
    if (object == nullptr || !object->IsAlive()) return;
    // UnloadNonPersistent looks at roots alone, so the mark goes on the root and keeps the whole
    // tree, not just this object.
    object->Root()->persistent_ = true;
}

void Scene::UnloadNonPersistent() {
    for (auto* root : std::vector<SceneObject*>(roots_))
        if (!root->persistent_) Destroy(root);
}

namespace {
// Depth first in hierarchy order, so "first" means the same thing on every run.
SceneObject* FindNamed(SceneObject& o, std::string_view name) {
    // Skipping a node skips its subtree, so testing ActiveSelf on the way down equals asking for
    // ActiveInHierarchy, without climbing back up each time.
    if (!o.IsAlive() || o.IsDestroyPending() || !o.ActiveSelf()) return nullptr;
    if (o.Name() == name) return &o;
    for (auto* child : o.Children())
        if (auto* found = FindNamed(*child, name)) return found;
    return nullptr;
}
}  // namespace

SceneObject* Scene::FindObject(std::string_view name) const {
    for (auto* root : roots_)
        if (auto* found = FindNamed(*root, name)) return found;
    return nullptr;
}

void Scene::OnAttached(Component& c) {
    SceneObject& o = c.Owner();
    if (!o.ActiveInHierarchy()) return;
    // Set before the call, so an Awake that turns the object off and on again does not get a
    // second Awake from OnActivated.
    c.awoken_ = true;
    Ref<Component> ref(&c);
    c.Awake();
    // Awake may have disabled the component, deactivated the object or already enabled the
    // component through SetEnabled, so everything is checked again.
    if (ref && c.enabled_ && !c.enableCalled_ && o.ActiveInHierarchy()) EnableComponent(c);
}

void Scene::OnActivated(SceneObject& root) {
    Borrowed objects(walkObjects_);
    PreOrder(root, *objects);
    for (auto& ref : *objects) {
        SceneObject* o = ref.Get();
        if (o == nullptr || !o->ActiveInHierarchy()) continue;
        Borrowed components(walkComponents_);
        ComponentRefs(*o, *components);
        for (auto& cref : *components) {
            Component* c = cref.Get();
            if (c == nullptr) continue;
            if (!o->ActiveInHierarchy()) break;
            if (!c->awoken_) {
                c->awoken_ = true;
                c->Awake();
            }
            if (cref && c->enabled_ && !c->enableCalled_ && o->ActiveInHierarchy()) EnableComponent(*c);
        }
    }
}

void Scene::OnDeactivated(SceneObject& root) {
    ++deactivationCount_;
    Borrowed objects(walkObjects_);
    PreOrder(root, *objects);
    for (auto& ref : *objects) {
        SceneObject* o = ref.Get();
        if (o == nullptr || o->ActiveInHierarchy()) continue;
        // No hook runs in this loop, so it can walk components_ itself; the next one calls
        // OnDisable and needs the Refs.
        for (auto& c : o->components_) ++c->deactivations_;
        Borrowed components(walkComponents_);
        ComponentRefs(*o, *components);
        for (auto& cref : *components) {
            Component* c = cref.Get();
            if (c != nullptr && c->enableCalled_) DisableComponent(*c);
        }
    }
}

// The state is complete before OnEnable runs, so an OnEnable that disables its own component finds
// enableCalled_ true and gets a matching OnDisable. Disabling and enabling before Start queues the
// component twice; RunStarts drops the extra entry.
void Scene::EnableComponent(Component& c) {
    c.enableCalled_ = true;
    AddActive(c);
    if (!c.started_) startQueue_.emplace_back(&c);
    c.OnEnable();
}

void Scene::DisableComponent(Component& c) {
    c.enableCalled_ = false;
    RemoveActive(c);
    c.OnDisable();
}

// Each component remembers its index in active_ and in the hook lists, so removal needs no search.
// Bit h of frameHooks_ selects list h: a value of 5 enters lists 0 and 2, FixedUpdate and
// LateUpdate.
void Scene::AddActive(Component& c) {
    if (c.activeSlot_ != kNoSlot) return;
    c.activeSlot_ = active_.size();
    active_.push_back(&c);
    for (int h = 0; h < Component::kFrameHookCount; ++h) {
        if ((c.frameHooks_ & (1u << h)) == 0) continue;
        c.hookSlots_[h] = static_cast<std::uint32_t>(hookLists_[h].size());
        hookLists_[h].push_back(&c);
    }
    ++activeCount_;
}

// Nulls the slots instead of erasing, because a pass may be walking the lists. frameHooks_ must
// not change while the component is active, or the slots cleared here would not be those AddActive
// filled.
void Scene::RemoveActive(Component& c) {
    if (c.activeSlot_ == kNoSlot) return;
    active_[c.activeSlot_] = nullptr;
    c.activeSlot_ = kNoSlot;
    for (int h = 0; h < Component::kFrameHookCount; ++h) {
        if ((c.frameHooks_ & (1u << h)) == 0) continue;
        hookLists_[h][c.hookSlots_[h]] = nullptr;
        c.hookSlots_[h] = ~0u;
    }
    activeHoles_ = true;
    --activeCount_;
}

// Closes the holes in order: [A, null, B] becomes [A, B] and B's slot goes from 2 to 1. It must
// not run during a ForEachIn pass, which fixed its length at the start and would read past the
// shortened list.
void Scene::CompactActive() {
    if (!activeHoles_) return;
    std::size_t out = 0;
    for (Component* c : active_) {
        if (c == nullptr) continue;
        c->activeSlot_ = out;
        active_[out++] = c;
    }
    active_.resize(out);
    for (int h = 0; h < Component::kFrameHookCount; ++h) {
        auto& list = hookLists_[h];
        std::uint32_t kept = 0;
        for (Component* c : list) {
            if (c == nullptr) continue;
            c->hookSlots_[h] = kept;
            list[kept++] = c;
        }
        list.resize(kept);
    }
    activeHoles_ = false;
}

template <class F>
void Scene::ForEachIn(const std::vector<Component*>& list, F&& f) {
    // Components enabled during the pass are appended and wait for the next frame; removed ones leave
    // a null slot until the end of the frame, so indices stay valid.
    const std::size_t n = list.size();
    // By index, since a hook that enables a component may make the list reallocate and invalidate
    // iterators.
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c != nullptr && c->started_) f(*c);
    }
}

void Scene::RunStarts() {
    for (int round = 0; round < kMaxRounds && !startQueue_.empty(); ++round) {
        Borrowed batch(startBatch_);
        batch->swap(startQueue_);
        for (auto& ref : *batch) {
            Component* c = ref.Get();
            // A component disabled before its turn is dropped here; as started_ is still false,
            // EnableComponent queues it again next time.
            if (c == nullptr || c->started_ || !c->enableCalled_) continue;
            c->started_ = true;
            c->Start();
        }
    }
}

void Scene::RunFixedUpdate() {
    RunStarts();
    ForEachIn(hookLists_[0], [](Component& c) { c.FixedUpdate(); });
}

void Scene::RunUpdate() {
    RunStarts();
    ForEachIn(hookLists_[1], [](Component& c) { c.Update(); });
}

// Runs no starts: a component first enabled during Update is already in this list, but ForEachIn
// skips it until it has started.
void Scene::RunLateUpdate() {
    ForEachIn(hookLists_[2], [](Component& c) { c.LateUpdate(); });
}

void Scene::BroadcastPause(bool paused) {
    ForEachActive([paused](Component& c) { c.OnApplicationPause(paused); });
}

void Scene::BroadcastFocus(bool focused) {
    ForEachActive([focused](Component& c) { c.OnApplicationFocus(focused); });
}

void Scene::BroadcastQuit() {
    ForEachActive([](Component& c) { c.OnApplicationQuit(); });
}

void Scene::ProcessDestroyed() {
    for (int round = 0; round < kMaxRounds && !destroyQueue_.empty(); ++round) {
        Borrowed batch(destroyBatch_);
        batch->swap(destroyQueue_);
        for (auto& ref : *batch) {
            Object* target = ref.Get();
            // Already gone, for example a child queued after its parent in the same batch.
            if (target == nullptr) continue;
            if (auto* o = dynamic_cast<SceneObject*>(target)) {
                DestroyObjectNow(*o);
            } else if (auto* c = dynamic_cast<Component*>(target)) {
                DestroyComponentNow(*c);
            }
        }
        Bury();
    }
    CompactActive();
}

void Scene::DestroyAllNow() {
    for (int round = 0; round < kMaxRounds && !roots_.empty(); ++round) {
        // A copy, because hooks may add roots; the next round takes those.
        for (auto* root : std::vector<SceneObject*>(roots_))
            if (root->IsAlive()) DestroyObjectNow(*root);
        Bury();
    }
    destroyQueue_.clear();
    startQueue_.clear();
    CompactActive();
}

// Two passes over one collected list, so the OnDisable calls for the subtree come before the first
// OnDestroy. A component that was never awoken gets no OnDestroy.
void Scene::RunDestroyHooks(SceneObject& o) {
    Borrowed objects(walkObjects_);
    PreOrder(o, *objects);
    for (auto& ref : *objects) {
        SceneObject* obj = ref.Get();
        if (obj == nullptr) continue;
        Borrowed components(walkComponents_);
        ComponentRefs(*obj, *components);
        for (auto& cref : *components) {
            Component* c = cref.Get();
            if (c != nullptr && c->enableCalled_) DisableComponent(*c);
        }
    }
    for (auto& ref : *objects) {
        SceneObject* obj = ref.Get();
        if (obj == nullptr) continue;
        Borrowed components(walkComponents_);
        ComponentRefs(*obj, *components);
        for (auto& cref : *components) {
            Component* c = cref.Get();
            if (c != nullptr && c->awoken_) {
                c->awoken_ = false;  // OnDestroy once, even if a hook destroys it again
                c->OnDestroy();
            }
        }
    }
}

// Calls no hooks. RemoveActive matters for a component that a hook enabled again after its
// OnDisable; for one already removed it does nothing.
void Scene::MarkDead(SceneObject& o) {
    ++deactivationCount_;
    o.MarkDead();
    for (auto& c : o.components_) {
        c->MarkDead();
        RemoveActive(*c);
    }
    for (auto* child : o.children_) MarkDead(*child);
}

void Scene::Unlink(SceneObject& o) {
    auto& list = o.parent_ != nullptr ? o.parent_->children_ : roots_;
    list.erase(std::remove(list.begin(), list.end(), &o), list.end());
}

// The object dies here but is not freed: it stays in its sibling list as a dead entry until that
// list is compacted, and in memory until Bury.
void Scene::DestroyObjectNow(SceneObject& o) {
    Ref<SceneObject> self(&o);
    RunDestroyHooks(o);
    // A hook may have destroyed the object through a nested call; going on would bury it twice.
    if (!self) return;
    MarkDead(o);
    if (o.parent_ == nullptr) {
        rootHoles_ = true;
    } else if (!o.parent_->childHoles_) {
        o.parent_->childHoles_ = true;
        holeyParents_.push_back(o.parent_);
    }
    buried_.push_back(&o);
}

void Scene::CompactSiblings(SceneObject* parent) {
    auto dead = [](const SceneObject* s) { return !s->IsAlive(); };
    if (parent == nullptr) {
        if (!rootHoles_) return;
        rootHoles_ = false;
        std::erase_if(roots_, dead);
    } else if (parent->childHoles_) {
        parent->childHoles_ = false;
        std::erase_if(parent->children_, dead);
    }
}

// If a child and then its parent die in one round, both are in buried_. Taking the child out of
// the parent's list first keeps the walk below from collecting it twice.
void Scene::Bury() {
    // Out of every sibling list first: a parent destroyed in the same round is freed below, not before.
    CompactSiblings(nullptr);
    for (std::size_t i = 0; i < holeyParents_.size(); ++i) CompactSiblings(holeyParents_[i]);
    holeyParents_.clear();
    std::vector<SceneObject*> doomed;
    for (std::size_t i = 0; i < buried_.size(); ++i) {
        std::vector<SceneObject*> stack{buried_[i]};
        while (!stack.empty()) {
            SceneObject* cur = stack.back();
            stack.pop_back();
            doomed.push_back(cur);
            for (auto* child : cur->children_) stack.push_back(child);
        }
    }
    buried_.clear();
    // Links are cut in the whole group before anything is freed, so no pointer between its members
    // outlives its target.
    for (auto* d : doomed) {
        d->children_.clear();
        d->parent_ = nullptr;
    }
    for (auto* d : doomed) objects_.erase(d);
}

// Unlike an object, the component is freed here and not in Bury, so c must not be used after the
// erase.
void Scene::DestroyComponentNow(Component& c) {
    Ref<Component> self(&c);
    if (c.enableCalled_) DisableComponent(c);
    if (self && c.awoken_) {
        c.awoken_ = false;
        c.OnDestroy();
    }
    if (!self) return;
    ++deactivationCount_;
    c.MarkDead();
    RemoveActive(c);
    auto& list = c.owner_->components_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; }), list.end());
}

}  // namespace engine
