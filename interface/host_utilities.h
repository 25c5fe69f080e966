// SPDX-License-Identifier: MIT
// The exports that need no session: the host's own IPv4 addresses and the version.
#pragma once

#include <cstdint>

#include "exchange/socket_layer.h"

namespace ondrix {

inline constexpr double kVersionNumber = 1.38;

// Writes the host's IPv4 address texts into slots of stride bytes; see GetMyIPAddress.
int32_t GetMyIPAddress(SocketLayer& sockets, char* out, int32_t stride, int32_t max);

int32_t GetVersionInfo(double* out);

}  // namespace ondrix
