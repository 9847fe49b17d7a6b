// The type library embedded in Corvane.dll (TYPELIB 1), loaded without
// registration: identity, order of the 33 types, members, defaults,
// constants and help strings.
#include <string>
#include <vector>

#include "support/com_support.h"

namespace corvane::test {
namespace {

// Copies the string by its stored length rather than up to the first null, so embedded nulls
// survive; a null BSTR, which automation treats as empty, gives an empty string.
std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// Each test gets the library freshly loaded into lib_ by SetUp. The helpers below find types by
// name and read their attributes and descriptors, releasing every TYPEATTR, FUNCDESC and VARDESC
// they take before returning plain values.
class TypeLibrary : public ComTest {
 protected:
  void SetUp() override {
    // The base fixture's setup runs before the library is loaded.
    ComTest::SetUp();
    std::string path = CORVANE_DLL_PATH;
    std::wstring win = L"Z:";
    // Builds a Windows path on drive Z: from the build's forward-slash path by widening each char
    // and turning '/' into '\', e.g. "/out/Corvane.dll" becomes "Z:\out\Corvane.dll".
    for (char c : path) win += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    // REGKIND_NONE loads the library without registering it. A fatal failure here makes googletest
    // skip the test body, so no test runs with a null lib_.
    ASSERT_EQ(LoadTypeLibEx(win.c_str(), REGKIND_NONE, lib_.put()), S_OK);
  }

  // The type of that name (names of members are not searched).
  ComPtr<ITypeInfo> Type(const wchar_t* name) {
    ComPtr<ITypeInfo> info;
    // Linear scan over every type of the library, comparing each type's own name; the first exact
    // match is returned.
    for (UINT i = 0; i < lib_->GetTypeInfoCount(); ++i) {
      UniqueBstr n;
      lib_->GetDocumentation(static_cast<INT>(i), n.put(), nullptr, nullptr, nullptr);
      if (Text(n.get()) == name) {
        EXPECT_EQ(lib_->GetTypeInfo(i, info.put()), S_OK);
        return info;
      }
    }
    // On no match the failure is recorded and a null pointer comes back, so the caller's next call
    // through it is the point where the test stops.
    ADD_FAILURE() << "no type " << std::string(name, name + wcslen(name));
    return info;
  }

  // The vtable part of a dual interface.
  ComPtr<ITypeInfo> Vtable(const wchar_t* name) {
    // Dual interfaces are found by their dispatch half first.
    ComPtr<ITypeInfo> dispatch = Type(name), vtable;
    HREFTYPE ref = 0;
    // Index -1 on the dispatch half of a dual interface yields the reference to its vtable half,
    // the TKIND_INTERFACE description whose functions carry vtable offsets.
    EXPECT_EQ(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK) << name;
    EXPECT_EQ(dispatch->GetRefTypeInfo(ref, vtable.put()), S_OK) << name;
    return vtable;
  }

  // The vtable part of a dual interface that extends an older one: dual,
  // `slots` pointers long (IDispatch's seven included), the older interface
  // as its base.
  ComPtr<ITypeInfo> Extension(const wchar_t* name, const wchar_t* older, UINT slots) {
    // slots counts pointers, so the size check is 31 * 8 = 248 bytes for IByteArray2 in a 64-bit
    // build and 31 * 4 = 124 in a 32-bit one.
    ComPtr<ITypeInfo> vtable = Vtable(name);
    TYPEATTR* attr = nullptr;
    EXPECT_EQ(vtable->GetTypeAttr(&attr), S_OK);
    // A failed GetTypeAttr has already been recorded; returning here avoids reading a null
    // attribute block.
    if (!attr) return vtable;
    const WORD dual = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    EXPECT_EQ(attr->wTypeFlags & dual, dual) << std::wstring(name);
    EXPECT_EQ(attr->cImplTypes, 1) << std::wstring(name);
    EXPECT_EQ(attr->cbSizeVft, slots * sizeof(void*)) << std::wstring(name);
    vtable->ReleaseTypeAttr(attr);
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> base;
    EXPECT_EQ(vtable->GetRefTypeOfImplType(0, &ref), S_OK);
    EXPECT_EQ(vtable->GetRefTypeInfo(ref, base.put()), S_OK);
    UniqueBstr baseName;
    // If the base could not be resolved, baseName stays empty and the comparison with older fails
    // instead of crashing.
    if (base) base->GetDocumentation(MEMBERID_NIL, baseName.put(), nullptr, nullptr, nullptr);
    EXPECT_EQ(Text(baseName.get()), older);
    return vtable;
  }

  // With MEMBERID_NIL this reads the help string of the type itself, otherwise that of the member
  // with this id.
  static std::wstring Help(ITypeInfo* info, MEMBERID id) {
    UniqueBstr help;
    EXPECT_EQ(info->GetDocumentation(id, nullptr, help.put(), nullptr, nullptr), S_OK);
    return Text(help.get());
  }

