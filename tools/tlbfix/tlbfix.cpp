// tlbfix: completes the type library that widl compiles, and describes type
// libraries as text.
//
//   tlbfix complete IN.tlb IDL EXTRA STDOLE OUT.tlb
//       Copies IN.tlb type by type, in order, into a new library OUT.tlb and
//       adds what widl cannot write: the constants of the IDL's modules,
//       help strings of enumeration constants, help strings with non-ASCII
//       characters and floating-point defaults (both from the side table
//       EXTRA). STDOLE is the stdole2.tlb of the target architecture, whose
//       IDispatch the interfaces derive from. widl's time-stamp custom data
//       is left out, so equal sources give equal libraries. The result is
//       loaded again and compared with the source and the side table.
//   tlbfix dump LIB OUT.txt
//       Writes a text description of LIB (a .tlb or a module with a TYPELIB
//       resource): every type, member, parameter, default and help string.
//   tlbfix guard LIB OUT.c
//       Writes C static assertions that widl's header must satisfy: slot
//       and signature of every interface member, value of every
//       enumeration constant.
//
// Paths may be given in Unix form; they are mapped to drive Z:.
#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "extra.h"
#include "frame/raii.h"
#include "owners.h"
#include "tlbtext.h"

namespace tlbfix {
namespace {

[[noreturn]] void Die(const std::string& what, HRESULT hr = S_OK) {
  std::fprintf(stderr, "tlbfix: %s", what.c_str());
  if (hr != S_OK) std::fprintf(stderr, " (0x%08lX)", static_cast<unsigned long>(hr));
  std::fprintf(stderr, "\n");
  std::exit(1);
}

void Check(HRESULT hr, const std::string& what) {
  if (FAILED(hr)) Die(what, hr);
}

using corvane::ComPtr;
using corvane::UniqueBstr;

// A string's text ("" for a null string).
std::wstring Str(const UniqueBstr& b) {
  return b.get() ? std::wstring(b.get(), b.length()) : std::wstring();
}

// The descriptions that the copy reads; a failure to read one ends the tool.
struct Attr : TypeAttr {
  explicit Attr(ITypeInfo* info) : TypeAttr(info) {
    Check(info->GetTypeAttr(put()), "GetTypeAttr");
  }
};
struct Func : FuncDesc {
  Func(ITypeInfo* info, UINT index) : FuncDesc(info) {
    Check(info->GetFuncDesc(index, put()), "GetFuncDesc");
  }
};
struct Var : VarDesc {
  Var(ITypeInfo* info, UINT index) : VarDesc(info) {
    Check(info->GetVarDesc(index, put()), "GetVarDesc");
  }
};
struct Lib : LibAttr {
  explicit Lib(ITypeLib* lib) : LibAttr(lib) { Check(lib->GetLibAttr(put()), "GetLibAttr"); }
};

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::wstring WinPath(const std::string& path) {
  std::string p = path;
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return Widen(p);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Die("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) Die("cannot write " + path);
}

ITypeLib* Load(const std::string& path) {
  ITypeLib* lib = nullptr;
  Check(LoadTypeLibEx(WinPath(path).c_str(), REGKIND_NONE, &lib), "cannot load " + path);
  return lib;
}

std::wstring NameOf(ITypeInfo* info, MEMBERID id) {
  UniqueBstr name;
  Check(info->GetDocumentation(id, name.put(), nullptr, nullptr, nullptr), "GetDocumentation");
  return Str(name);
}

std::wstring HelpOf(ITypeInfo* info, MEMBERID id) {
  UniqueBstr help;
  Check(info->GetDocumentation(id, nullptr, help.put(), nullptr, nullptr), "GetDocumentation");
  return Str(help);
}

// widl copies the IDL's bytes into the library unconverted, so the IDL's
// strings must be ASCII; anything else belongs in the side table.
void RequireAscii(const std::wstring& text, const std::wstring& where) {
  for (wchar_t c : text)
    if (c >= 0x80)
      Die("non-ASCII text from widl in " + Narrow(where) + ": move it to the side table");
}

// The interface part of a dual interface, or the type itself.
ITypeInfo* VtableView(ITypeInfo* info) {
  Attr a(info);
  if (a->typekind == TKIND_DISPATCH && (a->wTypeFlags & TYPEFLAG_FDUAL)) {
    HREFTYPE ref;
    Check(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), "GetRefTypeOfImplType(-1)");
    ITypeInfo* vt = nullptr;
    Check(info->GetRefTypeInfo(ref, &vt), "GetRefTypeInfo");
    return vt;
  }
  info->AddRef();
  return info;
}

// ---------------------------------------------------------------------------
// Copying

class Copier {
 public:
  Copier(ITypeLib* src, const Extra& extra, ITypeLib* stdole, SYSKIND syskind)
      : src_(src), extra_(extra), stdole_(stdole), syskind_(syskind) {}

