// SPDX-License-Identifier: MIT
// Reading tests/captures/: its manifest.tsv, and the datagram files it lists.
#include "captures.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace ondrix::test {
namespace {

namespace fs = std::filesystem;

// The folder's own notes, which are not captures.
constexpr const char* kManifest = "manifest.tsv";
constexpr const char* kReadme = "README.md";

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

// A whole decimal number that fits 32 bits; nothing for an empty field or any other text.
std::optional<int32_t> Number(const std::string& text) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::vector<uint8_t> ReadCaptureBytes(const std::string& file) {
  std::ifstream in(fs::path(ONDRIX_CAPTURES_DIR) / file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Capture> ReadCaptures(std::string* why) {
  const fs::path root(ONDRIX_CAPTURES_DIR);
  std::ifstream manifest(root / kManifest);
  std::string line;
  if (!std::getline(manifest, line)) {
    *why = "no " + (root / kManifest).string();
    return {};
  }
  // The columns by name, so that the manifest may gain columns.
  const std::vector<std::string> header = Fields(line);
  auto column = [&](const std::string& name) {
    for (size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) return i;
    }
    return header.size();
  };
  const size_t file = column("file"), pduType = column("pdu_type"),
               requestId = column("request_id"), bindings = column("bindings"),
               bytes = column("bytes");
  for (size_t index : {file, pduType, requestId, bindings, bytes}) {
    if (index == header.size()) {
      *why = std::string(kManifest) + " lacks a column: file, pdu_type, request_id, bindings, bytes";
      return {};
    }
  }

  std::vector<Capture> captures;
  std::set<std::string> listed;
  while (std::getline(manifest, line)) {
    if (line.empty()) continue;
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() != header.size()) {
      *why = std::string(kManifest) + ": " + std::to_string(fields.size()) + " fields in " + line;
      return {};
    }
    Capture capture{fields[file], fields[pduType], Number(fields[requestId]),
                    Number(fields[bindings]), ReadCaptureBytes(fields[file])};
    if (Number(fields[bytes]) != static_cast<int32_t>(capture.bytes.size())) {
      *why = capture.file + ": " + std::to_string(capture.bytes.size()) + " bytes read, " +
             fields[bytes] + " in " + kManifest;
      return {};
    }
    listed.insert(capture.file);
    captures.push_back(std::move(capture));
  }
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == kManifest || name == kReadme) continue;
    const std::string relative = fs::relative(entry.path(), root).generic_string();
    if (listed.count(relative) == 0) {
      *why = relative + " is not in " + kManifest;
      return {};
    }
  }
  if (captures.empty()) *why = std::string(kManifest) + " lists no captures";
  return captures;
}

}  // namespace ondrix::test
