// SPDX-License-Identifier: MIT
// The same header from C++: the library's version, through its exported function.
#include <cstdio>

#include <ondrix.h>

int main() {
  double version = 0;
  if (Get_VersionInfo(&version) != 0) return 1;
  std::printf("Ondrix library %.2f, from C++\n", version);
  return 0;
}
