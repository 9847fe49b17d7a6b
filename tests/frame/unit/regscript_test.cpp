/*
 * Tests the registry-script parser. A script under an HKCR root yields its top-level keys with
 * their default values, named values, NoRemove and ForceRemove marks, doubled-quote escapes and
 * %NAME% replacements. Malformed texts must fail with a non-empty error, and a hundred nested keys
 * must be refused.
 */
#include "frame/portable/regscript.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Two top-level keys. The class key's subkeys come in order ProgID, InprocServer32, Quoted, so the
// test reads the server at index 1 and the quoted value at index 2.
const char kScript[] = R"(HKCR
{
    Corvane.Thing = s 'Thing Class'
    {
        CLSID = s '{0000-1111}'
    }
    NoRemove CLSID
    {
        ForceRemove {0000-1111} = s 'Thing Class'
        {
            ProgID = s 'Corvane.Thing'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'both'
            }
            Quoted = s 'it''s'
        }
    }
})";

TEST(RegScript, ParsesKeysValuesMarksAndReplacements) {
  std::vector<RegKey> keys;
  std::string error;
  // The map supplies MODULE, so '%MODULE%' in the script must come back as this path in the
  // server's default value.
  ASSERT_TRUE(ParseRegScript(kScript, {{"MODULE", "C:\\x\\Corvane.dll"}}, &keys, &error)) << error;
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].name, "Corvane.Thing");
  EXPECT_TRUE(keys[0].hasDefault);
  EXPECT_EQ(keys[0].defaultValue, "Thing Class");
  ASSERT_EQ(keys[0].subkeys.size(), 1u);
  EXPECT_EQ(keys[0].subkeys[0].defaultValue, "{0000-1111}");

  // CLSID is written without '= s ...', so it has no default value; its NoRemove mark survives as
  // a flag.
  const RegKey& clsid = keys[1];
  EXPECT_TRUE(clsid.noRemove);
  EXPECT_FALSE(clsid.hasDefault);
  ASSERT_EQ(clsid.subkeys.size(), 1u);
  const RegKey& cls = clsid.subkeys[0];
  EXPECT_TRUE(cls.forceRemove);
  EXPECT_EQ(cls.name, "{0000-1111}");
  ASSERT_EQ(cls.subkeys.size(), 3u);
  const RegKey& server = cls.subkeys[1];
  EXPECT_EQ(server.defaultValue, "C:\\x\\Corvane.dll");
  ASSERT_EQ(server.values.size(), 1u);
  EXPECT_EQ(server.values[0].name, "ThreadingModel");
  EXPECT_EQ(server.values[0].data, "both");
  // Two quotes inside a quoted string read as one quote.
  EXPECT_EQ(cls.subkeys[2].defaultValue, "it's");
}

TEST(RegScript, RejectsMalformedText) {
  // Each text breaks one rule, including a root other than HKCR, a missing or unclosed brace, an
  // unquoted value or missing type, a 'val' at root level or without a name, trailing text, and a
  // mark with no key after it.
  const char* bad[] = {
      "",
      "HKLM { }",
      "HKCR",
      "HKCR {",
      "HKCR { A = s 'x' ",
      "HKCR { A = s x }",
      "HKCR { A = 'x' }",
      "HKCR { A = s 'unterminated }",
      "HKCR { val V = s 'x' }",
      "HKCR { A { val = s 'x' } }",
      "HKCR { } extra",
      "HKCR { NoRemove }",
  };
  for (const char* text : bad) {
    std::vector<RegKey> keys;
    std::string error;
    EXPECT_FALSE(ParseRegScript(text, {}, &keys, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(RegScript, DeepNestingIsRefused) {
  std::string text = "HKCR {";
  // Only the refusal is checked; the depth limit itself is not fixed here, just that 100 levels
  // exceed it.
  for (int i = 0; i < 100; ++i) text += " K {";
  for (int i = 0; i < 100; ++i) text += " }";
  text += " }";
  std::vector<RegKey> keys;
  std::string error;
  EXPECT_FALSE(ParseRegScript(text, {}, &keys, &error));
}

}  // namespace
}  // namespace corvane
