// SPDX-License-Identifier: MIT
// The captured SNMP datagrams of tests/captures/ and what its manifest.tsv says of each
// (read with an independent dissector): one set of real and malformed inputs for the
// decoder tests, the hostile-input tests and the fuzz targets' seeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondrix::test {

struct Capture {
  std::string file;     // below tests/captures/, e.g. "responses/zeek__snmpv1_get__f00008.bin"
  std::string pduType;  // "GetResponse", "Trap", ...; what the dissector made of the rest
  std::optional<int32_t> requestId;  // none where the PDU carries none or was not read
  std::optional<int32_t> bindings;
  std::vector<uint8_t> bytes;  // the UDP payload, unchanged
};

// Every capture the manifest lists, in its order, each file's size checked against the
// manifest. Empty, with why set, when the manifest or a file it lists cannot be read, a
// size differs, or a datagram in the folder is missing from the manifest.
std::vector<Capture> ReadCaptures(std::string* why);

// The bytes of one capture (file as in Capture::file); empty when it cannot be read.
std::vector<uint8_t> ReadCaptureBytes(const std::string& file);

}  // namespace ondrix::test
