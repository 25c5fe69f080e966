// The codec side by side: Ondrix's encoder and decoder on a session against net-snmp's
// snmp_build and snmp_parse, on the exact bytes of bench/messages, with the heap
// allocations of each operation counted around the timed loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bench_support.h"
#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "interface/snmp_session.h"
#include "netsnmp_peer.h"

namespace ondrix::bench {
namespace {

constexpr int32_t kOperationGet = 0;
constexpr int32_t kTransportUdp = 2;
constexpr int32_t kRequestIdOfMessages = 1;

// A session as Load leaves it just before encoding: request-id 1, the bindings counted.
class CodecSession {
 public:
  explicit CodecSession(const std::vector<OidMess>& records)
      : session_("public", kOperationGet, kTransportUdp, kRequestIdOfMessages,
                 PlatformSocketLayer()) {
    session_.SetOidMess(records.data(), static_cast<int32_t>(records.size()));
    session_.bindingCount = static_cast<int32_t>(session_.bindings.size());
  }
  SnmpSession& session() { return session_; }

 private:
  SnmpSession session_;
};

std::vector<OidMess> RecordsOf(const std::string& message) {
  return message == "get10" || message == "resp10" ? Get10Records() : Get1Records();
}

std::vector<netsnmp::Name> NamesOf(const std::vector<OidMess>& records) {
  std::vector<netsnmp::Name> names;
  for (const OidMess& record : records) names.push_back(netsnmp::ParseName(record.oid));
  return names;
}

// Reports the allocations made between construction and Finish, per iteration.
class AllocationWindow {
 public:
  AllocationWindow() : start_(AllocationsSoFar()) {}
  void Finish(benchmark::State& state) const {
    const AllocationCount end = AllocationsSoFar();
    const double iterations = static_cast<double>(state.iterations());
    if (iterations == 0) return;
    state.counters["allocs_per_op"] = static_cast<double>(end.calls - start_.calls) / iterations;
    state.counters["alloc_bytes_per_op"] =
        static_cast<double>(end.bytes - start_.bytes) / iterations;
  }

