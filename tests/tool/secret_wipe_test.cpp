// SPDX-License-Identifier: MIT
// The command's wipe of its own copies of passphrases and keys: every byte a string's
// buffer holds is zero afterwards, its spare capacity too, and every secret the SNMPv3
// options hold is wiped. The buffers are read while their strings still own them; what a
// string let go of cannot be read soundly, so the command as a whole is not tested here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "mib_names.h"
#include "secret_wipe.h"
#include "snmpv3_options.h"

namespace ondrix::tool {
namespace {

// What a string's buffer holds, read through its own storage: data() to capacity().
struct Buffer {
  const char* data;
  size_t capacity;
};

Buffer BufferOf(const std::string& text) { return {text.data(), text.capacity()}; }

bool AllZero(const Buffer& buffer) {
  for (size_t i = 0; i < buffer.capacity; ++i) {
    if (buffer.data[i] != '\0') return false;
  }
  return true;
}

// Wipes text and checks that it kept its buffer and that every byte of it is zero.
void ExpectWiped(std::string* text) {
  const Buffer before = BufferOf(*text);
  WipeText(text);
  EXPECT_TRUE(text->empty());
  EXPECT_EQ(text->data(), before.data) << "the buffer was let go before it was wiped";
  EXPECT_TRUE(AllZero(before));
}

TEST(SecretWipe, EveryByteOfTheBufferIsZero) {
  std::string inlined = "Zq7-secret";  // held inside the string itself
  std::string onHeap(300, 'S');
  // A shorter secret over a longer one: the spare capacity still holds the longer's tail.
  std::string reused(200, 'L');
  reused = "Zq7-shorter-secret";
  ASSERT_GT(reused.capacity(), reused.size());
  ASSERT_NE(BufferOf(reused).data[100], '\0') << "the test's premise: the tail is still there";
  std::string empty;
  for (std::string* text : {&inlined, &onHeap, &reused, &empty}) {
    SCOPED_TRACE(text->size());
    ExpectWiped(text);
  }
}

const MibNames& Names() {
  static const MibNames names(MibNames::BuiltInText());
  return names;
}

// Every passphrase and key the options hold, as given and as handed on, is wiped.
TEST(SecretWipe, EverySecretOfTheSnmpV3Options) {
  const std::string path = ::testing::TempDir() + "ondrix-wipe-passphrase";
  {
    // Longer than any buffer the line is read into at first: it grows several times.
    std::ofstream file(path, std::ios::binary);
    file << std::string(300, 'F') << "\r\nsecond line\n";
  }
  Invocation invocation;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"get", "-v", "3", "-u", "ops", "-l", "authPriv", "--auth-file",
                                path, "-X", "Zq7-privacy-passphrase", "127.0.0.1", "1.3.6"},
                               Names(), &invocation, &error))
      << error;
  std::remove(path.c_str());
  V3Options& options = invocation.v3;
  EXPECT_EQ(options.authSecret, std::string(300, 'F'));
  EXPECT_EQ(options.privSecret, "Zq7-privacy-passphrase");
  // Keys in another parse's options, so that both kinds are here.
  Invocation keyed;
  ASSERT_TRUE(ParseCommandLine({"get", "-v", "3", "-u", "ops", "-l", "authPriv", "-3k",
                                "0x" + std::string(40, 'a'), "-3K", std::string(32, 'b'),
                                "127.0.0.1", "1.3.6"},
                               Names(), &keyed, &error))
      << error;
  options.authKey = keyed.v3.authKey;
  options.privKey = keyed.v3.privKey;
  // And the secrets of the spellings this parse did not take.
  options.authPassphrase = {"Zq7-authentication", "-A"};
  options.privFile = {"Zq7-privacy-line", "--priv-file"};

  std::vector<std::string*> secrets = {&options.authPassphrase.text, &options.authFile.text,
                                       &options.authKey.text,        &options.privPassphrase.text,
                                       &options.privFile.text,       &options.privKey.text,
                                       &options.authSecret,          &options.privSecret};
  std::vector<Buffer> buffers;
  for (const std::string* secret : secrets) {
    EXPECT_FALSE(secret->empty());
    buffers.push_back(BufferOf(*secret));
  }
  WipeSecrets(&options);
  for (size_t i = 0; i < secrets.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(secrets[i]->empty());
    EXPECT_TRUE(AllZero(buffers[i]));
  }
  // What is no secret stays, for the messages that name it.
  EXPECT_EQ(options.user, "ops");
  EXPECT_EQ(options.authFile.from, "--auth-file");
}

}  // namespace
}  // namespace ondrix::tool
