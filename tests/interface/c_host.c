// SPDX-License-Identifier: MIT
/* A host written in C11: the public header compiles as C, and the exports link and run
 * from C. Exits 0 when every check holds, otherwise names the first failed check. */
#include <stdio.h>
#include <string.h>

#include "ondrix.h"

#define CHECK(condition)                                      \
  do {                                                        \
    if (!(condition)) {                                       \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
      return 1;                                               \
    }                                                         \
  } while (0)

_Static_assert(sizeof(int32_t) == 4, "32-bit results");

int main(void) {
  /* Held in a double first: C11 lets an x87 build compare the constant in long double. */
  const double expected = 1.38;
  double version = 0.0;
  CHECK(Get_VersionInfo(&version) == 0 && version == expected);

  OndrixHandle stored = NULL;
  OndrixHandle session = Init("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1, &stored);
  CHECK(session != NULL && stored == session);

  OidMess records[2];
  memset(records, 0, sizeof(records));
  strcpy(records[0].oid, "1.3.6.1.2.1.1.1.0");
  records[0].type = ONDRIX_NULL;
  strcpy(records[1].oid, "1.3.6.1.2.1.1.5.0");
  records[1].type = ONDRIX_OCTET_STRING;
  records[1].length = 4;
  memcpy(records[1].value, "host", 4);
  CHECK(SetOidMess(records, 2, session) == 1);

  /* Nothing received yet: every binding reads as an empty record. */
  OidMess out[2];
  memset(out, 'x', sizeof(out));
  CHECK(GetValuesEx(out, 1, session) == -1);
  CHECK(GetValuesEx(out, 2, session) == 0);
  CHECK(out[1].oid[0] == '\0' && out[1].value[0] == '\0' && out[1].length == 0 &&
        out[1].type == 0);
  int32_t size = 4;
  unsigned char buffer[4];
  CHECK(GetValue(0, buffer, &size, session) == -1 && size == 4);

  SetWaitTime(0, 1000, session);
  SetOperation(ONDRIX_GET_NEXT, session);
  CHECK(GetError_Sts(session) == 0 && GetError_Idx(session) == 0);
  OidMessClear(session);
  CHECK(GetValueEx(0, out, session) == 0);
  Quit(session);
  Quit(NULL);
  return 0;
}
