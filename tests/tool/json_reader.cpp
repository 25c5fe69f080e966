// SPDX-License-Identifier: MIT
#include "json_reader.h"

#include <cstdlib>

namespace ondrix::test {
namespace {

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  bool ReadDocument(JsonValue* out) {
    SkipSpace();
    if (!ReadValue(out, 0)) return false;
    SkipSpace();
    return position_ == text_.size();
  }

 private:
  static constexpr int kMaxDepth = 64;

  bool AtEnd() const { return position_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[position_]; }

  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
      ++position_;
    }
  }

  bool Literal(const char* word) {
    const std::string expected = word;
    if (text_.compare(position_, expected.size(), expected) != 0) return false;
    position_ += expected.size();
    return true;
  }

  bool ReadValue(JsonValue* out, int depth) {
    if (depth > kMaxDepth) return false;
    switch (Peek()) {
      case '{': return ReadObject(out, depth);
      case '[': return ReadArray(out, depth);
      case '"': out->kind = JsonValue::Kind::kString; return ReadString(&out->text);
      case 't': out->kind = JsonValue::Kind::kBool; out->boolean = true; return Literal("true");
      case 'f': out->kind = JsonValue::Kind::kBool; return Literal("false");
      case 'n': out->kind = JsonValue::Kind::kNull; return Literal("null");
      default: return ReadNumber(out);
    }
  }

  bool ReadObject(JsonValue* out, int depth) {
    out->kind = JsonValue::Kind::kObject;
    ++position_;
    SkipSpace();
    if (Peek() == '}') {
      ++position_;
      return true;
    }
    for (;;) {
      SkipSpace();
      std::string name;
      if (Peek() != '"' || !ReadString(&name)) return false;
      SkipSpace();
      if (Peek() != ':') return false;
      ++position_;
      SkipSpace();
      JsonValue value;
      if (!ReadValue(&value, depth + 1)) return false;
      if (!out->members.emplace(name, std::move(value)).second) return false;  // duplicate
      SkipSpace();
      if (Peek() == ',') {
        ++position_;
        continue;
      }
      if (Peek() != '}') return false;
      ++position_;
      return true;
    }
  }

  bool ReadArray(JsonValue* out, int depth) {
    out->kind = JsonValue::Kind::kArray;
    ++position_;
    SkipSpace();
    if (Peek() == ']') {
      ++position_;
      return true;
    }
    for (;;) {
      SkipSpace();
      JsonValue value;
      if (!ReadValue(&value, depth + 1)) return false;
      out->items.push_back(std::move(value));
      SkipSpace();
      if (Peek() == ',') {
        ++position_;
        continue;
      }
      if (Peek() != ']') return false;
      ++position_;
      return true;
    }
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void AppendUtf8(uint32_t code, std::string* out) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | (code >> 6));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xE0 | (code >> 12));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool ReadString(std::string* out) {
    ++position_;
    for (;;) {
      if (AtEnd()) return false;
      const char c = text_[position_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;  // must be escaped
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (AtEnd()) return false;
      const char escape = text_[position_++];
      switch (escape) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          if (position_ + 4 > text_.size()) return false;
          uint32_t code = 0;
          for (int i = 0; i < 4; ++i) {
            const int digit = Hex(text_[position_++]);
            if (digit < 0) return false;
            code = code * 16 + static_cast<uint32_t>(digit);
          }
          AppendUtf8(code, out);
          break;
        }
        default: return false;
      }
    }
  }

  bool ReadNumber(JsonValue* out) {
    const size_t start = position_;
    auto digits = [&] {
      const size_t from = position_;
      while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++position_;
      return position_ > from;
    };
    if (Peek() == '-') ++position_;
    if (Peek() == '0') {
      ++position_;
    } else if (!digits()) {
      return false;
    }
    if (Peek() == '.') {
      ++position_;
      if (!digits()) return false;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++position_;
      if (Peek() == '+' || Peek() == '-') ++position_;
      if (!digits()) return false;
    }
    out->kind = JsonValue::Kind::kNumber;
    out->text = text_.substr(start, position_ - start);
    out->number = std::strtod(out->text.c_str(), nullptr);
    return true;
  }

  const std::string& text_;
  size_t position_ = 0;
};

}  // namespace

std::optional<JsonValue> ReadJson(const std::string& text) {
  JsonValue value;
  Reader reader(text);
  if (!reader.ReadDocument(&value)) return std::nullopt;
  return value;
}

}  // namespace ondrix::test
