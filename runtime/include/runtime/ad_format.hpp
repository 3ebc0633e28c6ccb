#pragma once
// Kinds of advertisement, shared by the ad and tracking code. The numbers are stored and sent as is.

namespace VantorUtilities {

enum class AdFormat { None = 0, Banner = 1, Interstitial = 2, RewardedVideo = 3, Native = 4 };

}  // namespace VantorUtilities
