// Encoding, decoding and reading back allocate nothing: this binary replaces the global
// operator new and delete with counting ones and counts only inside a window around the
// calls under test. It is a binary of its own so that no other test runs on them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "fake_socket_layer.h"
#include "interface/snmp_session.h"
#include "ber_builder.h"

namespace {

bool counting = false;
long allocations = 0;
long releases = 0;

void* Allocate(std::size_t size) {
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Over-aligned blocks from plain malloc, the block's start kept just below the aligned
// address, so the test needs no aligned_alloc (which msvcrt lacks).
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
  if (counting) ++releases;
  void* raw = nullptr;
  std::memcpy(&raw, reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) - sizeof(void*)),
              sizeof(raw));
  std::free(raw);
}

void Release(void* p) {
  if (p == nullptr) return;
  if (counting) ++releases;
  std::free(p);
}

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

struct Window {
  Window() {
    allocations = 0;
    releases = 0;
    counting = true;
  }
  ~Window() { counting = false; }
};

// One binding of every request type, and an answer with a value of each.
struct EveryType {
  EveryType() : session("public", 3, 2, 1, sockets) {
    const int32_t types[] = {1, 2, 4, 5, 6, 64, 65, 66, 67, 68};
    for (int32_t type : types) {
      OidMess record{};
      std::snprintf(record.oid, sizeof(record.oid), "1.3.6.1.4.1.70000.%d", type);
      record.type = type;
      if (type == kTypeOctetString || type == kTypeOpaque) {
        std::memset(record.value, 'v', 200);
        record.length = 200;
      } else if (type == kTypeIpAddress) {
        std::memcpy(record.value, "10.1.2.3", 8);
        record.length = 8;
      } else if (type == kTypeObjectIdentifier) {
        std::memcpy(record.value, "1.3.6.1.2.1.1.1.0", 18);
      } else {
        record.length = -type;
      }
      EXPECT_EQ(session.SetOidMess(&record, 1), 1);

      test::BuiltBinding answered;
      answered.name = {1, 3, 6, 1, 4, 1, 70000, static_cast<uint32_t>(type)};
      answered.type = static_cast<uint8_t>(type);
      answered.integer = -type;
      answered.octets = test::Bytes(type == kTypeIpAddress ? 4 : 250, 0x41);
      answered.oid = {1, 3, 6, 1, 2, 1, 1, 1, 0};
      answer.bindings.push_back(answered);
    }
    session.bindingCount = static_cast<int32_t>(session.bindings.size());
    answer.community = test::Bytes{'p', 'u', 'b', 'l', 'i', 'c'};
    answer.requestId = 1;
  }

  test::FakeSocketLayer sockets;
  SnmpSession session;
  test::BuiltMessage answer;
};

TEST(Allocations, TheCounterSeesAnAllocation) {
  struct alignas(64) Wide {
    char bytes[64];
  };
  std::vector<int>* made = nullptr;
  Wide* wide = nullptr;
  {
    Window window;
    made = new std::vector<int>(4);
    wide = new Wide;
  }
  EXPECT_EQ(allocations, 3);  // the vector, its elements and the over-aligned block
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 64, 0u);
  delete made;
  delete wide;
}

TEST(Allocations, EncodeRequestAllocatesNothing) {
  EveryType t;
  uint16_t length = 0;
  int32_t result = 0;
  {
    Window window;
    result = BerEncoder().EncodeRequest(t.session, t.session.requestBuffer,
                                        sizeof(t.session.requestBuffer), &length);
  }
  ASSERT_EQ(result, 0);
  EXPECT_GT(length, 2 * 200);  // the two octet values alone
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(releases, 0);
}

TEST(Allocations, DecodeResponseAndTheReadersAllocateNothing) {
  EveryType t;
  const test::Bytes bytes = test::BuildMessage(t.answer);
  ASSERT_LE(bytes.size(), sizeof(t.session.responseBuffer));
  std::memcpy(t.session.responseBuffer, bytes.data(), bytes.size());
  std::vector<OidMess> records(t.session.bindings.size());
  OidMess one{};
  uint8_t value[256];
  int32_t decoded = 0;
  int32_t read = 0;
  {
    Window window;
    decoded = BerDecoder().DecodeResponse(t.session, t.session.responseBuffer,
                                          static_cast<int32_t>(bytes.size()));
    for (int32_t i = 0; i < 10; ++i) {
      int32_t size = sizeof(value);
      t.session.GetValue(i, value, &size);
      t.session.GetValueEx(i, &one);
    }
    read = t.session.GetValuesEx(records.data(), static_cast<int32_t>(records.size()));
  }
  ASSERT_EQ(decoded, 0);
  ASSERT_EQ(read, 0);
  EXPECT_EQ(t.session.errorIndex, 10);
  EXPECT_EQ(records[2].length, 250);  // the octets were read back
  EXPECT_STREQ(records[4].value, "1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(releases, 0);
}

}  // namespace
}  // namespace ondrix
