/*
 * Draws one of several cursor images at the pointer in place of the system cursor. Enabling hides
 * the system cursor and shows the selected image, and disabling gives the system cursor back.
 * Update follows the pointer and reads the keys: K and L step through the images, and Space swaps
 * between image and system cursor.
 */
#include "game/screens/fake_cursor.hpp"

#include "engine/application.hpp"
#include "engine/keyboard.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

namespace {
SystemCursor& Cursor() { return engine::Application::Current().Service<SystemCursor>(); }
}  // namespace

void FakeCursor::HideAll() {
    for (auto& cursor : _cursors)
        if (cursor) cursor->SetActive(false);
}

void FakeCursor::ShowCurrent(bool shown) {
    // An index outside the list shows nothing, so an empty list is fine here.
    if (currentCursor < 0 || currentCursor >= static_cast<int>(_cursors.size())) return;
    if (auto& cursor = _cursors[static_cast<std::size_t>(currentCursor)]) cursor->SetActive(shown);
}

void FakeCursor::OnEnable() {
    Cursor().visible = false;
    HideAll();
    ShowCurrent(true);
    _enabled = true;
}

void FakeCursor::OnDisable() { Cursor().visible = true; }

void FakeCursor::Update() {
    const auto& cursor = Cursor();
    // Anchored at the bottom-left corner of a full-screen parent, so screen pixels are its position.
    if (auto* rect = Owner().GetComponent<engine::RectTransform>()) {
        rect->anchorMin = rect->anchorMax = engine::Vector2{0.0f, 0.0f};
        rect->anchoredPosition = cursor.position;
    }
    const int count = static_cast<int>(_cursors.size());
    auto& keys = engine::Application::Current().Service<engine::Keyboard>();
    if (keys.GetKeyDown(engine::KeyCode::K) && count > 0) {
        // Wraps at both ends: with three images, K on 0 goes to 2 and L on 2 goes to 0.
        currentCursor = currentCursor <= 0 ? count - 1 : currentCursor - 1;
        HideAll();
        ShowCurrent(true);
    } else if (keys.GetKeyDown(engine::KeyCode::L) && count > 0) {
        currentCursor = currentCursor >= count - 1 ? 0 : currentCursor + 1;
        HideAll();
        ShowCurrent(true);
    } else if (keys.GetKeyDown(engine::KeyCode::Space)) {
        // Both calls read the old value of _enabled, so the flip must stay last: from true, the
        // system cursor appears and the image hides.
        Cursor().visible = _enabled;
        ShowCurrent(!_enabled);
        _enabled = !_enabled;
    }
}

}  // namespace Hushvale
