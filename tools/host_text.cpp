// SPDX-License-Identifier: MIT
// The C surface of the command's texts (host_text.h): the same name table, the same lines
// and the same Set records as the command, for hosts that cannot link C++.
#include "host_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "mib_names.h"
#include "mib_selection.h"
#include "set_value.h"
#include "value_text.h"

struct OndrixText {
  std::string text;  // the table's lines, which names points into
  std::string warnings;
  std::unique_ptr<ondrix::tool::MibNames> names;
};

namespace {

using ondrix::tool::OidComponents;

int32_t Written(const std::string& text, char* out, int32_t size) {
  if (out != nullptr && size > 0) {
    const size_t count = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
  }
  return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

OidComponents Components(const uint32_t* oid, int32_t count) {
  if (oid == nullptr || count <= 0) return {};
  return OidComponents(oid, oid + count);
}

bool Options(const char* letters, ondrix::tool::OutputOptions* out) {
  std::string ignored;
  return ondrix::tool::ParseOutputOptions(letters != nullptr ? letters : "", out, &ignored);
}

template <typename Work>
auto Guarded(Work work, decltype(work()) failed) noexcept -> decltype(work()) {
  try {
    return work();
  } catch (...) {
    return failed;
  }
}

}  // namespace

extern "C" {

OndrixText* OndrixTextOpen(const char* modules, const char* directories) {
  using namespace ondrix::tool;
  return Guarded(
      [&]() -> OndrixText* {
        std::vector<std::string> args;
        if (modules != nullptr) args.insert(args.end(), {"-m", modules});
        if (directories != nullptr) args.insert(args.end(), {"-M", directories});
        const MibSelection selection =
            ReadMibSelection(args, std::getenv("MIBS"), std::getenv("MIBDIRS"));
        // net-snmp's own modules come first, as in the command.
        const std::string builtIn =
            std::string(MibNames::NetSnmpText()) + std::string(MibNames::BuiltInText());
        MibTableText table = BuildMibTable(selection, builtIn, DefaultImportDirectories());
        auto opened = std::make_unique<OndrixText>();
        opened->text = std::move(table.text);
        for (const auto& warning : table.warnings) opened->warnings += warning + "\n";
        opened->names = std::make_unique<MibNames>(opened->text);
        return opened.release();
      },
      nullptr);
}

void OndrixTextClose(OndrixText* table) { delete table; }

const char* OndrixTextWarnings(const OndrixText* table) {
  return table != nullptr ? table->warnings.c_str() : "";
}

int32_t OndrixTextResolve(const OndrixText* table, const char* text, uint32_t* out,
                          int32_t capacity, char* error, int32_t errorSize) {
  if (table == nullptr || text == nullptr) return -1;
  return Guarded(
      [&]() -> int32_t {
        OidComponents oid;
        std::string why;
        if (!table->names->Resolve(text, &oid, &why)) {
          Written(why, error, errorSize);
          return -1;
        }
        if (out != nullptr && capacity > 0) {
          std::copy_n(oid.begin(), std::min<size_t>(oid.size(), capacity), out);
        }
        return static_cast<int32_t>(oid.size());
      },
      -1);
}

int32_t OndrixTextName(const OndrixText* table, const uint32_t* oid, int32_t count,
                       const char* letters, char* out, int32_t size) {
  ondrix::tool::OutputOptions options;
  if (table == nullptr || !Options(letters, &options)) return -1;
  return Guarded(
      [&]() {
        return Written(table->names->Text(Components(oid, count), options.Naming()), out, size);
      },
      -1);
}

int32_t OndrixTextLine(const OndrixText* table, const uint32_t* oid, int32_t count, int32_t type,
                       int32_t integer, const char* bytes, int32_t length, const char* letters,
                       char* out, int32_t size) {
  ondrix::tool::OutputOptions options;
  if (table == nullptr || !Options(letters, &options)) return -1;
  return Guarded(
      [&]() {
        ondrix::tool::Binding binding;
        binding.oid = Components(oid, count);
        binding.oidText = ondrix::tool::OidText(binding.oid);
        binding.type = type;
        binding.integer = integer;
        if (bytes != nullptr && length > 0) binding.bytes.assign(bytes, length);
        return Written(ondrix::tool::BindingLine(binding, *table->names, options), out, size);
      },
      -1);
}

int32_t OndrixTextSetRecord(const OndrixText* table, const char* oid, const char* letter,
                            const char* value, OidMess* record, char* error, int32_t errorSize) {
  if (table == nullptr || oid == nullptr || letter == nullptr || value == nullptr ||
      record == nullptr) {
    return 0;
  }
  return Guarded(
      [&]() {
        std::string why;
        OidMess built{};
        if (!ondrix::tool::ParseSetValue(oid, letter, value, *table->names, &built, &why)) {
          Written(why, error, errorSize);
          return 0;
        }
        *record = built;
        return 1;
      },
      0);
}

int32_t OndrixTextSyntaxType(const OndrixText* table, const uint32_t* oid, int32_t count) {
  if (table == nullptr) return 0;
  return Guarded(
      [&]() -> int32_t {
        const OidComponents components = Components(oid, count);
        size_t matched = 0;
        const ondrix::tool::MibObject* object = table->names->Longest(components, &matched);
        if (object == nullptr || matched == components.size() ||
            (object->kind != "scalar" && !object->IsColumn())) {
          return 0;
        }
        return ondrix::tool::SyntaxType(object->syntax);
      },
      0);
}

}  // extern "C"
