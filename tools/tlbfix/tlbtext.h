// Text forms of a type library: a description for reviews and comparisons,
// and C static assertions that bind widl's header to the library.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace tlbfix {

struct TextOptions {
  // Leaving out what tlbfix adds gives the description of widl's library.
  bool helpOfConstants = true;  // help strings of enumeration constants
  bool moduleConstants = true;  // variables of modules
  bool defaults = true;         // floating-point defaults (and their flags)
  bool typeHelp = true;         // help strings of enumerations
  bool customData = true;       // custom data of the library (widl's time stamp)
};

std::string Describe(ITypeLib* lib, const TextOptions& options);

// C source: include "Corvane.h" (C mode), then one assertion per slot,
// signature, vtable size and enumeration constant.
std::string GuardSource(ITypeLib* lib);

}  // namespace tlbfix
