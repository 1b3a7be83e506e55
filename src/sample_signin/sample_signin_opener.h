#pragma once

#include <memory>
#include <string>

#include "platform/opener.h"

// Plays the user's browser for a Google sign-in when the program talks to the fake service on this
// machine, which has no browser to sign in with: a Google authorize address is asked of the fake
// service's copy of Google's endpoint instead, and its redirect is followed to the loopback
// listener. Every other link and file goes to `real`. Built only into programs whose service is on
// this machine (TEROA_SAMPLE_SIGNIN).
namespace teroa::sample_signin {

std::shared_ptr<platform::Opener> sample_signin_opener(std::string service_origin,
                                                       std::shared_ptr<platform::Opener> real);

}  // namespace teroa::sample_signin
