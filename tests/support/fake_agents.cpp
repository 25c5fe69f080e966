// SPDX-License-Identifier: MIT
#include "fake_agents.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace ondrix::test {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

struct FakeAgents::Agent {
  int replySocket = -1;
  int broadcastSocket = -1;  // -1 for a unicast agent
  Responder responder;
  std::vector<HeardRequest> heard;
  struct Pending {
    Clock::time_point due;
    std::vector<uint8_t> bytes;
    sockaddr_storage to;
    socklen_t toLength;
    int fromSocket;
  };
  std::vector<Pending> pending;
};

Responder OnParsed(ParsedResponder answer) {
  return [answer](const std::vector<uint8_t>& request) -> std::vector<AgentReply> {
    const auto parsed = Parse(request);
    if (!parsed) return {};
    return answer(*parsed);
  };
}

Responder Answering(std::function<std::vector<uint8_t>(const WireMessage& request)> answer) {
  return OnParsed([answer](const WireMessage& request) -> std::vector<AgentReply> {
    std::vector<uint8_t> reply = answer(request);
    if (reply.empty()) return {};
    return {AgentReply{std::move(reply), 0}};
  });
}

Responder ServeTable(std::shared_ptr<MibTable> table) {
  return Answering([table](const WireMessage& request) { return table->Answer(request); });
}

Responder ReplyWith(std::vector<uint8_t> bytes, int delayMilliseconds) {
  return [bytes, delayMilliseconds](const std::vector<uint8_t>&) {
    return std::vector<AgentReply>{AgentReply{bytes, delayMilliseconds}};
  };
}

Responder Silent() {
  return [](const std::vector<uint8_t>&) { return std::vector<AgentReply>{}; };
}

Responder DroppingFirst(size_t count, Responder inner) {
  auto heard = std::make_shared<size_t>(0);
  return [count, inner, heard](const std::vector<uint8_t>& request) -> std::vector<AgentReply> {
    if (++*heard <= count) return {};
    return inner(request);
  };
}

Responder Delaying(int delayMilliseconds, Responder inner) {
  return [delayMilliseconds, inner](const std::vector<uint8_t>& request) {
    std::vector<AgentReply> replies = inner(request);
    for (auto& reply : replies) reply.delayMilliseconds += delayMilliseconds;
    return replies;
  };
}

Responder Stalling(int stallMilliseconds, Responder inner) {
  auto stallEnds = std::make_shared<Clock::time_point>();
  auto started = std::make_shared<bool>(false);
  return [stallMilliseconds, inner, stallEnds, started](const std::vector<uint8_t>& request) {
    const auto now = Clock::now();
    if (!*started) {
      *started = true;
      *stallEnds = now + std::chrono::milliseconds(stallMilliseconds);
    }
    const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(*stallEnds - now).count();
    std::vector<AgentReply> replies = inner(request);
    for (auto& reply : replies) reply.delayMilliseconds += static_cast<int>(std::max<int64_t>(late, 0));
    return replies;
  };
}

FakeAgents::FakeAgents() = default;

FakeAgents::~FakeAgents() {
  Stop();
  for (auto& agent : agents_) {
    if (agent->replySocket >= 0) close(agent->replySocket);
    if (agent->broadcastSocket >= 0) close(agent->broadcastSocket);
  }
}

int FakeAgents::AddUnicast(const std::string& address, Responder responder, std::string* error,
                           uint16_t port) {
  return Add(address, std::move(responder), false, error, port);
}

int FakeAgents::AddBroadcast(const std::string& address, Responder responder,
                             std::string* error, uint16_t port) {
  return Add(address, std::move(responder), true, error, port);
}

int FakeAgents::Add(const std::string& address, Responder responder, bool broadcast,
                    std::string* error, uint16_t port) {
  auto agent = std::make_unique<Agent>();
  agent->responder = std::move(responder);
  agent->replySocket = BoundUdpSocket(address, port, error);
  if (agent->replySocket < 0) return -1;
  if (broadcast) {
    agent->broadcastSocket = BoundUdpSocket("0.0.0.0", port, error);
    if (agent->broadcastSocket < 0) {
      close(agent->replySocket);
      return -1;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  agents_.push_back(std::move(agent));
  return static_cast<int>(agents_.size() - 1);
}

void FakeAgents::Start() {
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
}

void FakeAgents::Stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

std::vector<HeardRequest> FakeAgents::Requests(int agent) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return agents_.at(static_cast<size_t>(agent))->heard;
}

size_t FakeAgents::RequestCount(int agent) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return agents_.at(static_cast<size_t>(agent))->heard.size();
}

