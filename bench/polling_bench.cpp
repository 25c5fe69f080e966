// SPDX-License-Identifier: MIT
// Polling many agents for ten counters each: one fast responder process with a socket per
// agent on consecutive addresses from --first-agent on. The ways below, each given one
// untimed sweep over every agent first:
//   ondrix            --agents sessions made once (Init, SetAddress, SetOidMess of the ten
//                     names), agent i polled by thread i % --threads; a poll is Load +
//                     GetValuesEx. Each session keeps its socket, connected to its agent
//                     (the descriptor limit is raised to its hard limit first)
//   ondrix_per_thread one session per thread made once (Init, SetOidMess of the ten names),
//                     which keeps its socket; the same share of agents, a poll being
//                     SetAddress of the agent + Load + GetValuesEx
//   netsnmp_sync      as many single-session API sessions (snmp_sess_open), split the same
//                     way; a poll is PDU create + ten NULL bindings + snmp_sess_synch_response
//                     + every value read + free
//   netsnmp_async     one thread: a traditional session per agent; a sweep sends one request
//                     to every agent (snmp_async_send), then runs the select loop on
//                     net-snmp's large descriptor sets, which take any number of sessions,
//                     until all have answered
//   ondrix_many       one thread: a session per agent made once; a sweep is one LoadMany of
//                     every session and a GetValuesEx from each
//   floor_mmsg        one thread: the machine's floor for that batch, the same request
//                     datagrams sent with sendmmsg and the answers taken with recvmmsg,
//                     nothing encoded or decoded
// Thread t runs on processor t % n of --cpus=A,B,... (the asynchronous side's one thread on
// the first). Every agent is polled --sweeps times. Figures: polls per second of wall time and the
// process's CPU time (getrusage) per poll, both over the timed sweeps.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "harness.h"
#include "netsnmp_peer.h"
#include "ondrix.h"

