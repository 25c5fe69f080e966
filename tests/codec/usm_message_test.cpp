// SPDX-License-Identifier: MIT
// The SNMPv3 message and USM's processing of it: every message net-snmp and pysnmp made
// (messages.tsv) read, verified and opened with keys from the passphrases, its PDU read by
// the existing decoder, net-snmp's written again byte for byte; every flipped bit of an
// authenticated message refused and every truncation too; hand-built messages for each
// refusal; round trips for every pair of protocols; and the timeliness rules, the kinds
// of Report and an answer's match with its request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "bindings/session_fields.h"
#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "codec/ber_tags.h"
#include "codec/message_buffer.h"
#include "codec/usm_message.h"
#include "ber_builder.h"
#include "crypto_platform.h"
#include "hex.h"
#include "usm_vectors.h"

namespace ondrix {
namespace {

using test::Bytes;
using test::Concat;
using test::Element;
using test::Hex;
using test::IntegerContent;
using test::ToHex;

constexpr uint8_t kGetRequestTag = 0xA0;
constexpr uint8_t kResponseTag = 0xA2;
constexpr uint8_t kReportTag = 0xA8;

ByteView View(const Bytes& bytes) { return ByteView{bytes.data(), bytes.size()}; }
Bytes ToBytes(ByteView view) { return Bytes(view.data, view.data + view.size); }
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A user's keys from passphrases, localized to engineId as an agent's user is.
UsmResult MakeKeys(AuthProtocol auth, PrivProtocol priv, const std::string& authPassphrase,
                   const std::string& privPassphrase, ByteView engineId, UsmUserKeys* out) {
  SecretKey authKey;
  SecretKey privKey;
  if (auth != AuthProtocol::kNone) {
    SecretKey master;
    UsmResult result = PasswordToKey(auth, authPassphrase, &master);
    if (result == UsmResult::kOk) {
      result = LocalizeKey(auth, master, engineId.data, engineId.size, &authKey);
    }
    if (result != UsmResult::kOk) return result;
  }
  if (priv != PrivProtocol::kNone) {
    SecretKey master;
    UsmResult result = PasswordToKey(auth, privPassphrase, &master);
    if (result == UsmResult::kOk) {
      result = LocalizePrivacyKey(auth, priv, master, engineId.data, engineId.size, &privKey);
    }
    if (result != UsmResult::kOk) return result;
  }
  return out->Set(auth, auth == AuthProtocol::kNone ? nullptr : &authKey, priv,
                  priv == PrivProtocol::kNone ? nullptr : &privKey);
}

// The PDU of a Get of names, as the existing request encoder writes it: its SNMPv1
// message less the version and the community.
Bytes EncodedGetPdu(const std::vector<std::string>& names, int32_t requestId) {
  SessionFields session("", 0, requestId);
  for (const std::string& name : names) {
    OidMess record{};
    std::snprintf(record.oid, sizeof(record.oid), "%s", name.c_str());
    record.type = kTypeNull;
    EXPECT_EQ(BerEncoder::AppendBindings(session, &record, 1), 1);
  }
  session.bindingCount = static_cast<int32_t>(session.bindings.size());
  Bytes message(2048);
  uint16_t length = 0;
  EXPECT_EQ(BerEncoder().EncodeRequest(session, message.data(), message.size(), &length), 0);
  BerReader cursor(message.data(), length);
  uint8_t tag = 0;
  uint16_t elementLength = 0;
  EXPECT_EQ(BerDecoder::ReadTag(cursor, &tag), DecodeRefusal::kNone);
  EXPECT_EQ(BerDecoder::ReadLength(cursor, &elementLength), DecodeRefusal::kNone);
  for (int field = 0; field < 2; ++field) {  // the version and the community
    EXPECT_EQ(BerDecoder::ReadTag(cursor, &tag), DecodeRefusal::kNone);
    EXPECT_EQ(BerDecoder::ReadLength(cursor, &elementLength), DecodeRefusal::kNone);
    EXPECT_TRUE(cursor.Skip(elementLength));
  }
  return Bytes(message.data() + cursor.Offset(), message.data() + length);
}

// A PDU read by the existing decoder, inside an SNMPv1 message built around it: what the
// session will do with an opened scopedPDU. The names of its bindings, or none when the
// decoder refuses it.
std::vector<std::vector<uint32_t>> DecodedNameComponents(ByteView pdu) {
  const Bytes message = Element(
      kSequence, Concat({Element(kTypeInteger, {0}), Element(kTypeOctetString, {}), ToBytes(pdu)}));
  SessionFields session("", 0, 1);
  for (int i = 0; i < 16; ++i) {
    OidMess record{};
    std::memcpy(record.oid, "1.3", 4);
    record.type = kTypeNull;
    EXPECT_EQ(BerEncoder::AppendBindings(session, &record, 1), 1);
  }
  std::vector<std::vector<uint32_t>> names;
  if (BerDecoder().DecodeResponse(session, message.data(), static_cast<int32_t>(message.size())) !=
      0) {
    return names;
  }
  for (int32_t i = 0; i < session.errorIndex; ++i) {
    const OidArray& name = *session.bindings[static_cast<size_t>(i)]->responseName;
    names.emplace_back(name.components, name.components + name.length);
  }
  return names;
}

std::vector<std::string> DecodedNames(ByteView pdu) {
  std::vector<std::string> texts;
  for (const auto& name : DecodedNameComponents(pdu)) texts.push_back(test::OidText(name));
  return texts;
}

const std::vector<std::string> kCapturedNames = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0",
                                                 "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.4.0",
                                                 "1.3.6.1.2.1.1.5.0"};

struct CapturedMessage {
  std::string source;
  int index = 0;
  bool request = false;
  AuthProtocol auth = AuthProtocol::kNone;
  PrivProtocol priv = PrivProtocol::kNone;
  std::string authPassphrase;
  std::string privPassphrase;
  Bytes bytes;
  std::string Name() const {
    return source + " " + std::to_string(index) + (request ? " request " : " answer ") +
           std::to_string(static_cast<int>(auth)) + "/" + std::to_string(static_cast<int>(priv));
  }
};

std::vector<CapturedMessage> ReadCapturedMessages() {
  std::vector<CapturedMessage> messages;
  for (const auto& row : test::ReadUsmVectors("messages.tsv")) {
    EXPECT_EQ(row.size(), 8u);
    if (row.size() != 8) continue;
    CapturedMessage message;
    message.source = row[0];
    message.index = std::stoi(row[1]);
    message.request = row[2] == "request";
    const auto auth = test::AuthNamed(row[3]);
    const auto priv = test::PrivNamed(row[4]);
    EXPECT_TRUE(auth && priv) << row[3] << " " << row[4];
    message.auth = auth.value_or(AuthProtocol::kNone);
    message.priv = priv.value_or(PrivProtocol::kNone);
    message.authPassphrase = row[5];
    message.privPassphrase = row[6];
    message.bytes = Hex(row[7]);
    messages.push_back(message);
  }
  return messages;
}

// Whether the platform lacks what the message needs: its authentication when it is
// authenticated, its privacy when it is encrypted.
bool Lacks(const CapturedMessage& captured) {
  V3Message message;
  if (DecodeV3Message(captured.bytes.data(), captured.bytes.size(), &message) != UsmResult::kOk) {
    return false;
  }
  const bool auth = (message.header.flags & kMsgFlagAuth) != 0;
  const bool priv = (message.header.flags & kMsgFlagPriv) != 0;
  return test::PlatformLacks(auth ? captured.auth : AuthProtocol::kNone,
                             priv ? captured.priv : PrivProtocol::kNone);
}

// The keys of a captured message's user, at the level the message was sent with,
// localized to the engine ID it carries.
UsmResult KeysFor(const CapturedMessage& captured, UsmUserKeys* out) {
  V3Message message;
  const UsmResult result = DecodeV3Message(captured.bytes.data(), captured.bytes.size(), &message);
  if (result != UsmResult::kOk) return result;
  const bool auth = (message.header.flags & kMsgFlagAuth) != 0;
  const bool priv = (message.header.flags & kMsgFlagPriv) != 0;
  return MakeKeys(auth ? captured.auth : AuthProtocol::kNone,
                  priv ? captured.priv : PrivProtocol::kNone, captured.authPassphrase,
                  captured.privPassphrase, message.security.engineId, out);
}

// Decodes, verifies and opens bytes as a manager with keys would; kOk only when every
// step passes.
UsmResult Receive(UsmUserKeys& keys, const Bytes& bytes, ScopedPdu* outScoped,
                  V3Message* outMessage, std::vector<uint8_t>* plaintext) {
  V3Message message;
  UsmResult result = DecodeV3Message(bytes.data(), bytes.size(), &message);
  if (result != UsmResult::kOk) return result;
  if ((message.header.flags & kMsgFlagAuth) != 0) {
    result = VerifyV3Message(keys, bytes.data(), bytes.size(), message);
    if (result != UsmResult::kOk) return result;
  }
  plaintext->assign(bytes.size(), 0);
  result = OpenScopedPdu(&keys, message, plaintext->data(), plaintext->size(), outScoped);
  if (result == UsmResult::kOk) *outMessage = message;
  return result;
}

TEST(UsmMessageTest, EveryPeersMessageReadsVerifiesAndOpens) {
  const auto messages = ReadCapturedMessages();
  std::set<std::tuple<std::string, AuthProtocol, PrivProtocol>> pairsSeen;
  for (const CapturedMessage& captured : messages) {
    SCOPED_TRACE(captured.Name());
    ScopedPdu scoped;
    V3Message message;
    Bytes plaintext;
    UsmUserKeys keys;
    const UsmResult made = KeysFor(captured, &keys);
    pairsSeen.insert({captured.source, captured.auth, captured.priv});
    if (Lacks(captured)) {
      EXPECT_EQ(made, UsmResult::kCryptoUnavailable);
      continue;
    }
    ASSERT_EQ(made, UsmResult::kOk);
    const UsmResult result = Receive(keys, captured.bytes, &scoped, &message, &plaintext);
    ASSERT_EQ(result, UsmResult::kOk) << UsmResultName(result);
    ASSERT_GT(scoped.pdu.size, 0u);
    const uint8_t pduTag = scoped.pdu.data[0];
    if (captured.request) {
      EXPECT_EQ(pduTag, kGetRequestTag);
      // The discovery request asks nothing; every other one the five names.
      if (message.security.engineId.size == 0) {
        EXPECT_TRUE(DecodedNames(scoped.pdu).empty());
      } else {
        EXPECT_EQ(DecodedNames(scoped.pdu), kCapturedNames);
      }
      EXPECT_NE(message.header.flags & kMsgFlagReportable, 0);
    } else if (pduTag == kReportTag) {
      const auto names = DecodedNameComponents(scoped.pdu);
      ASSERT_EQ(names.size(), 1u);
      const UsmResult kind = ReportKind(names[0].data(), names[0].size());
      // The discovery's Report, and pysnmp's to a request sent before it knew the clock.
      EXPECT_TRUE(kind == UsmResult::kUnknownEngineId || kind == UsmResult::kNotInTimeWindow)
          << UsmResultName(kind);
      EXPECT_EQ(kind == UsmResult::kNotInTimeWindow, (message.header.flags & kMsgFlagAuth) != 0);
    } else {
      EXPECT_EQ(pduTag, kResponseTag);
      EXPECT_EQ(DecodedNames(scoped.pdu), kCapturedNames);
    }
  }
  // Every pair net-snmp and snmpd share, and pysnmp's Reeder pairs: a table cut short
  // fails here.
  EXPECT_EQ(pairsSeen.size(), 30u + 6u);
}

// What net-snmp wrote, written again from what was read: the same bytes, so the encoder
// agrees with a peer on every length, the salt and IV, the encryption and the digest.
TEST(UsmMessageTest, NetSnmpsMessagesAreWrittenAgainByteForByte) {
  size_t rewritten = 0;
  size_t expected = 0;
  for (const CapturedMessage& captured : ReadCapturedMessages()) {
    if (captured.source != "net-snmp" || Lacks(captured)) continue;
    ++expected;
    SCOPED_TRACE(captured.Name());
    ScopedPdu scoped;
    V3Message message;
    Bytes plaintext;
    UsmUserKeys keys;
    ASSERT_EQ(KeysFor(captured, &keys), UsmResult::kOk);
    ASSERT_EQ(Receive(keys, captured.bytes, &scoped, &message, &plaintext), UsmResult::kOk);
    V3Outgoing outgoing;
    outgoing.header = message.header;
    outgoing.engineId = message.security.engineId;
    outgoing.engineBoots = message.security.engineBoots;
    outgoing.engineTime = message.security.engineTime;
    outgoing.userName = message.security.userName;
    outgoing.scoped = scoped;
    for (size_t i = 0; i < message.security.privParameters.size; ++i) {
      outgoing.salt = outgoing.salt << 8 | message.security.privParameters.data[i];
    }
    Bytes written(captured.bytes.size() + 64);
    size_t length = 0;
    ASSERT_EQ(EncodeV3Message(outgoing, &keys, written.data(), written.size(), &length),
              UsmResult::kOk);
    written.resize(length);
    EXPECT_EQ(ToHex(written), ToHex(captured.bytes));
    ++rewritten;
  }
  EXPECT_EQ(rewritten, expected);
  EXPECT_GT(rewritten, 0u);
}

// A single flipped bit anywhere in an authenticated message, in the digest, the ciphertext,
// the engine ID or anywhere else, is never taken; and no strict prefix of any message
// reads as a message.
TEST(UsmMessageTest, NoFlippedBitAndNoTruncationIsTaken) {
  for (const CapturedMessage& captured : ReadCapturedMessages()) {
    if (Lacks(captured)) continue;
    SCOPED_TRACE(captured.Name());
    V3Message original;
    ASSERT_EQ(DecodeV3Message(captured.bytes.data(), captured.bytes.size(), &original),
              UsmResult::kOk);
    for (size_t length = 0; length < captured.bytes.size(); ++length) {
      V3Message message;
      EXPECT_EQ(DecodeV3Message(captured.bytes.data(), length, &message), UsmResult::kMalformed)
          << length;
    }
    if ((original.header.flags & kMsgFlagAuth) == 0) continue;
    // The manager's keys are those of the engine it asked, whatever a flipped bit makes
    // the engine ID read.
    UsmUserKeys keys;
    ASSERT_EQ(KeysFor(captured, &keys), UsmResult::kOk);
    for (size_t at = 0; at < captured.bytes.size(); ++at) {
      Bytes flipped = captured.bytes;
      flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
      ScopedPdu scoped;
      V3Message message;
      Bytes plaintext;
      const UsmResult result = Receive(keys, flipped, &scoped, &message, &plaintext);
      EXPECT_NE(result, UsmResult::kOk) << "bit " << at % 8 << " of byte " << at;
    }
  }
}

// A message of the v3 frame built apart from the library's writers, field by field, so
// that each can be made wrong.
struct HandMessage {
  Bytes version = IntegerContent(3);
  Bytes msgId = IntegerContent(1000);
  Bytes maxSize = IntegerContent(65507);
  Bytes flags = {kMsgFlagReportable};
  Bytes model = IntegerContent(3);
  Bytes engineId = Hex("80001f888059dc486145a26322");
  Bytes boots = IntegerContent(7);
  Bytes time = IntegerContent(12345);
  Bytes user = Text("alice");
  Bytes authParameters;
  Bytes privParameters;
  Bytes securityTrailer;  // bytes after the parameters' SEQUENCE, inside its OCTET STRING
  Bytes pdu = Hex("a0 0e 02 04 12345678 02 01 00 02 01 00 30 00");
  Bytes contextName;
  bool dataAsOctets = false;  // msgData as an OCTET STRING, as encryption writes it
  Bytes trailer;              // bytes after the message

