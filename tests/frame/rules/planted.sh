#!/bin/bash
# The house-rules check against a small tree: each rule's breach, planted
# alone, fails the check with that rule's message; the allowed forms beside
# them pass.
#   planted.sh CHECK SCRATCH
set -u
check=$1 scratch=$2
failures=0

# plant FILE TEXT: a tree holding only FILE with TEXT.
plant() {
  rm -rf "$scratch" && mkdir -p "$scratch/src/$(dirname "$1")"
  printf '%s\n' "$2" >"$scratch/src/$1"
}

expect_breach() {  # NAME FILE TEXT MESSAGE-PART
  plant "$2" "$3"
  local out
  out=$(perl "$check" "$scratch")
  if [[ $? -ne 1 || $out != *"$4"* ]]; then
    echo "not caught: $1 (output: ${out:-none})"
    failures=$((failures + 1))
  fi
}

expect_clean() {  # NAME FILE TEXT
  plant "$2" "$3"
  local out
  if ! out=$(perl "$check" "$scratch"); then
    echo "wrongly refused: $1: $out"
    failures=$((failures + 1))
  fi
}

expect_breach "code-page call in a room" room/a.cpp \
  'int n = MultiByteToWideChar(CP_ACP, 0, s, 1, w, 1);' 'TextFromCodePage'
expect_breach "ANSI system function" room/a.cpp \
  'HANDLE h = CreateFileA("x", 0, 0, nullptr, 0, 0, nullptr);' 'ANSI (A) system function'
expect_breach "hand-written return of a failure" room/a.cpp \
  $'HRESULT F() {\n  const HRESULT hr = G();\n  if (FAILED(hr)) {\n    return hr;\n  }\n}' \
  'RETURN_IF_FAILED'
expect_breach "error information set in a room" room/a.cpp \
  'void F(IErrorInfo* e) { SetErrorInfo(0, e); }' 'CarriedFailure'
expect_breach "a name past the name rule" room/a.cpp \
  $'void F(BSTR fileName) {\n  DeleteFileW(fileName);\n}' 'name rule'
expect_breach "Windows header in portable code" room/portable/a.cpp \
  '#include <windows.h>' 'portable code includes windows.h'
expect_breach "non-portable header in portable code" room/portable/a.cpp \
  '#include "frame/values.h"' 'portable code includes frame/values.h'

expect_clean "the frame converts code pages and sets error information" frame/a.cpp \
  $'int n = WideCharToMultiByte(CP_ACP, 0, w, 1, s, 1, nullptr, nullptr);\nvoid F() { SetErrorInfo(0, nullptr); }'
expect_clean "names through the name rule" room/a.cpp \
  $'void F(BSTR a, BSTR b) {\n  const NameText app(a), file(b);\n  DeleteFileW(file.get());\n  GetEnvironmentVariableW(L"PATH", nullptr, 0);\n}'
expect_clean "a failure with more to its condition" room/a.cpp \
  $'HRESULT F() {\n  if (FAILED(hr) || empty) return hr;\n  if (FAILED(hr)) return Fail(kRow);\n  RETURN_IF_FAILED(hr);\n}'
expect_clean "comments and texts" room/a.cpp \
  $'// CreateFileA(x), SetErrorInfo(0, e)\nconst char* t = "MultiByteToWideChar(";'
expect_clean "portable code with standard and portable headers" room/portable/a.cpp \
  $'#include <string>\n#include <zlib.h>\n#include "room/portable/b.h"'

rm -rf "$scratch"
if ((failures)); then
  echo "$failures planted case(s) went wrong"
  exit 1
fi
echo "every planted breach was caught, every allowed form passed"