  // The constant NAME of an enumeration or module: value and help string.
  struct Constant {
    // found stays false when no VAR_CONST of that name exists or its value cannot be converted to
    // VT_I4; value and help mean nothing then.
    bool found = false;
    LONG value = 0;
    std::wstring help;
  };
  // Scans the variables in order and stops at the first constant whose name matches; a variable
  // that has the name but is not VAR_CONST is passed over.
  static Constant ConstantOf(ITypeInfo* info, const std::wstring& name) {
    Constant c;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return c;
    for (UINT i = 0; i < attr->cVars && !c.found; ++i) {
      VARDESC* var = nullptr;
      // A failed descriptor read ends the scan, but the type attributes are still released below.
      if (FAILED(info->GetVarDesc(i, &var))) break;
      UniqueBstr n, h;
      info->GetDocumentation(var->memid, n.put(), h.put(), nullptr, nullptr);
      if (Text(n.get()) == name && var->varkind == VAR_CONST) {
        UniqueVariant v;
        // Converting to VT_I4 lets constants stored as another integer type compare as LONG, e.g.
        // a VT_I2 holding -15 becomes the LONG -15.
        c.found = SUCCEEDED(VariantChangeType(v.get(), var->lpvarValue, 0, VT_I4));
        c.value = V_I4(v.get());
        c.help = Text(h.get());
      }
      info->ReleaseVarDesc(var);
    }
    info->ReleaseTypeAttr(attr);
    return c;
  }

  // The function of a vtable with the given name and invoke kind.
  struct Function {
    // The vectors are indexed by parameter position, the out/retval parameter included; names
    // holds only the parameter names, not the member's own.
    bool found = false;
    MEMBERID id = 0;
    SHORT params = 0, optional = 0;
    std::vector<USHORT> flags;
    std::vector<VARTYPE> types;
    std::vector<std::wstring> names;
    std::vector<UniqueVariant> defaults;
    std::wstring help;
  };
  // Matches on name and exact invoke kind, because a property's get and put share both name and
  // memid; the first such function wins.
  static Function FunctionOf(ITypeInfo* info, const std::wstring& name, INVOKEKIND kind) {
    Function f;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return f;
    for (UINT i = 0; i < attr->cFuncs && !f.found; ++i) {
      FUNCDESC* desc = nullptr;
      if (FAILED(info->GetFuncDesc(i, &desc))) break;
      UniqueBstr n;
      info->GetDocumentation(desc->memid, n.put(), nullptr, nullptr, nullptr);
      if (Text(n.get()) == name && desc->invkind == kind) {
        f.found = true;
        f.id = desc->memid;
        // cParams counts the retval parameter too, which is why a getter with no inputs reports 1
        // and CreateProcess reports 8.
        f.params = desc->cParams;
        // cParamsOpt is -1 for a variable argument list; otherwise it counts the optional
        // parameters.
        f.optional = desc->cParamsOpt;
        f.help = Help(info, desc->memid);
        const std::vector<std::wstring> names = MemberNames(info, desc->memid);
        // MemberNames yields the member's name first, so it is dropped; with an empty list nothing
        // is skipped.
        f.names.assign(names.begin() + (names.empty() ? 0 : 1), names.end());
        // Sized to every parameter so defaults[p] is valid for any p; parameters without a default
        // keep the value as constructed, which the tests read as VT_EMPTY.
        f.defaults.resize(desc->cParams);
        for (SHORT p = 0; p < desc->cParams; ++p) {
          const PARAMDESC& pd = desc->lprgelemdescParam[p].paramdesc;
          f.flags.push_back(pd.wParamFlags);
          f.types.push_back(desc->lprgelemdescParam[p].tdesc.vt);
          // Both the flag and the extended descriptor must be present before the default is copied
          // out of the FUNCDESC, which is released right after.
          if ((pd.wParamFlags & PARAMFLAG_FHASDEFAULT) && pd.pparamdescex)
            VariantCopy(f.defaults[p].get(), &pd.pparamdescex->varDefaultValue);
        }
      }
      info->ReleaseFuncDesc(desc);
    }
    info->ReleaseTypeAttr(attr);
    return f;
  }

  // A default value converted to the given type.
  static UniqueVariant As(const UniqueVariant& value, VARTYPE type) {
    // VariantChangeType takes a non-const source but does not modify it, hence the const_cast; a
    // failed conversion is recorded and out stays as constructed.
    UniqueVariant out;
    EXPECT_EQ(VariantChangeType(out.get(), const_cast<VARIANT*>(value.get()), 0, type), S_OK);
    return out;
  }

  // Filled by SetUp and released with the fixture.
  ComPtr<ITypeLib> lib_;
};

TEST_F(TypeLibrary, IdentityOfTheLibrary) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
  // The library's GUID must match exactly; libraries that register under the same GUID but carry a
  // different identity fail here.
  const GUID libid = {0xDE74D3AF, 0x80C0, 0x42BA, {0xBE, 0x12, 0x13, 0xAD, 0x2C, 0x05, 0x5C, 0x8E}};
  EXPECT_TRUE(IsEqualGUID(attr->guid, libid));
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 2);
  EXPECT_EQ(attr->lcid, 1033u);
  lib_->ReleaseTLibAttr(attr);
  UniqueBstr name, help, file;
  // Index -1 asks for the documentation of the library itself: its name, help string and help
  // file.
  ASSERT_EQ(lib_->GetDocumentation(-1, name.put(), help.put(), nullptr, file.put()), S_OK);
  EXPECT_EQ(Text(name.get()), L"Corvane");
  EXPECT_EQ(Text(help.get()), L"Corvane library");
  EXPECT_EQ(Text(file.get()), L"Corvane.chm");
}

