// SPDX-License-Identifier: MIT
// What translate prints of an object beyond its name, as snmptranslate does: -Td, the
// object's definition as the name table knows it, and -Tp, a subtree drawn as a tree.
// Text in, text out, from the name table and what loaded modules add to it.
#pragma once

#include <string>

#include "mib_loader.h"
#include "mib_names.h"

namespace ondrix::tool {

// -Td: the definition of the longest object of the table that begins oid, below its name:
// the modules that define it, its textual convention, syntax, display hint, units,
// access, status, index, description and its place in the tree, in snmptranslate's
// layout. Status, description and ranges come from definitions (modules loaded from
// files); without one they are left out. Each line ends in a newline.
std::string DetailsText(const MibNames& names, const MibDefinitions& definitions,
                        const OidComponents& oid);

// -Tp: the subtree at the longest object of the table that begins oid, drawn as
// snmptranslate draws it: each node with its number, scalars and columns with their
// access, type, textual convention, size or range (from definitions) and values, rows
// with their index.
std::string TreeText(const MibNames& names, const MibDefinitions& definitions,
                     const OidComponents& oid);

}  // namespace ondrix::tool
