/*
 * Gathers extra type-library facts from two sources: a line-based side table of help strings,
 * parameter defaults and code page help, and the constants in the module blocks of IDL text. The
 * parse functions fill the help_, defaults_ and modules_ maps, and these must run before any
 * lookup. Help, Default and ModuleConstants then answer lookups and mark each entry they hand out
 * as used. RequireAllUsed, called after all lookups, exits the process if any entry matched
 * nothing. Verify checks a built library against the same maps: help strings, constant values and
 * order, and float defaults.
 */
#include "extra.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "frame/raii.h"
#include "owners.h"

namespace tlbfix {
namespace {

// Each character from 0x80 upward becomes '?', so the result is only for messages.
std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

// Strips spaces, tabs and carriage returns at both ends; a line made only of these becomes empty.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Empty fields are kept: "a||b" gives three parts, the middle one empty, and an empty string gives
// one empty part.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(
        Trim(s.substr(start, at == std::string::npos ? std::string::npos : at - start)));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

// Holds a reference to the text, so the string must outlive the cursor; i is the read position.
struct Cursor {
  const std::string& s;
  size_t i = 0;
  // Skips whitespace and both comment styles, repeating until neither appears; an unterminated
  // comment runs to the end of the text.
  void Skip() {
    for (;;) {
      while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) ++i;
      if (s.compare(i, 2, "//") == 0) {
        i = s.find('\n', i);
        if (i == std::string::npos) i = s.size();
      } else if (s.compare(i, 2, "/*") == 0) {
        i = s.find("*/", i);
        i = i == std::string::npos ? s.size() : i + 2;
      } else {
        return;
      }
    }
  }
  // Advances past token only when it matches after skipping; otherwise i stays at the first
  // non-blank character.
  bool Eat(const std::string& token) {
    Skip();
    if (s.compare(i, token.size(), token) != 0) return false;
    i += token.size();
    return true;
  }
  // Returns an empty string when the next character is not a letter, digit, '_' or '-', for
  // example at "{".
  std::string Word() {
    Skip();
    size_t b = i;
    while (i < s.size() &&
           (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '-'))
      ++i;
    return s.substr(b, i - b);
  }
};

}  // namespace

// Maps the index that an aliased user-defined type has in its containing library to the alias's
// own name, so Verify can look such a type up under the typedef name.
std::map<UINT, std::wstring> AliasNames(ITypeLib* lib) {
  std::map<UINT, std::wstring> names;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> info;
    if (FAILED(lib->GetTypeInfo(i, info.put()))) continue;
    TypeAttr a(info.get());
    info->GetTypeAttr(a.put());
    ComPtr<ITypeInfo> target;
    if (a->typekind == TKIND_ALIAS && a->tdescAlias.vt == VT_USERDEFINED &&
        SUCCEEDED(info->GetRefTypeInfo(a->tdescAlias.hreftype, target.put()))) {
      corvane::ComPtr<ITypeLib> owner;
      UINT index = 0;
      corvane::UniqueBstr name;
      if (SUCCEEDED(target->GetContainingTypeLib(owner.put(), &index))) {
        info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
        names[index] = name.get() ? name.get() : L"";
      }
    }
  }
  return names;
}

// The display name, label and aliases appear only when a label is given; text longer than kMaxHelp
// is cut so that, with "...", it is exactly kMaxHelp long.
std::wstring CodePageHelp(const std::wstring& description, const std::wstring& display,
                          const std::wstring& label, const std::wstring& aliases) {
  std::wstring text = description + L", ";
  if (!label.empty()) {
    text += display + L", Charset Label:" + label;
    if (!aliases.empty()) text += L", Aliases:" + aliases;
  }
  if (text.size() > kMaxHelp) text = text.substr(0, kMaxHelp - 3) + L"...";
  return text;
}

