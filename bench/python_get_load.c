// SPDX-License-Identifier: MIT
/* The C side of bench/python_get_bench.py: Load of sysDescr.0 from one agent, COUNT times
 * after a warm-up, timed as the Python sides are (wall time and the process's CPU time over
 * the whole loop); or, with --many, POLLS LoadMany calls of a session per agent on AGENTS
 * consecutive addresses from FIRST on, each session's value read back with GetValuesEx
 * after each, as ondrix.poll reads them.
 *
 *   python_get_load AGENT COUNT      prints the microseconds per Load: wall, then CPU
 *   python_get_load --many FIRST AGENTS POLLS
 *                                    prints the microseconds per poll of every agent */
#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include <ondrix.h>

static double Seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* User + system time of this process. */
static double CpuSeconds(void) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

static const char kSysDescr[] = "1.3.6.1.2.1.1.1.0";

/* One LoadMany of every session, then each one's value read back: the number of sessions
 * without their sysDescr.0 string. */
static int PollAll(OndrixHandle* sessions, int32_t* results, int count) {
  int failed = count - LoadMany(sessions, count, results);
  OidMess answer;
  for (int i = 0; i < count; ++i) {
    if (GetValuesEx(&answer, 1, sessions[i]) != 0 || answer.type != ONDRIX_OCTET_STRING) {
      ++failed;
    }
  }
  return failed;
}

static int Many(const char* first, int count, int polls) {
  struct in_addr address;
  if (inet_pton(AF_INET, first, &address) != 1 || count <= 0 || polls <= 0) {
    fprintf(stderr, "usage: python_get_load --many FIRST AGENTS POLLS\n");
    return 64;
  }
  if (WinsockStart() != 1) return 1;
  OndrixHandle* sessions = calloc((size_t)count, sizeof *sessions);
  int32_t* results = calloc((size_t)count, sizeof *results);
  if (sessions == NULL || results == NULL) return 1;
  OidMess request;
  memset(&request, 0, sizeof request);
  strcpy(request.oid, kSysDescr);
  request.type = ONDRIX_NULL;
  for (int i = 0; i < count; ++i) {
    struct in_addr agent = {htonl(ntohl(address.s_addr) + (uint32_t)i)};
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &agent, text, sizeof text);
    sessions[i] = Init("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, i + 1, NULL);
    if (sessions[i] == NULL) return 1;
    SetAddress(text, sessions[i]);
    SetWaitTime(1, 0, sessions[i]);
    if (SetOidMess(&request, 1, sessions[i]) != 1) return 1;
  }
  if (PollAll(sessions, results, count) != 0) {
    fprintf(stderr, "python_get_load: the warm-up poll missed agents\n");
    return 1;
  }
  const double startCpu = CpuSeconds();
  const double start = Seconds();
  int failed = 0;
  for (int k = 0; k < polls; ++k) failed += PollAll(sessions, results, count);
  const double elapsed = Seconds() - start;
  const double cpu = CpuSeconds() - startCpu;
  if (failed != 0) {
    fprintf(stderr, "python_get_load: %d answers missed\n", failed);
    return 1;
  }
  printf("%.3f %.3f\n", elapsed * 1e6 / polls, cpu * 1e6 / polls);
  for (int i = 0; i < count; ++i) Quit(sessions[i]);
  free(sessions);
  free(results);
  WinsockClose();
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "--many") == 0) {
    return Many(argv[2], atoi(argv[3]), atoi(argv[4]));
  }
  if (argc != 3 || atoi(argv[2]) <= 0) {
    fprintf(stderr, "usage: python_get_load AGENT COUNT\n");
    return 64;
  }
  const int count = atoi(argv[2]);
  if (WinsockStart() != 1) return 1;
  OndrixHandle session = Init("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1, NULL);
  SetAddress(argv[1], session);
  SetWaitTime(1, 0, session);
  OidMess request;
  memset(&request, 0, sizeof request);
  strcpy(request.oid, kSysDescr);
  request.type = ONDRIX_NULL;
  if (SetOidMess(&request, 1, session) != 1) return 1;

  /* The warm-up also checks the answer once. */
  for (int i = 0; i < count / 10 + 1; ++i) {
    if (Load(session) != ONDRIX_OK) {
      fprintf(stderr, "python_get_load: no answer from %s\n", argv[1]);
      return 1;
    }
  }
  OidMess answer;
  GetValueEx(0, &answer, session);
  if (strcmp(answer.oid, kSysDescr) != 0 || answer.type != ONDRIX_OCTET_STRING ||
      answer.length <= 0) {
    fprintf(stderr, "python_get_load: the answer is not sysDescr.0 with a string\n");
    return 1;
  }

  const double startCpu = CpuSeconds();
  const double start = Seconds();
  for (int i = 0; i < count; ++i) {
    if (Load(session) != ONDRIX_OK) {
      fprintf(stderr, "python_get_load: Load %d failed\n", i);
      return 1;
    }
  }
  const double elapsed = Seconds() - start;
  const double cpu = CpuSeconds() - startCpu;
  printf("%.3f %.3f\n", elapsed * 1e6 / count, cpu * 1e6 / count);
  Quit(session);
  WinsockClose();
  return 0;
}
