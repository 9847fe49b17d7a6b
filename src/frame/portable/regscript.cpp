/*
 * A recursive-descent Parser reads the script token by token from pos_. Next yields either a bare
 * word up to white space or a quoted text with '' undone and %NAME% markers replaced; Peek runs
 * Next and then restores pos_. Parse requires the HKCR root and its brace, ParseBlock reads values
 * and subkeys up to the matching brace, and ParseKey builds each RegKey, recursing through
 * ParseBlock for its braces. Each error message carries the offset where reading stopped.
 */
#include "frame/portable/regscript.h"

#include <cctype>

namespace corvane {

namespace {

struct Token {
  std::string text;
  bool quoted = false;
};

class Parser {
 public:
  Parser(const std::string& text, const Replacements& replacements)
      : text_(text), replacements_(replacements) {}

  bool Parse(std::vector<RegKey>* keys, std::string* error) {
    Token t;
    if (!Next(&t) || t.quoted || t.text != "HKCR") return Error("expected HKCR", error);
    if (!Expect("{", error)) return false;
    if (!ParseKeys(keys, error)) return false;
    Token rest;
    // Any token left after the root's closing brace is an error; only white space may follow it.
    if (Next(&rest)) return Error("text after the closing brace", error);
    return true;
  }

 private:
  bool Error(const std::string& message, std::string* error) {
    if (error) *error = message + " at offset " + std::to_string(pos_);
    return false;
  }

  bool Next(Token* t) {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    if (pos_ >= text_.size()) return false;
    t->text.clear();
    // Only a quote starts a quoted text; a bare word ends only at white space, so Key{ would be
    // read as one word and braces must stand apart.
    t->quoted = text_[pos_] == '\'';
    if (t->quoted) {
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) {
          // Recorded so that ParseBlock can tell an open quote from a missing brace.
          unterminated_ = true;
          return false;
        }
        if (text_[pos_] == '\'') {
          // A doubled quote is one quote: 'it''s' gives it's.
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            t->text += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        t->text += text_[pos_++];
      }
      Substitute(&t->text);
      return true;
    }
    while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) {
      t->text += text_[pos_++];
    }
    return true;
  }

  bool Peek(Token* t) {
    const size_t saved = pos_;
    const bool ok = Next(t);
    pos_ = saved;
    return ok;
  }

  bool Expect(const char* word, std::string* error) {
    Token t;
    if (!Next(&t) || t.quoted || t.text != word)
      return Error(std::string("expected ") + word, error);
    return true;
  }

  void Substitute(std::string* s) {
    for (const auto& [name, value] : replacements_) {
      const std::string marker = "%" + name + "%";
      // Searching again from the end of the inserted value keeps its text from being replaced
      // again, even when the value holds the marker itself.
      for (size_t at = s->find(marker); at != std::string::npos;
           at = s->find(marker, at + value.size())) {
        s->replace(at, marker.size(), value);
      }
    }
  }

  // "= s 'text'"
  bool ParseAssignment(std::string* value, std::string* error) {
    if (!Expect("=", error) || !Expect("s", error)) return false;
    Token t;
    if (!Next(&t) || !t.quoted) return Error("expected a quoted value", error);
    *value = t.text;
    return true;
  }

  // Keys up to and including the closing brace of the enclosing block.
  bool ParseKeys(std::vector<RegKey>* keys, std::string* error) {
    return ParseBlock(nullptr, keys, error);
  }

  // The inside of a block: named values (only inside a key) and subkeys, up
  // to and including the closing brace.
  bool ParseBlock(RegKey* owner, std::vector<RegKey>* keys, std::string* error) {
    // Limits the recursion: the 65th open block fails.
    if (++nesting_ > 64) return Error("keys nested too deeply", error);
    for (;;) {
      Token t;
      if (!Peek(&t)) return Error(unterminated_ ? "unterminated quote" : "missing }", error);
      if (!t.quoted && t.text == "}") {
        Next(&t);
        --nesting_;
        return true;
      }
      if (!t.quoted && t.text == "val") {
        if (!owner) return Error("a value outside a key", error);
        Next(&t);
        RegValue value;
        // A value name must be a word or a quoted text other than a brace, '=' or val.
        if (!Next(&t) || IsPunctuation(t)) return Error("expected a value name", error);
        value.name = t.text;
        if (!ParseAssignment(&value.data, error)) return false;
        owner->values.push_back(std::move(value));
        continue;
      }
      if (!ParseKey(keys, error)) return false;
    }
  }

  static bool IsPunctuation(const Token& t) {
    return !t.quoted && (t.text == "{" || t.text == "}" || t.text == "=" || t.text == "val");
  }

  // [NoRemove|ForceRemove] name [= s 'default'] [{ ... }]
  bool ParseKey(std::vector<RegKey>* keys, std::string* error) {
    // Keys are counted across the whole script, so 10000 caps the total, not one level.
    if (++keyCount_ > 10000) return Error("script too large", error);
    Token t;
    // This cannot fail, because ParseBlock's Peek has just found this token.
    Next(&t);
    RegKey key;
    // Modifiers may repeat or mix before the name; each one sets its flag.
    while (!t.quoted && (t.text == "NoRemove" || t.text == "ForceRemove")) {
      (t.text == "NoRemove" ? key.noRemove : key.forceRemove) = true;
      if (!Next(&t)) return Error("expected a key name", error);
    }
    if (IsPunctuation(t)) return Error("expected a key name", error);
    key.name = t.text;
    Token look;
    // The default value must come before the subkey braces.
    if (Peek(&look) && !look.quoted && look.text == "=") {
      if (!ParseAssignment(&key.defaultValue, error)) return false;
      key.hasDefault = true;
    }
    if (Peek(&look) && !look.quoted && look.text == "{") {
      Next(&look);
      if (!ParseBlock(&key, &key.subkeys, error)) return false;
    }
    keys->push_back(std::move(key));
    return true;
  }

  const std::string& text_;
  const Replacements& replacements_;
  size_t pos_ = 0;
  int nesting_ = 0;
  int keyCount_ = 0;
  bool unterminated_ = false;
};

}  // namespace

bool ParseRegScript(const std::string& text, const Replacements& replacements,
                    std::vector<RegKey>* keys, std::string* error) {
  // Cleared first; on failure *keys may still hold the keys completed before the error.
  keys->clear();
  Parser parser(text, replacements);
  return parser.Parse(keys, error);
}

}  // namespace corvane
