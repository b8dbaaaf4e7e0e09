// Regular expressions over PCRE2: a compiled pattern and its matches.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

enum RegexOptions : unsigned {
  RegexNone = 0,
  RegexCaseInsensitive = 1u << 0,
  RegexMultiLine = 1u << 1,  // ^ and $ also match at line breaks
};

struct RegexMatch {
  size_t Offset = 0;  // byte offset of the whole match in the subject
  // Groups[0] is the whole match, then one entry per capture group; a group that took no part
  // in the match is empty.
  std::vector<std::string> Groups;
};

class Regex {
 public:
  // Compiles a UTF-8 pattern; a bad pattern gives an object whose Error() says why. Subjects
  // that are not valid UTF-8 are still searched; invalid bytes never match.
  static Regex Compile(std::string_view pattern, unsigned options = RegexNone);

  bool IsValid() const { return code_ != nullptr; }
  const std::string& Error() const { return error_; }

  // The first match in subject, or nullopt (also for an invalid pattern).
  std::optional<RegexMatch> Match(std::string_view subject) const;
  // Every non-overlapping match, left to right.
  std::vector<RegexMatch> MatchAll(std::string_view subject) const;

 private:
  struct CodeDeleter {
    void operator()(void* code) const;
  };
  std::optional<RegexMatch> MatchFrom(std::string_view subject, size_t start) const;

  std::shared_ptr<void> code_;  // pcre2_code_8, shared by copies; matching never changes it
  std::string error_;
};

}  // namespace text
