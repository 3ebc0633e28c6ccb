/*
 * Checks when components get their hooks and in what order, and how destruction, references,
 * activation and scene queries behave around them. The hook classes append strings through
 * g_journal to the fixture's journal; a test acts on the scene, runs frames and compares Take()
 * with the exact list it expects. Destroy only marks its target. Removal comes at the end of a
 * frame, or at once through EngineAccess::ProcessDestroyed, so tests do one of these before they
 * look at what is left.
 */
#include <functional>
#include <string>
#include <vector>

#include "support/app_fixture.hpp"
#include "support/engine_access.hpp"

namespace {

using engine::Component;
using engine::Ref;
using engine::SceneObject;

// Points at the running test's journal, because the component classes have no access to the
// fixture. It is null outside SetUp and TearDown, and the hooks write through it unchecked.
std::vector<std::string>* g_journal = nullptr;

// Logs each hook as "tag.Hook" and lets a test inject an action into four of them, which is how
// the tests change the scene from inside a hook.
class Recorder : public Component {
public:
    explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
    std::function<void()> onAwake, onEnable, onDisable, onDestroy;

protected:
    void Awake() override { Note("Awake", onAwake); }
    void OnEnable() override { Note("OnEnable", onEnable); }
    void Start() override { Note("Start", {}); }
    void FixedUpdate() override { Note("FixedUpdate", {}); }
    void Update() override { Note("Update", {}); }
    void LateUpdate() override { Note("LateUpdate", {}); }
    void OnDisable() override { Note("OnDisable", onDisable); }
    void OnDestroy() override { Note("OnDestroy", onDestroy); }

private:
    void Note(const char* hook, const std::function<void()>& then) {
        // The entry goes in before the action runs, so whatever the action triggers is listed
        // after the hook that caused it.
        g_journal->push_back(tag_ + "." + hook);
        if (then) then();
    }
    std::string tag_;
};

class Other : public Component {};

// Ways a class can come by its frame hooks; the passes must call every one of them.
class PrivateHooks : public Component {
    void Update() override { g_journal->push_back("private.Update"); }
    void LateUpdate() override { g_journal->push_back("private.LateUpdate"); }
};
// Declares no hook itself; the overrides come from Recorder, so looking only at what this class
// declares would miss them.
class InheritsHooks : public Recorder {
public:
    InheritsHooks() : Recorder("inherited") {}
};
class ExtendsHooks : public Recorder {
public:
    ExtendsHooks() : Recorder("base") {}

protected:
    void Update() override {
        // The base call comes first and logs under its own tag, so one frame gives "base.Update"
        // and then "extended.Update".
        Recorder::Update();
        g_journal->push_back("extended.Update");
    }
};
class FinalHooks final : public Component {
protected:
    void FixedUpdate() override { g_journal->push_back("final.FixedUpdate"); }
};
class OverloadedHooks : public Component {
public:
    // Shares the name with the hook but overrides nothing. With two overloads, a bare
    // &OverloadedHooks::Update is ambiguous, so hook detection cannot rely on the name alone.
    void Update(int) {}

protected:
    void Update() override { g_journal->push_back("overloaded.Update"); }
};

class LifecycleTest : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_journal = &journal;
    }
    void TearDown() override {
        // The base teardown runs while g_journal still points at the journal, so hooks fired by it
        // have somewhere to write.
        AppTest::TearDown();
        g_journal = nullptr;
    }
    // Hands out the entries so far and empties the journal, so the next call reports only what
    // came after.
    std::vector<std::string> Take() {
        auto out = journal;
        journal.clear();
        return out;
    }
    std::vector<std::string> journal;
};

// One scenario: act drives the scene, and hooks is the full journal it must leave, so an extra
// hook fails the case just as a missing one does. The fixture is passed in because the actions
// need its Frames and app.
struct Case {
    const char* name;
    std::function<void(LifecycleTest&)> act;
    std::vector<std::string> hooks;
};

using V = std::vector<std::string>;

