#pragma once
// The management client's part of the start-up scene.
#include <string>

#include "engine/application.hpp"
#include "options.hpp"

namespace app {

// Configures HTTPS for the run (--ca-file), reads the client's shipped settings (the tracker address may be
// overridden with --tracker), the secret key from the environment or the data directory, and puts the
// persistent management controller into the scene.
void StartManagementClient(const Options& options, engine::Application& application);

// The folder of the shipped content: $HUSHVALE_CONTENT_DIR, else the source tree's content/.
std::string ContentDir();
// Puts the analytics hub and the attribution controller into the scene and starts the social SDK. The
// outside SDKs are the recording stand-ins writing analytics.jsonl in the data directory; --conversion-data
// gives the attribution stand-in the conversion data it delivers when it starts.
void StartAnalytics(const Options& options, engine::Application& application);

}  // namespace app
