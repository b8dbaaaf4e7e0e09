// PCRE2 (8-bit) compile and match, with UTF-8 subjects and per-call match data.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "text/regex.h"

#include <pcre2.h>

namespace text {
namespace {

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

// Type-erased deleter: code_ holds void so the header needs no PCRE2 types, and this casts back to
// the PCRE2 type before freeing.
void Regex::CodeDeleter::operator()(void* code) const {
  pcre2_code_free(static_cast<pcre2_code*>(code));
}

Regex Regex::Compile(std::string_view pattern, unsigned options) {
  // UTF mode is always on, and PCRE2_MATCH_INVALID_UTF lets a subject with bad UTF-8 be searched
  // instead of being refused as a whole.
  uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (options & RegexCaseInsensitive) flags |= PCRE2_CASELESS;
  if (options & RegexMultiLine) flags |= PCRE2_MULTILINE;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                                   &errorCode, &errorOffset, nullptr);
  Regex regex;
  // On failure code_ stays empty, so IsValid is false and Match and MatchAll return nothing;
  // error_ gets PCRE2's message followed by the byte offset where compiling stopped.
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(errorCode, message, sizeof message);
    regex.error_ =
        std::string(reinterpret_cast<const char*>(message)) + " at offset " + std::to_string(errorOffset);
    return regex;
  }
  regex.code_ = std::shared_ptr<void>(code, CodeDeleter());
  return regex;
}

std::optional<RegexMatch> Regex::MatchFrom(std::string_view subject, size_t start) const {
  // Reached only with a compiled pattern, because Match and MatchAll check code_ before calling.
  auto* code = static_cast<const pcre2_code*>(code_.get());
  // A fresh match block per call, sized from the pattern, so concurrent calls on copies sharing
  // code_ never share match state.
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(code, nullptr));
  if (!data) return std::nullopt;
  // A negative result is either no match or a matching error (such as a hit limit); neither
  // yields a match.
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                             data.get(), nullptr);
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  uint32_t groups = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
  RegexMatch match;
  match.Offset = ovector[0];
  match.Groups.resize(groups + 1);
  // rc counts the pairs set up to the highest group that took part, so groups past it keep their
  // empty entry; unset pairs below it are skipped as well.
  for (uint32_t i = 0; i <= groups && i < static_cast<uint32_t>(rc); ++i) {
    const PCRE2_SIZE from = ovector[2 * i];
    const PCRE2_SIZE to = ovector[2 * i + 1];
    if (from == PCRE2_UNSET || to < from) continue;
    match.Groups[i] = std::string(subject.substr(from, to - from));
  }
  return match;
}

std::optional<RegexMatch> Regex::Match(std::string_view subject) const {
  if (!code_) return std::nullopt;
  return MatchFrom(subject, 0);
}

std::vector<RegexMatch> Regex::MatchAll(std::string_view subject) const {
  std::vector<RegexMatch> all;
  if (!code_) return all;
  size_t start = 0;
  while (start <= subject.size()) {
    std::optional<RegexMatch> match = MatchFrom(subject, start);
    if (!match) break;
    // Groups[0] is the matched text, so its length gives the end byte: a three-byte match at
    // offset 4 ends at 7, where the next search starts.
    const size_t end = match->Offset + match->Groups[0].size();
    size_t next = end;
    if (end == match->Offset) {
      // An empty match: step over one whole character so the search moves on.
      next = end + 1;
      while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80) ++next;
    }
    all.push_back(std::move(*match));
    start = next;
  }
  return all;
}

}  // namespace text
