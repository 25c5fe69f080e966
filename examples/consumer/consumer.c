// SPDX-License-Identifier: MIT
/* A small host of the Ondrix library in C: prints the library's version and, given an
 * agent's IPv4 address, asks it for sysDescr.0 and sysUpTime.0 and prints the answers.
 *
 *   ondrix-consumer [AGENT [COMMUNITY]]
 *
 * Exit status 0 on success, 1 when the agent answered with an error, 2 when there was
 * no answer or another failure. */
#include <stdio.h>
#include <string.h>

#include <ondrix.h>

static void Ask(OidMess* record, const char* oid) {
  memset(record, 0, sizeof(*record));
  snprintf(record->oid, sizeof(record->oid), "%s", oid);
  record->type = ONDRIX_NULL; /* a Get sends NULL; the answer may be of any type */
}

static void PrintRecord(const OidMess* record) {
  switch (record->type) {
    case ONDRIX_OCTET_STRING:
      /* length counts the bytes; a value may hold zero bytes and fills all 256 */
      printf("%s = STRING: \"%.*s\"\n", record->oid, (int)record->length, record->value);
      break;
    case ONDRIX_INTEGER:
      printf("%s = INTEGER: %d\n", record->oid, (int)record->length);
      break;
    case ONDRIX_TIME_TICKS:
      printf("%s = Timeticks: %u\n", record->oid, (unsigned)record->length);
      break;
    default:
      printf("%s = type %d, length %d\n", record->oid, (int)record->type, (int)record->length);
      break;
  }
}

int main(int argc, char** argv) {
  double version = 0;
  Get_VersionInfo(&version);
  printf("Ondrix library %.2f\n", version);
  if (argc < 2) return 0;

  if (WinsockStart() != 1) {
    fprintf(stderr, "cannot start the socket layer\n");
    return 2;
  }
  OndrixHandle session = Init(argc > 2 ? argv[2] : "public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP,
                              1, NULL);
  if (session == NULL) {
    WinsockClose();
    return 2;
  }
  SetAddress(argv[1], session);
  SetWaitTime(2, 0, session);

  OidMess request[2];
  Ask(&request[0], "1.3.6.1.2.1.1.1.0");
  Ask(&request[1], "1.3.6.1.2.1.1.3.0");
  SetOidMess(request, 2, session);

  int status = 0;
  const int32_t result = Load(session);
  if (result == 0) {
    OidMess answers[2];
    if (GetValuesEx(answers, 2, session) == 0) {
      for (int i = 0; i < GetError_Idx(session) && i < 2; ++i) PrintRecord(&answers[i]);
    }
  } else if (result > 0) {
    fprintf(stderr, "agent error-status %d\n", (int)GetError_Sts(session));
    status = 1;
  } else {
    fprintf(stderr, "no answer from %s (result %d)\n", argv[1], (int)result);
    status = 2;
  }
  Quit(session);
  WinsockClose();
  return status;
}
