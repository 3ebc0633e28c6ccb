// Parameter objects and the waiting line container.
#include "navigation/content_params.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "navigation/stack_queue.hpp"

namespace {

using namespace VantorNavigation;

TEST(PopupParamsTest, EqualityByContentTypeAndClass) {
    PopupParams a("RatePopup");
    PopupParams sameType("RatePopup", NavigationType::Stack, true);
    PopupParams otherType("ShopPopup");
    AsyncPopupParams async("RatePopup");

    EXPECT_TRUE(a.Equals(&a));
    EXPECT_TRUE(a.Equals(&sameType)) << "different objects, same content type";
    EXPECT_FALSE(a.Equals(&otherType));
    // The cast selects the typed overload. Null compares as unequal and is not read through.
    EXPECT_FALSE(a.Equals(static_cast<const PopupParams*>(nullptr)));

    // The general comparison tests the class, the typed one does not.
    EXPECT_FALSE(a.Equals(static_cast<const ContentParams*>(&async)));
    EXPECT_FALSE(async.Equals(static_cast<const ContentParams*>(&a)));
    EXPECT_TRUE(a.Equals(static_cast<const ContentParams*>(&sameType)));
    // An AsyncPopupParams pointer converts to its nearer base, so overload resolution takes the
    // PopupParams version, which looks at the content type alone. The casts to ContentParams above
    // are what bring in the class check.
    EXPECT_TRUE(a.Equals(&async)) << "typed comparison";

    // The hash depends on the content type only, so objects that the typed comparison calls equal
    // also hash equal. The two classes share a hash although the general comparison keeps them
    // apart, which hashing allows.
    EXPECT_EQ(a.GetHashCode(), async.GetHashCode());
    EXPECT_EQ(a.GetHashCode(), std::hash<std::string>{}("RatePopup"));

    // Content types compare ordinally.
    EXPECT_FALSE(a.Equals(static_cast<const ContentParams*>(&*std::make_shared<PopupParams>("ratepopup"))));
}

TEST(AsyncPopupParamsTest, ConstructorsKeepTheLoadingOverlayAndCopyOnlyTheLineFields) {
    struct Case {
        std::optional<std::string> overlay;
        std::string expected;
    };
    for (const auto& c :
         std::vector<Case>{{std::nullopt, "LoadingOverlay"}, {"", "LoadingOverlay"}, {"Spinner", "Spinner"}}) {
        AsyncPopupParams p("ShopPopup", 5, false, c.overlay, NavigationType::Stack, true);
        EXPECT_EQ(p.LoadingOverlayContentType, c.expected);
        EXPECT_EQ(p.WaitTimeInSeconds, 5);
        EXPECT_FALSE(p.ShowLoadingOverlay);
        EXPECT_EQ(p.NavigationType, NavigationType::Stack);
        EXPECT_TRUE(p.ForceShow);
    }

    // The source gets values other than the defaults (Queue, false, 0), so a field that was not
    // copied would show. Content type, navigation type and ForceShow come through; the sorting
    // order of 12 falls back to 0 and both callbacks stay empty.
    PopupParams source("ShopPopup", NavigationType::Stack, true);
    source.SortingOrder = 12;
    bool called = false;
    source.CloseCallback = [&](bool) { called = true; };
    source.OpenCallback = [&] { called = true; };
    AsyncPopupParams wrapped(source);
    EXPECT_EQ(wrapped.ContentType, "ShopPopup");
    EXPECT_EQ(wrapped.NavigationType, NavigationType::Stack);
    EXPECT_TRUE(wrapped.ForceShow);
    EXPECT_EQ(wrapped.WaitTimeInSeconds, -1);
    EXPECT_TRUE(wrapped.ShowLoadingOverlay);
    EXPECT_EQ(wrapped.LoadingOverlayContentType, "LoadingOverlay");
    EXPECT_EQ(wrapped.SortingOrder, 0);
    EXPECT_FALSE(wrapped.CloseCallback);
    EXPECT_FALSE(wrapped.OpenCallback);
    EXPECT_FALSE(called);
}

TEST(ParamsTest, DefaultsOfOverlaysAndShallowCopyOfPanels) {
    LoadingOverlayParams loading(false);
    EXPECT_EQ(loading.ContentType, CommonContentTypes::LoadingOverlay);
    EXPECT_FALSE(loading.IgnoreCloseButton);
    EXPECT_TRUE(loading.ShowBackgroundImage);
    EXPECT_FALSE(loading.AnimationEnabled);

    OverlayParams overlay("NoInternetOverlay");
    EXPECT_FALSE(overlay.IgnoreCloseButton);
    EXPECT_TRUE(overlay.ShowBackgroundImage);
    EXPECT_TRUE(overlay.AnimationEnabled);

    PopupParams popup("X");
    EXPECT_EQ(popup.NavigationType, NavigationType::Queue);
    EXPECT_FALSE(popup.ForceShow);

    PanelParams panel("InGamePanel");
    int closes = 0;
    panel.CloseCallback = [&](bool) { ++closes; };
    auto copy = panel.CreateShallowCopy();
    ASSERT_NE(copy.get(), &panel);
    EXPECT_EQ(copy->ContentType, "InGamePanel");
    // The copy has its own callback object, but the lambda in it still refers to the same counter,
    // so a call through the copy raises closes to 1.
    copy->CloseCallback(true);
    EXPECT_EQ(closes, 1) << "the callbacks are shared";
}

TEST(StackQueueTest, FrontIsTheStackEndAndBackTheQueueEnd) {
    StackQueue<std::string> line;
    // On an empty line, removing gives an empty result and peeking gives null, so callers must
    // test either before using it.
    EXPECT_FALSE(line.Pop());
    EXPECT_FALSE(line.Dequeue());
    EXPECT_EQ(line.PeekStack(), nullptr);
    EXPECT_EQ(line.PeekQueue(), nullptr);

    line.Push("pushed");
    line.Enqueue("queued");
    EXPECT_EQ(*line.PeekStack(), "pushed");
    EXPECT_EQ(*line.PeekQueue(), "queued");
    EXPECT_EQ(line.Pop(), "pushed");
    EXPECT_EQ(line.Count(), 1u);

    line.Clear();
    // Dequeue takes from the end that Enqueue adds to: after "a" and "b" it returns "b", the
    // newest. First come, first served therefore means Enqueue paired with Pop, which returns "a".
    line.Enqueue("a");
    line.Enqueue("b");
    EXPECT_EQ(line.Dequeue(), "b");
    EXPECT_EQ(line.Pop(), "a");
    EXPECT_EQ(line.Count(), 0u);
}

TEST(StackQueueTest, EnumeratesFrontToBackAndFindsAnyEntry) {
    const std::vector<int> source{3, 4, 5};
    // The first source element becomes the front. Pushing 2 and then 1 gives 1 2 3 4 5, and
    // Enqueue puts 6 at the back.
    StackQueue<int> line(source);
    line.Push(2);
    line.Push(1);
    line.Enqueue(6);
    EXPECT_EQ(std::vector<int>(line.begin(), line.end()), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    for (int i = 1; i <= 6; ++i) EXPECT_TRUE(line.CheckIfExists(i)) << i;
    EXPECT_FALSE(line.CheckIfExists(7));
}

}  // namespace
