// The desktop platform on a display: what is posted to its queue comes back from it as it went in.
#include <gtest/gtest.h>

#include <vector>

#include "render/platform.hpp"

namespace {

using engine::KeyCode;
using Kind = render::PlatformEvent::Kind;

// Reports a failed open with the reason OpenPlatform put in why. EXPECT_NE is used because a fatal
// ASSERT cannot sit in a function that returns a value, so a null pointer can still come back and
// each test asserts on it before use.
std::unique_ptr<render::Platform> OpenHidden() {
    render::PlatformOptions options;
    options.width = 320;
    options.height = 200;
    options.hidden = true;
    std::string why;
    auto platform = render::OpenPlatform(options, &why);
    EXPECT_NE(platform, nullptr) << "no window: " << why;
    return platform;
}

// The events of that kind the queue holds now (the window adds its own, such as being shown).
std::vector<render::PlatformEvent> Polled(render::Platform& platform, Kind kind) {
    std::vector<render::PlatformEvent> out;
    // Events of other kinds are passed over here and not kept for a later call, so a test has to
    // ask for a kind before polling past it.
    platform.PollEvents([&](const render::PlatformEvent& e) {
        if (e.kind == kind) out.push_back(e);
    });
    return out;
}

TEST(PlatformTest, EachPostedEventComesBackAsItWasPosted) {
    auto platform = OpenHidden();
    ASSERT_NE(platform, nullptr);
    struct Case {
        Kind kind;
        float x, y;
        int finger;
        KeyCode key;
    };
    // The touch coordinates are fractions a float holds exactly, such as 0.25 and 0.75, so the
    // exact comparisons below need no tolerance. Non-zero finger numbers would expose an id lost
    // on the way.
    const Case cases[] = {
        {Kind::MouseMove, 12, 34, 0, KeyCode::None},
        {Kind::MouseDown, 5, 6, 0, KeyCode::None},
        {Kind::MouseUp, 7, 8, 0, KeyCode::None},
        {Kind::TouchDown, 0.25f, 0.75f, 2, KeyCode::None},
        {Kind::TouchMove, 0.5f, 0.5f, 2, KeyCode::None},
        {Kind::TouchUp, 1, 0, 3, KeyCode::None},
        {Kind::KeyDown, 0, 0, 0, KeyCode::A},
        {Kind::KeyDown, 0, 0, 0, KeyCode::Alpha9},
        {Kind::KeyDown, 0, 0, 0, KeyCode::F12},
        {Kind::KeyUp, 0, 0, 0, KeyCode::LeftShift},
        {Kind::KeyUp, 0, 0, 0, KeyCode::Escape},
        {Kind::Quit, 0, 0, 0, KeyCode::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "kind " << static_cast<int>(c.kind) << ", key " << static_cast<int>(c.key));
        render::PlatformEvent e;
        e.kind = c.kind;
        e.x = c.x;
        e.y = c.y;
        e.finger = c.finger;
        e.key = c.key;
        platform->PostEvent(e);
        // Polling after each post keeps the cases apart: three KeyDown cases follow one another,
        // and an event left queued would make the next count 2.
        const auto back = Polled(*platform, c.kind);
        // Fatal, since back[0] is read next.
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].x, c.x);
        EXPECT_EQ(back[0].y, c.y);
        EXPECT_EQ(back[0].finger, c.finger);
        EXPECT_EQ(back[0].key, c.key);
        EXPECT_FALSE(back[0].repeat);
    }
}

TEST(PlatformTest, TheClockRunsOnAndTheSizesAreTheWindowsOwn) {
    auto platform = OpenHidden();
    ASSERT_NE(platform, nullptr);
    const double before = platform->Seconds();
    // The pause lets the clock move between the two readings, as the comparison is strict.
    platform->Sleep(0.002);
    EXPECT_GT(platform->Seconds(), before);
    int width = 0, height = 0;
    platform->WindowSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    platform->DrawableSize(width, height);
    EXPECT_EQ(width, 320);  // a virtual display has one pixel a window unit
    EXPECT_FLOAT_EQ(platform->PixelDensity(), 1.0f);
}

}  // namespace
