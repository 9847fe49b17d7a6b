// Digest and HMAC through late binding: the published test vectors, the
// ways of naming an algorithm and of giving a key, and the failures.
// Label: heapcheck (makes, copies, resizes or slices arrays and buffers)
#include <array>
#include <string>

#include "bytes/com/bytes_helpers.h"
#include "frame/errors.h"

namespace corvane::test {
namespace {

// Adds nothing to ComTest; each test makes its own ByteArray objects.
class Digests : public ComTest {};

// Writes two lower-case digits per byte, high nibble first, so 0xA5 becomes "a5". Reading through
// unsigned char keeps b >> 4 within 0..15 for bytes above 0x7F.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// The bytes of the ByteArray object that a call returned, as lower-case hex.
std::string ResultHex(CallResult r) {
  // When no object comes back, "<failed>" is returned; it can equal no digest, so the expectation
  // fails and shows a readable value.
  ComPtr<IDispatch> object = ObjectOf(r);
  if (!object) return "<failed>";
  return Hex(DataOf(object.get()));
}

// Concatenates n copies of s; an n of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(Digests, PublishedVectors) {
  // 56 characters: after the padding byte and the 8-byte length, the input spills into a second
  // 64-byte block for MD5, SHA-1 and SHA-256.
  const std::string fips448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // 112 characters: with the padding byte and the 16-byte length, the input spills into a second
  // 128-byte block for SHA-384 and SHA-512.
  const std::string fips896 =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmno"
      "pqrsmnopqrstnopqrstu";
  const struct {
    const wchar_t* algorithm;
    std::string data;
    const char* digest;
  } vectors[] = {
      // RFC 1321, appendix A.5
      {L"MD5", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {L"MD5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {L"MD5", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {L"MD5", Repeat("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
      // FIPS 180 examples
      {L"SHA-1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {L"SHA-1", fips448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {L"SHA-256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {L"SHA-256", fips448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {L"SHA-384", "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
       "8086072ba1e7cc2358baeca134c825a7"},
      {L"SHA-384", fips896,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712"
       "fcc7c71a557e2db966c3e9fa91746039"},
      {L"SHA-512", "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {L"SHA-512", fips896,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
       "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
      // The check values of the two checksums
      {L"CRC-32", "123456789", "cbf43926"},
      {L"CRC-32", "", "00000000"},
      {L"Adler-32", "Wikipedia", "11e60398"},
      {L"Adler-32", "", "00000001"},
      // Long inputs: sums reduced many times over, the vector routines' whole
      // blocks and their tails (zlib's adler32 gives these values).
      {L"Adler-32", std::string(100003, '\xff'), "ab183329"},
      {L"Adler-32", Repeat("0123456789abcdef", 6251), "4aa80b3c"},
  };
  for (const auto& v : vectors) {
    // Each vector hashes a new ByteArray that holds its data; the input is printed when a digest
    // differs.
    EXPECT_EQ(ResultHex(Method(ByteArrayWith(v.data).get(), L"Digest", {v.algorithm})), v.digest)
        << v.data;
  }
  // An object without data has the digest of no bytes.
  EXPECT_EQ(ResultHex(Method(CreateRegisteredByteArray().get(), L"Digest", {L"MD5"})),
            "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(Digests, HmacVectorsOfRfc4231AndRfc2202) {
  // The inputs of the HMAC vectors, shared by several algorithms.
  const std::string hiThere = "Hi There", jefe = "what do ya want for nothing?",
                    large = "Test Using Larger Than Block-Size Key - Hash Key First";
  // key20 is 20 bytes of 0x0b. key131 is 131 bytes of 0xaa, longer than both the 64-byte block of
  // SHA-256 and the 128-byte block of SHA-512, so HMAC first hashes the key itself.
  const std::string key20(20, '\x0b'), key131(131, '\xaa');
  const struct {
    const wchar_t* algorithm;
    std::string key, data;
    const char* hmac;
  } vectors[] = {
      {L"SHA-256", key20, hiThere,
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {L"SHA-384", key20, hiThere,
       "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59c"
       "faea9ea9076ede7f4af152e8b2fa9cb6"},
      {L"SHA-256", "Jefe", jefe,
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {L"SHA-384", "Jefe", jefe,
       "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e"
       "8e2240ca5e69e2c78b3239ecfab21649"},
      {L"SHA-512", "Jefe", jefe,
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
       "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
      {L"SHA-256", key131, large,
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {L"SHA-512", key131, large,
       "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
       "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
      {L"MD5", "Jefe", jefe, "750c783e6ab0b503eaa86e310a5db738"},
      {L"SHA-1", "Jefe", jefe, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      // An empty key is a valid key.
      {L"SHA-256", "", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  // Each vector gives its key in two forms that must produce the same MAC: the byte-array variant
  // read from the key object's ByteArray property, and the key object itself.
  for (const auto& v : vectors) {
    ComPtr<IDispatch> data = ByteArrayWith(v.data);
    ComPtr<IDispatch> key = ByteArrayWith(v.key);
    CallResult bytes = Get(key.get(), L"ByteArray");
    EXPECT_EQ(ResultHex(Method(data.get(), L"HMAC", {v.algorithm, Arg(*bytes.value.get())})),
              v.hmac)
        << v.data;
    EXPECT_EQ(ResultHex(Method(data.get(), L"HMAC", {v.algorithm, key.get()})), v.hmac) << v.data;
  }
}

TEST_F(Digests, KeysAsBytesObjectsAndText) {
  ComPtr<IDispatch> data = ByteArrayWith("what do ya want for nothing?");
  const char* expected = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
  UniqueVariant bytes;
  V_VT(bytes.get()) = VT_ARRAY | VT_UI1;
  V_ARRAY(bytes.get()) = MakeBytes({'J', 'e', 'f', 'e'}, 1);  // the lower bound plays no part
  ComPtr<IDispatch> keyObject = ByteArrayWith("Jefe");
  // Four forms of the same key "Jefe": text, a byte array by value, a reference to that array, and
  // a ByteArray object.
  const Arg keys[] = {Arg(L"Jefe"), Arg(*bytes.get()), Arg::Ref(bytes.get()), Arg(keyObject.get())};
  for (const Arg& key : keys) {
    // The algorithm name is in lower case and has no hyphen; on a failure, the key's variant type
    // is printed.
    EXPECT_EQ(ResultHex(Method(data.get(), L"HMAC", {L"sha256", key})), expected) << V_VT(&key.v);
  }
  // Freed only after the loop, because the reference key points into bytes.
  bytes.reset();
  // A key object without data is an empty key; text takes the object's code
  // page, as String does.
  ComPtr<IDispatch> none = CreateRegisteredByteArray();
  // The expected value is the empty-key, empty-data SHA-256 vector from the HMAC test above.
  EXPECT_EQ(ResultHex(Method(ByteArrayWith("").get(), L"HMAC", {L"SHA256", none.get()})),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
  ComPtr<IDispatch> utf8 = ByteArrayWith("data");
  ASSERT_EQ(Put(utf8.get(), L"CodePage", {65001}).hr, S_OK);
  ComPtr<IDispatch> keyBytes = ByteArrayWith("caf\xC3\xA9");
  EXPECT_EQ(ResultHex(Method(utf8.get(), L"HMAC", {L"SHA-256", L"caf\u00e9"})),
            ResultHex(Method(utf8.get(), L"HMAC", {L"SHA-256", keyBytes.get()})));
  // ansi keeps the default code page, so the same text gives other key bytes and therefore another
  // MAC.
  ComPtr<IDispatch> ansi = ByteArrayWith("data");
  EXPECT_NE(ResultHex(Method(ansi.get(), L"HMAC", {L"SHA-256", L"caf\u00e9"})),
            ResultHex(Method(utf8.get(), L"HMAC", {L"SHA-256", L"caf\u00e9"})));
}

// Names match in any case, with or without the hyphen. Numbers 1 to 7 select, in order, MD5,
// SHA-1, SHA-256, SHA-384, SHA-512, CRC-32 and Adler-32, and a VT_I2 3 works like a VT_I4 3.
TEST_F(Digests, AlgorithmsByNameInAnyCaseWithOrWithoutHyphenAndByNumber) {
  ComPtr<IDispatch> data = ByteArrayWith("abc");
  const struct {
    Arg choice;
    const char* digest;
  } rows[] = {
      {Arg(L"SHA256"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Arg(L"sha-256"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Arg(3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Arg(short{3}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Arg(L"md5"), "900150983cd24fb0d6963f7d28e17f72"},
      {Arg(1), "900150983cd24fb0d6963f7d28e17f72"},
      {Arg(L"Sha1"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Arg(2), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Arg(L"sha384"),
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
       "8086072ba1e7cc2358baeca134c825a7"},
      {Arg(4),
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
       "8086072ba1e7cc2358baeca134c825a7"},
      {Arg(L"SHA-512"),
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {Arg(5),
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {Arg(L"crc32"), "352441c2"},
      {Arg(6), "352441c2"},
      {Arg(L"ADLER32"), "024d0127"},
      {Arg(7), "024d0127"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ResultHex(Method(data.get(), L"Digest", {row.choice})), row.digest);
  }
}

// The result is a new object of 20 bytes for SHA-1; it takes the code page 0 rather than the
// source's 65001, and it also answers IByteArray2.
TEST_F(Digests, ResultsAreNewObjectsAndTheSourceIsUnchanged) {
  ComPtr<IDispatch> data = ByteArrayWith("abc");
  ASSERT_EQ(Put(data.get(), L"CodePage", {65001}).hr, S_OK);
  CallResult r = Method(data.get(), L"HMAC", {L"SHA-1", L"key"});
  ComPtr<IDispatch> result = ObjectOf(r);
  ASSERT_TRUE(result);
  EXPECT_NE(result.get(), data.get());
  EXPECT_EQ(V_I4(Get(result.get(), L"Length").value.get()), 20);
  EXPECT_EQ(V_I4(Get(result.get(), L"CodePage").value.get()), 0);
  // The HMAC leaves the source's own bytes untouched.
  EXPECT_EQ(DataOf(data.get()), "abc");
  ComPtr<IByteArray2> second;
  EXPECT_EQ(result->QueryInterface(IID_IByteArray2, second.put_void()), S_OK);
  // The result's text forms are at hand at once.
  CallResult md5 = Method(data.get(), L"Digest", {L"MD5"});
  // HexString gives upper-case digits, unlike the lower-case Hex helper in this file.
  EXPECT_EQ(Bstr(Get(ObjectOf(md5).get(), L"HexString").value.get()),
            L"900150983CD24FB0D6963F7D28E17F72");
}

TEST_F(Digests, Failures) {
  const std::wstring unknown =
      L"Unknown digest algorithm. Known are MD5, SHA-1, SHA-256, SHA-384, SHA-512, CRC-32 and "
      L"Adler-32.";
  ComPtr<IDispatch> data = ByteArrayWith("abc");
  // Every value is refused in the same way by Digest and by HMAC. "3" as text is refused, although
  // the number 3 names SHA-256. Fractions such as 2.5 or 5.999 are refused, not rounded, and 0, 8
  // and -1 lie outside 1 to 7.
  for (const Arg& name :
       {Arg(L"SHA-3"), Arg(L""), Arg(L"SHA 256"), Arg(L"\u0160HA256"), Arg(0), Arg(8), Arg(-1),
        Arg(L"3"), Arg::Null(), Arg(), Arg(2.5), Arg(3.5), Arg(5.999)}) {
    ExpectError(Method(data.get(), L"Digest", {name}), E_INVALIDARG, unknown);
    ExpectError(Method(data.get(), L"HMAC", {name, L"key"}), E_INVALIDARG, unknown);
  }
  const std::wstring noHmac =
      L"HMAC needs one of the hash algorithms MD5, SHA-1, SHA-256, SHA-384 or SHA-512.";
  // CRC-32 and Adler-32, whether by name or as the number 7, are known digests, but HMAC refuses
  // them with its own message.
  ExpectError(Method(data.get(), L"HMAC", {L"CRC-32", L"key"}), E_INVALIDARG, noHmac);
  ExpectError(Method(data.get(), L"HMAC", {7, L"key"}), E_INVALIDARG, noHmac);
  // Keys of other types, as the whole-array put refuses values.
  ComPtr<IDispatch> zlib = CreateObject(L"Corvane.ZLib");
  // A two-dimensional VT_UI1 array with zero-length bounds; one-dimensional byte arrays are
  // accepted as keys, so the second dimension alone makes this key unacceptable.
  SAFEARRAY* twoDims = SafeArrayCreate(VT_UI1, 2, std::array<SAFEARRAYBOUND, 2>{}.data());
  const struct {
    Arg key;
    HRESULT code;
  } keys[] = {
      {Arg(12345), LibCode(VT_I4)},
      {Arg::Null(), LibCode(VT_NULL)},
      {Arg(), LibCode(VT_EMPTY)},
      {Arg(zlib.get()), LibCode(VT_DISPATCH)},
      {Arg::Array(twoDims), LibCode(VT_ARRAY | VT_UI1)},
  };
  for (const auto& k : keys) {
    ExpectError(Method(data.get(), L"HMAC", {L"SHA-256", k.key}), k.code, L"Unknown key type.");
  }
  // None of the failed calls changed the data object.
  EXPECT_EQ(DataOf(data.get()), "abc");
}

}  // namespace
}  // namespace corvane::test
