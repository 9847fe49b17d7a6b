/*
 * Turns a loaded type library into text, for people and for the build. Describe lists the
 * library's attributes and then each type by index, with its implemented types, constants,
 * functions and parameters; TextOptions can leave parts out so that two libraries can be compared.
 * GuardSource writes C static assertions on each interface's vtable slots and signatures and on
 * each enumeration constant's value. Both see a dual dispinterface through its vtable interface
 * (VtableView), spell types with TypeText and values with ValueText.
 */
#include "tlbtext.h"

#include <cstdio>
#include <string>

#include "frame/raii.h"
#include "owners.h"

namespace tlbfix {
namespace {

// The first call only measures the UTF-8 length and the second fills the buffer; a null pointer or
// zero length gives an empty string.
std::string Utf8(const wchar_t* w, size_t n) {
  if (!w || n == 0) return {};
  int len = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string s(len, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n), s.data(), len, nullptr, nullptr);
  return s;
}

// The length comes from the BSTR's own length prefix, so a null BSTR gives "" and text is not cut
// at an embedded zero.
std::string Utf8(BSTR b) { return b ? Utf8(b, SysStringLen(b)) : std::string(); }

// A null string prints as two quote marks, like an empty one.
std::string Quote(BSTR b) { return "\"" + Utf8(b) + "\""; }
std::string Utf8(const corvane::UniqueBstr& b) { return Utf8(b.get()); }
std::string Quote(const corvane::UniqueBstr& b) { return Quote(b.get()); }

// Example: 255 gives "0xFF"; a Windows unsigned long has at most 8 hex digits, which fit the
// buffer.
std::string Hex(unsigned long v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%lX", v);
  return buf;
}

// StringFromGUID2 writes the braced form, 38 characters plus a terminator, which fits 40.
std::string GuidText(const GUID& g) {
  wchar_t buf[40];
  StringFromGUID2(g, buf, 40);
  return Utf8(buf, wcslen(buf));
}

// Name and help string of a type (MEMBERID_NIL) or of one member of it.
struct Doc {
  corvane::UniqueBstr name, help;
  Doc(ITypeInfo* info, MEMBERID id) {
    info->GetDocumentation(id, name.put(), help.put(), nullptr, nullptr);
  }
};

// The referenced type: its name and kind (enumerations and their aliases are
// 32-bit integers in C).
std::string RefName(ITypeInfo* info, HREFTYPE ref, TYPEKIND* kind) {
  ComPtr<ITypeInfo> target;
  if (FAILED(info->GetRefTypeInfo(ref, target.put()))) return "?";
  Doc d(target.get(), MEMBERID_NIL);
  // The TypeAttr owner holds the attribute block that GetTypeAttr fills and hands it back to
  // target.
  TypeAttr a(target.get());
  target->GetTypeAttr(a.put());
  *kind = a->typekind;
  return Utf8(d.name);
}

// With forC the header spelling is used (LONG, SHORT, SAFEARRAY*), otherwise IDL-like words;
// example: a pointer to a SAFEARRAY of long gives "SAFEARRAY(long)*", or "SAFEARRAY**" for C.
std::string TypeText(ITypeInfo* info, const TYPEDESC& t, bool forC) {
  switch (t.vt) {
    case VT_PTR:
      return TypeText(info, *t.lptdesc, forC) + "*";
    case VT_SAFEARRAY:
      return forC ? "SAFEARRAY*" : "SAFEARRAY(" + TypeText(info, *t.lptdesc, forC) + ")";
    case VT_USERDEFINED: {
      TYPEKIND kind = TKIND_MAX;
      std::string name = RefName(info, t.hreftype, &kind);
      if (forC && (kind == TKIND_ENUM || kind == TKIND_ALIAS)) return "LONG";
      return name;
    }
    case VT_I4:
      return forC ? "LONG" : "long";
    case VT_INT:
      return forC ? "INT" : "int";
    case VT_I2:
      return forC ? "SHORT" : "short";
    case VT_UI1:
      return forC ? "BYTE" : "unsigned char";
    case VT_BSTR:
      return "BSTR";
    case VT_VARIANT:
      return "VARIANT";
    case VT_BOOL:
      return "VARIANT_BOOL";
    case VT_DATE:
      return "DATE";
    case VT_R8:
      return forC ? "DOUBLE" : "double";
    case VT_R4:
      return forC ? "FLOAT" : "float";
    case VT_CY:
      return forC ? "CY" : "CURRENCY";
    case VT_HRESULT:
      return "HRESULT";
    case VT_VOID:
      return "void";
    case VT_DISPATCH:
      return "IDispatch*";
    case VT_UNKNOWN:
      return "IUnknown*";
    // Any other variant type shows as its number, such as "vt20".
    default:
      return "vt" + std::to_string(t.vt);
  }
}

// The value text starts with its type word; doubles use 17 significant digits and floats 9, enough
// that two different values never print alike, e.g. 0.1f prints "float 0.100000001".
std::string ValueText(const VARIANT& v) {
  char buf[64];
  switch (V_VT(&v)) {
    case VT_I4:
      return "long " + std::to_string(V_I4(&v));
    case VT_INT:
      return "int " + std::to_string(V_INT(&v));
    case VT_I2:
      return "short " + std::to_string(V_I2(&v));
    case VT_BOOL:
      return "bool " + std::to_string(V_BOOL(&v));
    case VT_UI1:
      return "byte " + std::to_string(V_UI1(&v));
    case VT_R8:
      std::snprintf(buf, sizeof buf, "double %.17g", V_R8(&v));
      return buf;
    case VT_R4:
      std::snprintf(buf, sizeof buf, "float %.9g", static_cast<double>(V_R4(&v)));
      return buf;
    case VT_BSTR:
      return "string " + Quote(V_BSTR(&v));
    default:
      return "vt" + std::to_string(V_VT(&v));
  }
}

const char* KindText(TYPEKIND k) {
  switch (k) {
    case TKIND_ENUM:
      return "enum";
    case TKIND_RECORD:
      return "record";
    case TKIND_MODULE:
      return "module";
    case TKIND_INTERFACE:
      return "interface";
    case TKIND_DISPATCH:
      return "dispinterface";
    case TKIND_COCLASS:
      return "coclass";
    case TKIND_ALIAS:
      return "alias";
    case TKIND_UNION:
      return "union";
    default:
      return "?";
  }
}

std::string InvokeText(INVOKEKIND k) {
  switch (k) {
    case INVOKE_FUNC:
      return "method";
    case INVOKE_PROPERTYGET:
      return "propget";
    case INVOKE_PROPERTYPUT:
      return "propput";
    case INVOKE_PROPERTYPUTREF:
      return "propputref";
    default:
      return "?";
  }
}

// Set flags are joined by commas in fixed order, e.g. in and optional give "[in,optional]" and no
// flags give "[]"; hasdefault shows only when withDefault.
std::string ParamFlags(USHORT f, bool withDefault) {
  std::string s;
  auto add = [&](USHORT bit, const char* name) {
    if (f & bit) s += std::string(s.empty() ? "" : ",") + name;
  };
  add(PARAMFLAG_FIN, "in");
  add(PARAMFLAG_FOUT, "out");
  add(PARAMFLAG_FLCID, "lcid");
  add(PARAMFLAG_FRETVAL, "retval");
  add(PARAMFLAG_FOPT, "optional");
  if (withDefault) add(PARAMFLAG_FHASDEFAULT, "hasdefault");
  return "[" + s + "]";
}

// The interface part of a dual interface, or the type itself.
ComPtr<ITypeInfo> VtableView(ITypeInfo* info, bool* dual) {
  {
    TypeAttr a(info);
    info->GetTypeAttr(a.put());
    *dual = a->typekind == TKIND_DISPATCH && (a->wTypeFlags & TYPEFLAG_FDUAL);
  }
  HREFTYPE ref;
  ComPtr<ITypeInfo> vt;
  // For a dual dispinterface, impl type -1 is its vtable interface; if either call fails the type
  // itself is used and dual stays true.
  if (*dual && SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) &&
      SUCCEEDED(info->GetRefTypeInfo(ref, vt.put())))
    return vt;
  // AddRef first so that the returned owner holds a reference of its own, while the caller's
  // pointer keeps its.
  info->AddRef();
  return ComPtr<ITypeInfo>::Attach(info);
}

