// SPDX-License-Identifier: MIT
// The command's SNMPv3 options read as net-snmp's tools read them: levels and protocols by every
// name those take, net-snmp's defaults, the passphrases from the command line, a file or the
// environment, and each usage error in net-snmp's words, none with a secret.
#include "snmpv3_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "mib_names.h"

namespace ondrix::tool {
namespace {

// The names are built on the first call and kept in a function-local static, so the tests share
// one table and the reference stays valid until the program ends.
const MibNames& Names() {
  static const MibNames names(MibNames::BuiltInText());
  return names;
}

// get -v 3 -u operator ARGS... 127.0.0.1 1.3.6, read.
bool ParseV3(const std::vector<std::string>& options, Invocation* invocation, std::string* error) {
  // The caller's options land after -u and its value, and the agent and OID close the line. A
  // caller passes options with their values and nothing positional: a bare word among them would
  // come before 127.0.0.1.
  std::vector<std::string> args = {"get", "-v", "3", "-u", "operator"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"127.0.0.1", "1.3.6"});
  return ParseCommandLine(args, Names(), invocation, error);
}

// The variables of the passphrases, unset for the test and put back after it.
class V3CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // A variable that was set is copied into saved_ before unsetenv, because the pointer getenv
    // gives belongs to the environment and may not outlive the change. A variable that was not set
    // leaves no entry. Without the unsetting, a passphrase in the developer's own shell could
    // satisfy a case that expects the error for a lacking one.
    for (const char* name : {kAuthPassphraseVariable, kPrivPassphraseVariable}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      unsetenv(name);
    }
  }
  void TearDown() override {
    // Both are unset first, since a test may have set a variable that did not exist before and so
    // has no entry in saved_. What SetUp saved is then put back, the last argument 1 letting
    // setenv replace a value.
    unsetenv(kAuthPassphraseVariable);
    unsetenv(kPrivPassphraseVariable);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  // Name and value of the variables found set by SetUp, so it holds none, one or two pairs.
  std::vector<std::pair<std::string, std::string>> saved_;
};

// A row gives one option with its value and the three settings the parse must arrive at. Since a
// row changes one setting, the other two columns also show that their defaults were left alone.
TEST_F(V3CommandLine, LevelsAndProtocolsByEveryNameNetSnmpTakes) {
  const struct {
    // Null in the first row, which stands for a line without -l, -a and -x; the loop must test it
    // before it makes a string of it.
    const char* option;
    const char* value;
    int32_t level, auth, priv;
  } cases[] = {
      // Without -l, -a and -x: noAuthNoPriv, MD5 and DES, as net-snmp's tools.
      {nullptr, nullptr, ONDRIX_NO_AUTH_NO_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-l", "noAuthNoPriv", ONDRIX_NO_AUTH_NO_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-l", "NOAUTH", ONDRIX_NO_AUTH_NO_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-l", "nanp", ONDRIX_NO_AUTH_NO_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-l", "1", ONDRIX_NO_AUTH_NO_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-l", "authnopriv", ONDRIX_AUTH_NO_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-l", "anp", ONDRIX_AUTH_NO_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-l", "auth", ONDRIX_AUTH_NO_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-l", "2", ONDRIX_AUTH_NO_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-l", "AuthPriv", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-l", "ap", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-l", "priv", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-l", "3", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-a", "md5", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-a", "SHA", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA, ONDRIX_PRIV_DES},
      {"-a", "sha-1", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA, ONDRIX_PRIV_DES},
      {"-a", "SHA-224", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA224, ONDRIX_PRIV_DES},
      {"-a", "sha256", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA256, ONDRIX_PRIV_DES},
      {"-a", "SHA-384", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA384, ONDRIX_PRIV_DES},
      {"-a", "SHA512", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA512, ONDRIX_PRIV_DES},
      {"-x", "des", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_DES},
      {"-x", "AES", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_AES},
      {"-x", "AES-128", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_AES},
      {"-x", "AES-192", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_AES192},
      {"-x", "aes192", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_AES192},
      {"-x", "AES-256", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_AES256},
      {"-x", "AES256", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_AES256},
      {"-x", "AES192C", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_AES192C},
      {"-x", "aes256c", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_MD5, ONDRIX_PRIV_AES256C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option ? c.option : "") + " " + (c.value ? c.value : ""));
    // Both passphrases are given in each case, because the levels with authentication or privacy
    // are refused without theirs. The noAuthNoPriv rows show that having them does no harm there.
    std::vector<std::string> options = {"-A", "auth-passphrase", "-X", "priv-passphrase"};
    // Rows for -a and -x run at authPriv, and a row for -l must not get a second -l. So {"-a",
    // "SHA"} becomes -A auth-passphrase -X priv-passphrase -l authPriv -a SHA, while {"-l", "2"}
    // gets just its own level and the null row gets nothing more.
    const bool level = c.option != nullptr && std::string(c.option) == "-l";
    if (c.option != nullptr && !level) options.insert(options.end(), {"-l", "authPriv"});
    if (c.option != nullptr) options.insert(options.end(), {c.option, c.value});
    Invocation invocation;
    std::string error;
    ASSERT_TRUE(ParseV3(options, &invocation, &error)) << error;
    EXPECT_EQ(invocation.snmpVersion, ONDRIX_SNMP_V3);
    EXPECT_EQ(invocation.v3.user, "operator");
    EXPECT_EQ(invocation.v3.level, c.level);
    EXPECT_EQ(invocation.v3.auth, c.auth);
    EXPECT_EQ(invocation.v3.priv, c.priv);
  }
}

