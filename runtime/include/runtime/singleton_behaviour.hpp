#pragma once
// Base of the controllers that exist once in the scene (GameController, InputController, ...).
//
//   class GameController : public VantorUtilities::SingletonBehaviour<GameController> {
//   protected:
//       void OnAwake() override { ... }   // instead of Awake()
//   };
//   GameController::Instance()            // the live one, or null after logging an error
//
// OnAwake runs once for the singleton: when code first reads Instance() or when the component's own
// Awake runs, whichever comes first. A later second component of T destroys its own scene object.
#include <string>
#include <typeinfo>

#include "engine/application.hpp"
#include "engine/class_state.hpp"
#include "engine/object.hpp"

namespace VantorUtilities {

namespace detail {
// "VantorGames::VorGmController" for the mangled name of that class.
std::string DemangledTypeName(const std::type_info& type);
// The error written when no component of a singleton class is in the scene.
void ReportMissingInstance(const std::type_info& type);
}  // namespace detail

template <class T>
class SingletonBehaviour : public engine::Component {
public:
    // The live singleton; when the slot is empty (never set, or its component destroyed) the scene is
    // searched again, and a component found there is stored and set up.
    static T* Instance() {
        engine::Ref<T>& slot = Slot();
        if (!slot) {
            T* found = FindInScene();
            slot = found;
            if (found != nullptr) {
                static_cast<SingletonBehaviour*>(found)->OnAwake();
            } else {
                detail::ReportMissingInstance(typeid(T));
            }
        }
        return slot.Get();
    }

    static void SetInstance(T* value) { Slot() = value; }

protected:
    SingletonBehaviour() = default;

    // The subclass's set-up; takes the place of Awake().
    virtual void OnAwake() = 0;

    void Awake() final {
        T* current = Instance();
        if (current == nullptr) {
            T* found = FindInScene();
            Slot() = found;
            if (found != nullptr) {
                OnAwake();
            } else {
                detail::ReportMissingInstance(typeid(T));
            }
            return;
        }
        if (current != this) engine::Destroy(&Owner());
    }

private:
    static T* FindInScene() {
        if (!engine::Application::HasCurrent()) return nullptr;
        return engine::FindFirstObjectOfType<T>();
    }

    // Function-local, so the reset is registered before the slot can ever be filled, whatever the
    // order in which the program's static objects are set up.
    static engine::Ref<T>& Slot() {
        static engine::Ref<T> slot;
        static engine::ResetOnRestart reset([] { slot.Reset(); });
        return slot;
    }
};

}  // namespace VantorUtilities
