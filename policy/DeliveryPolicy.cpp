/*
 * Decides the component's delivery pacing: what an HTTP status means, doubling retry waits with
 * jitter, the wait a Retry-After value asks for, the Backoff record of failures, and each
 * machine's heartbeat delay. The small readers take a string_view by reference and consume what
 * they read, so ReadHttpDate chains them over one cursor. It fails unless the whole value was
 * consumed. Retry-After waits are capped at kLongestRetryAfterMs both when parsed and again in
 * Backoff::Failed.
 */
#include "policy/DeliveryPolicy.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quillmark {

namespace {

// Reads the unsigned decimal number at `text`'s start, advancing past it;
// nothing when there is no digit or the number exceeds `limit`.
std::optional<uint64_t> ReadNumber(std::string_view& text, uint64_t limit) {
  size_t digits = 0;
  uint64_t value = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
    value = value * 10 + static_cast<unsigned>(text[digits] - '0');
    // Checking after each digit keeps value from overflowing, since it never exceeds limit before
    // the next multiply; with limit 31, "45" fails at its second digit.
    if (value > limit)
      return std::nullopt;
    ++digits;
  }
  if (digits == 0)
    return std::nullopt;
  // Text is consumed only on success; a failed read leaves it untouched.
  text.remove_prefix(digits);
  return value;
}

bool Skip(std::string_view& text, char c) {
  if (text.empty() || text.front() != c)
    return false;
  text.remove_prefix(1);
  return true;
}

void SkipSpaces(std::string_view& text) {
  while (Skip(text, ' ')) {
  }
}

// Letters at `text`'s start, advancing past them.
std::string_view ReadWord(std::string_view& text) {
  size_t letters = 0;
  while (letters < text.size() && std::isalpha(static_cast<unsigned char>(text[letters])))
    ++letters;
  const std::string_view word = text.substr(0, letters);
  text.remove_prefix(letters);
  return word;
}

// 1 to 12 for a month's three-letter name, 0 for anything else.
int MonthOf(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (name == kMonths[i])
      return static_cast<int>(i) + 1;
  }
  return 0;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March so that a leap day falls at a year's end; January and February
  // belong to the year before.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // With March as month 0, (153*m+2)/5 gives the days before month m.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080;
  // 4*146097+135080-719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

// "hh:mm:ss" as seconds into the day.
std::optional<int64_t> ReadTimeOfDay(std::string_view& text) {
  const auto hours = ReadNumber(text, 23);
  if (!hours || !Skip(text, ':'))
    return std::nullopt;
  const auto minutes = ReadNumber(text, 59);
  if (!minutes || !Skip(text, ':'))
    return std::nullopt;
  // 60 admits a leap second.
  const auto seconds = ReadNumber(text, 60);
  if (!seconds)
    return std::nullopt;
  return static_cast<int64_t>(*hours * 3600 + *minutes * 60 + *seconds);
}

// An HTTP date in any of its three forms, as seconds since 1970 UTC.
std::optional<int64_t> ReadHttpDate(std::string_view text) {
  if (ReadWord(text).empty())
    return std::nullopt; // every form starts with the day's name
  std::optional<uint64_t> day;
  int month = 0;
  std::optional<uint64_t> year;
  std::optional<int64_t> time;
  if (Skip(text, ',')) {
    // "Sun, 06 Nov 1994 08:49:37 GMT" or "Sunday, 06-Nov-94 08:49:37 GMT"
    SkipSpaces(text);
    day = ReadNumber(text, 31);
    // The character after the day tells the forms apart: a space for IMF-fixdate, a dash for RFC
    // 850.
    const char separator = text.empty() ? '\0' : text.front();
    if (!day || (separator != ' ' && separator != '-'))
      return std::nullopt;
    text.remove_prefix(1);
    // An unknown name gives 0, which the final check rejects.
    month = MonthOf(ReadWord(text));
    if (!Skip(text, separator))
      return std::nullopt;
    year = ReadNumber(text, 9999);
    SkipSpaces(text);
    time = ReadTimeOfDay(text);
    SkipSpaces(text);
    if (ReadWord(text) != "GMT")
      return std::nullopt;
    // A two-digit RFC 850 year is widened: 94 becomes 1994, 05 becomes 2005.
    if (year && separator == '-' && *year < 100)
      *year += *year < 70 ? 2000 : 1900;
  } else {
    // "Sun Nov  6 08:49:37 1994"
    SkipSpaces(text);
    month = MonthOf(ReadWord(text));
    SkipSpaces(text);
    day = ReadNumber(text, 31);
    SkipSpaces(text);
    time = ReadTimeOfDay(text);
    SkipSpaces(text);
    year = ReadNumber(text, 9999);
  }
  SkipSpaces(text);
  // Failed parts leave their optionals empty and are all rejected here, as is any trailing text.
  if (!text.empty() || !day || *day == 0 || month == 0 || !year || !time)
    return std::nullopt;
  return DaysFromCivil(static_cast<int64_t>(*year), static_cast<unsigned>(month),
                       static_cast<unsigned>(*day)) *
             86400 +
         *time;
}

} // namespace