TEST_F(V3CommandLine, ContextAndEngineIdsAsGiven) {
  Invocation invocation;
  std::string error;
  // One engine ID is written with 0x and one without. Both spellings are accepted and are kept as
  // typed, the prefix included, so code that uses them has to read either form.
  ASSERT_TRUE(ParseV3({"-n", "bridge1", "-e", "0x80001f8880aabbccdd", "-E", "800000020109840301"},
                      &invocation, &error))
      << error;
  EXPECT_EQ(invocation.v3.contextName, "bridge1");
  EXPECT_EQ(invocation.v3.engineId, "0x80001f8880aabbccdd");
  EXPECT_EQ(invocation.v3.contextEngineId, "800000020109840301");
  // No -3k or -3K was given, so the secrets count as passphrases and not as localized keys.
  EXPECT_FALSE(invocation.v3.localizedKeys);
}

// The first of the command line and a file, and then the variable; a file's first line only.
TEST_F(V3CommandLine, PassphrasesFromTheCommandLineAFileOrTheEnvironment) {
  const std::string path = ::testing::TempDir() + "ondrix-v3-passphrase";
  {
    // The inner block closes the stream before the parse opens the file; otherwise the text could
    // still sit in the stream's buffer. Binary mode writes the carriage return as it stands, and
    // the expected "from-the-file" shows that it is cut off together with the newline.
    std::ofstream file(path, std::ios::binary);
    file << "from-the-file\r\nsecond line\n";
  }
  // Both variables stay set through the whole table, so the rows with -A, -X or a file also prove
  // that those win over the environment.
  setenv(kAuthPassphraseVariable, "from-the-environment", 1);
  setenv(kPrivPassphraseVariable, "privacy-from-the-environment", 1);
  // The last row asks for authNoPriv, which does not encrypt: the privacy secret comes out empty
  // although both -X and the variable offer one. The file row gives one option as two words and
  // the other in the form with an equals sign.
  const struct {
    std::vector<std::string> options;
    const char* auth;
    const char* priv;
  } cases[] = {
      {{"-l", "authPriv"}, "from-the-environment", "privacy-from-the-environment"},
      {{"-l", "authPriv", "-A", "from-the-line", "-X", "privacy-line"},
       "from-the-line",
       "privacy-line"},
      {{"-l", "authPriv", "--auth-file", path, "--priv-file=" + path},
       "from-the-file",
       "from-the-file"},
      {{"-l", "authNoPriv", "-X", "unused"}, "from-the-environment", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    Invocation invocation;
    std::string error;
    ASSERT_TRUE(ParseV3(c.options, &invocation, &error)) << error;
    EXPECT_EQ(invocation.v3.authSecret, c.auth);
    EXPECT_EQ(invocation.v3.privSecret, c.priv);
  }
  std::remove(path.c_str());
}

TEST_F(V3CommandLine, LocalizedKeysGoTogether) {
  // 40 hex digits are 20 bytes, the length of a SHA-1 digest, and 32 digits are 16 bytes, the key
  // length of AES-128. One key has the 0x prefix and the other has none, and both are handed on as
  // typed.
  const std::string authKey = "0x" + std::string(40, 'a');
  const std::string privKey = std::string(32, 'b');
  Invocation invocation;
  std::string error;
  ASSERT_TRUE(ParseV3({"-l", "authPriv", "-a", "SHA", "-3k", authKey, "-x", "AES", "-3K", privKey},
                      &invocation, &error))
      << error;
  EXPECT_TRUE(invocation.v3.localizedKeys);
  EXPECT_EQ(invocation.v3.authSecret, authKey);
  EXPECT_EQ(invocation.v3.privSecret, privKey);
  // Without privacy there is nothing for -3K to do, so -3k by itself is a complete set of keys at
  // this level.
  ASSERT_TRUE(ParseV3({"-l", "authNoPriv", "-3k", authKey}, &invocation, &error)) << error;
  EXPECT_TRUE(invocation.v3.localizedKeys);
}

// Each mistake in net-snmp's words where it has them, on one line, and never with the secret that
// was given.
TEST_F(V3CommandLine, UsageErrorsInNetSnmpsWordsWithoutTheSecret) {
  // Both secrets begin with Zq7, the text the loop looks for in the messages, so a message that
  // quotes either from its start is caught. The first is long enough as a passphrase and, not
  // being hex, also serves as a bad key. The second has 6 characters, under the minimum of 8.
  const std::string secret = "Zq7-secret-Passphrase";
  const std::string shortSecret = "Zq7-sh";
  const struct {
    // A whole command line, not just the options as for ParseV3, because some cases need another
    // subcommand, another version or no user. Limits are tried one step outside: a 33-byte user
    // and context name against 32. Engine IDs fail in two ways: "zz" and the three digits of 0x800
    // cannot be read as bytes, while 0x8000 (2 bytes) and 66 digits (33 bytes) can be read but
    // have the wrong length.
    std::vector<std::string> args;
    // A part of the message, searched for anywhere in it, so a case can leave out the wording
    // around it.
    const char* message;
  } cases[] = {
      {{"get", "-u", "operator", "127.0.0.1", "1.3.6"}, "option -u is SNMPv3's: give -v 3"},
      {{"get", "-v", "2c", "-A", secret, "127.0.0.1", "1.3.6"}, "option -A is SNMPv3's: give -v 3"},
      {{"get", "-v", "3", "127.0.0.1", "1.3.6"}, "No securityName specified"},
      {{"bulkwalk", "-v", "3", "127.0.0.1"}, "No securityName specified"},
      {{"discover", "-v", "3", "127.255.255.255", "sysName.0"},
       "discover: with -v 3 takes no OID"},
      {{"discover", "-u", "operator"}, "option -u does not apply to discover"},
      {{"discover", "-v", "3", "-l", "authPriv"}, "option -l does not apply to discover"},
      {{"discover", "-v", "3", "-A", secret}, "option -A does not apply to discover"},
      {{"discover", "-v", "3", "-e", "80001f8804"}, "option -e does not apply to discover"},
      {{"get", "-v", "3", "-u", "", "127.0.0.1", "1.3.6"}, "must be 1 to 32 bytes"},
      {{"get", "-v", "3", "-u", std::string(33, 'u'), "127.0.0.1", "1.3.6"},
       "must be 1 to 32 bytes"},
      {{"get", "-v", "3", "-u", "u", "-n", std::string(33, 'n'), "127.0.0.1", "1.3.6"},
       "must be at most 32 bytes"},
      {{"get", "-v", "3", "-u", "u", "-l", "bogus", "127.0.0.1", "1.3.6"},
       "Invalid security level specified after -3l flag: \"bogus\""},
      {{"get", "-v", "3", "-u", "u", "-a", "SHA-1024", "127.0.0.1", "1.3.6"},
       "Invalid authentication protocol specified after -3a flag: \"SHA-1024\""},
      {{"get", "-v", "3", "-u", "u", "-x", "3DES", "127.0.0.1", "1.3.6"},
       "Invalid privacy protocol specified after -3x flag: \"3DES\""},
      {{"get", "-v", "3", "-u", "u", "-e", "zz", "127.0.0.1", "1.3.6"},
       "Bad engine ID value after -3e flag."},
      {{"get", "-v", "3", "-u", "u", "-e", "0x8000", "127.0.0.1", "1.3.6"},
       "Invalid engine ID value after -e flag."},
      {{"get", "-v", "3", "-u", "u", "-e", std::string(66, 'a'), "127.0.0.1", "1.3.6"},
       "Invalid engine ID value after -e flag."},
      {{"get", "-v", "3", "-u", "u", "-E", "0x800", "127.0.0.1", "1.3.6"},
       "Bad engine ID value after -3E flag."},
      {{"get", "-v", "3", "-u", "u", "-3k", secret, "127.0.0.1", "1.3.6"},
       "Bad key value after -3k flag."},
      {{"get", "-v", "3", "-u", "u", "-l", "ap", "-3K", secret, "127.0.0.1", "1.3.6"},
       "Bad key value after -3K flag."},
      {{"get", "-v", "3", "-u", "u", "-l", "authNoPriv", "127.0.0.1", "1.3.6"},
       "need an authentication passphrase: -A, --auth-file, the variable "
       "ONDRIX_AUTH_PASSPHRASE or -3k"},
      {{"get", "-v", "3", "-u", "u", "-l", "authPriv", "-A", secret, "127.0.0.1", "1.3.6"},
       "authPriv needs a privacy passphrase: -X, --priv-file or the variable "
       "ONDRIX_PRIV_PASSPHRASE"},
      {{"get", "-v", "3", "-u", "u", "-l", "auth", "-A", shortSecret, "127.0.0.1", "1.3.6"},
       "Error generating a key (Ku) from the supplied authentication pass phrase (-A): it is "
       "below the length requirements of the USM (min=8)"},
      {{"get", "-v", "3", "-u", "u", "-l", "priv", "-A", secret, "-X", shortSecret, "127.0.0.1",
        "1.3.6"},
       "from the supplied privacy pass phrase (-X): it is below the length requirements"},
      {{"get", "-v", "3", "-u", "u", "-l", "auth", "-A", secret, "--auth-file", "/nonexistent",
        "127.0.0.1", "1.3.6"},
       "give the authentication passphrase once: -A or --auth-file, not both"},
      {{"get", "-v", "3", "-u", "u", "-l", "auth", "--auth-file", "/nonexistent/file", "127.0.0.1",
        "1.3.6"},
       "cannot read \"/nonexistent/"},
      {{"get", "-v", "3", "-u", "u", "-l", "auth", "-A", secret, "-3k", "0x0011", "127.0.0.1",
        "1.3.6"},
       "give -3k or an authentication passphrase, not both"},
      {{"get", "-v", "3", "-u", "u", "-l", "priv", "-A", secret, "-3K", "0x0011", "127.0.0.1",
        "1.3.6"},
       "-3K needs -3k"},
      {{"get", "-v", "3", "-u", "u", "-l", "priv", "-3K", "0x0011", "127.0.0.1", "1.3.6"},
       "-3K needs -3k"},
      {{"get", "-v", "3", "-u", "u", "-l", "priv", "-3k", "0x0011", "-X", secret, "127.0.0.1",
        "1.3.6"},
       "authPriv with -3k needs -3K as well"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Invocation invocation;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, Names(), &invocation, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(error.find("Zq7"), std::string::npos) << "a secret in: " << error;
  }
}

// A key the library refuses is named by its option and the protocol it does not fit.
TEST_F(V3CommandLine, AKeyOfTheWrongLengthIsNamedByItsOption) {
  for (const char* level : {"authNoPriv", "authPriv"}) {
    SCOPED_TRACE(level);
    Invocation invocation;
    std::string error;
    // The parse has to succeed with keys of two bytes: it checks that a key is hex, not that it
    // fits the protocol. The length comes to light when the settings are applied, here stood in
    // for by passing the status to V3SetupMessage.
    ASSERT_TRUE(
        ParseV3({"-l", level, "-a", "SHA-256", "-3k", "0x5ec5", "-x", "AES-256", "-3K", "0x5ec5"},
                &invocation, &error))
        << error;
    const std::string message = V3SetupMessage(ONDRIX_V3_BAD_SETTING, invocation.v3);
    // At authNoPriv the privacy key is not used, so the message names -3k alone although -3K was
    // given with the same bad length.
    const bool encrypts = std::string(level) == "authPriv";
    EXPECT_EQ(message, encrypts ? "the localized keys of -3k and -3K do not fit SHA-256 and AES-256"
                                : "the localized key of -3k does not fit SHA-256");
  }
}

// discover -v 3 needs no user and asks for the engine ID alone.
TEST_F(V3CommandLine, DiscoveryNeedsNoUser) {
  Invocation invocation;
  std::string error;
  // Nothing is sent; the address is merely parsed. The lack of -u, an error for get and bulkwalk,
  // is accepted here and shows as userGiven being false.
  ASSERT_TRUE(ParseCommandLine({"discover", "-v", "3", "192.0.2.255"}, Names(), &invocation,
                               &error))
      << error;
  EXPECT_EQ(invocation.snmpVersion, ONDRIX_SNMP_V3);
  EXPECT_FALSE(invocation.v3.userGiven);
  // This is snmpEngineID.0. Discovery fills it in by itself, as the command line names no OID, and
  // one that did would be a usage error.
  EXPECT_EQ(invocation.oids, std::vector<OidComponents>({{1, 3, 6, 1, 6, 3, 10, 2, 1, 1, 0}}));
}

// The help of every subcommand that asks an agent shows the options; no other offers them.
TEST_F(V3CommandLine, HelpOfTheAskingSubcommandsShowsEveryOption) {
  // The subcommands are listed by hand, so a new one that takes the SNMPv3 options has to be added
  // here to be covered.
  for (const Command command : {Command::kGet, Command::kNext, Command::kWalk, Command::kBulkGet,
                                Command::kBulkWalk, Command::kSet, Command::kTable}) {
    const std::string help = HelpText(command);
    for (const V3OptionSpelling& spelling : V3OptionSpellings()) {
      // An option without a short form is looked up by its long one. The search text starts with a
      // line break and two spaces and ends with a space, so it matches the option's own line, not
      // a mention in running text or a longer option that starts alike.
      const std::string name = spelling.shortName ? spelling.shortName : spelling.longName;
      EXPECT_NE(help.find("\n  " + name + " "), std::string::npos)
          << CommandName(command) << " lacks " << name;
    }
  }
  // discover takes -v 3 but refuses a user, so its help must not offer -u.
  EXPECT_EQ(HelpText(Command::kDiscover).find("\n  -u "), std::string::npos);
}

}  // namespace
}  // namespace ondrix::tool