TEST_F(TypeLibrary, TypesInOrder) {
  // Rows stand in the same order as the library's type indexes, so a type inserted or moved
  // anywhere shifts every later row and fails.
  struct Row {
    TYPEKIND kind;
    const wchar_t* name;  // nullptr: the generated name of an unnamed enumeration
  };
  const Row rows[] = {
      {TKIND_MODULE, L"Constants"},
      {TKIND_ENUM, L"LogLineEncodes"},
      {TKIND_ENUM, L"LogLineBeginTypes"},
      {TKIND_ENUM, L"FileDataTypes"},
      {TKIND_ENUM, L"CacheOptions"},
      {TKIND_ENUM, L"ConvertTypes"},
      {TKIND_ENUM, L"OutputTypes"},
      {TKIND_ENUM, L"ZLibCompressLevels"},
      {TKIND_ENUM, L"ConvertCodePages"},
      {TKIND_ENUM, L"PriorityClasses"},
      {TKIND_ENUM, L"ThreadPriorities"},
      {TKIND_ALIAS, L"ProcessCreationFlags"},
      {TKIND_ENUM, nullptr},
      {TKIND_ALIAS, L"LogonTypes"},
      {TKIND_ENUM, nullptr},
      {TKIND_COCLASS, L"Advapi"},
      {TKIND_DISPATCH, L"IAdvapi"},
      {TKIND_COCLASS, L"ByteArray"},
      {TKIND_DISPATCH, L"IByteArray"},
      {TKIND_DISPATCH, L"IByteArray2"},
      {TKIND_COCLASS, L"INIFile"},
      {TKIND_DISPATCH, L"IINIFile"},
      {TKIND_COCLASS, L"Kernel"},
      {TKIND_DISPATCH, L"IKernel"},
      {TKIND_DISPATCH, L"IProcess"},
      {TKIND_DISPATCH, L"IThread"},
      {TKIND_DISPATCH, L"IKernel2"},
      {TKIND_DISPATCH, L"IRunResult"},
      {TKIND_COCLASS, L"Process"},
      {TKIND_COCLASS, L"Thread"},
      {TKIND_ENUM, L"ZLibFormats"},
      {TKIND_COCLASS, L"ZLib"},
      {TKIND_DISPATCH, L"IZLib2"},
      {TKIND_DISPATCH, L"IZLib"},
      {TKIND_COCLASS, L"LogFile"},
      {TKIND_DISPATCH, L"ILogFile"},
      {TKIND_DISPATCH, L"ILogFile2"},
      {TKIND_ENUM, L"ZipMethods"},
      {TKIND_COCLASS, L"ZipArchive"},
      {TKIND_DISPATCH, L"IZipArchive"},
      {TKIND_DISPATCH, L"IZipEntry"},
      {TKIND_ENUM, L"DigestAlgorithms"},
  };
  // The expected count is taken from the table, so adding a row changes it without further edits.
  constexpr UINT kTypes = sizeof rows / sizeof rows[0];
  ASSERT_EQ(lib_->GetTypeInfoCount(), kTypes);
  for (UINT i = 0; i < kTypes; ++i) {
    TYPEKIND kind;
    ASSERT_EQ(lib_->GetTypeInfoType(i, &kind), S_OK);
    EXPECT_EQ(kind, rows[i].kind) << i;
    UniqueBstr name;
    ASSERT_EQ(lib_->GetDocumentation(static_cast<INT>(i), name.put(), nullptr, nullptr, nullptr),
              S_OK);
    if (rows[i].name) {
      EXPECT_EQ(Text(name.get()), rows[i].name) << i;
    } else {
      // rfind with position 0 is a starts-with test on the generated name of an unnamed
      // enumeration.
      EXPECT_EQ(Text(name.get()).rfind(L"__WIDL_", 0), 0u) << i;
    }
  }
  // Each alias stands for the unnamed enumeration right after it.
  for (UINT alias : {11u, 13u}) {
    ComPtr<ITypeInfo> info, target, expected;
    ASSERT_EQ(lib_->GetTypeInfo(alias, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    // An alias of a user-defined type refers to it through hreftype, which is resolved and then
    // located in its library by index.
    ASSERT_EQ(attr->tdescAlias.vt, VT_USERDEFINED);
    ASSERT_EQ(info->GetRefTypeInfo(attr->tdescAlias.hreftype, target.put()), S_OK);
    info->ReleaseTypeAttr(attr);
    ComPtr<ITypeLib> owner;
    UINT index = 0;
    ASSERT_EQ(target->GetContainingTypeLib(owner.put(), &index), S_OK);
    EXPECT_EQ(index, alias + 1);
  }
}

TEST_F(TypeLibrary, InterfacesAreDualAndDeriveFromIDispatch) {
  // Only interfaces that derive straight from IDispatch are listed; the newer ones, whose base is
  // an older interface, are checked through Extension.
  for (const wchar_t* name : {L"IAdvapi", L"IByteArray", L"IINIFile", L"IKernel", L"IProcess",
                              L"IThread", L"IZLib", L"IZLib2", L"ILogFile"}) {
    ComPtr<ITypeInfo> vtable = Vtable(name);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE) << name;
    const WORD flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    EXPECT_EQ(attr->wTypeFlags & flags, flags) << name;
    EXPECT_EQ(attr->cImplTypes, 1) << name;
    vtable->ReleaseTypeAttr(attr);
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> base;
    ASSERT_EQ(vtable->GetRefTypeOfImplType(0, &ref), S_OK);
    ASSERT_EQ(vtable->GetRefTypeInfo(ref, base.put()), S_OK);
    TYPEATTR* baseAttr = nullptr;
    ASSERT_EQ(base->GetTypeAttr(&baseAttr), S_OK);
    // The single base of each vtable half must be IDispatch itself, compared by GUID.
    EXPECT_TRUE(IsEqualGUID(baseAttr->guid, IID_IDispatch)) << name;
    base->ReleaseTypeAttr(baseAttr);
    // Each interface's help string is its own name followed by " Interface".
    EXPECT_EQ(Help(vtable.get(), MEMBERID_NIL), std::wstring(name) + L" Interface");
  }
}

TEST_F(TypeLibrary, CoclassesAreCreatableWithTheirHelpStrings) {
  struct Row {
    // older is set only for classes whose default interface extends another one.
    const wchar_t *coclass, *iface, *help;
    const wchar_t* older = nullptr;  // the interface that the default one extends
  };
  const Row rows[] = {
      {L"Advapi", L"IAdvapi", L"Corvane - COM API for logon, impersonate and logoff user."},
      {L"ByteArray", L"IByteArray2",
       L"Corvane - Safearray binary data. Similar functionality as String object. Binary file "
       L"upload and "
       L"download. Customize on-fly compression and access rights by ASP.",
       L"IByteArray"},
      {L"INIFile", L"IINIFile", L"Corvane - Enables read and write to INI files."},
      {L"Kernel", L"IKernel2", L"Corvane - COM API for calling some of Kernel32 functions.",
       L"IKernel"},
      {L"Process", L"IProcess",
       L"Corvane - Process class. Timing informations, priority settings and Ids."},
      {L"Thread", L"IThread",
       L"Corvane - Thread class. Timing informations, priority settings and Ids."},
      {L"ZLib", L"IZLib2", L"ZLib Class", L"IZLib"},
      {L"LogFile", L"ILogFile2", L"Provides hi-performance logging for ASP/VBS/VBA applications.",
       L"ILogFile"},
  };
  for (const Row& row : rows) {
    ComPtr<ITypeInfo> info = Type(row.coclass);
    EXPECT_EQ(Help(info.get(), MEMBERID_NIL), row.help);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCANCREATE) << row.coclass;
    // A class with an older interface must list exactly two interfaces, any other class exactly
    // one.
    ASSERT_EQ(attr->cImplTypes, row.older ? 2 : 1) << row.coclass;
    info->ReleaseTypeAttr(attr);
    // The default interface first, then the older one it extends.
    const wchar_t* names[] = {row.iface, row.older};
    for (UINT i = 0; i < (row.older ? 2u : 1u); ++i) {
      INT flags = 0;
      ASSERT_EQ(info->GetImplTypeFlags(i, &flags), S_OK);
      // The default interface carries exactly IMPLTYPEFLAG_FDEFAULT and the older one no flags at
      // all, so neither may be marked as a source or restricted.
      EXPECT_EQ(flags, i == 0 ? IMPLTYPEFLAG_FDEFAULT : 0) << row.coclass;
      HREFTYPE ref = 0;
      ComPtr<ITypeInfo> iface;
      ASSERT_EQ(info->GetRefTypeOfImplType(i, &ref), S_OK);
      ASSERT_EQ(info->GetRefTypeInfo(ref, iface.put()), S_OK);
      UniqueBstr name;
      iface->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
      EXPECT_EQ(Text(name.get()), names[i]);
    }
  }
}

