// What a broadcast allocates: nothing for a datagram it refuses or leaves out, and a
// failed allocation while it records an answer still closes its socket. This binary
// replaces the global operator new and delete, so it is a binary of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "broadcast_support.h"
#include "hex.h"
#include "interface/snmp_session.h"

namespace {

bool counting = false;
long allocations = 0;
// An allocation of exactly this many bytes fails while it is not 0.
std::size_t failingSize = 0;

void* Allocate(std::size_t size) {
  if (failingSize != 0 && size == failingSize) return nullptr;
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Over-aligned blocks from plain malloc, the block's start kept just below the aligned
// address.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (counting) ++allocations;
  const std::size_t align = static_cast<std::size_t>(alignment);
  void* raw = std::malloc(size + align + sizeof(void*));
  if (raw == nullptr) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  const std::uintptr_t aligned = (start + align - 1) & ~(std::uintptr_t{align} - 1);
  std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &raw, sizeof(raw));
  return reinterpret_cast<void*>(aligned);
}

void ReleaseAligned(void* p) {
  if (p == nullptr) return;
  void* raw = nullptr;
  std::memcpy(&raw, reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) - sizeof(void*)),
              sizeof(raw));
  std::free(raw);
}

void Release(void* p) { std::free(p); }

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  void* p = AllocateAligned(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { ReleaseAligned(p); }

namespace ondrix {
namespace {

using test::Answer;
using test::Bound;
using test::NullRecord;
using test::WireValue;

constexpr char kSysName[] = "1.3.6.1.2.1.1.5.0";
constexpr char kSysServices[] = "1.3.6.1.2.1.1.7.0";
constexpr char kSysDescr[] = "1.3.6.1.2.1.1.1.0";

class BroadcastAllocationTest : public ::testing::Test {
 protected:
  test::FakeSocketLayer layer;
  SnmpSession session{"public", 0, 2, 1, layer};

  void SetUp() override {
    const std::vector<OidMess> records = {NullRecord(kSysName), NullRecord(kSysServices),
                                          NullRecord(kSysDescr)};
    ASSERT_EQ(session.SetOidMess(records.data(), 3), 1);
  }

  void Arrive(std::vector<uint8_t> bytes, int64_t delay) {
    layer.Arrive(AddressFamily::kIpv4, std::move(bytes), test::Ipv4Peer("192.0.2.60", 161), delay);
  }

  long CountedBroadcast() {
    allocations = 0;
    counting = true;
    const int32_t result = session.BroadCastLoad("192.0.2.255", 0);
    counting = false;
    EXPECT_EQ(result, 1);
    return allocations;
  }
};

TEST_F(BroadcastAllocationTest, RefusedAndLeftOutDatagramsAllocateNothing) {
  // The double's own bookkeeping settles in the first broadcast.
  layer.sent.reserve(4);
  layer.opened.reserve(4);
  CountedBroadcast();
  const long quiet = CountedBroadcast();
  ASSERT_EQ(session.GetBroadCastSize(), 0);

  std::vector<uint8_t> cut = Answer({Bound(kSysName, WireValue::Octets("cut"))});
  cut.resize(cut.size() - 2);
  Arrive(test::Hex("de ad be ef"), 1000);
  Arrive(cut, 2000);
  Arrive({}, 3000);
  Arrive(Answer({Bound(kSysName, WireValue::Octets("refused"))}, 2), 4000);
  Arrive(Answer({Bound(kSysName, WireValue::Octets("refused"))}, 5), 5000);
  EXPECT_EQ(CountedBroadcast(), quiet);
  EXPECT_EQ(session.GetBroadCastSize(), 0);
  EXPECT_EQ(session.GetError_Sts(), 5);
}

TEST_F(BroadcastAllocationTest, AFailedAllocationWhileRecordingClosesTheSocket) {
  Arrive(Answer({Bound(kSysName, WireValue::Octets("a")), Bound(kSysServices, WireValue::Integer(1)),
                 Bound(kSysDescr, WireValue::Octets("b"))}),
         1000);
  // The values of one answer of three bindings.
  failingSize = 3 * sizeof(OidMess);
  EXPECT_THROW(session.BroadCastLoad("192.0.2.255", 0), std::bad_alloc);
  failingSize = 0;
  EXPECT_EQ(layer.sent.size(), 1u);
  EXPECT_TRUE(layer.AllClosed());
  EXPECT_EQ(layer.closeCount, 1);
}

}  // namespace
}  // namespace ondrix
