// SPDX-License-Identifier: MIT
// What the reliability tests and the soak share: the process's own figures (open
// descriptors, resident memory), a session held through the exports, records to load,
// a stopwatch, and a plain UDP socket for agents that misbehave in ways the fake agents
// do not offer (another source address, floods from a buffer built beforehand).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ondrix.h"

namespace ondrix::test {

// Sanitizer builds keep freed memory back (quarantine, shadow), so resident memory says
// nothing about leaks there; their leak checker does.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kResidentMemoryMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool kResidentMemoryMeaningful = false;
#else
inline constexpr bool kResidentMemoryMeaningful = true;
#endif
#else
inline constexpr bool kResidentMemoryMeaningful = true;
#endif

// The process's open descriptors but its pipes, from /proc/self/fd (not counting the
// descriptor that reads it). The library opens sockets only, and never a pipe; the
// undefined-behaviour sanitizer's type check opens and closes one on whichever thread meets
// a dynamic type it has not seen (to test that memory is readable), which a count taken
// while another thread runs would otherwise catch open or half closed.
int OpenDescriptors();
// Resident memory of the process in bytes, from /proc/self/statm.
int64_t ResidentBytes();

// Milliseconds since construction, on the steady clock.
class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  int64_t Milliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// A broadcast of wait 0 collects until the whole second of the monotonic clock it was
// sent in is over, which may be a moment away. This waits, when the current second is
// more than half gone, for the next one to begin, so that such a broadcast collects for
// at least half a second.
void AwaitFreshSecond();

// One session made with Init and destroyed with Quit.
class Session {
 public:
  Session(const char* community, int32_t operation, int32_t requestId, int32_t transport = 2);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();
  OndrixHandle handle() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

  // Replaces the binding list with these records; false when one is refused.
  bool Bind(const std::vector<OidMess>& records);

 private:
  OndrixHandle handle_ = nullptr;
};

OidMess NullRecord(const std::string& oid);
OidMess OctetRecord(const std::string& oid, const std::string& bytes);
OidMess IntegerRecord(const std::string& oid, int32_t value, int32_t type = ONDRIX_INTEGER);

// The value of a record as text, by its length (octet types) or its number (integers).
std::string RecordText(const OidMess& record);
// The first stored answer's sender text; the field holds at most 21 characters.
std::string SenderText(const BroadcastOidMess& record);

// A UDP socket bound to address:port with SO_REUSEADDR, for sending from a chosen
// source. Closed on destruction.
class UdpSocket {
 public:
  UdpSocket() = default;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  ~UdpSocket();

  // As BoundUdpSocket (fake_agents.h) binds it.
  bool Bind(const std::string& address, uint16_t port, std::string* error);
  // Waits up to waitMilliseconds for one datagram; empty when none came.
  std::vector<uint8_t> Receive(int waitMilliseconds, std::string* fromAddress = nullptr,
                               uint16_t* fromPort = nullptr);
  bool SendTo(const uint8_t* bytes, size_t count, const std::string& address, uint16_t port);
  bool SendTo(const std::vector<uint8_t>& bytes, const std::string& address, uint16_t port) {
    return SendTo(bytes.data(), bytes.size(), address, port);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace ondrix::test