Answer MeaningOf(int status) {
  // Redirects count as delivered.
  if (status >= 200 && status < 400)
    return Answer::Delivered;
  // 407, 408 and 429 are 4xx answers worth retrying.
  if (status >= 400 && status < 500 && status != 407 && status != 408 && status != 429)
    return Answer::Refused;
  return Answer::NotTaken;
}

uint32_t RetryIntervalMs(uint32_t failures) {
  uint32_t interval = kFirstRetryMs;
  // Failures 1 gives 1000 and 3 gives 4000; the loop stops doubling once the cap is reached, so a
  // large count cannot overflow, and the min trims 1024000 to 600000.
  for (uint32_t i = 1; i < failures && interval < kLongestRetryMs; ++i)
    interval *= 2;
  return std::min(interval, kLongestRetryMs);
}

uint32_t JitteredRetryMs(uint32_t failures, double random) {
  const uint32_t interval = RetryIntervalMs(failures);
  // share lies in [0.75, 1]; with interval 4000 and random 0.5 the wait is 3500.
  const double share = 0.75 + 0.25 * std::clamp(random, 0.0, 1.0);
  return std::min(interval, static_cast<uint32_t>(interval * share));
}

std::optional<uint32_t> RetryAfterMs(std::string_view value, int64_t nowUnixSeconds) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
    value.remove_suffix(1);
  constexpr uint64_t kLongestSeconds = kLongestRetryAfterMs / 1000;
  // A leading digit means delay-seconds; anything else must be a date.
  if (!value.empty() && std::isdigit(static_cast<unsigned char>(value.front()))) {
    std::string_view digits = value;
    // A number of any length is a wait, however long: it is capped.
    uint64_t seconds = 0;
    while (!digits.empty() && std::isdigit(static_cast<unsigned char>(digits.front()))) {
      // Capping at each step keeps seconds at most 3600, so the next multiply cannot overflow.
      seconds = std::min<uint64_t>(seconds * 10 + static_cast<unsigned>(digits.front() - '0'),
                                   kLongestSeconds);
      digits.remove_prefix(1);
    }
    // Digits followed by anything else, such as "120s", are not a delay.
    if (!digits.empty())
      return std::nullopt;
    return static_cast<uint32_t>(seconds * 1000);
  }
  const std::optional<int64_t> date = ReadHttpDate(value);
  if (!date)
    return std::nullopt;
  // A date already past gives no wait.
  const int64_t seconds = std::clamp<int64_t>(*date - nowUnixSeconds, 0, kLongestSeconds);
  return static_cast<uint32_t>(seconds * 1000);
}

uint32_t Backoff::Failed(uint64_t nowMs, double random, std::optional<uint32_t> retryAfterMs) {
  // The count saturates instead of wrapping back to 0, which would make Due always true.
  if (failures_ < UINT32_MAX)
    ++failures_;
  // A server's Retry-After replaces the jittered wait.
  const uint32_t wait = retryAfterMs ? std::min(*retryAfterMs, kLongestRetryAfterMs)
                                     : JitteredRetryMs(failures_, random);
  nextAttemptMs_ = nowMs + wait;
  return wait;
}

double JitterSource::Next() {
  // splitmix64
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  // The top 53 bits scaled by 2^-53 give a double in [0, 1) with no rounding up to 1.
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

uint32_t HeartbeatDelaySeconds(std::wstring_view machineIdentifier) {
  // FNV-1a over the identifier's characters, then a final mix, so identifiers
  // that differ in one digit land far apart.
  uint64_t hash = 0xCBF29CE484222325ULL;
  for (const wchar_t c : machineIdentifier) {
    hash ^= static_cast<uint16_t>(c);
    hash *= 0x100000001B3ULL;
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDULL;
  hash ^= hash >> 33;
  // The remainder falls in 0 to 3599 seconds.
  return static_cast<uint32_t>(hash % kHeartbeatSpreadSeconds);
}

} // namespace quillmark
