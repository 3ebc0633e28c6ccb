#pragma once
// Keyboard state for the developer keys: the front end feeds key presses and releases; they take
// effect in the frame's Input slot, so a whole frame sees one consistent state.
//
// Service of the application: Application::Service<Keyboard>() (it registers its Input hook when made).
// Headless runs and tests feed it the same way (Press/Release, then tick).
#include <set>
#include <vector>

#include "engine/application.hpp"

namespace engine {

enum class KeyCode {
    None,
    // Letters and digits keep their order, so a front end can map ranges.
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Space,
    Return,
    Escape,
    Backspace,
    Tab,
    Delete,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
};

class Keyboard {
public:
    explicit Keyboard(Application& app);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    void Press(KeyCode key);
    void Release(KeyCode key);
    // Releases every key (the window lost focus: releases would never arrive).
    void ReleaseAll();

    // Held during this frame.
    bool GetKey(KeyCode key) const { return held_.contains(key); }
    // Went down / up in this frame's Input slot. A press and release fed between two frames count as
    // both a down and an up of that frame.
    bool GetKeyDown(KeyCode key) const { return down_.contains(key); }
    bool GetKeyUp(KeyCode key) const { return up_.contains(key); }

private:
    void Apply();

    struct Change {
        KeyCode key;
        bool pressed;
    };
    Application& app_;
    Application::HookId hook_ = 0;
    std::vector<Change> queue_;
    std::set<KeyCode> held_;
    std::set<KeyCode> down_;
    std::set<KeyCode> up_;
};

}  // namespace engine