// With the accumulator at zero, a frame of 0.02 holds one fixed step and a frame of 0.001 holds
// none. FixedUpdate therefore appears in the first list alone.
TEST_F(LifecycleTest, SequencesFireTheHooksInOrder) {
    const Case cases[] = {
        {"add to active object, one frame",
         [](LifecycleTest& t) {
             engine::CreateObject("a")->AddComponent<Recorder>("a");
             t.Frames(1, 0.02);
         },
         V{"a.Awake", "a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}},
        {"add to inactive object waits for activation",
         [](LifecycleTest& t) {
             auto* o = engine::CreateObject("a");
             o->SetActive(false);
             o->AddComponent<Recorder>("a");
             t.Frames(1, 0.001);
             // A marker in the journal: everything before it would have come from the inactive
             // time, and the expected list has nothing there.
             g_journal->push_back("--");
             o->SetActive(true);
         },
         V{"--", "a.Awake", "a.OnEnable"}},
        {"deactivate and reactivate: no second Awake or Start",
         [](LifecycleTest& t) {
             auto* o = engine::CreateObject("a");
             o->AddComponent<Recorder>("a");
             t.Frames(1, 0.001);
             o->SetActive(false);
             o->SetActive(true);
             t.Frames(1, 0.001);
         },
         V{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate", "a.OnDisable", "a.OnEnable", "a.Update",
           "a.LateUpdate"}},
        {"parent deactivation reaches children; parent first",
         [](LifecycleTest&) {
             auto* p = engine::CreateObject("p");
             p->AddComponent<Recorder>("p");
             engine::CreateObject("c", p)->AddComponent<Recorder>("c");
             p->SetActive(false);
         },
         V{"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable", "p.OnDisable", "c.OnDisable"}},
        {"inactive child stays quiet when the parent activates",
         [](LifecycleTest&) {
             auto* p = engine::CreateObject("p");
             p->SetActive(false);
             auto* c = engine::CreateObject("c", p);
             c->SetActive(false);
             c->AddComponent<Recorder>("c");
             p->AddComponent<Recorder>("p");
             // Activating p reaches only children that are active themselves. c was switched off
             // on its own, so its Awake has to wait.
             p->SetActive(true);
         },
         V{"p.Awake", "p.OnEnable"}},
        {"destroy is deferred to the end of the frame",
         [](LifecycleTest& t) {
             auto* o = engine::CreateObject("a");
             o->AddComponent<Recorder>("a");
             // The object is marked before its first frame and still gets Start, Update and
             // LateUpdate in that frame; OnDisable and OnDestroy follow at its end.
             engine::Destroy(o);
             g_journal->push_back("--");
             t.Frames(1, 0.001);
         },
         V{"a.Awake", "a.OnEnable", "--", "a.Start", "a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}},
        {"destroying a never-active object fires nothing",
         [](LifecycleTest& t) {
             auto* o = engine::CreateObject("a");
             o->SetActive(false);
             o->AddComponent<Recorder>("a");
             // Awake never ran here, so there is nothing to pair OnDisable or OnDestroy with.
             engine::Destroy(o);
             t.Frames(1, 0.001);
         },
         V{}},
        {"destroying a parent disables all, then destroys all",
         [](LifecycleTest& t) {
             auto* p = engine::CreateObject("p");
             p->AddComponent<Recorder>("p");
             engine::CreateObject("c", p)->AddComponent<Recorder>("c");
             engine::Destroy(p);
             // Processes the destruction without running a frame, which keeps Start and Update out
             // of the expected list.
             testing_support::EngineAccess::ProcessDestroyed(t.app->GetScene());
         },
         V{"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable", "p.OnDisable", "c.OnDisable", "p.OnDestroy",
           "c.OnDestroy"}},
        {"disabled before Start: Start runs once, when enabled again",
         [](LifecycleTest& t) {
             auto* r = engine::CreateObject("a")->AddComponent<Recorder>("a");
             // Awake and OnEnable have already run inside AddComponent, but Start waits for a
             // frame. The first frame finds the component disabled and adds nothing; the later
             // toggles log their pairs, and Start comes once in the second frame.
             r->SetEnabled(false);
             t.Frames(1, 0.001);
             r->SetEnabled(true);
             r->SetEnabled(false);
             r->SetEnabled(true);
             t.Frames(1, 0.001);
         },
         V{"a.Awake", "a.OnEnable", "a.OnDisable", "a.OnEnable", "a.OnDisable", "a.OnEnable", "a.Start", "a.Update",
           "a.LateUpdate"}},
        {"a component that deactivates its object in Awake never gets OnEnable",
         [](LifecycleTest&) {
             auto* o = engine::CreateObject("a");
             // The object starts inactive so that onAwake can be set in time. On an active object
             // AddComponent would run Awake before returning.
             o->SetActive(false);
             auto* r = o->AddComponent<Recorder>("a");
             r->onAwake = [o] { o->SetActive(false); };
             o->SetActive(true);
         },
         V{"a.Awake"}},
        {"destroying a component alone",
         [](LifecycleTest& t) {
             auto* o = engine::CreateObject("a");
             auto* r = o->AddComponent<Recorder>("a");
             o->AddComponent<Recorder>("b");
             engine::Destroy(r);
             // Removes only the first component; its neighbour on the same object goes on to Start
             // and Update in the next frame.
             testing_support::EngineAccess::ProcessDestroyed(t.app->GetScene());
             t.Frames(1, 0.001);
         },
         V{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "a.OnDisable", "a.OnDestroy", "b.Start", "b.Update",
           "b.LateUpdate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        // The cases share one app. Time left over from earlier ones could add up to a fixed step
        // and put a stray FixedUpdate into a 0.001 frame.
        testing_support::EngineAccess::Clock(*app).fixedAccumulator = 0;
        c.act(*this);
        EXPECT_EQ(Take(), c.hooks);
        // Empties the scene for the next case. It may fire hooks of its own, so the journal is
        // cleared after it.
        testing_support::EngineAccess::DestroyAllNow(scene());
        journal.clear();
    }
}

TEST_F(LifecycleTest, EveryOverriddenFrameHookRunsHoweverItIsDeclared) {
    auto* o = engine::CreateObject("o");
    o->AddComponent<Other>();
    o->AddComponent<PrivateHooks>();
    o->AddComponent<InheritsHooks>();
    o->AddComponent<ExtendsHooks>();
    o->AddComponent<FinalHooks>();
    o->AddComponent<OverloadedHooks>();
    Frames(1, 0.001);  // starts, no fixed step yet
    journal.clear();
    Frames(1, 0.02);
    // Each pass covers all components before the next pass begins, and within a pass they run in
    // the order they were added. Other has no hooks and leaves no entry.
    EXPECT_EQ(Take(), (std::vector<std::string>{"inherited.FixedUpdate", "base.FixedUpdate", "final.FixedUpdate",
                                                "private.Update", "inherited.Update", "base.Update", "extended.Update",
                                                "overloaded.Update", "private.LateUpdate", "inherited.LateUpdate",
                                                "base.LateUpdate"}));
}

// Destroyed siblings leave their lists before later destruction hooks of the same frame look at them.
TEST_F(LifecycleTest, HooksSeeSiblingListsWithoutTheAlreadyDestroyed) {
    auto* parent = engine::CreateObject("parent");
    std::vector<SceneObject*> kids;
    for (const char* name : {"a", "b", "c", "d"}) kids.push_back(engine::CreateObject(name, parent));
    auto* root2 = engine::CreateObject("root2");
    auto* d = kids[3]->AddComponent<Recorder>("d");
    std::vector<std::size_t> seen;
    d->onDestroy = [&] {
        // The marks were set in the order b, root2, d. When d's hook runs, b is gone and d is
        // still listed, so the parent has a, c and d (3), c has moved from index 2 to 1, and
        // parent is the only root left (1).
        seen = {parent->Children().size(), static_cast<std::size_t>(kids[2]->SiblingIndex()), scene().Roots().size()};
    };
    engine::Destroy(kids[1]);
    engine::Destroy(root2);
    engine::Destroy(kids[3]);
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::size_t>{3, 1, 1}));
    ASSERT_EQ(parent->Children().size(), 2u);
    EXPECT_EQ(parent->Children()[1]->Name(), "c");
    // parent, a and c remain.
    EXPECT_EQ(scene().ObjectCount(), 3u);
}

TEST_F(LifecycleTest, ReferencesReadAbsentOnceDestroyed) {
    auto* o = engine::CreateObject("a");
    auto* child = engine::CreateObject("child", o);
    auto* r = child->AddComponent<Recorder>("c");
    Ref<SceneObject> objRef(o);
    Ref<Recorder> compRef(r);
    engine::Destroy(o);
    EXPECT_TRUE(objRef) << "still there until the end of the frame";
    // The mark sits on o alone: a component on its child does not report itself pending, yet the
    // search below already passes over it.
    EXPECT_TRUE(compRef->IsDestroyPending() == false);
    EXPECT_TRUE(o->IsDestroyPending());
    EXPECT_EQ(engine::FindFirstObjectOfType<Recorder>(), nullptr) << "a pending object is not found any more";
    Frames(1);
    EXPECT_FALSE(objRef);
    EXPECT_FALSE(compRef);
    EXPECT_EQ(compRef.Get(), nullptr);
    EXPECT_EQ(scene().ObjectCount(), 0u);
    engine::Destroy(objRef.Get());  // destroying an absent reference is harmless
}

// Liveness cells are reused: objects made after a destruction (possibly at the same address, in the same
// cell) must not bring old references back, while references to the new objects read present.
TEST_F(LifecycleTest, ReferencesStayAbsentWhenNewObjectsTakeTheirPlace) {
    std::vector<Ref<SceneObject>> gone;
    for (int i = 0; i < 50; ++i) {
        auto* o = engine::CreateObject("old");
        o->AddComponent<Recorder>("old");
        gone.emplace_back(o);
        engine::Destroy(o);
    }
    Frames(1);
    std::vector<Ref<Recorder>> fresh;
    // Twice as many new objects as were destroyed, so that freed places have a good chance of
    // being taken again.
    for (int i = 0; i < 100; ++i) fresh.emplace_back(engine::CreateObject("new")->AddComponent<Recorder>("new"));
    for (const auto& ref : gone) EXPECT_FALSE(ref);
    for (const auto& ref : fresh) EXPECT_TRUE(ref);
    // Destroys the whole object that carries the component, and only the reference to that one may
    // go absent.
    engine::Destroy(&fresh[3]->Owner());
    Frames(1);
    EXPECT_FALSE(fresh[3]);
    EXPECT_TRUE(fresh[4]);
}

TEST_F(LifecycleTest, HooksThatDestroyDuringDestructionAreSafe) {
    auto* a = engine::CreateObject("a");
    auto* b = engine::CreateObject("b");
    b->AddComponent<Recorder>("b");
    auto* ra = a->AddComponent<Recorder>("a");
    // b is marked while a's destruction is being processed, and the single frame below must still
    // remove both.
    ra->onDestroy = [b] { engine::Destroy(b); };
    auto* rb = b->GetComponent<Recorder>();
    // Holds a Ref and not the raw pointer, because a may be deleted by the time b is disabled;
    // Get() then gives null.
    rb->onDisable = [a = Ref<SceneObject>(a)] { engine::Destroy(a.Get()); };  // already dying or gone
    engine::Destroy(a);
    Frames(1);
    EXPECT_EQ(scene().ObjectCount(), 0u);
}

TEST_F(LifecycleTest, FindAndChildrenQueriesRespectActivation) {
    auto* root = engine::CreateObject("root");
    auto* hidden = engine::CreateObject("hidden", root);
    hidden->SetActive(false);
    auto* inHidden = hidden->AddComponent<Other>();
    auto* visible = engine::CreateObject("visible", root)->AddComponent<Other>();

    EXPECT_EQ(engine::FindFirstObjectOfType<Other>(), visible);
    // Passing true includes inactive objects. The hidden one now wins because it was created as
    // the earlier child of root.
    EXPECT_EQ(engine::FindFirstObjectOfType<Other>(true), inHidden);
    EXPECT_EQ(root->GetComponentsInChildren<Other>(), (std::vector<Other*>{visible}));
    EXPECT_EQ(root->GetComponentsInChildren<Other>(true), (std::vector<Other*>{inHidden, visible}));
    EXPECT_EQ(root->Find("visible"), &visible->Owner());
    EXPECT_EQ(root->Find("hidden/nothing"), nullptr);
    // The upward search begins at the object itself and not at its parent.
    EXPECT_EQ(visible->Owner().GetComponentInParent<Other>(), visible);

    auto* later = engine::CreateObject("twin");
    engine::CreateObject("twin", root);  // created second, but comes first in hierarchy order
    EXPECT_EQ(scene().FindObject("twin"), root->Find("twin"));
    EXPECT_NE(scene().FindObject("twin"), later);
    EXPECT_EQ(scene().FindObject("hidden"), nullptr) << "inactive objects are not found";
}

TEST_F(LifecycleTest, SceneLoadKeepsPersistentObjects) {
    auto* keep = engine::CreateObject("keep");
    auto* keptChild = engine::CreateObject("child", keep);
    engine::DontDestroyOnLoad(keptChild);  // marks its root
    auto* level = engine::CreateObject("level");
    Ref<SceneObject> keepRef(keep), levelRef(level);
    // Only marks or unloads what is not persistent; the frame after it finishes the removal before
    // the references are read.
    scene().UnloadNonPersistent();
    Frames(1);
    EXPECT_TRUE(keepRef);
    EXPECT_FALSE(levelRef);
}

TEST_F(LifecycleTest, ReparentingKeepsWorldPoseAndFollowsActivation) {
    auto* parent = engine::CreateObject("parent");
    parent->GetTransform().SetLocalPosition({10, 0, 0});
    parent->GetTransform().SetLocalScale({2, 2, 2});
    auto* child = engine::CreateObject("child");
    child->GetTransform().SetPosition({12, 4, 0});
    child->AddComponent<Recorder>("c");
    // The world position stays at (12, 4, 0), so the local one has to undo the parent's offset and
    // scale: (12 - 10) / 2 = 1 and (4 - 0) / 2 = 2.
    child->SetParent(parent);
    EXPECT_NEAR(child->GetTransform().Position().x, 12.f, 1e-4);
    EXPECT_NEAR(child->GetTransform().LocalPosition().x, 1.f, 1e-4);
    EXPECT_NEAR(child->GetTransform().LocalPosition().y, 2.f, 1e-4);

    parent->SetActive(false);
    journal.clear();
    // The child was inactive only through its parent. Detaching it makes it active again, which
    // fires OnEnable without any SetActive call on the child.
    child->SetParent(nullptr);
    EXPECT_EQ(Take(), (V{"c.OnEnable"}));
    child->SetParent(child);  // refused, logged
    EXPECT_EQ(child->Parent(), nullptr);
}

TEST_F(LifecycleTest, AssetsBuildNamedTrees) {
    // An asset is a function that builds a tree under the given parent and returns its root.
    // Instantiate finds it by the full path used here.
    app->Assets().Register("Levels/Level_Test", [](engine::Scene& s, SceneObject* parent) {
        auto* root = s.CreateObject("Level_Test", parent);
        s.CreateObject("Step", root)->AddComponent<Other>();
        return root;
    });
    auto* level = engine::Instantiate("Levels/Level_Test");
    ASSERT_NE(level, nullptr);
    EXPECT_NE(level->Find("Step")->GetComponent<Other>(), nullptr);
    EXPECT_EQ(engine::Instantiate("Levels/Level_Missing"), nullptr);
    EXPECT_TRUE(log->Contains(engine::LogChannel::Error, "Asset not found: Levels/Level_Missing"));
}

}  // namespace
