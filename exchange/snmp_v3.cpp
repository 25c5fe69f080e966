// SPDX-License-Identifier: MIT
// An SNMPv3 session's own state, and the setters that fill it.
#include "exchange/snmp_v3.h"

#include <cstring>
#include <string_view>

#include "codec/usm_keys.h"
#include "exchange/snmp_session.h"

namespace ondrix {

bool ShortBytes::Assign(const uint8_t* data, size_t count) {
  if (count > sizeof(bytes) || (count > 0 && data == nullptr)) return false;
  if (count > 0) std::memcpy(bytes, data, count);
  size = count;
  return true;
}

bool ReadHexBytes(const char* text, ShortBytes* out) {
  if (text == nullptr || *text == '\0') return out->Assign(nullptr, 0);
  // The one reader of hexadecimal text, the localized keys'.
  SecretKey bytes;
  return KeyFromHex(text, &bytes) == UsmResult::kOk && out->Assign(bytes.Bytes(), bytes.Size());
}

SnmpV3State::SnmpV3State() {
  uint8_t start[4] = {};
  // A msgID need only differ from the last few; a failed random source starts from 0.
  if (RandomBytes(start, sizeof(start))) {
    nextMsgId = static_cast<int32_t>((static_cast<uint32_t>(start[0]) << 24 | start[1] << 16 |
                                      start[2] << 8 | start[3]) & 0x7FFFFFFFu);
  }
}

int32_t SnmpV3State::TakeMsgId() {
  const int32_t msgId = nextMsgId;
  nextMsgId = msgId == kMaxEngineClock ? 0 : msgId + 1;
  return msgId;
}

UsmEngine& SnmpV3State::EngineFor(const std::string& agent) {
  UsmEngine& engine = engines.For(agent);
  if (toldEngineId.size > 0) {
    const bool same = engine.told && engine.idBytes == toldEngineId.size &&
                      std::memcmp(engine.id, toldEngineId.bytes, toldEngineId.size) == 0;
    if (!same && engine.SetId(toldEngineId.View())) engine.told = true;
  } else if (engine.told) {
    engine.Forget();  // discovered from now on
  }
  return engine;
}

SnmpV3State& SnmpSession::V3() {
  if (v3 == nullptr) v3 = std::make_unique<SnmpV3State>();
  return *v3;
}

int32_t SnmpSession::SetSecurity(const char* user, int32_t level, int32_t authProtocol,
                                 const char* authPassphrase, int32_t privProtocol,
                                 const char* privPassphrase) {
  UsmUser& held = V3().user;
  held.Clear();
  const bool localized = (authProtocol & ONDRIX_LOCALIZED_KEYS) != 0;
  const int32_t auth = authProtocol & ~ONDRIX_LOCALIZED_KEYS;
  const std::string_view name = user != nullptr ? user : "";
  if (name.empty() || level < ONDRIX_NO_AUTH_NO_PRIV || level > ONDRIX_AUTH_PRIV || auth < 0 ||
      auth > kLastAuthProtocol || privProtocol < 0 || privProtocol > kLastPrivProtocol) {
    return ONDRIX_V3_BAD_SETTING;
  }
  UsmUserSettings settings;
  settings.name = name;
  settings.level = static_cast<SecurityLevel>(level);
  settings.auth = static_cast<AuthProtocol>(auth);
  settings.authSecret = authPassphrase != nullptr ? authPassphrase : "";
  settings.priv = static_cast<PrivProtocol>(privProtocol);
  settings.privSecret = privPassphrase != nullptr ? privPassphrase : "";
  settings.localizedKeys = localized;
  switch (held.Configure(settings)) {
    case UsmResult::kOk: return ONDRIX_OK;
    case UsmResult::kPassphraseTooShort: return ONDRIX_V3_PASSPHRASE_TOO_SHORT;
    case UsmResult::kUnsupportedSecurityLevel: return ONDRIX_USM_UNSUPPORTED_SECURITY_LEVEL;
    case UsmResult::kCryptoUnavailable: return ONDRIX_V3_CRYPTO_UNAVAILABLE;
    case UsmResult::kCryptoFailed: return ONDRIX_V3_CRYPTO_FAILED;
    default: return ONDRIX_V3_BAD_SETTING;
  }
}

int32_t SnmpSession::SetContext(const char* contextName, const char* contextEngineId) {
  const size_t nameBytes = contextName != nullptr ? std::strlen(contextName) : 0;
  ShortBytes name;
  ShortBytes engineId;
  if (!name.Assign(reinterpret_cast<const uint8_t*>(contextName), nameBytes) ||
      !ReadHexBytes(contextEngineId, &engineId)) {
    return ONDRIX_V3_BAD_SETTING;
  }
  V3().contextName = name;
  V3().contextEngineId = engineId;
  return ONDRIX_OK;
}

int32_t SnmpSession::SetEngineId(const char* engineId) {
  ShortBytes told;
  if (!ReadHexBytes(engineId, &told) || (told.size > 0 && told.size < kMinEngineIdBytes)) {
    return ONDRIX_V3_BAD_SETTING;
  }
  V3().toldEngineId = told;
  return ONDRIX_OK;
}

}  // namespace ondrix
