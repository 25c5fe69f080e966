// SPDX-License-Identifier: MIT
// The peers' USM vectors of tests/codec/usm_vectors/ (keys.tsv from pysnmp,
// messages.tsv captured from net-snmp and pysnmp; the scripts beside them made them), and
// the protocol names they use, which are net-snmp's with AES192C/AES256C for the Reeder
// key extension.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "codec/usm_keys.h"

namespace ondrix::test {

// The rows of a table, each its tab-separated fields; lines starting with '#' are notes.
inline std::vector<std::vector<std::string>> ReadUsmVectors(const std::string& file) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(std::string(ONDRIX_USM_VECTORS_DIR) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

inline std::optional<AuthProtocol> AuthNamed(const std::string& name) {
  const std::pair<const char*, AuthProtocol> names[] = {
      {"none", AuthProtocol::kNone},      {"MD5", AuthProtocol::kMd5},
      {"SHA", AuthProtocol::kSha1},       {"SHA-224", AuthProtocol::kSha224},
      {"SHA-256", AuthProtocol::kSha256}, {"SHA-384", AuthProtocol::kSha384},
      {"SHA-512", AuthProtocol::kSha512}};
  for (const auto& [text, protocol] : names) {
    if (name == text) return protocol;
  }
  return std::nullopt;
}

inline std::optional<PrivProtocol> PrivNamed(const std::string& name) {
  const std::pair<const char*, PrivProtocol> names[] = {{"none", PrivProtocol::kNone},
                                                        {"-", PrivProtocol::kNone},
                                                        {"DES", PrivProtocol::kDes},
                                                        {"AES", PrivProtocol::kAes128},
                                                        {"AES-192", PrivProtocol::kAes192},
                                                        {"AES-256", PrivProtocol::kAes256},
                                                        {"AES192C", PrivProtocol::kAes192Reeder},
                                                        {"AES256C", PrivProtocol::kAes256Reeder}};
  for (const auto& [text, protocol] : names) {
    if (name == text) return protocol;
  }
  return std::nullopt;
}

}  // namespace ondrix::test