void FakeAgents::Run() {
  std::vector<pollfd> fds;
  std::vector<Agent*> owners;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& agent : agents_) {
      for (int fd : {agent->replySocket, agent->broadcastSocket}) {
        if (fd < 0) continue;
        fds.push_back(pollfd{fd, POLLIN, 0});
        owners.push_back(agent.get());
      }
    }
  }
  uint8_t buffer[65536];
  while (!stopping_) {
    // Send what is due, then wait for requests until the next reply falls due.
    int timeoutMs = 20;
    const auto now = Clock::now();
    for (auto& agent : agents_) {
      auto& pending = agent->pending;
      for (auto it = pending.begin(); it != pending.end();) {
        if (it->due <= now) {
          sendto(it->fromSocket, it->bytes.data(), it->bytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(&it->to), it->toLength);
          it = pending.erase(it);
        } else {
          const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(it->due - now);
          timeoutMs = std::min<int>(timeoutMs, static_cast<int>(wait.count()) + 1);
          ++it;
        }
      }
    }
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      // Drain the socket, boundedly, so that a burst is answered as it arrives.
      for (int taken = 0; taken < 4096; ++taken) {
        sockaddr_storage from{};
        socklen_t fromLen = sizeof(from);
        const ssize_t n = recvfrom(fds[i].fd, buffer, sizeof(buffer), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) break;
        Agent* agent = owners[i];
        std::vector<uint8_t> request(buffer, buffer + n);
        if (keepRequests_) {
          uint16_t fromPort = 0;
          const std::string text = AddressText(from, &fromPort);
          std::lock_guard<std::mutex> lock(mutex_);
          agent->heard.push_back(HeardRequest{request, text, fromPort});
        }
        for (auto& reply : agent->responder(request)) {
          const int socket = reply.fromAgent == AgentReply::kOwnSocket
                                 ? agent->replySocket
                                 : agents_.at(static_cast<size_t>(reply.fromAgent))->replySocket;
          if (reply.delayMilliseconds <= 0) {
            sendto(socket, reply.bytes.data(), reply.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&from), fromLen);
          } else {
            agent->pending.push_back(
                {Clock::now() + std::chrono::milliseconds(reply.delayMilliseconds),
                 std::move(reply.bytes), from, fromLen, socket});
          }
        }
      }
    }
  }
}

bool SocketAddress(const std::string& address, uint16_t port, sockaddr_storage* out,
                   socklen_t* length) {
  *out = {};
  if (address.find(':') == std::string::npos) {
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(out);
    ipv4->sin_family = AF_INET;
    ipv4->sin_port = htons(port);
    *length = sizeof(sockaddr_in);
    return inet_pton(AF_INET, address.c_str(), &ipv4->sin_addr) == 1;
  }
  auto* ipv6 = reinterpret_cast<sockaddr_in6*>(out);
  ipv6->sin6_family = AF_INET6;
  ipv6->sin6_port = htons(port);
  *length = sizeof(sockaddr_in6);
  return inet_pton(AF_INET6, address.c_str(), &ipv6->sin6_addr) == 1;
}

std::string AddressText(const sockaddr_storage& address, uint16_t* port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET6) {
    const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof(text));
    *port = ntohs(ipv6.sin6_port);
  } else {
    const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof(text));
    *port = ntohs(ipv4.sin_port);
  }
  return text;
}

int BoundUdpSocket(const std::string& address, uint16_t port, std::string* error) {
  sockaddr_storage local{};
  socklen_t localLength = 0;
  if (!SocketAddress(address, port, &local, &localLength)) {
    if (error) *error = "not an address: " + address;
    return -1;
  }
  const int fd = socket(local.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  const int buffer = 4 * 1024 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &buffer, sizeof(buffer));
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof(buffer));
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), localLength) != 0) {
    if (error) {
      *error = "bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    }
    close(fd);
    return -1;
  }
  return fd;
}

std::vector<uint8_t> RawExchange(const std::string& address, uint16_t port,
                                 const std::vector<uint8_t>& request, int waitMilliseconds) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  std::vector<uint8_t> answer;
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to),
             sizeof(to)) >= 0) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, waitMilliseconds) > 0) {
      uint8_t buffer[65536];
      const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n > 0) answer.assign(buffer, buffer + n);
    }
  }
  close(fd);
  return answer;
}

}  // namespace ondrix::test
