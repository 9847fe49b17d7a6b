// TestKit: byte helpers for script tests. Under Wine the script engines
// cannot take byte arrays apart (VBScript lacks the byte functions and
// UBound; JScript cannot hold a byte array at all), so tests see bytes as
// hex text such as "C3 A9".
#include <cwctype>

#include "host.h"

namespace corvhost {

namespace {
// This is 0x800A0005, the same form that CodeOf builds from a wCode of 5.
constexpr HRESULT kInvalidArgument = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 5);

// Ids start at 1 and follow in order, so kPutBytes is 6. Invoke lets only table ids reach Call,
// which is why Call's default branch can stand for kPutBytes.
enum TestKitMember : DISPID { kHex = 1, kBytes, kLowerBound, kUpperBound, kGetBytes, kPutBytes };

class TestKit final : public Dispatcher {
 public:
  TestKit()
      : Dispatcher(L"TestKit", {{L"Hex", kHex},
                                {L"Bytes", kBytes},
                                {L"LowerBound", kLowerBound},
                                {L"UpperBound", kUpperBound},
                                {L"GetBytes", kGetBytes},
                                {L"PutBytes", kPutBytes}}) {}

 private:
  HRESULT Call(DISPID id, const Args& args, VARIANT* result) override {
    switch (id) {
      case kHex:
        // The count is checked before args[0] is read, because operator[] does not check its
        // index.
        if (args.Count() != 1) return DISP_E_BADPARAMCOUNT;
        return Hex(args[0], result);
      case kBytes: {
        std::wstring hex;
        LONG lower = 0;
        if (args.Count() < 1 || args.Count() > 2) return DISP_E_BADPARAMCOUNT;
        HRESULT hr = args.Text(0, &hex);
        // The second argument is optional, and a skipped one leaves lower at 0. For example,
        // Bytes("C3 A9", 1) gives an array with bounds 1 to 2.
        if (SUCCEEDED(hr) && args.Has(1)) hr = args.Long(1, &lower);
        return FAILED(hr) ? hr : Bytes(hex, lower, result);
      }
      case kLowerBound:
      case kUpperBound: {
        if (args.Count() != 1) return DISP_E_BADPARAMCOUNT;
        const VARIANT* v = args[0];
        // Testing the VT_ARRAY bit accepts an array of any element type, whether held directly or
        // by reference.
        if (!(V_VT(v) & VT_ARRAY)) return Raise(DISP_E_TYPEMISMATCH, L"Not an array.");
        SAFEARRAY* array = V_VT(v) & VT_BYREF ? *V_ARRAYREF(v) : V_ARRAY(v);
        V_VT(result) = VT_I4;
        // Only the first dimension is reported. Bytes("C3 A9") gives LowerBound 0 and UpperBound
        // 1.
        return id == kLowerBound ? SafeArrayGetLBound(array, 1, &V_I4(result))
                                 : SafeArrayGetUBound(array, 1, &V_I4(result));
      }
      case kGetBytes:
        if (args.Count() != 2) return DISP_E_BADPARAMCOUNT;
        return GetBytes(args, result);
      default:
        if (args.Count() != 3) return DISP_E_BADPARAMCOUNT;
        return PutBytes(args);
    }
  }

