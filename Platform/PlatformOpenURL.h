#pragma once
#include <string>

// The host's link opener. This machine has no browser to hand a link to, and a link is
// outside input: it is only written to the service log, never passed to a shell or
// another program.
void PlatformOpenURL(const std::string& url);