TEST_F(TypeLibrary, IByteArray2FollowsIByteArrayWithDescribedMembers) {
  // Its own slots begin where IByteArray's 26 end.
  ComPtr<ITypeInfo> vtable = Extension(L"IByteArray2", L"IByteArray", 31);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
  const GUID iid = {0xB4A846F7, 0xC4AD, 0x4D0F, {0xAD, 0x1D, 0xFC, 0x2A, 0x65, 0xFC, 0x8D, 0xF0}};
  EXPECT_TRUE(IsEqualGUID(attr->guid, iid));
  vtable->ReleaseTypeAttr(attr);

  const struct {
    const wchar_t* name;
    INVOKEKIND kind;
    MEMBERID id;
    // params counts the retval parameter, so the Base64String getter reports 1 just as its put
    // does.
    SHORT params;
  } members[] = {
      {L"HexString", INVOKE_PROPERTYPUT, 13, 1},
      {L"Base64String", INVOKE_PROPERTYGET, 16, 1},
      {L"Base64String", INVOKE_PROPERTYPUT, 16, 1},
      {L"Digest", INVOKE_FUNC, 17, 2},
      {L"HMAC", INVOKE_FUNC, 18, 3},
  };
  for (const auto& m : members) {
    Function f = FunctionOf(vtable.get(), m.name, m.kind);
    ASSERT_TRUE(f.found) << m.name;
    EXPECT_EQ(f.id, m.id) << m.name;
    EXPECT_EQ(f.params, m.params) << m.name;
    EXPECT_FALSE(f.help.empty()) << m.name;
  }
  Function hmac = FunctionOf(vtable.get(), L"HMAC", INVOKE_FUNC);
  // names comes from FunctionOf with the member's own name removed, so index 0 is the first
  // parameter.
  EXPECT_EQ(hmac.names[0], L"Algorithm");
  EXPECT_EQ(hmac.names[1], L"Key");
  EXPECT_EQ(hmac.types[0], VT_VARIANT);

  ComPtr<ITypeInfo> algorithms = Type(L"DigestAlgorithms");
  const wchar_t* constants[] = {L"daMD5",    L"daSHA1",  L"daSHA256", L"daSHA384",
                                L"daSHA512", L"daCRC32", L"daAdler32"};
  // The constants must carry the values 1 to 7 in the order the array lists them, each with a help
  // string.
  for (LONG v = 1; v <= 7; ++v) {
    Constant c = ConstantOf(algorithms.get(), constants[v - 1]);
    ASSERT_TRUE(c.found) << v;
    EXPECT_EQ(c.value, v);
    EXPECT_FALSE(c.help.empty()) << v;
  }
}