// Wine gives the vtable offsets of a 32-bit library in units of this
// process's pointers, but its vtable size in its own pointers.
int Slot(const FUNCDESC* f) { return f->oVft / static_cast<int>(sizeof(void*)); }
// The vtable size is divided by the target's pointer size, not this process's; example: cbSizeVft
// 28 in a SYS_WIN32 library gives 7 slots.
int Slots(ITypeLib* lib, const TYPEATTR* a) {
  LibAttr la(lib);
  lib->GetLibAttr(la.put());
  const int size = la->syskind == SYS_WIN32 ? 4 : 8;
  return a->cbSizeVft / size;
}

// Gives the accessor names of the C header: propget Name becomes get_Name, propput becomes
// put_Name.
std::string MethodName(const FUNCDESC* f, BSTR name) {
  std::string prefix;
  if (f->invkind == INVOKE_PROPERTYGET) prefix = "get_";
  if (f->invkind == INVOKE_PROPERTYPUT) prefix = "put_";
  if (f->invkind == INVOKE_PROPERTYPUTREF) prefix = "putref_";
  return prefix + Utf8(name);
}

}  // namespace

// Output is one line per item and depends only on the library, so equal libraries give equal text
// and Complete can compare two descriptions as strings.
std::string Describe(ITypeLib* lib, const TextOptions& o) {
  std::string out;
  LibAttr la(lib);
  lib->GetLibAttr(la.put());
  corvane::UniqueBstr name, help, file;
  DWORD context = 0;
  lib->GetDocumentation(-1, name.put(), help.put(), &context, file.put());
  out += "library " + Utf8(name) + " " + GuidText(la->guid) + " version " +
         std::to_string(la->wMajorVerNum) + "." + std::to_string(la->wMinorVerNum) + " lcid " +
         std::to_string(la->lcid) + " flags " + Hex(la->wLibFlags) + " syskind " +
         std::to_string(la->syskind) + "\n  help " + Quote(help) + "\n  helpfile " + Quote(file) +
         "\n  helpcontext " + std::to_string(context) + "\n";
  ComPtr<ITypeLib2> lib2;
  // Custom data is listed by GUID only; Complete turns this off, since the completed library
  // leaves out widl's time stamp.
  if (o.customData && SUCCEEDED(lib->QueryInterface(IID_ITypeLib2, lib2.put_void()))) {
    CUSTDATA cd = {};
    if (SUCCEEDED(lib2->GetAllCustData(&cd))) {
      for (DWORD i = 0; i < cd.cCustData; ++i)
        out += "  custom data " + GuidText(cd.prgCustData[i].guid) + "\n";
      ClearCustData(&cd);
    }
  }

  UINT count = lib->GetTypeInfoCount();
  out += "types " + std::to_string(count) + "\n";
  for (UINT i = 0; i < count; ++i) {
    ComPtr<ITypeInfo> outer;
    lib->GetTypeInfo(i, outer.put());
    bool dual = false;
    // A dual interface is described through its vtable part, marked by the word "dual".
    const ComPtr<ITypeInfo> view = VtableView(outer.get(), &dual);
    ITypeInfo* info = view.get();
    TypeAttr a(info);
    info->GetTypeAttr(a.put());
    Doc d(info, MEMBERID_NIL);
    out += "\ntype " + std::to_string(i) + " " + (dual ? "dual " : "") + KindText(a->typekind) +
           " " + Utf8(d.name) + " " + GuidText(a->guid) + " flags " + Hex(a->wTypeFlags) +
           " version " + std::to_string(a->wMajorVerNum) + "." + std::to_string(a->wMinorVerNum) +
           "\n";
    // With typeHelp off only enumerations lose their help line, since the side table gives help to
    // those.
    if (o.typeHelp || a->typekind != TKIND_ENUM) out += "  help " + Quote(d.help) + "\n";
    if (a->typekind == TKIND_ALIAS)
      out += "  alias of " + TypeText(info, a->tdescAlias, false) + "\n";
    if (a->typekind == TKIND_INTERFACE)
      out += "  vtable slots " + std::to_string(Slots(lib, a.get())) + "\n";
    for (UINT k = 0; k < a->cImplTypes; ++k) {
      HREFTYPE ref;
      INT flags = 0;
      info->GetRefTypeOfImplType(k, &ref);
      info->GetImplTypeFlags(k, &flags);
      TYPEKIND kind;
      out += "  implements " + RefName(info, ref, &kind) + " flags " + Hex(flags) + "\n";
    }
    // Module constants are skipped unless asked for, because completion adds them from the IDL's
    // module blocks.
    if (a->typekind != TKIND_MODULE || o.moduleConstants) {
      for (UINT k = 0; k < a->cVars; ++k) {
        VarDesc v(info);
        info->GetVarDesc(k, v.put());
        Doc vd(info, v->memid);
        out += "  const " + Utf8(vd.name) + " = " +
               (v->varkind == VAR_CONST ? ValueText(*v->lpvarValue) : std::string("?")) + " type " +
               TypeText(info, v->elemdescVar.tdesc, false) + " id " + Hex(v->memid) + "\n";
        if (o.helpOfConstants) out += "    help " + Quote(vd.help) + "\n";
      }
    }
    for (UINT k = 0; k < a->cFuncs; ++k) {
      FuncDesc f(info);
      // An unreadable function gets a marker line and the walk goes on with the next one.
      if (FAILED(info->GetFuncDesc(k, f.put()))) {
        out += "  (function " + std::to_string(k) + " unreadable)\n";
        continue;
      }
      // Room for the member's name and up to 63 parameter names; count says how many GetNames
      // gave.
      MemberNames names(64);
      names.Read(info, f->memid);
      const UINT n = names.count();
      Doc fd(info, f->memid);
      out += "  " + InvokeText(f->invkind) + " " + Utf8(names[0]) + " id " + Hex(f->memid) +
             " slot " + std::to_string(Slot(f.get())) + " callconv " + std::to_string(f->callconv) +
             " funcflags " + Hex(f->wFuncFlags) + (f->cParamsOpt == -1 ? " vararg" : "") +
             " optional " + std::to_string(f->cParamsOpt) + " returns " +
             TypeText(info, f->elemdescFunc.tdesc, false) + "\n    help " + Quote(fd.help) + "\n";
      for (SHORT p = 0; p < f->cParams; ++p) {
        const ELEMDESC& e = f->lprgelemdescParam[p];
        const PARAMDESC& pd = e.paramdesc;
        // A default counts only when the flag is set and the extended description exists.
        bool hasDefault = (pd.wParamFlags & PARAMFLAG_FHASDEFAULT) && pd.pparamdescex;
        // When hasDefault is false the short circuit stops before pparamdescex is read; with
        // defaults off, float and double defaults and their hasdefault flag are hidden, as
        // completion adds those.
        bool show = o.defaults || !hasDefault ||
                    (V_VT(&pd.pparamdescex->varDefaultValue) != VT_R4 &&
                     V_VT(&pd.pparamdescex->varDefaultValue) != VT_R8);
        // A property put's last parameter has no name of its own (GetNames
        // gives the names of the get with the same id).
        bool putValue =
            (f->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) && p == f->cParams - 1;
        // names[0] is the member, so parameter p is at p+1; example: propput Item(index, value)
        // gets names Item and index, printed as "index" and "(value)".
        std::string pname =
            !putValue && p + 1 < static_cast<SHORT>(n) ? Utf8(names[p + 1]) : "(value)";
        out +=
            "    param " + pname + " " + TypeText(info, e.tdesc, false) + " " +
            ParamFlags(pd.wParamFlags, show) +
            (hasDefault && show ? " default " + ValueText(pd.pparamdescex->varDefaultValue) : "") +
            "\n";
      }
    }
  }
  return out;
}