  void Run(const std::string& outPath) {
    Check(CreateTypeLib2(syskind_, WinPath(outPath).c_str(), dst_.put()), "CreateTypeLib2");
    CopyLibrary();
    UINT n = src_->GetTypeInfoCount();
    created_.resize(n);
    aliases_ = AliasNames(src_);
    for (UINT i = 0; i < n; ++i) Create(i);
    for (UINT i = 0; i < n; ++i) Fill(i);
    for (auto& c : created_) Check((*c)->LayOut(), "LayOut");
    Check(dst_->SaveAllChanges(), "SaveAllChanges");
    extra_.RequireAllUsed();
  }

 private:
  void CopyLibrary() {
    const TLIBATTR attr = *Lib(src_).get();
    UniqueBstr name, help, file;
    DWORD context = 0;
    Check(src_->GetDocumentation(-1, name.put(), help.put(), &context, file.put()),
          "library documentation");
    Check(dst_->SetName(name.get()), "SetName");
    Check(dst_->SetGuid(attr.guid), "SetGuid");
    Check(dst_->SetVersion(attr.wMajorVerNum, attr.wMinorVerNum), "SetVersion");
    Check(dst_->SetLcid(attr.lcid), "SetLcid");
    Check(dst_->SetLibFlags(attr.wLibFlags), "SetLibFlags");
    if (help.get()) Check(dst_->SetDocString(help.get()), "library help string");
    if (file.get()) Check(dst_->SetHelpFileName(file.get()), "help file");
    Check(dst_->SetHelpContext(context), "library help context");
  }

  void Create(UINT i) {
    ComPtr<ITypeInfo> info;
    Check(src_->GetTypeInfo(i, info.put()), "GetTypeInfo");
    Attr a(info.get());
    TYPEKIND kind = a->typekind;
    if (kind == TKIND_DISPATCH && (a->wTypeFlags & TYPEFLAG_FDUAL)) kind = TKIND_INTERFACE;
    if (kind == TKIND_RECORD || kind == TKIND_UNION || kind == TKIND_DISPATCH)
      Die("unsupported kind of type " + Narrow(NameOf(info.get(), MEMBERID_NIL)));
    std::wstring name = NameOf(info.get(), MEMBERID_NIL);
    ComPtr<ICreateTypeInfo> created;
    Check(dst_->CreateTypeInfo(const_cast<LPOLESTR>(name.c_str()), kind, created.put()),
          "CreateTypeInfo " + Narrow(name));
    created_[i] = std::make_unique<ComPtr<ICreateTypeInfo>>();
    *created_[i]->put() = created.detach();
  }

  ICreateTypeInfo* Dst(UINT i) { return created_[i]->get(); }

  // The new counterpart of a type that src refers to: a type of this library
  // maps to the new type of the same index; anything else (stdole2) is taken
  // from the stdole2 of the target architecture.
  HREFTYPE MapRef(ITypeInfo* from, HREFTYPE ref, ICreateTypeInfo* to) {
    ComPtr<ITypeInfo> target;
    Check(from->GetRefTypeInfo(ref, target.put()), "GetRefTypeInfo");
    ComPtr<ITypeLib> lib;
    UINT index = 0;
    Check(target->GetContainingTypeLib(lib.put(), &index), "GetContainingTypeLib");
    ComPtr<ITypeInfo> mapped;
    if (SameLib(lib.get(), src_)) {
      Check(Dst(index)->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(mapped.put())),
            "ITypeInfo of a new type");
    } else {
      Attr ta(target.get());
      Check(stdole_->GetTypeInfoOfGuid(ta->guid, mapped.put()), "type from stdole2");
    }
    HREFTYPE out = 0;
    Check(to->AddRefTypeInfo(mapped.get(), &out), "AddRefTypeInfo");
    return out;
  }

