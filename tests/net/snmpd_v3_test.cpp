// SPDX-License-Identifier: MIT
// SNMPv3 against a real agent: net-snmp's snmpd on 127.0.0.1:161 inside the test's own
// network namespace, with one user for each pair of protocols it has (createUser in its
// own configuration), read through the exports and, object by object, by net-snmp's
// snmpget and snmpwalk with the same user. Wrong passphrases, users and levels give the
// library's named result where net-snmp's tools give their message.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "export_session.h"
#include "mib_table.h"
#include "ondrix.h"
#include "snmpd_suite.h"

namespace ondrix::test {
namespace {

const char kAgent[] = "127.0.0.1";

struct V3User {
  const char* name;
  int32_t level;
  int32_t auth;
  const char* authName;  // as net-snmp names it
  int32_t priv;
  const char* privName;
  bool writes;
};

const V3User kUsers[] = {
    {"md5des", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, "MD5", ONDRIX_PRIV_DES, "DES", false},
    {"shaaes", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA, "SHA", ONDRIX_PRIV_AES, "AES", true},
    {"sha224aes192", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA224, "SHA-224", ONDRIX_PRIV_AES192,
     "AES-192", false},
    {"sha256aes256", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA256, "SHA-256", ONDRIX_PRIV_AES256,
     "AES-256", false},
    {"sha384aes", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA384, "SHA-384", ONDRIX_PRIV_AES, "AES", false},
    {"sha512aes256", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA512, "SHA-512", ONDRIX_PRIV_AES256,
     "AES-256", false},
    {"sha256auth", ONDRIX_AUTH_NO_PRIV, ONDRIX_AUTH_SHA256, "SHA-256", ONDRIX_PRIV_NONE, "", false},
    {"plain", ONDRIX_NO_AUTH_NO_PRIV, ONDRIX_AUTH_NONE, "", ONDRIX_PRIV_NONE, "", false},
};

std::string AuthPassphrase(const V3User& user) { return std::string("auth-") + user.name; }
std::string PrivPassphrase(const V3User& user) { return std::string("priv-") + user.name; }

const char* LevelName(int32_t level) {
  return level == ONDRIX_AUTH_PRIV ? "authPriv"
                                   : (level == ONDRIX_AUTH_NO_PRIV ? "authNoPriv" : "noAuthNoPriv");
}

// snmpd's lines for the users: createUser and their access.
std::string UserConfiguration() {
  std::ostringstream lines;
  for (const V3User& user : kUsers) {
    lines << "createUser " << user.name;
    if (user.auth != ONDRIX_AUTH_NONE) lines << " " << user.authName << " " << AuthPassphrase(user);
    if (user.priv != ONDRIX_PRIV_NONE) lines << " " << user.privName << " " << PrivPassphrase(user);
    const char* least = user.level == ONDRIX_AUTH_PRIV
                            ? "priv"
                            : (user.level == ONDRIX_AUTH_NO_PRIV ? "auth" : "noauth");
    lines << "\n" << (user.writes ? "rwuser " : "rouser ") << user.name << " " << least << "\n";
  }
  return lines.str();
}

// net-snmp's options for the user, at level (the user's own unless given).
std::vector<std::string> ToolOptions(const V3User& user, int32_t level,
                                     const std::string& authPassphrase) {
  std::vector<std::string> options = {"-v3", "-l", LevelName(level), "-u", user.name,
                                      "-t", "2", "-r", "1"};
  if (level != ONDRIX_NO_AUTH_NO_PRIV) {
    options.insert(options.end(), {"-a", user.authName, "-A", authPassphrase});
  }
  if (level == ONDRIX_AUTH_PRIV) {
    options.insert(options.end(), {"-x", user.privName, "-X", PrivPassphrase(user)});
  }
  return options;
}

ProgramRun Tool(const std::string& tool, const V3User& user, std::vector<std::string> arguments,
                int32_t level = 0, const std::string& authPassphrase = "") {
  std::vector<std::string> argv = {tool};
  const std::vector<std::string> options =
      ToolOptions(user, level != 0 ? level : user.level,
                  authPassphrase.empty() ? AuthPassphrase(user) : authPassphrase);
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunNetSnmpTool(argv);
}

// A session of the user through the exports.
std::unique_ptr<ExportSession> SessionOf(const V3User& user, int32_t operation,
                                         const std::string& authPassphrase = "",
                                         int32_t level = 0) {
  auto session = std::make_unique<ExportSession>("", operation);
  EXPECT_EQ(SetVersion(ONDRIX_SNMP_V3, session->handle()), 1);
  EXPECT_EQ(SetSecurity(user.name, level != 0 ? level : user.level, user.auth,
                        (authPassphrase.empty() ? AuthPassphrase(user) : authPassphrase).c_str(),
                        user.priv, PrivPassphrase(user).c_str(), session->handle()),
            ONDRIX_OK);
  return session;
}

class SnmpdV3 : public SnmpdSuite<SnmpdV3> {
 public:
  static std::unique_ptr<SnmpdAgent> MakeAgent() {
    auto agent = std::make_unique<SnmpdAgent>();
    agent->AddConfiguration(UserConfiguration());
    return agent;
  }
};

// Every user reads sysDescr.0, sysName.0 and sysLocation.0 as snmpget reads them, the
// discovery once: a QuickLoad and a second Load after it send one message each.
TEST_F(SnmpdV3, EveryUserGetsWhatSnmpgetGets) {
  for (const V3User& user : kUsers) {
    SCOPED_TRACE(user.name);
    const ProgramRun expected =
        Tool("snmpget", user, {"-Oqv", kAgent, kSysDescr, kSysName, kSysLocation});
    ASSERT_EQ(expected.exitStatus, 0) << expected.err;
    std::vector<std::string> lines;
    std::istringstream split(expected.out);
    for (std::string line; std::getline(split, line);) lines.push_back(Unquoted(line));
    ASSERT_EQ(lines.size(), 3u) << expected.out;

    auto session = SessionOf(user, ONDRIX_GET);
    for (const char* oid : {kSysDescr, kSysName, kSysLocation}) session->Add(oid);
    ASSERT_EQ(Load(session->handle()), ONDRIX_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(session->Text(i), lines[static_cast<size_t>(i)]);
    EXPECT_EQ(session->Text(2), SnmpdAgent::kLocation);
    ASSERT_EQ(QuickLoad(session->handle()), ONDRIX_OK);
    ASSERT_EQ(Load(session->handle()), ONDRIX_OK);
    EXPECT_EQ(session->Text(0), lines[0]);
  }
}

// A GetNext walk of the system group and a GetBulk of it: the objects snmpwalk shows, in
// its order.
TEST_F(SnmpdV3, WalksAndBulksAsSnmpwalk) {
  const V3User& user = kUsers[3];  // SHA-256, AES-256
  const ProgramRun walk = Tool("snmpwalk", user, {"-On", "-Oq", kAgent, kSystemGroup});
  ASSERT_EQ(walk.exitStatus, 0) << walk.err;
  std::vector<std::string> names;
  std::istringstream split(walk.out);
  for (std::string line; std::getline(split, line);) {
    if (!line.empty() && line[0] == '.') names.push_back(line.substr(1, line.find(' ') - 1));
  }
  ASSERT_GE(names.size(), 7u);

  auto next = SessionOf(user, ONDRIX_GET_NEXT);
  std::vector<std::string> walked;
  std::string at = kSystemGroup;
  for (int step = 0; step < 200; ++step) {
    OidMessClear(next->handle());
    next->Add(at);
    ASSERT_EQ(Load(next->handle()), ONDRIX_OK) << "after " << at;
    at = next->Value(0).oid;
    if (at.rfind(std::string(kSystemGroup) + ".", 0) != 0) break;
    walked.push_back(at);
  }
  EXPECT_EQ(walked, names);

  auto bulk = SessionOf(user, ONDRIX_GET_BULK);
  ASSERT_EQ(SetBulk(0, static_cast<int32_t>(names.size()), bulk->handle()), 1);
  bulk->Add(kSystemGroup);
  ASSERT_EQ(Load(bulk->handle()), ONDRIX_OK);
  ASSERT_EQ(GetValueCount(bulk->handle()), static_cast<int32_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(bulk->Value(static_cast<int32_t>(i)).oid, names[i]);
  }
}

// A Set of sysContact.0 by the user that may write, read back by snmpget; a user that
// may only read gets the agent's error-status.
TEST_F(SnmpdV3, SetAndReadBack) {
  const V3User& writer = kUsers[1];
  const std::string contact = "ondrix-v3@example.net";
  auto set = SessionOf(writer, ONDRIX_SET);
  set->Add(kSysContact, ONDRIX_OCTET_STRING, contact);
  ASSERT_EQ(Load(set->handle()), ONDRIX_OK);
  const ProgramRun read = Tool("snmpget", writer, {"-Oqv", kAgent, kSysContact});
  ASSERT_EQ(read.exitStatus, 0) << read.err;
  EXPECT_EQ(Unquoted(read.out), contact);

  auto readOnly = SessionOf(kUsers[3], ONDRIX_SET);
  readOnly->Add(kSysContact, ONDRIX_OCTET_STRING, "not allowed");
  EXPECT_EQ(Load(readOnly->handle()), ONDRIX_ERROR_STATUS_NO_ACCESS);
}

// What net-snmp's tools say, and the library's result, for the same mistake.
TEST_F(SnmpdV3, WrongPassphraseUserAndLevel) {
  const V3User& user = kUsers[1];
  const struct {
    const char* name;
    V3User user;
    int32_t level;
    std::string authPassphrase;
    int32_t expected;
    const char* toolSays;
  } cases[] = {
      {"a wrong passphrase", user, 0, "not-the-passphrase", ONDRIX_USM_WRONG_DIGEST,
       "Authentication failure (incorrect password, community or key)"},
      {"an unknown user",
       V3User{"nobody", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA, "SHA", ONDRIX_PRIV_AES, "AES", false},
       0, "auth-nobody", ONDRIX_USM_UNKNOWN_USER_NAME, "Unknown user name"},
      {"a level above the user's", kUsers[6], ONDRIX_AUTH_PRIV, "",
       ONDRIX_USM_UNSUPPORTED_SECURITY_LEVEL, "Unsupported security level"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    V3User asked = c.user;
    if (c.level == ONDRIX_AUTH_PRIV && asked.priv == ONDRIX_PRIV_NONE) {
      asked.priv = ONDRIX_PRIV_AES;
      asked.privName = "AES";
    }
    const ProgramRun tool = Tool("snmpget", asked, {kAgent, kSysName}, c.level, c.authPassphrase);
    EXPECT_NE(tool.exitStatus, 0);
    EXPECT_NE(tool.err.find(c.toolSays), std::string::npos) << tool.err;
    auto session = SessionOf(asked, ONDRIX_GET, c.authPassphrase, c.level);
    session->Add(kSysName);
    SetWaitTime(1, 0, session->handle());
    EXPECT_EQ(Load(session->handle()), c.expected);
  }
}

}  // namespace
}  // namespace ondrix::test