// Each interface method is asserted with its slot and its signature and each interface with its
// slot count; each enumeration constant is asserted with its value.
std::string GuardSource(ITypeLib* lib) {
  // SLOT compares the member's offset in the Vtbl struct with slot times pointer size, SIGNATURE
  // uses GCC's __builtin_types_compatible_p, and SLOTS checks the whole struct's size.
  std::string out =
      "/* Generated by tlbfix from the completed type library: widl's header must\n"
      "   agree with the library on every slot, signature and constant. */\n"
      "#include <stddef.h>\n#include \"Corvane.h\"\n\n"
      "#define SLOT(I, m, n) _Static_assert(offsetof(I##Vtbl, m) == (n) * sizeof(void*), #I \".\" "
      "#m \": slot\")\n"
      "#define SIGNATURE(I, m, type) \\\n"
      "  _Static_assert(__builtin_types_compatible_p(__typeof__(((I##Vtbl*)0)->m), type), #I \".\" "
      "#m \": signature\")\n"
      "#define SLOTS(I, n) _Static_assert(sizeof(I##Vtbl) == (n) * sizeof(void*), #I \": number of "
      "slots\")\n"
      "#define VALUE(c, v) _Static_assert((c) == (v), #c \": value\")\n\n";
  UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    ComPtr<ITypeInfo> outer;
    lib->GetTypeInfo(i, outer.put());
    bool dual = false;
    const ComPtr<ITypeInfo> view = VtableView(outer.get(), &dual);
    ITypeInfo* info = view.get();
    TypeAttr a(info);
    info->GetTypeAttr(a.put());
    Doc d(info, MEMBERID_NIL);
    std::string type = Utf8(d.name);
    // Only interfaces, including the vtable part of duals, and enumerations produce assertions;
    // other kinds are passed over.
    if (a->typekind == TKIND_INTERFACE) {
      for (UINT k = 0; k < a->cFuncs; ++k) {
        FuncDesc f(info);
        info->GetFuncDesc(k, f.put());
        Doc fd(info, f->memid);
        std::string m = MethodName(f.get(), fd.name.get());
        std::string params;
        for (SHORT p = 0; p < f->cParams; ++p)
          params += ", " + TypeText(info, f->lprgelemdescParam[p].tdesc, true);
        out += "SLOT(" + type + ", " + m + ", " + std::to_string(Slot(f.get())) + ");\n";
        // The expected pointer type always returns HRESULT and takes the interface pointer first,
        // then the parameters in C spelling.
        out += "SIGNATURE(" + type + ", " + m + ", HRESULT (STDMETHODCALLTYPE*)(" + type + "*" +
               params + "));\n";
      }
      out += "SLOTS(" + type + ", " + std::to_string(Slots(lib, a.get())) + ");\n\n";
    } else if (a->typekind == TKIND_ENUM) {
      for (UINT k = 0; k < a->cVars; ++k) {
        VarDesc v(info);
        info->GetVarDesc(k, v.put());
        Doc vd(info, v->memid);
        VARIANT i4;
        VariantInit(&i4);
        // The constant is converted to a 4-byte integer before printing, so a short constant 3
        // prints as 3.
        VariantChangeType(&i4, v->lpvarValue, 0, VT_I4);
        out += "VALUE(" + Utf8(vd.name) + ", " + std::to_string(V_I4(&i4)) + ");\n";
      }
      out += "\n";
    }
  }
  return out;
}

}  // namespace tlbfix
