// SPDX-License-Identifier: MIT
// ondrix-bench-memory: what holding things costs, each measured in a fresh process of its
// own so that one measurement's peak does not hide the next.
//   session1000  a session (or net-snmp PDU) holding 1000 bindings: peak RSS growth and
//                heap bytes in use
//   store10      the broadcast store: heap bytes per stored answer of ten values (net-snmp:
//                per parsed answer PDU kept), over 1000 answers
// Without arguments it runs every measurement in a child and prints one JSON object per
// line, as the other benchmarks do: {"row": "session1000", "side": "ondrix", "round": 1,
// "peak_rss_kib": ..., "heap_bytes": ..., "per": ...}.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "exchange/snmp_session.h"
#include "exchange/socket_layer.h"
#include "netsnmp_peer.h"
#include "ondrix.h"
#include "replay_socket_layer.h"

namespace ondrix::bench {
namespace {

constexpr int kBindings = 1000;
constexpr int kAnswers = 1000;

long PeakRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Bytes in use in the heap's arenas and in the blocks malloc maps on their own (those of
// 128 KiB and more, such as a long list's storage), which the arenas do not count.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// name is row/side.
void Print(const char* name, long peakRssKib, size_t heapBytes, double per) {
  const char* slash = std::strchr(name, '/');
  std::printf("{\"row\": \"%.*s\", \"side\": \"%s\", \"round\": 1, \"peak_rss_kib\": %ld, "
              "\"heap_bytes\": %zu, \"per\": %.1f}\n",
              static_cast<int>(slash - name), name, slash + 1, peakRssKib, heapBytes, per);
}

int SessionOndrix() {
  // The host's records are built first and loaded ten at a time, so that the peak
  // grows by the session alone.
  const std::vector<OidMess> records = NumberedRecords(kBindings);
  const long peakBefore = PeakRssKib();
  const size_t heapBefore = HeapInUse();
  OndrixHandle session = Init("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 0, nullptr);
  for (int i = 0; i < kBindings; i += 10) SetOidMess(&records[i], 10, session);
  const size_t heap = HeapInUse() - heapBefore;
  Print("session1000/ondrix", PeakRssKib() - peakBefore, heap,
        static_cast<double>(heap) / kBindings);
  Quit(session);
  return 0;
}

int SessionNetSnmp() {
  netsnmp::Initialize();
  const std::vector<netsnmp::Name> names = netsnmp::NamesOf(NumberedRecords(kBindings));
  const long peakBefore = PeakRssKib();
  const size_t heapBefore = HeapInUse();
  void* pdu = netsnmp::RequestHolding(names, kBindings);
  const size_t heap = HeapInUse() - heapBefore;
  Print("session1000/netsnmp", PeakRssKib() - peakBefore, heap,
        static_cast<double>(heap) / kBindings);
  netsnmp::FreeParsed(pdu);
  return 0;
}

// A socket layer that hands a broadcast the same answer count times, from count senders,
// and then lets its clock run past the wait: the store fills with no network at all.
class ReplaySocketLayer final : public test::ReplaySocketLayer {
 public:
  ReplaySocketLayer(std::vector<uint8_t> answer, int count)
      : test::ReplaySocketLayer(std::move(answer)), left_(count) {}
  bool ParseIpv4(const char*, uint8_t outAddress[4]) override {
    std::memset(outAddress, 0xFF, 4);
    return true;
  }
  // Still until every answer is taken, then ten seconds on: the wait is over.
  int64_t SteadyMicroseconds() override { return left_ > 0 ? 0 : 10000000; }

 private:
  bool NextSender(PeerAddress* sender) override {
    if (left_ == 0) return false;
    --left_;
    const uint8_t address[4] = {127, 0, static_cast<uint8_t>(left_ >> 8),
                                static_cast<uint8_t>(left_)};
    *sender = PeerAddress::Ipv4(address, 161);
    return true;
  }

  int left_;
};

int StoreOndrix() {
  ReplaySocketLayer layer(ReadMessage("resp10"), kAnswers);
  SnmpSession session("public", 0, 2, 1, layer);
  const std::vector<OidMess> records = Get10Records();
  session.SetOidMess(records.data(), static_cast<int32_t>(records.size()));
  const long peakBefore = PeakRssKib();
  const size_t heapBefore = HeapInUse();
  session.BroadCastLoad("127.255.255.255", 2);
  const size_t stored = static_cast<size_t>(session.GetBroadCastSize());
  if (stored != kAnswers) {
    std::fprintf(stderr, "store10/ondrix: %zu answers stored of %d\n", stored, kAnswers);
    return 1;
  }
  const size_t heap = HeapInUse() - heapBefore;
  Print("store10/ondrix", PeakRssKib() - peakBefore, heap, static_cast<double>(heap) / kAnswers);
  return 0;
}

int StoreNetSnmp() {
  netsnmp::Initialize();
  const std::vector<uint8_t> answer = ReadMessage("resp10");
  std::vector<void*> kept;
  kept.reserve(kAnswers);
  const long peakBefore = PeakRssKib();
  const size_t heapBefore = HeapInUse();
  for (int i = 0; i < kAnswers; ++i) {
    void* pdu = netsnmp::ParseAndKeep(answer.data(), answer.size());
    if (pdu == nullptr) {
      std::fprintf(stderr, "store10/netsnmp: snmp_parse refused resp10\n");
      return 1;
    }
    kept.push_back(pdu);
  }
  const size_t heap = HeapInUse() - heapBefore;
  Print("store10/netsnmp", PeakRssKib() - peakBefore, heap, static_cast<double>(heap) / kAnswers);
  for (void* pdu : kept) netsnmp::FreeParsed(pdu);
  return 0;
}

struct Mode {
  const char* name;
  int (*run)();
};
constexpr Mode kModes[] = {{"session1000/ondrix", SessionOndrix},
                           {"session1000/netsnmp", SessionNetSnmp},
                           {"store10/ondrix", StoreOndrix},
                           {"store10/netsnmp", StoreNetSnmp}};

int RunEveryModeApart(const char* self) {
  int failures = 0;
  for (const Mode& mode : kModes) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      execl(self, self, mode.name, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "ondrix-bench-memory: %s failed\n", mode.name);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace ondrix::bench

int main(int argc, char** argv) {
  using namespace ondrix::bench;
  if (argc == 1) {
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return 1;
    return RunEveryModeApart(self);
  }
  for (const Mode& mode : kModes) {
    if (std::strcmp(argv[1], mode.name) == 0) return mode.run();
  }
  std::fprintf(stderr, "usage: ondrix-bench-memory [session1000/ondrix|session1000/netsnmp|"
                       "store10/ondrix|store10/netsnmp]\n");
  return 2;
}
