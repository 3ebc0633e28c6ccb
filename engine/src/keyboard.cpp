/*
 * Turns queued key changes into per-frame state: presses and releases wait in queue_ until the
 * Input frame hook runs Apply, which updates held_ and rebuilds down_ and up_.
 */
#include "engine/keyboard.hpp"

namespace engine {

Keyboard::Keyboard(Application& app) : app_(app) {
    hook_ = app_.AddFrameHook(FrameSlot::Input, [this] { Apply(); });
}

// The hook captured this, so it must not outlive the object.
Keyboard::~Keyboard() { app_.RemoveFrameHook(hook_); }

void Keyboard::Press(KeyCode key) {
    if (key != KeyCode::None) queue_.push_back({key, true});
}

void Keyboard::Release(KeyCode key) {
    if (key != KeyCode::None) queue_.push_back({key, false});
}

void Keyboard::ReleaseAll() {
    for (KeyCode key : held_) queue_.push_back({key, false});
}

void Keyboard::Apply() {
    down_.clear();
    up_.clear();
    std::vector<Change> changes;
    changes.swap(queue_);
    // Order matters: a press and release queued in one frame leave the key in both down_ and up_,
    // but not in held_.
    for (const Change& c : changes) {
        if (c.pressed) {
            // Key repeat sends more presses while held: only the first is a down.
            if (held_.insert(c.key).second) down_.insert(c.key);
        } else if (held_.erase(c.key) > 0) {
            up_.insert(c.key);
        }
    }
}

}  // namespace engine
