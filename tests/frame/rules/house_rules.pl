#!/usr/bin/perl
# The house rules of src/, as walls: each rule names the frame's way that
# replaces what it refuses. Prints one line per breach (file:line: rule) and
# exits 1 when there is any.
#
#   perl house_rules.pl SOURCE_ROOT
use strict;
use warnings;
use File::Find;

my $root = shift // die "usage: house_rules.pl SOURCE_ROOT\n";
my @files;
find(sub { push @files, $File::Find::name if /\.(cpp|h)$/ }, "$root/src");
@files = sort @files;

# File-system and process calls whose first argument is a name; it must be
# the name rule's text (NameText.get()), a literal or none.
my @named_calls = qw(
  CreateFileW CreateDirectoryW RemoveDirectoryW DeleteFileW MoveFileW MoveFileExW
  CopyFileW ReplaceFileW GetFileAttributesW GetFileAttributesExW SetFileAttributesW
  FindFirstFileW FindFirstFileExW GetFullPathNameW SetCurrentDirectoryW
  CreateProcessW CreateProcessAsUserW LoadLibraryW LoadLibraryExW
  GetPrivateProfileStringW GetPrivateProfileIntW GetPrivateProfileSectionW
  WritePrivateProfileStringW WritePrivateProfileSectionW
  GetEnvironmentVariableW SetEnvironmentVariableW LogonUserW);
my $named_call = join '|', @named_calls;

# Headers of the Windows SDK, which portable code does without.
my $windows_header = qr/^(?:windows|win[a-z0-9_]*|ole[a-z0-9]*|oa[a-z]*|obj[a-z]*|unknwn|wtypes[a-z]*|
  rpc[a-z]*|com[a-z]*api|[a-z]*api(?:set)?|bcrypt|ncrypt|psapi|tlhelp32|tchar|ntstatus|ntdef|
  guiddef|basetsd|minwindef|lmcons|sddl|aclapi|userenv|dbghelp|corvane)\.h$/xi;

my $breaches = 0;
sub breach {
  my ($file, $text, $offset, $rule) = @_;
  my $line = 1 + (substr($text, 0, $offset) =~ tr/\n//);
  (my $name = $file) =~ s/^\Q$root\E\/?//;
  print "$name:$line: $rule\n";
  $breaches++;
}

# The text with comments, string and character literals blanked (line
# breaks kept), so that only code is matched.
sub code_of {
  my ($text) = @_;
  $text =~ s{(//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')}{
    my $m = $1; my $keep = $m =~ /^["']/ ? substr($m, 0, 1) : '';
    (my $blank = $m) =~ s/[^\n]/ /g;
    $keep ? $keep . substr($blank, 1, -1) . $keep : $blank;
  }gse;
  return $text;
}

# The argument list that starts after the "(" at $open: its first argument.
sub first_argument {
  my ($code, $open) = @_;
  my ($depth, $i) = (0, $open);
  for (; $i < length $code; $i++) {
    my $c = substr($code, $i, 1);
    $depth++ if $c =~ /[([{]/;
    $depth-- if $c =~ /[)\]}]/;
    last if $depth == 0 || ($depth == 1 && $c eq ',');
  }
  return substr($code, $open + 1, $i - $open - 1);
}

# The condition of the if whose "(" is at $open, and what follows it.
sub condition_end {
  my ($code, $open) = @_;
  my $depth = 0;
  for (my $i = $open; $i < length $code; $i++) {
    my $c = substr($code, $i, 1);
    $depth++ if $c eq '(';
    $depth-- if $c eq ')';
    return $i if $depth == 0;
  }
  return length $code;
}

sub trimmed { my ($s) = @_; $s =~ s/^\s+|\s+$//g; $s =~ s/\s+/ /g; return $s; }

for my $file (@files) {
  open my $in, '<', $file or die "$file: $!\n";
  my $text = do { local $/; <$in> };
  close $in;
  my $code = code_of($text);
  my $in_frame = $file =~ m{/src/frame/};
  my $portable = $file =~ m{/portable/};

  unless ($in_frame) {
    while ($code =~ /\b(MultiByteToWideChar|WideCharToMultiByte)\s*\(/g) {
      breach($file, $text, $-[0], "$1 outside the frame: bytes of a code page and text go " .
             "through TextToCodePage/TextFromCodePage (frame/values.h), UTF-8 through " .
             "frame/portable/utf8.h");
    }
    while ($code =~ /\b([SG]etErrorInfo)\s*\(/g) {
      breach($file, $text, $-[0], "$1 outside the frame: a failure is described by a row of " .
             "the class's failure table (Fail) and carried between threads by CarriedFailure " .
             "(frame/errors.h)");
    }
  }

  while ($code =~ /\b((?:lstr[a-z]+|[A-Z][A-Za-z0-9]*[a-z0-9])A)\s*\(/g) {
    breach($file, $text, $-[0], "$1 is an ANSI (A) system function: call the wide (W) one, " .
           "with names through NameText (frame/names.h) and text through TextToCodePage " .
           "(frame/values.h)");
  }

  unless ($file =~ m{/src/frame/errors\.h$}) {
    while ($code =~ /\bif\s*(?=\()/g) {
      my $open = $+[0];
      my $end = condition_end($code, $open);
      my $condition = substr($code, $open + 1, $end - $open - 1);
      next unless $condition =~ /^\s*FAILED\s*\(/;
      my $tested = first_argument($condition, index($condition, '('));
      # Only the test alone: a condition with more to it is the member's own.
      next unless trimmed($condition) =~ /^FAILED ?\( ?\Q@{[trimmed($tested)]}\E ?\)$/;
      next unless substr($code, $end + 1) =~ /^\s*\{?\s*return\s+([^;]*);/;
      next unless trimmed($1) eq trimmed($tested);
      breach($file, $text, $open, "a hand-written return of a failed HRESULT: " .
             "RETURN_IF_FAILED(...) (frame/errors.h) hands it on");
    }
  }

  # The names declared as NameText: "NameText a(x), b(y);" and parameters.
  my %names;
  while ($code =~ /\bNameText\b(?=\s*&?\s*([^;{]*))/g) {
    my $declared = $1;
    1 while $declared =~ s/\([^()]*\)|\{[^{}]*\}//g;
    $names{$1} = 1 while $declared =~ /(?:^|,)\s*&?\s*([A-Za-z_]\w*)/g;
  }
  while ($code =~ /\b($named_call)\s*(?=\()/g) {
    my ($call, $at, $open) = ($1, $-[0], $+[0]);
    my $argument = trimmed(first_argument($code, $open));
    next if $argument =~ /^(?:nullptr|L"[^"]*")$/;
    next if $argument =~ /^([A-Za-z_]\w*)\.get\(\)$/ && $names{$1};
    breach($file, $text, $at, "$call is given a name that did not go through the name rule: " .
           "pass NameText.get() (frame/names.h), which refuses a name with a NUL inside");
  }

  if ($portable) {
    while ($text =~ /^\s*#\s*include\s*([<"])([^>"]+)[>"]/mg) {
      my ($kind, $header, $at) = ($1, $2, $-[0]);
      next unless substr($code, $at, $+[0] - $at) =~ /#\s*include/;  # not in a comment
      my $base = $header =~ s{.*/}{}r;
      my $windows = $kind eq '<' ? $base =~ $windows_header : $header !~ m{(?:^|/)portable/};
      next unless $windows;
      breach($file, $text, $at, "portable code includes $header: portable/ needs no " .
             "Windows header; the Windows side goes in the folder above it");
    }
  }
}

exit($breaches ? 1 : 0);