namespace ondrix::bench {
namespace {

const char* const kCommunity = "public";
// Long enough for any poll on loopback; a lost datagram shows as a failed poll.
constexpr double kSweepWaitSeconds = 2;

struct PollSetup {
  std::vector<std::string> agents;
  int threads = 8;
  int sweeps = 5;
  // The processors the threads run on, thread t on cpus[t % size]; none: where they may.
  std::vector<int> cpus;
};

// Pins the calling thread to one processor; false when the system refuses.
bool RunOn(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
}

// Pins a side that polls on one thread, the calling one, to the first of the processors.
bool OnFirstCpu(const PollSetup& setup, std::string* error) {
  if (setup.cpus.empty() || RunOn(setup.cpus[0])) return true;
  *error = "the polling thread could not be pinned to its processor";
  return false;
}

std::vector<int> ReadCpuList(const std::string& text) {
  std::vector<int> cpus;
  size_t start = 0;
  while (start < text.size()) {
    const size_t comma = text.find(',', start);
    const std::string part = text.substr(start, comma == std::string::npos ? comma : comma - start);
    if (!part.empty()) cpus.push_back(std::stoi(part));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return cpus;
}

struct Span {
  double wallStart = 0;
  double cpuStart = 0;
  void Start() {
    wallStart = WallSeconds();
    cpuStart = ProcessCpuSeconds();
  }
  // The polls' figures; false when a poll failed.
  bool Finish(size_t polls, size_t failed, Figures* figures, std::string* error) const {
    const double wall = WallSeconds() - wallStart;
    const double cpu = ProcessCpuSeconds() - cpuStart;
    if (failed > 0) {
      *error = std::to_string(failed) + " of " + std::to_string(polls) + " polls failed";
      return false;
    }
    figures->push_back({"polls_per_s", static_cast<double>(polls) / wall});
    figures->push_back({"cpu_us", cpu * 1e6 / static_cast<double>(polls)});
    figures->push_back({"wall_s", wall});
    figures->push_back({"polls", static_cast<double>(polls)});
    return true;
  }
};

// Runs poll(thread, agent) for every agent of each thread's share, one untimed sweep and
// then sweeps timed ones; counts the polls that failed.
template <typename Poll>
bool PollOnThreads(const PollSetup& setup, Poll poll, Figures* figures, std::string* error) {
  const size_t agentCount = setup.agents.size();
  std::atomic<size_t> failed{0};
  // The clock starts between the two: on one processor a thread let go first would
  // otherwise poll before the main thread had read it.
  std::latch warmed(setup.threads);
  std::latch go(1);
  std::atomic<bool> pinned{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < setup.threads; ++t) {
    threads.emplace_back([&, t] {
      if (!setup.cpus.empty() && !RunOn(setup.cpus[static_cast<size_t>(t) % setup.cpus.size()])) {
        pinned = false;
      }
      size_t misses = 0;
      for (size_t i = static_cast<size_t>(t); i < agentCount; i += setup.threads) {
        if (!poll(t, i)) ++misses;
      }
      warmed.count_down();
      go.wait();
      for (int sweep = 0; sweep < setup.sweeps; ++sweep) {
        for (size_t i = static_cast<size_t>(t); i < agentCount; i += setup.threads) {
          if (!poll(t, i)) ++misses;
        }
      }
      failed += misses;
    });
  }
  warmed.wait();
  Span span;
  span.Start();
  go.count_down();
  for (std::thread& thread : threads) thread.join();
  if (!pinned) {
    *error = "a polling thread could not be pinned to its processor";
    return false;
  }
  return span.Finish(agentCount * static_cast<size_t>(setup.sweeps), failed.load(), figures,
                     error);
}

// Ondrix's two ways: a session per agent, its address set once, or a session per thread,
// which sets the address of each agent of its share before that agent's poll.
bool PollOndrixSessions(const PollSetup& setup, bool sessionPerAgent, Figures* figures,
                        std::string* error) {
  WinsockStart();
  const std::vector<OidMess> records = Get10Records();
  const int32_t count = static_cast<int32_t>(records.size());
  const size_t sessionCount =
      sessionPerAgent ? setup.agents.size() : static_cast<size_t>(setup.threads);
  std::vector<OndrixHandle> sessions;
  for (size_t i = 0; i < sessionCount; ++i) {
    OndrixHandle session = Init(kCommunity, ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 0, nullptr);
    if (session == nullptr) break;
    if (sessionPerAgent) SetAddress(setup.agents[i].c_str(), session);
    SetOidMess(records.data(), count, session);
    sessions.push_back(session);
  }
  bool ran = false;
  if (sessions.size() != sessionCount) {
    *error = "Init failed";
  } else {
    // One readback buffer per thread's poll, on its stack.
    ran = PollOnThreads(setup, [&](int thread, size_t agent) {
      OndrixHandle session = sessions[sessionPerAgent ? agent : static_cast<size_t>(thread)];
      if (!sessionPerAgent) SetAddress(setup.agents[agent].c_str(), session);
      OidMess answers[10];
      return Load(session) == ONDRIX_OK && GetValuesEx(answers, count, session) == 0 &&
             answers[9].type == ONDRIX_COUNTER;
    }, figures, error);
  }
  for (OndrixHandle session : sessions) Quit(session);
  WinsockClose();
  return ran;
}

// LoadMany on one thread: a session per agent made once, a sweep being one LoadMany of
// every session and a GetValuesEx from each.
bool PollOndrixMany(const PollSetup& setup, Figures* figures, std::string* error) {
  if (!OnFirstCpu(setup, error)) return false;
  WinsockStart();
  const std::vector<OidMess> records = Get10Records();
  const int32_t count = static_cast<int32_t>(records.size());
  std::vector<OndrixHandle> sessions;
  for (const std::string& agent : setup.agents) {
    OndrixHandle session = Init(kCommunity, ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 0, nullptr);
    if (session == nullptr) break;
    SetAddress(agent.c_str(), session);
    SetWaitTime(static_cast<int32_t>(kSweepWaitSeconds), 0, session);
    SetOidMess(records.data(), count, session);
    sessions.push_back(session);
  }
  std::vector<int32_t> results(sessions.size());
  auto sweep = [&]() {
    size_t failed = sessions.size() -
                    static_cast<size_t>(LoadMany(sessions.data(),
                                                 static_cast<int32_t>(sessions.size()),
                                                 results.data()));
    OidMess answers[10];
    for (OndrixHandle session : sessions) {
      if (GetValuesEx(answers, count, session) != 0 || answers[9].type != ONDRIX_COUNTER) {
        ++failed;
      }
    }
    return failed;
  };
  bool ran = false;
  if (sessions.size() != setup.agents.size()) {
    *error = "Init failed";
  } else {
    size_t failed = sweep();
    Span span;
    span.Start();
    for (int k = 0; k < setup.sweeps; ++k) failed += sweep();
    ran = span.Finish(sessions.size() * static_cast<size_t>(setup.sweeps), failed, figures,
                      error);
  }
  for (OndrixHandle session : sessions) Quit(session);
  WinsockClose();
  return ran;
}

// The machine's floor for the same batch: the same request datagrams (bench/messages'
// get10) sent to every agent with sendmmsg and the answers taken with recvmmsg until each
// agent answered once, nothing encoded, matched or decoded.
bool PollFloor(const PollSetup& setup, Figures* figures, std::string* error) {
  if (!OnFirstCpu(setup, error)) return false;
  const std::vector<uint8_t> request = ReadMessage("get10");
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int queue = 4 * 1024 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &queue, sizeof(queue));
  std::vector<sockaddr_in> peers(setup.agents.size());
  for (size_t k = 0; k < peers.size(); ++k) {
    peers[k].sin_family = AF_INET;
    peers[k].sin_port = htons(161);
    inet_pton(AF_INET, setup.agents[k].c_str(), &peers[k].sin_addr);
  }
  constexpr size_t kBatch = 64;
  static uint8_t slots[kBatch][2048];
  auto sweep = [&]() {
    size_t answered = 0;
    auto take = [&]() {
      iovec parts[kBatch];
      mmsghdr messages[kBatch] = {};
      for (size_t k = 0; k < kBatch; ++k) {
        parts[k] = {slots[k], sizeof(slots[k])};
        messages[k].msg_hdr.msg_iov = &parts[k];
        messages[k].msg_hdr.msg_iovlen = 1;
      }
      for (;;) {
        const int taken = recvmmsg(fd, messages, kBatch, MSG_DONTWAIT, nullptr);
        if (taken <= 0) return;
        answered += static_cast<size_t>(taken);
      }
    };
    for (size_t start = 0; start < peers.size(); start += 256) {
      const size_t end = std::min(peers.size(), start + 256);
      size_t sent = start;
      while (sent < end) {
        iovec parts[kBatch];
        mmsghdr messages[kBatch] = {};
        const size_t size = std::min(kBatch, end - sent);
        for (size_t k = 0; k < size; ++k) {
          parts[k] = {const_cast<uint8_t*>(request.data()), request.size()};
          messages[k].msg_hdr.msg_name = &peers[sent + k];
          messages[k].msg_hdr.msg_namelen = sizeof(sockaddr_in);
          messages[k].msg_hdr.msg_iov = &parts[k];
          messages[k].msg_hdr.msg_iovlen = 1;
        }
        const int went = sendmmsg(fd, messages, static_cast<unsigned>(size), 0);
        if (went <= 0) break;
        sent += static_cast<size_t>(went);
      }
      take();
    }
    const double deadline = WallSeconds() + kSweepWaitSeconds;
    while (answered < peers.size() && WallSeconds() < deadline) {
      pollfd entry{fd, POLLIN, 0};
      if (poll(&entry, 1, 100) > 0) take();
    }
    return peers.size() - std::min(answered, peers.size());
  };
  size_t failed = sweep();
  Span span;
  span.Start();
  for (int k = 0; k < setup.sweeps; ++k) failed += sweep();
  close(fd);
  return span.Finish(peers.size() * static_cast<size_t>(setup.sweeps), failed, figures, error);
}

bool PollNetSnmpSync(const PollSetup& setup, Figures* figures, std::string* error) {
  const std::vector<netsnmp::Name> names = netsnmp::NamesOf(Get10Records());
  std::vector<std::unique_ptr<netsnmp::SyncSession>> sessions;
  for (const std::string& agent : setup.agents) {
    sessions.push_back(std::make_unique<netsnmp::SyncSession>("udp:" + agent + ":161", kCommunity,
                                                             netsnmp::Api::kSingleSession));
    if (!sessions.back()->IsOpen()) {
      *error = "snmp_sess_open " + agent + " failed";
      return false;
    }
  }
  return PollOnThreads(setup, [&](int, size_t agent) {
    std::vector<netsnmp::ReadValue> values(names.size());
    return sessions[agent]->Get(names, &values) && values[9].type == ONDRIX_COUNTER;
  }, figures, error);
}

bool PollNetSnmpAsync(const PollSetup& setup, Figures* figures, std::string* error) {
  std::vector<std::string> peers;
  for (const std::string& agent : setup.agents) peers.push_back("udp:" + agent + ":161");
  if (!OnFirstCpu(setup, error)) return false;
  netsnmp::AsyncPoller poller(peers, kCommunity, netsnmp::NamesOf(Get10Records()));
  if (!poller.IsOpen()) {
    *error = "the asynchronous sessions did not open (snmp_open)";
    return false;
  }
  const size_t agentCount = setup.agents.size();
  size_t failed = agentCount - poller.Sweep(kSweepWaitSeconds);
  Span span;
  span.Start();
  for (int sweep = 0; sweep < setup.sweeps; ++sweep) {
    failed += agentCount - poller.Sweep(kSweepWaitSeconds);
  }
  return span.Finish(agentCount * static_cast<size_t>(setup.sweeps), failed, figures, error);
}

}  // namespace

int RunPolling(const Options& options) {
  const StepOptions step = ReadStepOptions(options, 5);
  PollSetup setup;
  setup.threads = static_cast<int>(options.Integer("threads", 8));
  setup.sweeps = static_cast<int>(options.Integer("sweeps", 5));
  const long agentCount = options.Integer("agents", 1000);
  const std::string first = options.Text("first-agent", "127.1.0.1");
  setup.cpus = ReadCpuList(options.Text("cpus", ""));
  if (!KnownOptionsOnly(options)) return 2;
  ResultLog log(step.out);
  if (setup.threads < 1 || setup.sweeps < 1 || agentCount < 1 || agentCount > 60000) {
    log.Error("polling", "-", "--threads, --sweeps and --agents (at most 60000) must be positive");
    return 2;
  }
  if (!InPrivateNetworkNamespace()) {
    log.Error("polling", "-", "runs only inside a private network namespace (scripts/bench)");
    return 1;
  }
  // Every session of a side holds a descriptor; the agents run in their own process.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  for (long i = 0; i < agentCount; ++i) {
    setup.agents.push_back(AddressAfter(first, static_cast<uint32_t>(i)));
  }
  std::string error;
  HelperProcess responder("ondrix-bench-responder", {"--first", first, "--count",
                                                     std::to_string(agentCount), "--lifetime",
                                                     "3600"},
                          &error);
  if (!error.empty()) {
    log.Error("polling", "responder", error);
    return 1;
  }
  const std::string row = "polling";
  std::vector<Case> cases = {
      {row, "ondrix",
       [&](int, Figures* f, std::string* e) { return PollOndrixSessions(setup, true, f, e); }},
      {row, "ondrix_per_thread",
       [&](int, Figures* f, std::string* e) { return PollOndrixSessions(setup, false, f, e); }},
      {row, "netsnmp_sync",
       [&](int, Figures* f, std::string* e) { return PollNetSnmpSync(setup, f, e); }},
      {row, "netsnmp_async",
       [&](int, Figures* f, std::string* e) { return PollNetSnmpAsync(setup, f, e); }},
      {row, "ondrix_many",
       [&](int, Figures* f, std::string* e) { return PollOndrixMany(setup, f, e); }},
      {row, "floor_mmsg",
       [&](int, Figures* f, std::string* e) { return PollFloor(setup, f, e); }}};
  // The shape of the run goes with every round's figures.
  for (Case& entry : cases) {
    entry.run = [run = entry.run, agentCount, threads = setup.threads,
                 cpuCount = setup.cpus.empty() ? 0 : setup.cpus.size()](
                    int round, Figures* figures, std::string* failure) {
      if (!run(round, figures, failure)) return false;
      figures->push_back({"agents", static_cast<double>(agentCount)});
      figures->push_back({"threads", static_cast<double>(threads)});
      figures->push_back({"cpus", static_cast<double>(cpuCount)});
      return true;
    };
  }
  RunRounds(cases, step, log);
  return log.ErrorCount() == 0 ? 0 : 1;
}

}  // namespace ondrix::bench