 private:
  AllocationCount start_;
};

bool SameBytes(benchmark::State& state, const uint8_t* bytes, size_t count,
               const std::vector<uint8_t>& expected, const char* who) {
  if (count == expected.size() && std::memcmp(bytes, expected.data(), count) == 0) return true;
  const std::string message = std::string(who) + " wrote " + Hex(bytes, count) +
                              ", the file holds " + Hex(expected.data(), expected.size());
  state.SkipWithError(message.c_str());
  return false;
}

void OndrixEncode(benchmark::State& state, const std::string& message) {
  const std::vector<uint8_t> expected = ReadMessage(message);
  CodecSession fixture(RecordsOf(message));
  SnmpSession& session = fixture.session();
  BerEncoder encoder;
  uint16_t length = 0;
  if (encoder.EncodeRequest(session, session.requestBuffer, sizeof(session.requestBuffer),
                            &length) != 0 ||
      !SameBytes(state, session.requestBuffer, length, expected, "EncodeRequest")) {
    if (!state.error_occurred()) state.SkipWithError("EncodeRequest refused the bindings");
    return;
  }
  AllocationWindow allocations;
  for (auto _ : state) {
    encoder.EncodeRequest(session, session.requestBuffer, sizeof(session.requestBuffer), &length);
    benchmark::DoNotOptimize(session.requestBuffer);
    benchmark::DoNotOptimize(length);
  }
  allocations.Finish(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

void NetSnmpBuild(benchmark::State& state, const std::string& message) {
  const std::vector<uint8_t> expected = ReadMessage(message);
  netsnmp::ReadyRequest request(NamesOf(RecordsOf(message)));
  const uint8_t* bytes = nullptr;
  size_t count = 0;
  if (!request.Build(&bytes, &count) || !SameBytes(state, bytes, count, expected, "snmp_build")) {
    if (!state.error_occurred()) state.SkipWithError("snmp_build failed");
    return;
  }
  AllocationWindow allocations;
  for (auto _ : state) {
    request.Build(&bytes, &count);
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(count);
  }
  allocations.Finish(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count));
}

// The host's whole road for one request: records in, the message out, the list emptied.
void OndrixHostPath(benchmark::State& state, const std::string& message) {
  const std::vector<uint8_t> expected = ReadMessage(message);
  const std::vector<OidMess> records = RecordsOf(message);
  SnmpSession session("public", kOperationGet, kTransportUdp, kRequestIdOfMessages,
                      PlatformSocketLayer());
  BerEncoder encoder;
  uint16_t length = 0;
  auto once = [&] {
    session.SetOidMess(records.data(), static_cast<int32_t>(records.size()));
    session.bindingCount = static_cast<int32_t>(session.bindings.size());
    const int32_t result = encoder.EncodeRequest(session, session.requestBuffer,
                                                 sizeof(session.requestBuffer), &length);
    session.OidMessClear();
    return result;
  };
  if (once() != 0 || !SameBytes(state, session.requestBuffer, length, expected, "host path")) {
    if (!state.error_occurred()) state.SkipWithError("the host path did not encode");
    return;
  }
  AllocationWindow allocations;
  for (auto _ : state) {
    benchmark::DoNotOptimize(once());
    benchmark::DoNotOptimize(session.requestBuffer);
  }
  allocations.Finish(state);
}

void NetSnmpHostPath(benchmark::State& state, const std::string& message) {
  const std::vector<uint8_t> expected = ReadMessage(message);
  const std::vector<netsnmp::Name> names = NamesOf(RecordsOf(message));
  std::vector<uint8_t> bytes;
  if (netsnmp::CreateAddBuildFree(names, &bytes) == 0 ||
      !SameBytes(state, bytes.data(), bytes.size(), expected, "create+add+build+free")) {
    if (!state.error_occurred()) state.SkipWithError("net-snmp did not build");
    return;
  }
  AllocationWindow allocations;
  for (auto _ : state) benchmark::DoNotOptimize(netsnmp::CreateAddBuildFree(names, nullptr));
  allocations.Finish(state);
}

// What the readback of each message must give: checked once before timing.
bool ReadbackHolds(const std::string& message, const OidMess* records) {
  if (message == "resp10") {
    for (int i = 0; i < 10; ++i) {
      char oid[64];
      std::snprintf(oid, sizeof(oid), "1.3.6.1.2.1.2.2.1.10.%d", i + 1);
      if (std::strcmp(records[i].oid, oid) != 0 || records[i].type != ONDRIX_COUNTER ||
          records[i].length != 1000000000 + i + 1) {
        return false;
      }
    }
    return true;
  }
  if (std::strcmp(records[0].oid, "1.3.6.1.2.1.1.1.0") != 0 ||
      records[0].type != ONDRIX_OCTET_STRING || records[0].length != 200) {
    return false;
  }
  for (int k = 0; k < 200; ++k) {
    if (static_cast<uint8_t>(records[0].value[k]) != 0x20 + k % 95) return false;
  }
  return true;
}

void OndrixDecode(benchmark::State& state, const std::string& message) {
  const std::vector<uint8_t> bytes = ReadMessage(message);
  CodecSession fixture(RecordsOf(message));
  SnmpSession& session = fixture.session();
  std::vector<OidMess> records(session.bindings.size());
  const int32_t count = static_cast<int32_t>(records.size());
  BerDecoder decoder;
  if (bytes.empty() ||
      decoder.DecodeResponse(session, bytes.data(), static_cast<int32_t>(bytes.size())) != 0 ||
      session.GetValuesEx(records.data(), count) != 0 || !ReadbackHolds(message, records.data())) {
    state.SkipWithError("DecodeResponse or its readback did not give the message's values");
    return;
  }
  AllocationWindow allocations;
  for (auto _ : state) {
    decoder.DecodeResponse(session, bytes.data(), static_cast<int32_t>(bytes.size()));
    session.GetValuesEx(records.data(), count);
    benchmark::DoNotOptimize(records.data());
    benchmark::ClobberMemory();
  }
  allocations.Finish(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void NetSnmpParse(benchmark::State& state, const std::string& message) {
  const std::vector<uint8_t> bytes = ReadMessage(message);
  if (bytes.empty() || !netsnmp::ParseAndFree(bytes.data(), bytes.size())) {
    state.SkipWithError("snmp_parse refused the message");
    return;
  }
  AllocationWindow allocations;
  for (auto _ : state) benchmark::DoNotOptimize(netsnmp::ParseAndFree(bytes.data(), bytes.size()));
  allocations.Finish(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

void RegisterCodecBenchmarks() {
  for (const char* message : {"get1", "get10"}) {
    const std::string m = message;
    benchmark::RegisterBenchmark(("encode_" + m + "/ondrix").c_str(), OndrixEncode, m);
    benchmark::RegisterBenchmark(("encode_" + m + "/netsnmp").c_str(), NetSnmpBuild, m);
    benchmark::RegisterBenchmark(("host_path_" + m + "/ondrix").c_str(), OndrixHostPath, m);
    benchmark::RegisterBenchmark(("host_path_" + m + "/netsnmp").c_str(), NetSnmpHostPath, m);
  }
  for (const char* message : {"resp10", "resp1s"}) {
    const std::string m = message;
    benchmark::RegisterBenchmark(("decode_" + m + "/ondrix").c_str(), OndrixDecode, m);
    benchmark::RegisterBenchmark(("decode_" + m + "/netsnmp").c_str(), NetSnmpParse, m);
  }
}

}  // namespace ondrix::bench