// Each error return sets *error through a comma expression and yields false; errors name the line
// number counted from 1, blank and '#' lines included.
bool Extra::ParseSideTable(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    std::string where = "line " + std::to_string(number) + ": ";
    size_t space = t.find(' ');
    std::string kind = t.substr(0, space);
    std::string rest = space == std::string::npos ? "" : Trim(t.substr(space));
    if (kind == "help") {
      // The key is the text before the first quote and the help text lies between the first and
      // last quotes, so inner quotes are kept.
      size_t q1 = rest.find('"'), q2 = rest.rfind('"');
      if (q1 == std::string::npos || q2 == q1)
        return *error = where + "help needs a quoted text", false;
      std::wstring key = Widen(Trim(rest.substr(0, q1)));
      std::wstring value = Widen(rest.substr(q1 + 1, q2 - q1 - 1));
      if (value.size() > kMaxHelp) return *error = where + "help string longer than 255", false;
      // Help and codepage entries share help_, so one key used by both is also rejected as
      // "twice".
      if (!help_.emplace(key, HelpEntry{value}).second) return *error = where + "twice", false;
    } else if (kind == "default") {
      size_t sp = rest.find(' ');
      if (sp == std::string::npos) return *error = where + "default needs a value", false;
      char* end = nullptr;
      std::string number_text = Trim(rest.substr(sp));
      double value = std::strtod(number_text.c_str(), &end);
      // The whole value must parse as a number, and a repeated default key replaces the earlier
      // value.
      if (*end) return *error = where + "bad number", false;
      defaults_[Widen(rest.substr(0, sp))] = DefaultEntry{value};
    } else if (kind == "codepage") {
      // Fields are the constant, a description, then optionally display, label and aliases: "c|d"
      // gives 2 fields, and resize fills the missing ones with empty strings.
      std::vector<std::string> f = Split(rest, '|');
      if (f.size() != 2 && f.size() != 4 && f.size() != 5)
        return *error = where + "codepage needs 1, 3 or 4 fields after the constant", false;
      f.resize(5);
      std::wstring value = CodePageHelp(Widen(f[1]), Widen(f[2]), Widen(f[3]), Widen(f[4]));
      if (!help_.emplace(Widen(f[0]), HelpEntry{value}).second)
        return *error = where + "twice", false;
    } else {
      return *error = where + "unknown entry " + kind, false;
    }
  }
  return true;
}

bool Extra::ParseModules(const std::string& idl, std::string* error) {
  Cursor c{idl};
  for (;;) {
    size_t at = idl.find("module ", c.i);
    if (at == std::string::npos) return true;
    // Only the keyword at the start of a statement, not inside a comment.
    size_t lineStart = idl.rfind('\n', at);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    // Skips any occurrence with text before it on its line; the scan resumes after it.
    if (Trim(idl.substr(lineStart, at - lineStart)).size() != 0) {
      c.i = at + 7;
      continue;
    }
    c.i = at + 7;
    std::wstring module = Widen(c.Word());
    if (!c.Eat("{")) return *error = "module " + Narrow(module) + " without a body", false;
    std::vector<Constant>& list = modules_[module];
    while (!c.Eat("}")) {
      Constant k;
      // Only a helpstring("...") inside the attribute brackets is read; all other attributes are
      // passed over.
      if (c.Eat("[")) {
        size_t close = idl.find(']', c.i);
        std::string attrs = idl.substr(c.i, close - c.i);
        size_t h = attrs.find("helpstring(\"");
        if (h != std::string::npos) {
          size_t e = attrs.find("\")", h);
          k.help = Widen(attrs.substr(h + 12, e - h - 12));
        }
        c.i = close + 1;
      }
      if (!c.Eat("const")) return *error = "only constants are supported in modules", false;
      std::string type = c.Word();
      if (type != "long" && type != "int") return *error = "module constants must be long", false;
      k.name = Widen(c.Word());
      if (!c.Eat("=")) return *error = "constant without value", false;
      c.Skip();
      char* end = nullptr;
      // strtol with base 0 accepts hex such as 0x10 and octal with a leading 0.
      k.value = static_cast<LONG>(std::strtol(idl.c_str() + c.i, &end, 0));
      c.i = end - idl.c_str();
      if (!c.Eat(";")) return *error = "constant without ';'", false;
      // Constants keep source order, which Verify relies on; a module that appears twice appends
      // to the same list.
      list.push_back(k);
    }
  }
}

// A key is "Type" or "Type.Member"; used can be set from a const method, which lets RequireAllUsed
// tell which entries matched nothing.
const std::wstring* Extra::Help(const std::wstring& type, const std::wstring& member) const {
  auto it = help_.find(member.empty() ? type : type + L"." + member);
  if (it == help_.end()) return nullptr;
  it->second.used = true;
  return &it->second.text;
}

// The key is "Type.Member.Param", the form ParseSideTable stores.
const double* Extra::Default(const std::wstring& type, const std::wstring& member,
                             const std::wstring& param) const {
  auto it = defaults_.find(type + L"." + member + L"." + param);
  if (it == defaults_.end()) return nullptr;
  it->second.used = true;
  return &it->second.value;
}

