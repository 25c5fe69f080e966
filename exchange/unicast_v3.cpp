// SPDX-License-Identifier: MIT
// The unicast exchange of an SNMPv3 session: the held PDU in each message its request
// needs (a discovery, the request, its resend after a resynchronisation), each datagram
// from the agent read by the request (codec/usm_engine.h), and the answer's PDU decoded
// as every answer is.
#include "codec/ber_decoder.h"
#include "codec/ber_tags.h"
#include "codec/usm_engine.h"
#include "exchange/snmp_session.h"

namespace ondrix {
namespace {

// The most a message adds around its PDU: the header, USM's parameters at their longest
// (engine ID and user of 32 bytes, HMAC-SHA-512's 48, the salt), the scoped PDU's context
// and a DES pad.
constexpr size_t kMessageOverheadBytes = 256;

}  // namespace

// As in every exchange, nothing is taken from the socket before a message goes out: what
// came before it (a late answer or Report to an earlier message, a stray) is read during
// the wait, the sender checked as for every answer and the rest left to the request,
// which drops each datagram of another msgID as a stray.
int32_t SnmpSession::ExchangeV3() {
  // A session told SNMPv3 after a request was held, and given no user since, has none.
  if (v3 == nullptr || !v3->user.Configured()) return kExchangeNotEncoded;
  SnmpV3State& state = *v3;
  ExchangeSocket link;
  const int32_t opened = OpenAgentSocket(&link);
  if (opened != kExchangeOk) return opened;
  const ByteView pdu = state.HeldPdu();
  int32_t pduRequestId = 0;
  if (!BerDecoder::ReadRequestId(state.encodedRequest.Data(), state.heldPduOffset + pdu.size,
                                 &pduRequestId)) {
    return kExchangeNotEncoded;
  }
  UsmEngine& engine = state.EngineFor(agentAddress);
  V3Request request(state.user, engine, V3Context{state.contextEngineId.View(),
                                                 state.contextName.View()},
                    pdu, static_cast<int32_t>(kMaxDatagramSize));
  const size_t room = pdu.size + kMessageOverheadBytes;
  requestBuffer.Reserve(room < kMaxDatagramSize ? room : kMaxDatagramSize);
  for (;;) {
    size_t length = 0;
    const UsmResult written =
        request.Write(state.TakeMsgId(), pduRequestId, SteadySeconds(), requestBuffer.Data(),
                      requestBuffer.Capacity(), &length);
    if (written != UsmResult::kOk) {
      requestLength = 0;
      return UsmResultCode(written);
    }
    requestLength = static_cast<uint16_t>(length);
    bool failed = false;
    SendRequest(link, &failed);
    const int64_t deadline =
        sockets->SteadyMicroseconds() + UnicastWaitLimit().TotalMicroseconds();
    V3Step step = V3Step::kStray;
    UsmResult reason = UsmResult::kOk;
    ScopedPdu scoped;
    while (step == V3Step::kStray) {
      const int32_t received = NextFromAgent(link.socket, link.destination, deadline, &failed);
      if (received < 0) {
        if (link.kept && failed) KeptSocketFor(link.destination.family).Close();
        return kExchangeNoAnswer;
      }
      state.plaintext.Reserve(static_cast<size_t>(received));
      step = request.Read(responseBuffer.Data(), static_cast<size_t>(received), SteadySeconds(),
                          state.plaintext.Data(), state.plaintext.Capacity(), &scoped, &reason);
      if (step == V3Step::kAnswer) {
        const int32_t decoded = DecodeV3Answer(scoped.pdu, pduRequestId);
        // An authentic answer to another request-id is no answer to this one.
        if (decoded != kExchangeNoAnswer) return decoded;
        step = V3Step::kStray;
      }
      if (step == V3Step::kStray && sockets->SteadyMicroseconds() >= deadline) {
        return kExchangeNoAnswer;
      }
    }
    if (step == V3Step::kFailed) return UsmResultCode(reason);
  }
}

// The answer's PDU, read by the decoder from a community message written around it;
// kExchangeNoAnswer when it carries another request-id.
int32_t SnmpSession::DecodeV3Answer(ByteView pdu, int32_t expectedRequestId) {
  SnmpV3State& state = *v3;
  state.answer.Reserve(pdu.size + kMessageOverheadBytes);
  size_t length = 0;
  if (WriteCommunityMessage(pdu, state.answer.Data(), state.answer.Capacity(), &length) !=
      UsmResult::kOk) {
    return kExchangeNotDecoded;
  }
  int32_t answeredRequestId = 0;
  if (BerDecoder::ReadRequestId(state.answer.Data(), length, &answeredRequestId) &&
      answeredRequestId != expectedRequestId) {
    return kExchangeNoAnswer;
  }
  BerDecoder decoder;
  if (decoder.DecodeResponse(*this, state.answer.Data(), static_cast<int32_t>(length)) !=
      kCodecOk) {
    return kExchangeNotDecoded;
  }
  return kExchangeOk;
}

}  // namespace ondrix
