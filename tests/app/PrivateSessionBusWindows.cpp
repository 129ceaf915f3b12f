#include "PrivateSessionBus.h"

// Windows has no session bus: never ready.
PrivateSessionBus::PrivateSessionBus() = default;

PrivateSessionBus::~PrivateSessionBus() = default;