// Unknown modules get a shared empty list and are not recorded as used.
const std::vector<Constant>& Extra::ModuleConstants(const std::wstring& module) const {
  static const std::vector<Constant> none;
  auto it = modules_.find(module);
  if (it == modules_.end()) return none;
  modulesUsed_[module] = true;
  return it->second;
}

// Reports every unused entry before exiting with 1, so a single run lists them all.
void Extra::RequireAllUsed() const {
  bool ok = true;
  for (auto& [key, e] : help_)
    if (!e.used)
      ok = false,
      std::fprintf(stderr, "tlbfix: side table names nothing: %s\n", Narrow(key).c_str());
  for (auto& [key, e] : defaults_)
    if (!e.used)
      ok = false,
      std::fprintf(stderr, "tlbfix: side table names nothing: %s\n", Narrow(key).c_str());
  for (auto& [key, list] : modules_)
    if (!modulesUsed_.count(key))
      ok = false, std::fprintf(stderr, "tlbfix: no module %s\n", Narrow(key).c_str());
  if (!ok) std::exit(1);
}

bool Extra::Verify(ITypeLib* lib, std::string* error) const {
  std::map<UINT, std::wstring> aliases = AliasNames(lib);
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> info;
    if (FAILED(lib->GetTypeInfo(i, info.put()))) return *error = "type info", false;
    corvane::UniqueBstr name, doc;
    info->GetDocumentation(MEMBERID_NIL, name.put(), doc.put(), nullptr, nullptr);
    std::wstring type(name.get() ? name.get() : L"");
    // An aliased type is checked under its typedef name instead of its own.
    if (aliases.count(i)) type = aliases[i];
    if (const auto it = help_.find(type);
        it != help_.end() && it->second.text != (doc.get() ? doc.get() : L""))
      return *error = "help string of " + Narrow(type), false;
    TypeAttr a(info.get());
    info->GetTypeAttr(a.put());
    size_t moduleIndex = 0;
    auto module = modules_.find(type);
    for (UINT k = 0; k < a->cVars; ++k) {
      VarDesc v(info.get());
      info->GetVarDesc(k, v.put());
      corvane::UniqueBstr vn, vd;
      info->GetDocumentation(v->memid, vn.put(), vd.put(), nullptr, nullptr);
      std::wstring member(vn.get() ? vn.get() : L""), help(vd.get() ? vd.get() : L"");
      if (auto it = help_.find(type + L"." + member); it != help_.end() && it->second.text != help)
        return *error = "help string of " + Narrow(type + L"." + member), false;
      // A module's constants must appear among the variables in the same order; variables with
      // other names are passed over, and moduleIndex advances only on a match.
      if (module != modules_.end() && moduleIndex < module->second.size() &&
          module->second[moduleIndex].name == member) {
        const Constant& c = module->second[moduleIndex++];
        if (v->varkind != VAR_CONST || V_VT(v->lpvarValue) != VT_I4 ||
            V_I4(v->lpvarValue) != c.value || c.help != help)
          return *error = "constant " + Narrow(member), false;
      }
    }
    // Fails when any of the module's constants went unmatched.
    if (module != modules_.end() && moduleIndex != module->second.size())
      return *error = "constants of module " + Narrow(type), false;
    for (UINT k = 0; k < a->cFuncs; ++k) {
      FuncDesc f(info.get());
      info->GetFuncDesc(k, f.put());
      MemberNames names(32);
      names.Read(info.get(), f->memid);
      const UINT count = names.count();
      // names[0] is the function and names[p + 1] is parameter p, so only parameters that have a
      // name are checked.
      for (SHORT p = 0; p < f->cParams && p + 1 < static_cast<SHORT>(count); ++p) {
        auto it = defaults_.find(type + L"." + names[0] + L"." + names[p + 1]);
        if (it == defaults_.end()) continue;
        const PARAMDESC& pd = f->lprgelemdescParam[p].paramdesc;
        // A listed default must exist on the parameter as a VT_R4 value equal to the side-table
        // number.
        if (!(pd.wParamFlags & PARAMFLAG_FHASDEFAULT) ||
            V_VT(&pd.pparamdescex->varDefaultValue) != VT_R4 ||
            V_R4(&pd.pparamdescex->varDefaultValue) != it->second.value)
          return *error = "default of " + Narrow(it->first), false;
      }
    }
  }
  return true;
}

}  // namespace tlbfix