  // "C3 A9" for the bytes 0xC3 0xA9; "" for no bytes.
  HRESULT Hex(const VARIANT* value, VARIANT* result) {
    value = Deref(value);
    SAFEARRAY* array = nullptr;
    // Only arrays of VT_UI1 qualify. A Variant array, for example, is refused with VarType 8204.
    if (V_VT(value) == (VT_ARRAY | VT_UI1)) array = V_ARRAY(value);
    if (V_VT(value) == (VT_BYREF | VT_ARRAY | VT_UI1)) array = *V_ARRAYREF(value);
    if (!array) {
      return Raise(DISP_E_TYPEMISMATCH, L"Hex needs a byte array; this value has VarType " +
                                            std::to_wstring(V_VT(value)) + L".");
    }
    // The count is the product of all dimension sizes, and an array with no dimensions gives 0. A
    // 2 by 3 array yields 6 bytes in memory order.
    ULONG count = array->cDims ? 1 : 0;
    for (USHORT d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
    corvane::SafeArrayData bytes(array);
    if (FAILED(bytes.status())) return bytes.status();
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (ULONG i = 0; i < count; ++i) {
      // A single blank goes between bytes and none trails, so two bytes give "C3 A9".
      if (i) text += L' ';
      // The high nibble comes first: 0xC3 gives 'C' and then '3'.
      text += digits[bytes.data()[i] >> 4];
      text += digits[bytes.data()[i] & 15];
    }
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = SysAllocString(text.c_str());
    return S_OK;
  }

  // A byte array from hex text (blanks between bytes are optional) with
  // the given lower bound.
  HRESULT Bytes(const std::wstring& hex, LONG lower, VARIANT* result) {
    std::vector<BYTE> bytes;
    int half = -1;
    for (wchar_t c : hex) {
      // Blanks are skipped only between bytes. One inside a pair, as in "C 3", fails the hex test
      // below and raises.
      if (iswspace(c) && half < 0) continue;
      if (!iswxdigit(c)) return Raise(kInvalidArgument, L"Not hex text: \"" + hex + L"\".");
      // towupper lets lower-case digits count: 'a' and 'A' both give 10.
      const int digit = iswdigit(c) ? c - L'0' : (towupper(c) - L'A' + 10);
      if (half < 0) {
        half = digit;
      } else {
        // For example, 'C' then '3' gives 12 * 16 + 3 = 195, the byte 0xC3.
        bytes.push_back(static_cast<BYTE>(half * 16 + digit));
        half = -1;
      }
    }
    // An odd number of digits leaves half set and is refused.
    if (half >= 0) return Raise(kInvalidArgument, L"Not hex text: \"" + hex + L"\".");
    // Empty text gives a valid array with zero elements, whose element data is never touched
    // below.
    SAFEARRAYBOUND bound = {static_cast<ULONG>(bytes.size()), lower};
    corvane::UniqueSafeArray array(SafeArrayCreate(VT_UI1, 1, &bound));
    if (!array) return E_OUTOFMEMORY;
    if (!bytes.empty()) {
      corvane::SafeArrayData data(array.get());
      if (FAILED(data.status())) return data.status();
      memcpy(data.data(), bytes.data(), bytes.size());
    }
    V_VT(result) = VT_ARRAY | VT_UI1;
    // Ownership of the array passes to result.
    V_ARRAY(result) = array.release();
    return S_OK;
  }

  // The member's id on object (the default member for an empty name).
  HRESULT Resolve(const Args& args, IDispatch** object, DISPID* id) {
    // args[0] is read without a count check. Call has already required two or three arguments
    // before reaching here.
    const VARIANT* v = args[0];
    std::wstring name;
    if (V_VT(v) != VT_DISPATCH || !V_DISPATCH(v)) {
      return Raise(DISP_E_TYPEMISMATCH, L"The first argument must be an object.");
    }
    *object = V_DISPATCH(v);
    // The name goes through ToText, so a Null name becomes "Null" and is looked up as a member.
    HRESULT hr = args.Text(1, &name);
    if (FAILED(hr)) return hr;
    *id = DISPID_VALUE;
    // An empty name targets DISPID_VALUE, the object's default member.
    if (name.empty()) return S_OK;
    LPOLESTR names[] = {name.data()};
    hr = (*object)->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
    return FAILED(hr) ? Raise(hr, L"Unknown member \"" + name + L"\".") : hr;
  }

  // GetBytes(object, member): Hex of the member's value.
  HRESULT GetBytes(const Args& args, VARIANT* result) {
    // The object is borrowed from the argument without AddRef. It stays alive only because the
    // caller's argument holds it.
    IDispatch* object;
    DISPID id;
    HRESULT hr = Resolve(args, &object, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS none = {};
    UniqueExcepInfo info;
    UniqueVariant value;
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value.get(),
                        info.get(), nullptr);
    // The value is shown through Hex, so a member that is not a byte array raises a type mismatch.
    return FAILED(hr) ? PassOn(hr, info) : Hex(value.get(), result);
  }

  // PutBytes(object, member, hex): assigns the bytes to the member.
  HRESULT PutBytes(const Args& args) {
    IDispatch* object;
    DISPID id;
    std::wstring hex;
    UniqueVariant bytes;
    HRESULT hr = Resolve(args, &object, &id);
    if (SUCCEEDED(hr)) hr = args.Text(2, &hex);
    // Assigned bytes always have a lower bound of 0.
    if (SUCCEEDED(hr)) hr = Bytes(hex, 0, bytes.get());
    if (FAILED(hr)) return hr;
    DISPID named = DISPID_PROPERTYPUT;
    // A property put needs its one argument named DISPID_PROPERTYPUT; the fields are rgvarg, the
    // named ids, cArgs and cNamedArgs.
    DISPPARAMS params = {bytes.get(), &named, 1, 1};
    UniqueExcepInfo info;
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                        info.get(), nullptr);
    return FAILED(hr) ? PassOn(hr, info) : hr;
  }
};
}  // namespace

// Create leaves the caller holding the one starting reference.
ComPtr<IDispatch> CreateTestKit() { return Create<TestKit>(); }

}  // namespace corvhost
