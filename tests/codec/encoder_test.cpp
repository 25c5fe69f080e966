// The request encoder, byte for byte.
#include <gtest/gtest.h>

#include "codec/ber_encoder.h"
#include "hex.h"
#include "interface/snmp_session.h"
#include "fake_socket_layer.h"

namespace ondrix {
namespace {

using test::Hex;
using test::ToHex;

OidMess Record(const char* oid, int32_t type, int32_t length = 0, const char* value = "") {
  OidMess record{};
  std::snprintf(record.oid, sizeof(record.oid), "%s", oid);
  std::memcpy(record.value, value, std::strlen(value));
  record.length = length;
  record.type = type;
  return record;
}

TEST(EncodeRequest, WorkedExampleByteForByte) {
  test::FakeSocketLayer sockets;
  SnmpSession session("public", 0, 2, 1, sockets);
  const OidMess record = Record("1.3.6.1.2.1.1.1.0", kTypeNull);
  ASSERT_EQ(session.SetOidMess(&record, 1), 1);
  session.bindingCount = 1;
  uint8_t buffer[kMessageBufferSize];
  uint16_t length = 0;
  ASSERT_EQ(BerEncoder().EncodeRequest(session, buffer, sizeof(buffer), &length), 0);
  EXPECT_EQ(ToHex(buffer, length),
            ToHex(Hex("30 26 02 01 00 04 06 70 75 62 6c 69 63 a0 19 02 01 01 02 01 00 02 01 00"
                      "30 0e 30 0c 06 08 2b 06 01 02 01 01 01 00 05 00")));
  EXPECT_EQ(session.bindings[0]->encodedLength, 12);
}

}  // namespace
}  // namespace ondrix