  static bool SameLib(ITypeLib* a, ITypeLib* b) {
    return IsEqualGUID(Lib(a)->guid, Lib(b)->guid) != 0;
  }

  // A deep copy of a type description with its references mapped.
  struct TypeDescCopy {
    std::vector<std::unique_ptr<TYPEDESC>> nodes;
    std::vector<std::unique_ptr<ARRAYDESC>> arrays;
  };
  TYPEDESC MapTypeDesc(const TYPEDESC& in, ITypeInfo* from, ICreateTypeInfo* to,
                       TypeDescCopy& store) {
    TYPEDESC out = in;
    switch (in.vt) {
      case VT_PTR:
      case VT_SAFEARRAY:
        store.nodes.push_back(
            std::make_unique<TYPEDESC>(MapTypeDesc(*in.lptdesc, from, to, store)));
        out.lptdesc = store.nodes.back().get();
        break;
      case VT_CARRAY:
        Die("C arrays are not supported");
      case VT_USERDEFINED:
        out.hreftype = MapRef(from, in.hreftype, to);
        break;
      default:
        break;
    }
    return out;
  }

  void Fill(UINT i) {
    ComPtr<ITypeInfo> outer;
    Check(src_->GetTypeInfo(i, outer.put()), "GetTypeInfo");
    ComPtr<ITypeInfo> info;
    info.reset(VtableView(outer.get()));
    ICreateTypeInfo* dst = Dst(i);
    Attr a(info.get());
    // The side table names an enumeration behind a typedef by the typedef.
    std::wstring typeName = aliases_.count(i) ? aliases_[i] : NameOf(info.get(), MEMBERID_NIL);

    Check(dst->SetGuid(a->guid), "SetGuid");
    Check(dst->SetTypeFlags(a->wTypeFlags), "SetTypeFlags");
    Check(dst->SetVersion(a->wMajorVerNum, a->wMinorVerNum), "SetVersion");
    UniqueBstr help;
    DWORD context = 0;
    Check(info->GetDocumentation(MEMBERID_NIL, nullptr, help.put(), &context, nullptr),
          "type documentation");
    RequireAscii(Str(help), typeName);
    std::wstring typeHelp = Str(help);
    if (const std::wstring* h = extra_.Help(typeName, L"")) typeHelp = *h;
    if (!typeHelp.empty())
      Check(dst->SetDocString(const_cast<LPOLESTR>(typeHelp.c_str())), "SetDocString");
    Check(dst->SetHelpContext(context), "SetHelpContext");

    switch (a->typekind) {
      case TKIND_ALIAS: {
        TypeDescCopy store;
        TYPEDESC td = MapTypeDesc(a->tdescAlias, info.get(), dst, store);
        Check(dst->SetTypeDescAlias(&td), "SetTypeDescAlias");
        break;
      }
      case TKIND_COCLASS:
      case TKIND_INTERFACE:
        for (UINT k = 0; k < a->cImplTypes; ++k) {
          HREFTYPE ref;
          Check(info->GetRefTypeOfImplType(k, &ref), "GetRefTypeOfImplType");
          Check(dst->AddImplType(k, MapRef(info.get(), ref, dst)), "AddImplType");
          INT flags = 0;
          Check(info->GetImplTypeFlags(k, &flags), "GetImplTypeFlags");
          if (a->typekind == TKIND_COCLASS)
            Check(dst->SetImplTypeFlags(k, flags), "SetImplTypeFlags");
        }
        break;
      default:
        break;
    }
    if (a->typekind == TKIND_INTERFACE) Check(dst->SetAlignment(a->cbAlignment), "SetAlignment");
    for (UINT k = 0; k < a->cVars; ++k) CopyVar(info.get(), k, dst, typeName);
    if (a->typekind == TKIND_MODULE) AddModuleConstants(typeName, dst, a->cVars);
    for (UINT k = 0; k < a->cFuncs; ++k) CopyFunc(info.get(), k, dst, typeName);
  }

