// What widl cannot write into the library, read from the side table next to
// the IDL and from the IDL's module blocks.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <map>
#include <string>
#include <vector>

namespace tlbfix {

struct Constant {
  std::wstring name;
  LONG value = 0;
  std::wstring help;
};

// Longest help string the library keeps; longer composed texts are cut and
// end in "...".
constexpr size_t kMaxHelp = 255;

// The help string of a code-page constant: description, ", ", then, where
// the code page has a label, display name, ", Charset Label:" and label, and
// ", Aliases:" with the aliases where there are any.
std::wstring CodePageHelp(const std::wstring& description, const std::wstring& display,
                          const std::wstring& label, const std::wstring& aliases);

// Enumerations that stand behind a typedef, by index, with the typedef's
// name: the side table names their constants through the typedef.
std::map<UINT, std::wstring> AliasNames(ITypeLib* lib);

class Extra {
 public:
  // Side table, UTF-8, one entry a line ('#' starts a comment line):
  //   help TYPE "text"                      help string of a type
  //   help TYPE.CONSTANT "text"             help string of a constant
  //   default TYPE.MEMBER.PARAMETER number  floating-point default
  //   codepage TYPE.CONSTANT | description | display name | label | aliases
  // The text of a help string runs from the first to the last double quote.
  bool ParseSideTable(const std::string& text, std::string* error);
  // The constants of every "module NAME { ... }" block of the IDL, written
  // as [helpstring("text")] const long NAME = VALUE;
  bool ParseModules(const std::string& idl, std::string* error);

  // Lookups mark entries as used; member "" is the type itself.
  const std::wstring* Help(const std::wstring& type, const std::wstring& member) const;
  const double* Default(const std::wstring& type, const std::wstring& member,
                        const std::wstring& param) const;
  const std::vector<Constant>& ModuleConstants(const std::wstring& module) const;

  // Fails the run when an entry named nothing in the library.
  void RequireAllUsed() const;
  // Checks that the library holds every entry.
  bool Verify(ITypeLib* lib, std::string* error) const;

 private:
  struct HelpEntry {
    std::wstring text;
    mutable bool used = false;
  };
  struct DefaultEntry {
    double value = 0;
    mutable bool used = false;
  };
  std::map<std::wstring, HelpEntry> help_;         // "Type" or "Type.Member"
  std::map<std::wstring, DefaultEntry> defaults_;  // "Type.Member.Param"
  std::map<std::wstring, std::vector<Constant>> modules_;
  mutable std::map<std::wstring, bool> modulesUsed_;
};

}  // namespace tlbfix