TEST_F(TypeLibrary, ILogFile2FollowsILogFileWithTheCodePage) {
  // ILogFile's 34 slots (7 of IDispatch and 27 members), then CodePage.
  ComPtr<ITypeInfo> vtable = Extension(L"ILogFile2", L"ILogFile", 36);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
  const GUID iid = {0x80E17D57, 0x7138, 0x4A58, {0x86, 0xE3, 0xCB, 0x7F, 0xB9, 0x81, 0x60, 0x98}};
  EXPECT_TRUE(IsEqualGUID(attr->guid, iid));
  vtable->ReleaseTypeAttr(attr);
  // The get and the put of CodePage share id 17; each has one parameter, the retval for the get
  // and the value for the put.
  for (INVOKEKIND kind : {INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT}) {
    Function f = FunctionOf(vtable.get(), L"CodePage", kind);
    ASSERT_TRUE(f.found) << kind;
    EXPECT_EQ(f.id, 17);
    EXPECT_EQ(f.params, 1);
    EXPECT_FALSE(f.help.empty());
  }
}

// The run result: a dual interface of the library with no class of its own.
TEST_F(TypeLibrary, KernelExtensionAndRunResult) {
  // IKernel's 24 slots (7 of IDispatch and 17 members), then Run.
  ComPtr<ITypeInfo> kernel2 = Extension(L"IKernel2", L"IKernel", 25);
  Function run = FunctionOf(kernel2.get(), L"Run", INVOKE_FUNC);
  // Run's id 25 follows the 24 slots counted above.
  EXPECT_EQ(run.id, 25);

  ComPtr<ITypeInfo> result = Vtable(L"IRunResult");
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(result->GetTypeAttr(&attr), S_OK);
  const WORD dual = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
  EXPECT_EQ(attr->wTypeFlags & dual, dual);
  result->ReleaseTypeAttr(attr);
  // Output is the default member of the run result, so reading the object itself reads Output.
  EXPECT_EQ(FunctionOf(result.get(), L"Output", INVOKE_PROPERTYGET).id, DISPID_VALUE);
}

TEST_F(TypeLibrary, ModuleConstantsWithValuesAndHelp) {
  ComPtr<ITypeInfo> module = Type(L"Constants");
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(module->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_MODULE);
  // Exactly the two time-out constants checked below live in the module.
  EXPECT_EQ(attr->cVars, 2);
  module->ReleaseTypeAttr(attr);
  // The module itself has an empty help string.
  EXPECT_EQ(Help(module.get(), MEMBERID_NIL), L"");
  Constant noWait = ConstantOf(module.get(), L"toNoWait");
  ASSERT_TRUE(noWait.found);
  EXPECT_EQ(noWait.value, 0);
  EXPECT_EQ(noWait.help, L"No wait.");
  Constant infinite = ConstantOf(module.get(), L"toInfinite");
  ASSERT_TRUE(infinite.found);
  EXPECT_EQ(infinite.value, -1);
  EXPECT_EQ(infinite.help, L"The functions time-out interval never elapses.");
}

