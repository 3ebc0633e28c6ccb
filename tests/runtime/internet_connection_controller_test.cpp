/*
 * Checks how the connection status is read, polled and announced. Initialize reads the device at
 * once and starts one watcher coroutine that polls each second in real time; a changed status goes
 * to StatusChanged, which the fixture records in heard. Waiting actions hang on the same change to
 * online, so the tests steer the fake device and count announcements and runs.
 */
#include "runtime/internet_connection_controller.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/time.hpp"
#include "runtime/coroutine_controller.hpp"
#include "support/runtime_fixture.hpp"

namespace {

using engine::LogChannel;
using engine::Reachability;
using VantorUtilities::CoroutineController;
using VantorUtilities::InternetConnectionController;

class InternetConnectionControllerTest : public testing_support::RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        Listen();
    }
    // Must be called again after Restart, which drops the subscribers of static events. It empties
    // heard first, so the old run leaves no entries behind.
    void Listen() {
        heard.clear();
        InternetConnectionController::StatusChanged.Subscribe([this](bool status) { heard.push_back(status); });
    }
    // Adding 0.5 turns the truncating cast into rounding: 0.3 / 0.1 is slightly below 3 in
    // floating point and would otherwise give 2 frames.
    void Seconds(double seconds) { Frames(static_cast<int>(seconds / 0.1 + 0.5), 0.1); }

    std::vector<bool> heard;
};

// HasConnection returns the stored status, not the device's state, so it is false until Initialize
// has read the device.
TEST_F(InternetConnectionControllerTest, FirstStatusComesAtInitializeWhenOnline) {
    device->reachability = Reachability::ViaLocalAreaNetwork;
    EXPECT_FALSE(InternetConnectionController::HasConnection());
    InternetConnectionController::Initialize();
    EXPECT_EQ(heard, std::vector<bool>{true});
    EXPECT_TRUE(InternetConnectionController::HasConnection());
}

TEST_F(InternetConnectionControllerTest, GoingOnlineIsSeenAtTheNextPollInRealTime) {
    engine::Time::SetTimeScale(0.0f);  // the watcher waits in real time
    device->reachability = Reachability::NotReachable;
    InternetConnectionController::Initialize();
    Frames(1, 0.1);  // the first poll, one frame after Initialize
    EXPECT_TRUE(heard.empty());

    device->reachability = Reachability::ViaCarrierData;
    // The first poll was at 0.1 s, so the next is due at 1.1 s. Nine frames reach 1.0 and the
    // tenth reaches 1.1.
    Frames(9, 0.1);
    EXPECT_TRUE(heard.empty()) << "the next poll is a second after the first";
    Frames(1, 0.1);
    EXPECT_EQ(heard, std::vector<bool>{true});
    Seconds(5);
    EXPECT_EQ(heard, std::vector<bool>{true});
}

// The status is a plain yes or no, so changing between two kinds of network is no change and stays
// unannounced.
TEST_F(InternetConnectionControllerTest, CarrierAndLocalNetworkAreTheSameConnection) {
    device->reachability = Reachability::ViaCarrierData;
    InternetConnectionController::Initialize();
    device->reachability = Reachability::ViaLocalAreaNetwork;
    Seconds(2);
    device->reachability = Reachability::ViaCarrierData;
    Seconds(2);
    EXPECT_EQ(heard, std::vector<bool>{true});
    device->reachability = Reachability::NotReachable;  // still watching
    Seconds(2);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

// A waiting action is used up by the first change to online; going offline and back does not run
// it again. When already online, the action runs inside the call.
TEST_F(InternetConnectionControllerTest, ActionWaitsForTheFirstChangeToOnlineAndRunsOnce) {
    device->reachability = Reachability::NotReachable;
    InternetConnectionController::Initialize();
    int runs = 0;
    InternetConnectionController::DoAfterConnectionAvailable([&] { ++runs; });
    Seconds(2);
    EXPECT_EQ(runs, 0);

    device->reachability = Reachability::ViaLocalAreaNetwork;
    Seconds(2);
    EXPECT_EQ(runs, 1);
    device->reachability = Reachability::NotReachable;
    Seconds(2);
    device->reachability = Reachability::ViaLocalAreaNetwork;
    Seconds(2);
    EXPECT_EQ(runs, 1);

    InternetConnectionController::DoAfterConnectionAvailable([&] { ++runs; });
    EXPECT_EQ(runs, 2) << "online: at once";
}

// The action itself causes a second change to online while it is running. It must be detached
// before it is called, or the nested change would run it again.
TEST_F(InternetConnectionControllerTest, ActionThatDropsAndRestoresTheConnectionRunsOnce) {
    int runs = 0;
    InternetConnectionController::DoAfterConnectionAvailable([&] {
        ++runs;
        InternetConnectionController::SetHasConnection(false);
        InternetConnectionController::SetHasConnection(true);
    });
    InternetConnectionController::SetHasConnection(true);
    EXPECT_EQ(runs, 1);
}

TEST_F(InternetConnectionControllerTest, SecondInitializeDoesNothing) {
    device->reachability = Reachability::NotReachable;
    InternetConnectionController::Initialize();
    device->reachability = Reachability::ViaLocalAreaNetwork;
    InternetConnectionController::Initialize();
    EXPECT_TRUE(heard.empty()) << "the platform was not read again";
    EXPECT_EQ(CoroutineController::Coroutines.size(), 1u) << "one watcher";
    // A refused duplicate key would log an error, so zero errors shows that the second Initialize
    // returned before trying to start a watcher.
    EXPECT_EQ(LinesOn(LogChannel::Error), 0u) << "no second start was attempted";
    Frames(1);
    EXPECT_EQ(heard, std::vector<bool>{true});
}

TEST_F(InternetConnectionControllerTest, RestartForgetsTheConnection) {
    device->reachability = Reachability::ViaLocalAreaNetwork;
    InternetConnectionController::Initialize();
    ASSERT_TRUE(InternetConnectionController::HasConnection());

    Restart();
    Listen();
    EXPECT_FALSE(InternetConnectionController::HasConnection());
    InternetConnectionController::Initialize();
    EXPECT_EQ(heard, std::vector<bool>{true});
    EXPECT_EQ(CoroutineController::Coroutines.size(), 1u);
}

}  // namespace
