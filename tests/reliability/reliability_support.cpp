// SPDX-License-Identifier: MIT
#include "reliability_support.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fake_agents.h"

namespace ondrix::test {

int OpenDescriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  const int own = dirfd(folder);
  int count = 0;
  char target[64];
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    const ssize_t length = readlinkat(own, entry->d_name, target, sizeof(target));
    // Closed since the listing: not open.
    if (length < 0) continue;
    if (std::string_view(target, static_cast<size_t>(length)).starts_with("pipe:")) continue;
    ++count;
  }
  closedir(folder);
  return count;
}

int64_t ResidentBytes() {
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return -1;
  long long size = 0;
  long long resident = 0;
  const int read = std::fscanf(file, "%lld %lld", &size, &resident);
  std::fclose(file);
  if (read != 2) return -1;
  return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

void AwaitFreshSecond() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (now.tv_nsec < 500000000) return;
  const timespec rest{0, 1000000000 - now.tv_nsec + 10000000};
  nanosleep(&rest, nullptr);
}

Session::Session(const char* community, int32_t operation, int32_t requestId,
                 int32_t transport) {
  Init(community, operation, transport, requestId, &handle_);
}

Session::~Session() { Quit(handle_); }

bool Session::Bind(const std::vector<OidMess>& records) {
  OidMessClear(handle_);
  return SetOidMess(records.data(), static_cast<int32_t>(records.size()), handle_) == 1;
}

OidMess NullRecord(const std::string& oid) {
  OidMess record{};
  std::snprintf(record.oid, sizeof(record.oid), "%s", oid.c_str());
  record.type = ONDRIX_NULL;
  return record;
}

OidMess OctetRecord(const std::string& oid, const std::string& bytes) {
  OidMess record = NullRecord(oid);
  const size_t count = bytes.size() < sizeof(record.value) ? bytes.size() : sizeof(record.value);
  std::memcpy(record.value, bytes.data(), count);
  record.length = static_cast<int32_t>(count);
  record.type = ONDRIX_OCTET_STRING;
  return record;
}

OidMess IntegerRecord(const std::string& oid, int32_t value, int32_t type) {
  OidMess record = NullRecord(oid);
  record.length = value;
  record.type = type;
  return record;
}

std::string RecordText(const OidMess& record) {
  switch (record.type) {
    case ONDRIX_OCTET_STRING:
    case ONDRIX_IP_ADDRESS:
    case ONDRIX_OPAQUE: {
      const int32_t length = record.length;
      if (length < 0 || length > static_cast<int32_t>(sizeof(record.value))) return "<bad length>";
      return std::string(record.value, static_cast<size_t>(length));
    }
    case ONDRIX_OBJECT_IDENTIFIER:
      return std::string(record.value, strnlen(record.value, sizeof(record.value)));
    default:
      return std::to_string(record.length);
  }
}

std::string SenderText(const BroadcastOidMess& record) {
  return std::string(record.agentAddress, strnlen(record.agentAddress, sizeof(record.agentAddress)));
}

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) close(fd_);
}

bool UdpSocket::Bind(const std::string& address, uint16_t port, std::string* error) {
  fd_ = BoundUdpSocket(address, port, error);
  return fd_ >= 0;
}

std::vector<uint8_t> UdpSocket::Receive(int waitMilliseconds, std::string* fromAddress,
                                        uint16_t* fromPort) {
  pollfd entry{fd_, POLLIN, 0};
  if (fd_ < 0 || poll(&entry, 1, waitMilliseconds) <= 0) return {};
  std::vector<uint8_t> buffer(65536);
  sockaddr_storage from{};
  socklen_t fromLen = sizeof(from);
  const ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &fromLen);
  if (n < 0) return {};
  buffer.resize(static_cast<size_t>(n));
  uint16_t port = 0;
  const std::string text = AddressText(from, &port);
  if (fromAddress != nullptr) *fromAddress = text;
  if (fromPort != nullptr) *fromPort = port;
  return buffer;
}

bool UdpSocket::SendTo(const uint8_t* bytes, size_t count, const std::string& address,
                       uint16_t port) {
  sockaddr_storage to{};
  socklen_t toLength = 0;
  if (fd_ < 0 || !SocketAddress(address, port, &to, &toLength)) return false;
  return sendto(fd_, bytes, count, 0, reinterpret_cast<sockaddr*>(&to), toLength) ==
         static_cast<ssize_t>(count);
}

}  // namespace ondrix::test
