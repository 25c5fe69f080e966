// SPDX-License-Identifier: MIT
// Built only by the layering tests, on the include path of one layer: a header of that
// layer, which must be found, then a header of a layer above it, which must not be.
#include ONDRIX_PROBE_OWN
#include ONDRIX_PROBE_ABOVE
