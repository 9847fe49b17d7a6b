// Registration scripts: the registry keys and values that a class writes
// when it registers and removes when it unregisters, in a small text form:
//
//   HKCR
//   {
//       Corvane.ByteArray = s 'ByteArray Class'
//       {
//           CLSID = s '{...}'
//       }
//       NoRemove CLSID
//       {
//           ForceRemove {...} = s 'ByteArray Class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'both'
//               }
//           }
//       }
//   }
//
// A key may carry a default value (= s '...'), named values (val Name = s
// '...') and subkeys in braces. NoRemove keeps a key on removal; ForceRemove
// deletes an existing key with its subtree before it is written. Words and
// quoted texts are separated by white space; '' inside quotes is one quote.
// %NAME% in a quoted text is replaced from the replacement list.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvane {

struct RegValue {
  std::string name;
  std::string data;
};

struct RegKey {
  std::string name;
  bool noRemove = false;
  bool forceRemove = false;
  bool hasDefault = false;
  std::string defaultValue;
  std::vector<RegValue> values;
  std::vector<RegKey> subkeys;
};

using Replacements = std::vector<std::pair<std::string, std::string>>;

// Parses a script. Returns false with a message in *error on malformed text.
// The keys found under the HKCR root are stored in *keys.
bool ParseRegScript(const std::string& text, const Replacements& replacements,
                    std::vector<RegKey>* keys, std::string* error);

}  // namespace corvane