TEST_F(TypeLibrary, EnumerationConstantsAndHelpStrings) {
  struct Row {
    const wchar_t *type, *constant;
    LONG value;
    const wchar_t* help;
  };
  const Row rows[] = {
      {L"ConvertCodePages", L"cpUndefined", -2, L"Unknown code page."},
      {L"ConvertCodePages", L"cpMAC", 2, L"Macintosh code page."},
      {L"ConvertCodePages", L"cpIBM437", 437,
       L"OEM - United States, OEM United States, Charset Label:IBM437, Aliases:437, cp437, csPC8, "
       L"CodePage437"},
      {L"ConvertCodePages", L"cpMACRomania", 10010, L"MAC - Romania, "},
      {L"ConvertCodePages", L"cpiso88591", 28591,
       L"ISO 8859-1 Latin I, Western European (ISO), Charset Label:iso-8859-1, Aliases:cp819, "
       L"csISO, Latin1, "
       L"ibm819, iso_8859-1, iso_8859-1:1987, iso8859-1, iso-ir-100, l1, latin1"},
      {L"ConvertCodePages", L"cpWindows1252", 1252,
       L"ANSI - Latin I, Western European (Windows), Charset Label:Windows-1252, "
       L"Aliases:ANSI_X3.4-1968, "
       L"ANSI_X3.4-1986, ascii, cp367, cp819, csASCII, IBM367, ibm819, ISO_646.irv:1991, "
       L"iso_8859-1, "
       L"iso_8859-1:1987, ISO646-US, iso8859-1, iso-8859-1, iso-ir-100, i..."},
      {L"ConvertCodePages", L"cputf8", 65001,
       L"Unicode UTF-8, Unicode (UTF-8), Charset Label:utf-8, Aliases:unicode-1-1-utf-8, "
       L"unicode-2-0-utf-8, "
       L"x-unicode-2-0-utf-8"},
      {L"LogLineBeginTypes", L"blDefault", -1, L"Default value. Same as blDateTime."},
      {L"LogLineBeginTypes", L"blhrCounter", 128,
       L"High-resolution performance counter (See hrCounter property)."},
      {L"LogLineEncodes", L"leURLEncode", 1,
       L"Values are encoded by imple URL encode. (space -> + and '+','%' and char<32 to %hex"},
      {L"CacheOptions", L"coNone", 0, L"String data."},
      {L"FileDataTypes", L"dtBinary", 1, L"Binary data."},
      {L"ConvertTypes", L"ctUnCompressZLib", 0x20000, L""},
      {L"ZLibCompressLevels", L"clDefaultCompression", -1, L""},
      {L"ZLibFormats", L"zfGZip", 1,
       L"gzip format (RFC 1952): header, deflate data, CRC-32 and length, as .gz files."},
      {L"ZLibFormats", L"zfAuto", 3, L"Reading only: zlib or gzip, detected from the data."},
      {L"ThreadPriorities", L"tpIdle", -15, L""},
      {L"ThreadPriorities", L"tpAboveNormal", 1,
       L" Indicates 1 point above normal priority for the priority class."},
      {L"PriorityClasses", L"pcNormal", 32,
       L"Indicates a normal process with no special scheduling needs."},
  };
  // Help strings are compared exactly, leading spaces, trailing ", " and cut-off text included.
  for (const Row& row : rows) {
    ComPtr<ITypeInfo> info = Type(row.type);
    Constant c = ConstantOf(info.get(), row.constant);
    ASSERT_TRUE(c.found) << row.constant;
    EXPECT_EQ(c.value, row.value) << row.constant;
    EXPECT_EQ(c.help, row.help) << row.constant;
  }
  EXPECT_EQ(Help(Type(L"PriorityClasses").get(), MEMBERID_NIL),
            L"The process\u2019s priority class is one of the following values.");
  EXPECT_EQ(Help(Type(L"ConvertCodePages").get(), MEMBERID_NIL),
            L"Specifies the CodePage to convert between binary and String data.");
}

TEST_F(TypeLibrary, ConstantsOfTheUnnamedEnumerations) {
  // Reaches each unnamed enumeration by index, as the type right after its alias, which
  // TypesInOrder checks; its generated name cannot be searched.
  auto enumBehind = [&](UINT alias) {
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(lib_->GetTypeInfo(alias + 1, info.put()), S_OK);
    return info;
  };
  ComPtr<ITypeInfo> flags = enumBehind(11), logon = enumBehind(13);
  Constant none = ConstantOf(flags.get(), L"pcfNone");
  // Only found and help are checked for pcfNone, not its value.
  EXPECT_TRUE(none.found);
  EXPECT_EQ(none.help, L"None.");
  Constant console = ConstantOf(flags.get(), L"pcfCREATE_NEW_CONSOLE");
  EXPECT_EQ(console.value, 0x10);
  EXPECT_EQ(console.help,
            L"The new process has a new console, instead of inheriting the parent\u00e5s console. "
            L"This flag "
            L"cannot be used with the DETACHED_PROCESS flag.");
  Constant noWindow = ConstantOf(flags.get(), L"pcfCREATE_NO_WINDOW");
  EXPECT_EQ(noWindow.value, 0x8000000);
  EXPECT_EQ(noWindow.help, L"");
  // Long help strings are checked by their length and opening words only.
  struct Sized {
    const wchar_t* name;
    size_t length;
    const wchar_t* begin;
  };
  const Sized sized[] = {
      {L"pcfDEBUG_PROCESS", 210,
       L"If this flag is set, the calling process is treated as a debugger, and the new process is "
       L"a process "
       L"being debugged."},
      {L"pcfDETACHED_PROCESS", 249,
       L" For console processes, the new process does not have access to the console of the parent "
       L"process."},
      {L"pcfHIGH_PRIORITY_CLASS", 255,
       L"Indicates a process that performs time-critical tasks that must be executed immediately "
       L"for it to run "
       L"correctly."},
      {L"pcfCREATE_SHARED_WOW_VDM", 255,
       L"The flag is valid only when starting a 16-bit Windows-based application."},
  };
  for (const Sized& s : sized) {
    Constant c = ConstantOf(flags.get(), s.name);
    // Lengths count UTF-16 units of the stored string.
    EXPECT_EQ(c.help.size(), s.length) << s.name;
    EXPECT_EQ(c.help.rfind(s.begin, 0), 0u) << s.name;
  }
  Constant interactive = ConstantOf(logon.get(), L"ltInteractive");
  EXPECT_EQ(interactive.value, 2);
  // Only the value and the length of the interactive logon's help string are checked.
  EXPECT_EQ(interactive.help.size(), 255u);
  Constant service = ConstantOf(logon.get(), L"ltService");
  EXPECT_EQ(service.value, 5);
  EXPECT_EQ(service.help,
            L"Indicates a service-type logon. The account provided must have the service privilege "
            L"enabled.");
}