  void CopyVar(ITypeInfo* info, UINT k, ICreateTypeInfo* dst, const std::wstring& typeName) {
    Var v(info, k);
    if (v->varkind != VAR_CONST) Die("only constants are supported: " + Narrow(typeName));
    VARDESC desc = *v.get();
    TypeDescCopy store;
    desc.elemdescVar.tdesc = MapTypeDesc(v->elemdescVar.tdesc, info, dst, store);
    Check(dst->AddVarDesc(k, &desc), "AddVarDesc");
    std::wstring name = NameOf(info, v->memid);
    Check(dst->SetVarName(k, const_cast<LPOLESTR>(name.c_str())), "SetVarName");
    std::wstring help = HelpOf(info, v->memid);
    RequireAscii(help, typeName + L"." + name);
    if (const std::wstring* h = extra_.Help(typeName, name)) help = *h;
    if (!help.empty())
      Check(dst->SetVarDocString(k, const_cast<LPOLESTR>(help.c_str())), "SetVarDocString");
  }

  void AddModuleConstants(const std::wstring& typeName, ICreateTypeInfo* dst, UINT first) {
    UINT k = first;
    for (const Constant& c : extra_.ModuleConstants(typeName)) {
      VARIANT value;
      VariantInit(&value);
      V_VT(&value) = VT_I4;
      V_I4(&value) = c.value;
      VARDESC desc = {};
      desc.memid = static_cast<MEMBERID>(0x40000000 + k);
      desc.lpvarValue = &value;
      desc.elemdescVar.tdesc.vt = VT_I4;
      desc.varkind = VAR_CONST;
      Check(dst->AddVarDesc(k, &desc), "AddVarDesc (module constant)");
      Check(dst->SetVarName(k, const_cast<LPOLESTR>(c.name.c_str())), "SetVarName");
      if (!c.help.empty())
        Check(dst->SetVarDocString(k, const_cast<LPOLESTR>(c.help.c_str())), "SetVarDocString");
      ++k;
    }
  }

  void CopyFunc(ITypeInfo* info, UINT k, ICreateTypeInfo* dst, const std::wstring& typeName) {
    Func f(info, k);
    FUNCDESC desc = *f.get();
    TypeDescCopy store;
    std::vector<ELEMDESC> params(desc.cParams);
    std::vector<std::unique_ptr<PARAMDESCEX>> defaults;
    std::wstring name = NameOf(info, desc.memid);

    // Names: the member and its parameters as the library lists them (the
    // first member with this id gives them; a property put names every
    // parameter but its last).
    MemberNames names(desc.cParams + 1);
    Check(names.Read(info, desc.memid), "GetNames");
    const UINT count = names.count();
    UINT wanted = desc.cParams + 1;
    if (desc.invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) wanted = desc.cParams;
    if (count < wanted) Die("too few names for " + Narrow(typeName + L"." + name));

    for (SHORT p = 0; p < desc.cParams; ++p) {
      const ELEMDESC& in = f->lprgelemdescParam[p];
      params[p] = in;
      params[p].tdesc = MapTypeDesc(in.tdesc, info, dst, store);
      std::wstring paramName = p + 1 < static_cast<SHORT>(count) ? names[p + 1] : L"";
      if (const double* d = extra_.Default(typeName, name, paramName)) {
        if (in.tdesc.vt != VT_R8) Die("floating-point default for a parameter that is no double");
        // Wine's writer stores no 8-byte default; a 4-byte float holds the
        // value exactly (checked here), and dispatch widens it to the
        // parameter's double.
        if (static_cast<double>(static_cast<float>(*d)) != *d) Die("default not exact as a float");
        auto ex = std::make_unique<PARAMDESCEX>();
        ex->cBytes = sizeof(PARAMDESCEX);
        VariantInit(&ex->varDefaultValue);
        V_VT(&ex->varDefaultValue) = VT_R4;
        V_R4(&ex->varDefaultValue) = static_cast<float>(*d);
        params[p].paramdesc.pparamdescex = ex.get();
        params[p].paramdesc.wParamFlags |= PARAMFLAG_FHASDEFAULT | PARAMFLAG_FOPT;
        defaults.push_back(std::move(ex));
      }
    }
    desc.lprgelemdescParam = params.data();
    desc.elemdescFunc.tdesc = MapTypeDesc(f->elemdescFunc.tdesc, info, dst, store);
    // Wine reports the vtable offsets of a 32-bit library in 64-bit units.
    if (syskind_ == SYS_WIN32 && sizeof(void*) == 8) desc.oVft = static_cast<SHORT>(desc.oVft / 2);
    Check(dst->AddFuncDesc(k, &desc), "AddFuncDesc " + Narrow(typeName + L"." + name));
    Check(dst->SetFuncAndParamNames(k, names.Borrowed().data(), wanted),
          "SetFuncAndParamNames " + Narrow(name));

    UniqueBstr help;
    DWORD context = 0;
    Check(info->GetDocumentation(desc.memid, nullptr, help.put(), &context, nullptr),
          "member documentation");
    RequireAscii(Str(help), typeName + L"." + name);
    if (help.get()) Check(dst->SetFuncDocString(k, help.get()), "SetFuncDocString");
    Check(dst->SetFuncHelpContext(k, context), "SetFuncHelpContext");
  }