  Bytes Build() const {
    const Bytes security =
        Concat({Element(kSequence,
                        Concat({Element(kTypeOctetString, engineId), Element(kTypeInteger, boots),
                                Element(kTypeInteger, time), Element(kTypeOctetString, user),
                                Element(kTypeOctetString, authParameters),
                                Element(kTypeOctetString, privParameters)})),
                securityTrailer});
    const Bytes scoped = Element(kSequence, Concat({Element(kTypeOctetString, engineId),
                                                    Element(kTypeOctetString, contextName), pdu}));
    const Bytes message = Element(
        kSequence,
        Concat({Element(kTypeInteger, version),
                Element(kSequence,
                        Concat({Element(kTypeInteger, msgId), Element(kTypeInteger, maxSize),
                                Element(kTypeOctetString, flags), Element(kTypeInteger, model)})),
                Element(kTypeOctetString, security),
                dataAsOctets ? Element(kTypeOctetString, scoped) : scoped}));
    return Concat({message, trailer});
  }
};

TEST(UsmMessageTest, TheEncoderWritesWhatAHandBuiltMessageHolds) {
  HandMessage hand;
  V3Outgoing outgoing;
  const Bytes engineId = hand.engineId;
  const Bytes user = hand.user;
  const Bytes pdu = hand.pdu;
  outgoing.header = V3Header{1000, 65507, kMsgFlagReportable};
  outgoing.engineId = View(engineId);
  outgoing.engineBoots = 7;
  outgoing.engineTime = 12345;
  outgoing.userName = View(user);
  outgoing.scoped = ScopedPdu{View(engineId), ByteView{}, View(pdu)};
  const Bytes expected = hand.Build();
  Bytes buffer(expected.size());
  size_t length = 0;
  // Into every smaller buffer it is refused; into the exact size it is written.
  for (size_t capacity = 0; capacity < expected.size(); ++capacity) {
    EXPECT_EQ(EncodeV3Message(outgoing, nullptr, buffer.data(), capacity, &length),
              UsmResult::kNoRoom)
        << capacity;
  }
  ASSERT_EQ(EncodeV3Message(outgoing, nullptr, buffer.data(), buffer.size(), &length),
            UsmResult::kOk);
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(ToHex(buffer), ToHex(expected));
}

TEST(UsmMessageTest, TheDecoderRefusesEachFaultWithItsReason) {
  struct Case {
    const char* name;
    void (*fault)(HandMessage&);
    UsmResult expected;
  };
  const Case cases[] = {
      {"as built", [](HandMessage&) {}, UsmResult::kOk},
      {"SNMPv2c", [](HandMessage& m) { m.version = IntegerContent(1); }, UsmResult::kNotVersion3},
      {"version -1", [](HandMessage& m) { m.version = IntegerContent(-1); }, UsmResult::kMalformed},
      {"security model 2 (community)", [](HandMessage& m) { m.model = IntegerContent(2); },
       UsmResult::kUnknownSecurityModel},
      {"security model 0", [](HandMessage& m) { m.model = IntegerContent(0); },
       UsmResult::kMalformed},
      {"privacy without authentication", [](HandMessage& m) { m.flags = {kMsgFlagPriv}; },
       UsmResult::kInvalidFlags},
      {"privacy and reportable without authentication",
       [](HandMessage& m) { m.flags = {kMsgFlagPriv | kMsgFlagReportable}; },
       UsmResult::kInvalidFlags},
      {"no flags", [](HandMessage& m) { m.flags = {0x00}; }, UsmResult::kOk},
      {"reserved flag bits", [](HandMessage& m) { m.flags = {0xF8}; }, UsmResult::kOk},
      {"msgFlags of two bytes",
       [](HandMessage& m) {
         m.flags = {0x04, 0x00};
       },
       UsmResult::kMalformed},
      {"msgFlags of no byte", [](HandMessage& m) { m.flags = {}; }, UsmResult::kMalformed},
      {"msgMaxSize 483", [](HandMessage& m) { m.maxSize = IntegerContent(483); },
       UsmResult::kMalformed},
      {"msgMaxSize 484", [](HandMessage& m) { m.maxSize = IntegerContent(484); }, UsmResult::kOk},
      {"msgID -1", [](HandMessage& m) { m.msgId = IntegerContent(-1); }, UsmResult::kMalformed},
      {"msgID 2^31-1", [](HandMessage& m) { m.msgId = IntegerContent(2147483647); },
       UsmResult::kOk},
      {"msgID of five bytes, 2^31", [](HandMessage& m) { m.msgId = Hex("00 80 00 00 00"); },
       UsmResult::kMalformed},
      {"engine ID of 0 bytes", [](HandMessage& m) { m.engineId = {}; }, UsmResult::kOk},
      {"engine ID of 32 bytes", [](HandMessage& m) { m.engineId = Bytes(32, 0x80); },
       UsmResult::kOk},
      {"engine ID of 33 bytes", [](HandMessage& m) { m.engineId = Bytes(33, 0x80); },
       UsmResult::kMalformed},
      {"user name of 33 bytes", [](HandMessage& m) { m.user = Bytes(33, 'u'); },
       UsmResult::kMalformed},
      {"boots and time at 2^31-1",
       [](HandMessage& m) { m.boots = m.time = IntegerContent(2147483647); }, UsmResult::kOk},
      {"boots -1", [](HandMessage& m) { m.boots = IntegerContent(-1); }, UsmResult::kMalformed},
      {"time -1", [](HandMessage& m) { m.time = IntegerContent(-1); }, UsmResult::kMalformed},
      {"boots of no byte", [](HandMessage& m) { m.boots = {}; }, UsmResult::kMalformed},
      {"a byte after the security parameters", [](HandMessage& m) { m.securityTrailer = {0x00}; },
       UsmResult::kMalformed},
      {"a byte after the message", [](HandMessage& m) { m.trailer = {0x00}; },
       UsmResult::kMalformed},
      {"an encrypted PDU without the privacy flag", [](HandMessage& m) { m.dataAsOctets = true; },
       UsmResult::kMalformed},
      {"a scopedPDU in clear with the privacy flag",
       [](HandMessage& m) { m.flags = {kMsgFlagAuth | kMsgFlagPriv}; }, UsmResult::kMalformed},
      {"odd authentication and privacy parameters",
       [](HandMessage& m) {
         m.flags = {kMsgFlagAuth};
         m.authParameters = Bytes(11, 0);
         m.privParameters = Bytes(9, 0);
       },
       UsmResult::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandMessage hand;
    c.fault(hand);
    const Bytes bytes = hand.Build();
    V3Message message;
    const UsmResult result = DecodeV3Message(bytes.data(), bytes.size(), &message);
    EXPECT_EQ(result, c.expected) << UsmResultName(result);
    if (result != UsmResult::kOk) continue;
    EXPECT_EQ(ToHex(ToBytes(message.security.engineId)), ToHex(hand.engineId));
    EXPECT_EQ(ToHex(ToBytes(message.security.userName)), ToHex(hand.user));
    EXPECT_EQ(message.header.flags, hand.flags[0]);
  }
}

TEST(UsmMessageTest, AScopedPduInClearMustBeExactlyOne) {
  struct Case {
    const char* name;
    void (*fault)(HandMessage&);
  };
  const Case cases[] = {
      {"a PDU of tag 0x30", [](HandMessage& m) { m.pdu[0] = 0x30; }},
      {"a context name of 33 bytes", [](HandMessage& m) { m.contextName = Bytes(33, 'c'); }},
      {"two PDUs",
       [](HandMessage& m) {
         m.pdu = Concat({m.pdu, m.pdu});
       }},
      {"no PDU", [](HandMessage& m) { m.pdu = {}; }},
      {"a PDU cut short", [](HandMessage& m) { m.pdu = Hex("a0 0e 02 04"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandMessage hand;
    c.fault(hand);
    const Bytes bytes = hand.Build();
    V3Message message;
    ASSERT_EQ(DecodeV3Message(bytes.data(), bytes.size(), &message), UsmResult::kOk);
    ScopedPdu scoped;
    EXPECT_EQ(OpenScopedPdu(nullptr, message, nullptr, 0, &scoped), UsmResult::kMalformed);
  }
  HandMessage hand;
  const Bytes bytes = hand.Build();
  V3Message message;
  ASSERT_EQ(DecodeV3Message(bytes.data(), bytes.size(), &message), UsmResult::kOk);
  ScopedPdu scoped;
  ASSERT_EQ(OpenScopedPdu(nullptr, message, nullptr, 0, &scoped), UsmResult::kOk);
  EXPECT_EQ(ToHex(ToBytes(scoped.pdu)), ToHex(hand.pdu));
  EXPECT_EQ(ToHex(ToBytes(scoped.contextEngineId)), ToHex(hand.engineId));
  EXPECT_EQ(scoped.contextName.size, 0u);
}

struct Protocols {
  AuthProtocol auth;
  PrivProtocol priv;
};

std::vector<Protocols> EveryPair() {
  std::vector<Protocols> pairs;
  for (AuthProtocol auth :
       {AuthProtocol::kNone, AuthProtocol::kMd5, AuthProtocol::kSha1, AuthProtocol::kSha224,
        AuthProtocol::kSha256, AuthProtocol::kSha384, AuthProtocol::kSha512}) {
    pairs.push_back({auth, PrivProtocol::kNone});
    if (auth == AuthProtocol::kNone) continue;
    for (PrivProtocol priv :
         {PrivProtocol::kDes, PrivProtocol::kAes128, PrivProtocol::kAes192, PrivProtocol::kAes256,
          PrivProtocol::kAes192Reeder, PrivProtocol::kAes256Reeder}) {
      pairs.push_back({auth, priv});
    }
  }
  return pairs;
}

uint8_t FlagsFor(Protocols protocols) {
  uint8_t flags = kMsgFlagReportable;
  if (protocols.auth != AuthProtocol::kNone) flags |= kMsgFlagAuth;
  if (protocols.priv != PrivProtocol::kNone) flags |= kMsgFlagPriv;
  return flags;
}

// A Get of ten names, written and read back for every pair of protocols, at the clock's
// top: every field comes back, the salt stands where each protocol puts it, and the PDU
// reads as the names.
TEST(UsmMessageTest, EveryPairOfProtocolsRoundTrips) {
  const Bytes engineId = Hex("80001f888059dc486145a26322");
  const Bytes user = Text("u-round-trip");
  const Bytes context = Text("bridge1");
  std::vector<std::string> names;
  for (int i = 1; i <= 10; ++i) names.push_back("1.3.6.1.2.1.2.2.1.10." + std::to_string(i));
  const Bytes pdu = EncodedGetPdu(names, 0x1234);
  for (const Protocols protocols : EveryPair()) {
    SCOPED_TRACE(std::to_string(static_cast<int>(protocols.auth)) + "/" +
                 std::to_string(static_cast<int>(protocols.priv)));
    UsmUserKeys keys;
    const UsmResult made = MakeKeys(protocols.auth, protocols.priv, "authpassphrase",
                                    "privpassphrase", View(engineId), &keys);
    if (test::PlatformLacks(protocols.auth, protocols.priv)) {
      EXPECT_EQ(made, UsmResult::kCryptoUnavailable);
      continue;
    }
    ASSERT_EQ(made, UsmResult::kOk);
    V3Outgoing outgoing;
    outgoing.header = V3Header{2147483647, 1500, FlagsFor(protocols)};
    outgoing.engineId = View(engineId);
    outgoing.engineBoots = kMaxEngineClock;
    outgoing.engineTime = kMaxEngineClock;
    outgoing.userName = View(user);
    outgoing.scoped = ScopedPdu{View(engineId), View(context), View(pdu)};
    outgoing.salt = 0x0102030405060708ULL;
    Bytes buffer(1500);
    size_t length = 0;
    ASSERT_EQ(EncodeV3Message(outgoing, &keys, buffer.data(), buffer.size(), &length),
              UsmResult::kOk);
    V3Message message;
    ASSERT_EQ(DecodeV3Message(buffer.data(), length, &message), UsmResult::kOk);
    EXPECT_EQ(message.header.msgId, outgoing.header.msgId);
    EXPECT_EQ(message.header.maxSize, 1500);
    EXPECT_EQ(message.header.flags, outgoing.header.flags);
    EXPECT_EQ(message.security.engineBoots, kMaxEngineClock);
    EXPECT_EQ(message.security.engineTime, kMaxEngineClock);
    EXPECT_EQ(ToHex(ToBytes(message.security.userName)), ToHex(user));
    EXPECT_EQ(message.security.authParameters.size, TraitsOf(protocols.auth).macBytes);
    const char* salt = protocols.priv == PrivProtocol::kNone  ? ""
                       : protocols.priv == PrivProtocol::kDes ? "7fffffff05060708"
                                                              : "0102030405060708";
    EXPECT_EQ(ToHex(ToBytes(message.security.privParameters)), ToHex(Hex(salt)));
    if (protocols.auth != AuthProtocol::kNone) {
      EXPECT_EQ(VerifyV3Message(keys, buffer.data(), length, message), UsmResult::kOk);
    }
    if (protocols.priv != PrivProtocol::kNone) {
      // The PDU's names are nowhere in the message in clear.
      const Bytes name = test::OidContent({1, 3, 6, 1, 2, 1, 2, 2, 1, 10});
      EXPECT_EQ(std::search(buffer.begin(), buffer.begin() + static_cast<long>(length),
                            name.begin(), name.end()),
                buffer.begin() + static_cast<long>(length));
    }
    Bytes plaintext(length);
    ScopedPdu scoped;
    ASSERT_EQ(OpenScopedPdu(&keys, message, plaintext.data(), plaintext.size(), &scoped),
              UsmResult::kOk);
    EXPECT_EQ(ToHex(ToBytes(scoped.pdu)), ToHex(pdu));
    EXPECT_EQ(ToHex(ToBytes(scoped.contextName)), ToHex(context));
    EXPECT_EQ(DecodedNames(scoped.pdu), names);
  }
}

TEST(UsmMessageTest, TheEncoderRefusesWhatItCannotSend) {
  const Bytes engineId = Hex("80001f888059dc486145a26322");
  const Bytes pdu = Hex("a0 0e 02 04 12345678 02 01 00 02 01 00 30 00");
  UsmUserKeys authOnly;
  ASSERT_EQ(MakeKeys(AuthProtocol::kSha1, PrivProtocol::kNone, "authpassphrase", "", View(engineId),
                     &authOnly),
            UsmResult::kOk);
  const Bytes longEngine(33, 0x80);
  const Bytes hugePdu(kMaxDatagramSize, 0xA0);
  struct Case {
    const char* name;
    void (*change)(V3Outgoing&, const Bytes&, const Bytes&);
    bool withKeys;
    UsmResult expected;
  };
  const Case cases[] = {
      {"as set", [](V3Outgoing&, const Bytes&, const Bytes&) {}, true, UsmResult::kOk},
      {"privacy without authentication",
       [](V3Outgoing& m, const Bytes&, const Bytes&) { m.header.flags = kMsgFlagPriv; }, true,
       UsmResult::kInvalidFlags},
      {"privacy the keys lack",
       [](V3Outgoing& m, const Bytes&, const Bytes&) {
         m.header.flags = kMsgFlagAuth | kMsgFlagPriv;
       },
       true, UsmResult::kUnsupportedSecurityLevel},
      {"authentication with no keys", [](V3Outgoing&, const Bytes&, const Bytes&) {}, false,
       UsmResult::kUnsupportedSecurityLevel},
      {"an engine ID of 33 bytes",
       [](V3Outgoing& m, const Bytes& engine, const Bytes&) { m.engineId = View(engine); }, true,
       UsmResult::kMalformed},
      {"a context engine ID of 33 bytes",
       [](V3Outgoing& m, const Bytes& engine, const Bytes&) {
         m.scoped.contextEngineId = View(engine);
       },
       true, UsmResult::kMalformed},
      {"negative boots", [](V3Outgoing& m, const Bytes&, const Bytes&) { m.engineBoots = -1; },
       true, UsmResult::kMalformed},
      {"negative msgID", [](V3Outgoing& m, const Bytes&, const Bytes&) { m.header.msgId = -1; },
       true, UsmResult::kMalformed},
      {"msgMaxSize 483", [](V3Outgoing& m, const Bytes&, const Bytes&) { m.header.maxSize = 483; },
       true, UsmResult::kMalformed},
      {"a PDU as long as a datagram",
       [](V3Outgoing& m, const Bytes&, const Bytes& huge) { m.scoped.pdu = View(huge); }, true,
       UsmResult::kNoRoom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    V3Outgoing outgoing;
    outgoing.header = V3Header{1, 65507, kMsgFlagAuth};
    outgoing.engineId = View(engineId);
    outgoing.scoped.pdu = View(pdu);
    c.change(outgoing, longEngine, hugePdu);
    Bytes buffer(70000);
    size_t length = 0;
    EXPECT_EQ(EncodeV3Message(outgoing, c.withKeys ? &authOnly : nullptr, buffer.data(),
                              buffer.size(), &length),
              c.expected);
  }
}

// Messages of this side's writing, then changed where a peer or an attacker could.
struct Keyed {
  UsmUserKeys keys;
  Bytes engineId = Hex("80001f888059dc486145a26322");
  Bytes pdu = Hex("a0 0e 02 04 12345678 02 01 00 02 01 00 30 00");
  Bytes buffer = Bytes(1500);
  size_t length = 0;
  V3Message message;

  UsmResult Make(Protocols protocols) {
    UsmResult result = MakeKeys(protocols.auth, protocols.priv, "authpassphrase", "privpassphrase",
                                View(engineId), &keys);
    if (result != UsmResult::kOk) return result;
    V3Outgoing outgoing;
    outgoing.header = V3Header{5, 1500, FlagsFor(protocols)};
    outgoing.engineId = View(engineId);
    outgoing.engineBoots = 3;
    outgoing.engineTime = 4000;
    outgoing.scoped = ScopedPdu{View(engineId), ByteView{}, View(pdu)};
    outgoing.salt = 99;
    result = EncodeV3Message(outgoing, &keys, buffer.data(), buffer.size(), &length);
    if (result != UsmResult::kOk) return result;
    return DecodeV3Message(buffer.data(), length, &message);
  }
};

TEST(UsmMessageTest, ADigestThatDoesNotVerifyIsNeverTaken) {
  Keyed keyed;
  ASSERT_EQ(keyed.Make({AuthProtocol::kSha256, PrivProtocol::kNone}), UsmResult::kOk);
  ASSERT_EQ(VerifyV3Message(keyed.keys, keyed.buffer.data(), keyed.length, keyed.message),
            UsmResult::kOk);
  // authParameters of other lengths, cut from or grown over the real digest.
  for (size_t size : {size_t{0}, size_t{12}, size_t{23}, size_t{25}}) {
    SCOPED_TRACE(size);
    V3Message changed = keyed.message;
    changed.security.authParameters.size = size;
    EXPECT_EQ(VerifyV3Message(keyed.keys, keyed.buffer.data(), keyed.length, changed),
              UsmResult::kWrongDigest);
  }
  // Another user's key for the same protocol.
  UsmUserKeys other;
  ASSERT_EQ(MakeKeys(AuthProtocol::kSha256, PrivProtocol::kNone, "otherpassphrase", "",
                     View(keyed.engineId), &other),
            UsmResult::kOk);
  EXPECT_EQ(VerifyV3Message(other, keyed.buffer.data(), keyed.length, keyed.message),
            UsmResult::kWrongDigest);
  // A message that claims no authentication, and keys that have none.
  V3Message unauthenticated = keyed.message;
  unauthenticated.header.flags = kMsgFlagReportable;
  EXPECT_EQ(VerifyV3Message(keyed.keys, keyed.buffer.data(), keyed.length, unauthenticated),
            UsmResult::kUnsupportedSecurityLevel);
  UsmUserKeys none;
  EXPECT_EQ(VerifyV3Message(none, keyed.buffer.data(), keyed.length, keyed.message),
            UsmResult::kUnsupportedSecurityLevel);
  // Parameters that do not lie in the bytes given are not read.
  const Bytes elsewhere(24, 0);
  V3Message outside = keyed.message;
  outside.security.authParameters = View(elsewhere);
  EXPECT_EQ(VerifyV3Message(keyed.keys, keyed.buffer.data(), keyed.length, outside),
            UsmResult::kMalformed);
}

TEST(UsmMessageTest, AScopedPduThatDoesNotDecryptIsADecryptionError) {
  for (PrivProtocol priv :
       {PrivProtocol::kDes, PrivProtocol::kAes128, PrivProtocol::kAes256Reeder}) {
    SCOPED_TRACE(static_cast<int>(priv));
    if (test::PlatformLacks(TraitsOf(priv).cipher)) continue;
    Keyed keyed;
    ASSERT_EQ(keyed.Make({AuthProtocol::kSha1, priv}), UsmResult::kOk);
    Bytes plaintext(1500);
    ScopedPdu scoped;
    ASSERT_EQ(
        OpenScopedPdu(&keyed.keys, keyed.message, plaintext.data(), plaintext.size(), &scoped),
        UsmResult::kOk);
    const Bytes nine(9, 0);
    const Bytes otherSalt(8, 1);
    const Bytes garbage(32, 0x5A);
    const Bytes twelve(12, 0x5A);
    struct Case {
      const char* name;
      ByteView salt;
      ByteView ciphertext;
    };
    const ByteView salt = keyed.message.security.privParameters;
    const ByteView ciphertext = keyed.message.data;
    const Case cases[] = {
        {"privacy parameters of 0 bytes", ByteView{salt.data, 0}, ciphertext},
        {"privacy parameters of 7 bytes", ByteView{salt.data, 7}, ciphertext},
        {"privacy parameters of 9 bytes", View(nine), ciphertext},
        {"no ciphertext", salt, ByteView{ciphertext.data, 0}},
        {"a ciphertext that is not a scopedPDU", salt, View(garbage)},
        {"another salt", View(otherSalt), ciphertext},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      V3Message changed = keyed.message;
      changed.security.privParameters = c.salt;
      changed.data = c.ciphertext;
      EXPECT_EQ(OpenScopedPdu(&keyed.keys, changed, plaintext.data(), plaintext.size(), &scoped),
                UsmResult::kDecryptionError);
    }
    V3Message shortBlock = keyed.message;
    shortBlock.data = View(twelve);
    const UsmResult twelveBytes =
        OpenScopedPdu(&keyed.keys, shortBlock, plaintext.data(), plaintext.size(), &scoped);
    EXPECT_EQ(twelveBytes, UsmResult::kDecryptionError);  // DES cannot take it; AES reads garbage
    EXPECT_EQ(
        OpenScopedPdu(&keyed.keys, keyed.message, plaintext.data(), ciphertext.size - 1, &scoped),
        UsmResult::kNoRoom);
    UsmUserKeys authOnly;
    ASSERT_EQ(MakeKeys(AuthProtocol::kSha1, PrivProtocol::kNone, "authpassphrase", "",
                       View(keyed.engineId), &authOnly),
              UsmResult::kOk);
    EXPECT_EQ(OpenScopedPdu(&authOnly, keyed.message, plaintext.data(), plaintext.size(), &scoped),
              UsmResult::kUnsupportedSecurityLevel);
    EXPECT_EQ(OpenScopedPdu(nullptr, keyed.message, plaintext.data(), plaintext.size(), &scoped),
              UsmResult::kUnsupportedSecurityLevel);
  }
}

TEST(UsmMessageTest, SecurityParametersRoundTripAndTheirSizeIsWhatIsWritten) {
  const Bytes engine32(32, 0x80);
  const Bytes user32(32, 'u');
  const Bytes mac(48, 0xAA);
  const Bytes salt(8, 0x55);
  const Bytes shortEngine = Hex("8000000001");
  const UsmSecurityParameters cases[] = {
      {},  // a discovery request's: all empty
      {View(shortEngine), 1, 2, ByteView{user32.data(), 5}, ByteView{mac.data(), 12}, View(salt)},
      // Long enough for the long length form.
      {View(engine32), kMaxEngineClock, kMaxEngineClock, View(user32), View(mac), View(salt)},
  };
  for (const UsmSecurityParameters& parameters : cases) {
    size_t size = 0;
    ASSERT_TRUE(UsmSecurityParametersSize(parameters, &size));
    Bytes buffer(size);
    BerWriter writer(buffer.data(), buffer.size());
    uint8_t* authAt = nullptr;
    ASSERT_EQ(WriteUsmSecurityParameters(writer, parameters, &authAt), UsmResult::kOk);
    EXPECT_EQ(writer.Length(), size);
    UsmSecurityParameters read;
    ASSERT_EQ(ReadUsmSecurityParameters(BerReader(buffer.data(), buffer.size()), &read),
              UsmResult::kOk);
    EXPECT_EQ(ToHex(ToBytes(read.engineId)), ToHex(ToBytes(parameters.engineId)));
    EXPECT_EQ(read.engineBoots, parameters.engineBoots);
    EXPECT_EQ(read.engineTime, parameters.engineTime);
    EXPECT_EQ(ToHex(ToBytes(read.userName)), ToHex(ToBytes(parameters.userName)));
    EXPECT_EQ(ToHex(ToBytes(read.authParameters)), ToHex(ToBytes(parameters.authParameters)));
    if (parameters.authParameters.size > 0) {
      EXPECT_EQ(read.authParameters.data, authAt);
    }
    EXPECT_EQ(ToHex(ToBytes(read.privParameters)), ToHex(ToBytes(parameters.privParameters)));
    // One byte less of room is refused; so is one byte more after the SEQUENCE.
    BerWriter tight(buffer.data(), buffer.size() - 1);
    EXPECT_EQ(WriteUsmSecurityParameters(tight, parameters, &authAt), UsmResult::kNoRoom);
    Bytes longer = buffer;
    longer.push_back(0);
    EXPECT_EQ(ReadUsmSecurityParameters(BerReader(longer.data(), longer.size()), &read),
              UsmResult::kMalformed);
  }
  UsmSecurityParameters negative;
  negative.engineTime = -1;
  size_t size = 0;
  EXPECT_FALSE(UsmSecurityParametersSize(negative, &size));
}

TEST(UsmMessageTest, TheTimeWindowOfAManager) {
  struct Step {
    const char* name;
    int64_t now;
    int32_t boots;
    int32_t time;
    UsmResult expected;
    int32_t clockBoots;  // the clock after the step
    int32_t clockTime;
  };
  // One engine's clock through a life: learned, behind, ahead, rebooted, replayed.
  const Step steps[] = {
      {"learned from the first authenticated message", 1000, 5, 100, UsmResult::kOk, 5, 100},
      {"the same again later", 1010, 5, 100, UsmResult::kOk, 5, 100},
      {"150 s behind the estimate (110 - 150)", 1010, 5, 0, UsmResult::kOk, 5, 100},
      {"151 s behind it", 1051, 5, 0, UsmResult::kNotInTimeWindow, 5, 100},
      {"ahead: taken as the new time", 1051, 5, 400, UsmResult::kOk, 5, 400},
      {"a replay from before, 160 s behind", 1051, 5, 240, UsmResult::kNotInTimeWindow, 5, 400},
      {"an earlier boots", 1060, 4, 9999, UsmResult::kNotInTimeWindow, 5, 400},
      {"rebooted: a later boots with a small time", 1070, 6, 3, UsmResult::kOk, 6, 3},
      {"boots at its top ends timeliness", 1080, kMaxEngineClock, 3, UsmResult::kNotInTimeWindow,
       kMaxEngineClock, 3},
      {"and nothing comes after", 1090, kMaxEngineClock, 10, UsmResult::kNotInTimeWindow,
       kMaxEngineClock, 10},
      {"a negative time is not a clock", 1090, kMaxEngineClock, -1, UsmResult::kMalformed,
       kMaxEngineClock, 10},
  };
  EngineClock clock;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(AcceptEngineClock(&clock, step.boots, step.time, step.now), step.expected);
    EXPECT_TRUE(clock.known);
    EXPECT_EQ(clock.boots, step.clockBoots);
    EXPECT_EQ(clock.latestReceivedTime, step.clockTime);
  }
}

TEST(UsmMessageTest, TheTimeARequestCarries) {
  EngineClock clock;
  clock.known = true;
  clock.time = 100;
  clock.learnedAtSeconds = 50;
  EXPECT_EQ(EngineTimeNow(clock, 50), 100);
  EXPECT_EQ(EngineTimeNow(clock, 80), 130);
  EXPECT_EQ(EngineTimeNow(clock, 10), 100);  // the local clock went back
  clock.time = kMaxEngineClock - 5;
  EXPECT_EQ(EngineTimeNow(clock, 1000), kMaxEngineClock);
}

TEST(UsmMessageTest, TheKindOfAReport) {
  struct Case {
    std::vector<uint32_t> name;
    UsmResult expected;
  };
  const Case cases[] = {
      {{1, 3, 6, 1, 6, 3, 15, 1, 1, 1, 0}, UsmResult::kUnsupportedSecurityLevel},
      {{1, 3, 6, 1, 6, 3, 15, 1, 1, 2, 0}, UsmResult::kNotInTimeWindow},
      {{1, 3, 6, 1, 6, 3, 15, 1, 1, 3, 0}, UsmResult::kUnknownUserName},
      {{1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0}, UsmResult::kUnknownEngineId},
      {{1, 3, 6, 1, 6, 3, 15, 1, 1, 5, 0}, UsmResult::kWrongDigest},
      {{1, 3, 6, 1, 6, 3, 15, 1, 1, 6, 0}, UsmResult::kDecryptionError},
      {{1, 3, 6, 1, 6, 3, 11, 2, 1, 1, 0}, UsmResult::kUnknownSecurityModel},
      {{1, 3, 6, 1, 6, 3, 11, 2, 1, 2, 0}, UsmResult::kInvalidFlags},
      {{1, 3, 6, 1, 6, 3, 11, 2, 1, 3, 0}, UsmResult::kOtherReport},  // snmpUnknownPDUHandlers
      {{1, 3, 6, 1, 6, 3, 12, 1, 5, 0}, UsmResult::kOtherReport},     // snmpUnknownContexts
      {{1, 3, 6, 1, 6, 3, 15, 1, 1, 0, 0}, UsmResult::kOtherReport},
      {{1, 3, 6, 1, 6, 3, 15, 1, 1, 7, 0}, UsmResult::kOtherReport},
      {{1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 1}, UsmResult::kOtherReport},
      {{1, 3, 6, 1, 6, 3, 15, 1, 1, 4}, UsmResult::kOtherReport},
      {{1, 3, 6, 1, 6, 3, 15, 1, 2, 4, 0}, UsmResult::kOtherReport},
      {{}, UsmResult::kOtherReport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::OidText(c.name));
    EXPECT_EQ(ReportKind(c.name.data(), c.name.size()), c.expected);
  }
}

TEST(UsmMessageTest, AnAnswerMatchesItsRequestsEngineUserAndLevel) {
  const Bytes engine = Hex("80001f888059dc486145a26322");
  const Bytes otherEngine = Hex("80001f888059dc486145a26323");
  const Bytes user = Text("alice");
  const Bytes otherUser = Text("alicf");
  V3Outgoing request;
  request.header.flags = kMsgFlagAuth | kMsgFlagPriv | kMsgFlagReportable;
  request.engineId = View(engine);
  request.userName = View(user);
  struct Case {
    const char* name;
    const Bytes* engineId;
    const Bytes* userName;
    uint8_t flags;
    UsmResult expected;
  };
  const Case cases[] = {
      {"the same", &engine, &user, kMsgFlagAuth | kMsgFlagPriv, UsmResult::kOk},
      {"another engine", &otherEngine, &user, kMsgFlagAuth | kMsgFlagPriv,
       UsmResult::kUnknownEngineId},
      {"another user", &engine, &otherUser, kMsgFlagAuth | kMsgFlagPriv,
       UsmResult::kUnknownUserName},
      {"in clear", &engine, &user, kMsgFlagAuth, UsmResult::kUnsupportedSecurityLevel},
      {"unauthenticated", &engine, &user, 0, UsmResult::kUnsupportedSecurityLevel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    V3Message answer;
    answer.header.flags = c.flags;
    answer.security.engineId = View(*c.engineId);
    answer.security.userName = View(*c.userName);
    EXPECT_EQ(CheckAnswerSecurity(answer, request), c.expected);
  }
}

}  // namespace
}  // namespace ondrix