TEST_F(TypeLibrary, MembersDispidsAndDefaults) {
  // IByteArray: the default member, the optional Length of Mid and the
  // optional StartIndex of Find without a default.
  ComPtr<ITypeInfo> bytes = Vtable(L"IByteArray");
  Function get = FunctionOf(bytes.get(), L"ByteArray", INVOKE_PROPERTYGET);
  ASSERT_TRUE(get.found);
  EXPECT_EQ(get.id, DISPID_VALUE);
  // The getter of the default member takes an optional index and returns through its retval, so it
  // serves both for the whole array and for one byte.
  EXPECT_EQ(get.flags[0], PARAMFLAG_FIN | PARAMFLAG_FOPT);
  EXPECT_EQ(get.flags[1], PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  EXPECT_EQ(get.help, L"Contens of ByteArray object as byte safearray or one byte from array.");
  Function mid = FunctionOf(bytes.get(), L"Mid", INVOKE_FUNC);
  ASSERT_TRUE(mid.found);
  EXPECT_EQ(mid.id, 5);
  EXPECT_EQ(mid.names[0], L"Start");
  EXPECT_EQ(mid.names[1], L"Length");
  // Mid's Length defaults to -1, converted here to VT_I4 to compare.
  EXPECT_EQ(V_I4(As(mid.defaults[1], VT_I4).get()), -1);
  Function find = FunctionOf(bytes.get(), L"Find", INVOKE_FUNC);
  ASSERT_TRUE(find.found);
  EXPECT_EQ(find.id, 8);
  EXPECT_EQ(find.flags[1], PARAMFLAG_FIN | PARAMFLAG_FOPT);
  // StartIndex is optional yet has no default, so the default slot stays VT_EMPTY.
  EXPECT_EQ(V_VT(find.defaults[1].get()), VT_EMPTY);
  Function codePage = FunctionOf(bytes.get(), L"CodePage", INVOKE_PROPERTYPUT);
  ASSERT_TRUE(codePage.found);
  EXPECT_EQ(codePage.id, 14);
  // A parameter of enumeration type is described as VT_USERDEFINED, not as an integer.
  EXPECT_EQ(codePage.types[0], VT_USERDEFINED);

  // IKernel: CreateProcess's defaults and hrTimeCounter's 1000.0.
  ComPtr<ITypeInfo> kernel = Vtable(L"IKernel");
  Function create = FunctionOf(kernel.get(), L"CreateProcess", INVOKE_FUNC);
  ASSERT_TRUE(create.found);
  EXPECT_EQ(create.id, 1);
  // 8 parameters are the seven inputs named below plus the retval; all seven inputs are optional.
  ASSERT_EQ(create.params, 8);
  EXPECT_EQ(create.optional, 7);
  const wchar_t* names[] = {L"ApplicationName", L"CommandLine", L"InheritHandles",
                            L"CreationFlags",   L"Environment", L"CurrentDirectory",
                            L"TimeOut"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(create.names[i], names[i]);
  EXPECT_EQ(V_VT(create.defaults[0].get()), VT_EMPTY);
  EXPECT_EQ(V_I4(As(create.defaults[2], VT_I4).get()), 0);
  EXPECT_EQ(V_I4(As(create.defaults[3], VT_I4).get()), 0);
  EXPECT_EQ(V_I4(As(create.defaults[6], VT_I4).get()), 0);
  EXPECT_EQ(create.flags[7], PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  Function timer = FunctionOf(kernel.get(), L"hrTimeCounter", INVOKE_PROPERTYGET);
  ASSERT_TRUE(timer.found);
  EXPECT_EQ(timer.id, 24);
  EXPECT_EQ(timer.help, L"property mshrCounter");
  EXPECT_EQ(timer.types[0], VT_R8);
  // The getter takes an R8 input whose default is 1000.0.
  EXPECT_EQ(V_R8(As(timer.defaults[0], VT_R8).get()), 1000.0);
  EXPECT_EQ(FunctionOf(kernel.get(), L"Sleep", INVOKE_FUNC).id, 21);
  EXPECT_EQ(FunctionOf(kernel.get(), L"EnvironmentVariables", INVOKE_PROPERTYGET).names[0],
            L"Name");

  // IINIFile: string and integer defaults, the result named Out.
  Function text = FunctionOf(Vtable(L"IINIFile").get(), L"GetProfileString", INVOKE_FUNC);
  ASSERT_TRUE(text.found);
  EXPECT_EQ(text.id, 2);
  // Index 4 is the fifth parameter, the retval named Out; defaults[3] must be a zero-length BSTR.
  EXPECT_EQ(text.names[4], L"Out");
  EXPECT_EQ(V_VT(text.defaults[2].get()), VT_BSTR);
  EXPECT_EQ(SysStringLen(V_BSTR(text.defaults[3].get())), 0u);

  // IZLib and IAdvapi: enumeration-typed defaults.
  Function compress = FunctionOf(Vtable(L"IZLib").get(), L"Compress", INVOKE_FUNC);
  ASSERT_TRUE(compress.found);
  EXPECT_EQ(V_I4(As(compress.defaults[1], VT_I4).get()), -1);
  EXPECT_EQ(V_I4(As(compress.defaults[2], VT_I4).get()), 1);
  Function convert = FunctionOf(Vtable(L"IZLib").get(), L"Convert", INVOKE_FUNC);
  ASSERT_TRUE(convert.found);
  EXPECT_EQ(convert.flags[4], PARAMFLAG_FIN | PARAMFLAG_FOUT);
  // IZLib2: IZLib's members in IZLib's slots, then the formats.
  ComPtr<ITypeInfo> zlib2 = Vtable(L"IZLib2");
  // IZLib2 must keep IZLib's members with the same ids, parameter types, flags and help, so
  // callers of the older interface see no change.
  for (const wchar_t* name : {L"Convert", L"Compress", L"UnCompress"}) {
    Function newer = FunctionOf(zlib2.get(), name, INVOKE_FUNC);
    Function older = FunctionOf(Vtable(L"IZLib").get(), name, INVOKE_FUNC);
    ASSERT_TRUE(newer.found) << name;
    EXPECT_EQ(newer.id, older.id) << name;
    EXPECT_EQ(newer.types, older.types) << name;
    EXPECT_EQ(newer.flags, older.flags) << name;
    EXPECT_EQ(newer.help, older.help) << name;
  }
  // Gives the vtable byte offset of the named function, or -1 when no function has that name.
  auto slot = [&](const wchar_t* name) {
    TYPEATTR* attr = nullptr;
    EXPECT_EQ(zlib2->GetTypeAttr(&attr), S_OK);
    SHORT offset = -1;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
      FUNCDESC* desc = nullptr;
      zlib2->GetFuncDesc(i, &desc);
      UniqueBstr n;
      zlib2->GetDocumentation(desc->memid, n.put(), nullptr, nullptr, nullptr);
      // Getter and put of one name would overwrite each other here; the functions compared below
      // are plain methods.
      if (Text(n.get()) == name) offset = desc->oVft;
      zlib2->ReleaseFuncDesc(desc);
    }
    zlib2->ReleaseTypeAttr(attr);
    return offset;
  };
  // Strictly rising offsets prove that the three older members keep their order and that the two
  // format members come after them.
  EXPECT_LT(slot(L"Convert"), slot(L"Compress"));
  EXPECT_LT(slot(L"Compress"), slot(L"UnCompress"));
  EXPECT_LT(slot(L"UnCompress"), slot(L"CompressAs"));
  EXPECT_LT(slot(L"CompressAs"), slot(L"UnCompressAs"));
  Function compressAs = FunctionOf(zlib2.get(), L"CompressAs", INVOKE_FUNC);
  ASSERT_TRUE(compressAs.found);
  EXPECT_EQ(compressAs.id, 4);
  EXPECT_EQ(compressAs.names[1], L"Format");
  // Format is a required input: FIN with no FOPT.
  EXPECT_EQ(compressAs.flags[1], PARAMFLAG_FIN);
  EXPECT_EQ(V_I4(As(compressAs.defaults[2], VT_I4).get()), -1);
  EXPECT_EQ(V_I4(As(compressAs.defaults[3], VT_I4).get()), 1);
  EXPECT_EQ(compressAs.help, L"Compresses source into the zlib, gzip or raw deflate format.");
  Function unCompressAs = FunctionOf(zlib2.get(), L"UnCompressAs", INVOKE_FUNC);
  ASSERT_TRUE(unCompressAs.found);
  EXPECT_EQ(unCompressAs.id, 5);
  // UnCompressAs defaults its format to 3, the value of zfAuto.
  EXPECT_EQ(V_I4(As(unCompressAs.defaults[1], VT_I4).get()), 3);  // zfAuto
  EXPECT_EQ(unCompressAs.help,
            L"Decompresses source in the zlib, gzip or raw deflate format; zfAuto detects zlib "
            L"or gzip.");
  Function logon = FunctionOf(Vtable(L"IAdvapi").get(), L"LogonUser", INVOKE_FUNC);
  ASSERT_TRUE(logon.found);
  // LogonUser's fourth parameter defaults to 2, the value of ltInteractive above.
  EXPECT_EQ(V_I4(As(logon.defaults[3], VT_I4).get()), 2);
  EXPECT_EQ(logon.names[4], L"hToken");

  // IProcess and IThread: Handle is the default member.
  EXPECT_EQ(FunctionOf(Vtable(L"IProcess").get(), L"Handle", INVOKE_PROPERTYGET).id, DISPID_VALUE);
  EXPECT_EQ(FunctionOf(Vtable(L"IThread").get(), L"Handle", INVOKE_PROPERTYGET).id, DISPID_VALUE);
  EXPECT_EQ(FunctionOf(Vtable(L"IThread").get(), L"ExitCode", INVOKE_PROPERTYGET).id, 13);

  // ILogFile: Log takes a variable argument list.
  ComPtr<ITypeInfo> logFile = Vtable(L"ILogFile");
  Function log = FunctionOf(logFile.get(), L"Log", INVOKE_FUNC);
  ASSERT_TRUE(log.found);
  EXPECT_EQ(log.id, 1);
  // cParamsOpt of -1 marks a variable argument list; its first parameter is typed as a safe array.
  EXPECT_EQ(log.optional, -1);
  EXPECT_EQ(log.types[0], VT_SAFEARRAY);
  Function counter = FunctionOf(logFile.get(), L"micshrCounter", INVOKE_PROPERTYGET);
  EXPECT_EQ(counter.id, 15);
  // This getter's first parameter is described as a pointer type rather than a plain value.
  EXPECT_EQ(counter.types[0], VT_PTR);
}

}  // namespace
}  // namespace corvane::test