  ITypeLib* src_;
  const Extra& extra_;
  ITypeLib* stdole_;
  SYSKIND syskind_;
  ComPtr<ICreateTypeLib2> dst_;
  std::vector<std::unique_ptr<ComPtr<ICreateTypeInfo>>> created_;
  std::map<UINT, std::wstring> aliases_;
};

int Complete(const std::string& in, const std::string& idl, const std::string& extraPath,
             const std::string& stdolePath, const std::string& out) {
  Extra extra;
  std::string error;
  if (!extra.ParseSideTable(ReadFile(extraPath), &error)) Die(extraPath + ": " + error);
  if (!extra.ParseModules(ReadFile(idl), &error)) Die(idl + ": " + error);

  ComPtr<ITypeLib> src;
  src.reset(Load(in));
  ComPtr<ITypeLib> stdole;
  stdole.reset(Load(stdolePath));
  const SYSKIND syskind = Lib(src.get())->syskind;

  Copier copier(src.get(), extra, stdole.get(), syskind);
  copier.Run(out);

  // The result must describe the same types as the source, plus the
  // additions: compare the two descriptions without the additions.
  ComPtr<ITypeLib> result;
  result.reset(Load(out));
  TextOptions bare;
  bare.helpOfConstants = false;
  bare.moduleConstants = false;
  bare.defaults = false;
  bare.typeHelp = false;
  bare.customData = false;
  std::string before = Describe(src.get(), bare);
  std::string after = Describe(result.get(), bare);
  if (before != after) {
    WriteFile(out + ".widl.txt", before);
    WriteFile(out + ".new.txt", after);
    Die("the completed library differs from widl's: compare " + out + ".widl.txt and .new.txt");
  }
  std::string verify;
  if (!extra.Verify(result.get(), &verify))
    Die("the completed library lacks an addition: " + verify);
  return 0;
}

int Dump(const std::string& lib, const std::string& out) {
  ComPtr<ITypeLib> tl;
  tl.reset(Load(lib));
  WriteFile(out, Describe(tl.get(), TextOptions()));
  return 0;
}

int Guard(const std::string& lib, const std::string& out) {
  ComPtr<ITypeLib> tl;
  tl.reset(Load(lib));
  WriteFile(out, GuardSource(tl.get()));
  return 0;
}

}  // namespace
}  // namespace tlbfix

int main(int argc, char** argv) {
  using namespace tlbfix;
  if (FAILED(CoInitialize(nullptr))) return 1;
  std::vector<std::string> a(argv + 1, argv + argc);
  int rc = 2;
  if (a.size() == 6 && a[0] == "complete")
    rc = Complete(a[1], a[2], a[3], a[4], a[5]);
  else if (a.size() == 3 && a[0] == "dump")
    rc = Dump(a[1], a[2]);
  else if (a.size() == 3 && a[0] == "guard")
    rc = Guard(a[1], a[2]);
  else
    std::fprintf(stderr,
                 "usage: tlbfix complete IN IDL EXTRA STDOLE OUT | dump LIB OUT | guard LIB OUT\n");
  CoUninitialize();
  return rc;
}
