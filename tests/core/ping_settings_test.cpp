// Probe settings of a ping session: payloads, the log's choice of lines, and the command
// line that starts another instance.
#include <gtest/gtest.h>

#include "core/echo_status.h"
#include "core/ping_instance.h"
#include "core/probe_settings.h"

namespace korvane {
namespace {

// These are the values a new session starts with: a 600 ms interval, a 500 ms timeout, a 32-byte
// payload, no count limit and rotation off.
TEST(PingSettings, StartUpValues) {
  PingSettings s;
  EXPECT_EQ(s.IntervalMs, 600);
  EXPECT_EQ(s.Payload, std::string(32, 'X'));
  EXPECT_EQ(s.TimeoutMs, 500);
  EXPECT_EQ(s.CountLimit, 0);
  EXPECT_FALSE(s.Rotating);
  for (const auto& p : s.RotationPayloads) EXPECT_TRUE(p.empty());
}

TEST(PingSettings, FixedPayloadIsThatManyX) {
  for (std::size_t bytes : {0u, 1u, 15u, 16u, 32u, 1000u, 32000u})
    EXPECT_EQ(FixedPayload(bytes), std::string(bytes, 'X')) << bytes;
  EXPECT_EQ(PayloadUnit.size(), 16u);
}

// Only the offered sizes give a count of 16-byte units: powers of two from 16 to 8192, plus 16000
// and 32000 (e.g. 1024 → 64). Every other size gives 0, even 16384, negatives and the largest int.
TEST(PingSettings, SizeRepeatCountsUnitsOfTheOfferedSizesOnly) {
  const std::pair<int, int> cases[] = {
      {16, 1},     {32, 2},     {64, 4},      {128, 8},     {256, 16},  {512, 32},
      {1024, 64},  {2048, 128}, {4096, 256},  {8192, 512},  {16000, 1000}, {32000, 2000},
      {0, 0},      {8, 0},      {17, 0},      {100, 0},     {1000, 0},  {16384, 0},
      {32768, 0},  {-16, 0},    {2147483647, 0}};
  for (auto [size, copies] : cases) EXPECT_EQ(SizeRepeat(size), copies) << size;
}

// Each of the four sizes is mapped on its own, so an offered size gives that many 'X' bytes and
// any other size gives an empty payload; for example 100 → 0 bytes while its neighbours keep
// theirs.
TEST(PingSettings, RotationPayloadsForFourSizes) {
  struct Case { std::array<std::int32_t, 4> sizes; std::array<std::size_t, 4> bytes; };
  const Case cases[] = {{{16, 32, 64, 1024}, {16, 32, 64, 1024}},
                        {{100, 32, 32, 8192}, {0, 32, 32, 8192}},  // 100 is not offered
                        {{32000, 16000, 0, 2147483647}, {32000, 16000, 0, 0}}};
  for (const auto& c : cases) {
    auto payloads = RotationPayloads(c.sizes);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(payloads[i], std::string(c.bytes[i], 'X')) << c.sizes[i];
  }
}

// Leading spaces are skipped but a tab is not. Digits are read up to the first character that
// cannot continue the number, so "64 Bytes" → 64, "1e3" → 1 and "1,5" → 1. A sign, no digits, or a
// result of 0 gives the default 32. A fraction rounds the value, with exact halves going to even
// (2.5 → 2, 3.5 → 4), and values past 32 bits stop at 2147483647.
TEST(PingSettings, ParseRotationSizeTable) {
  struct Case { std::string text; std::int32_t size; };
  const Case cases[] = {
      {"1024", 1024},   {"64 Bytes", 64},  {"  64", 64},     {"\t64", 32},      {"", 32},
      {"abc", 32},      {"0", 32},         {"-5", 32},       {"+5", 32},         {"007", 7},
      // the fraction rounds halves to even; a size that rounds to 0 is the default
      {"2.5", 2},       {"3.5", 4},        {"2.51", 3},      {"0.4", 32},        {"0.5", 32},
      {"0.6", 1},       {".5", 32},        {".6", 1},        {"1.", 1},          {".", 32},
      {"1e3", 1},       {"0x40", 32},      {"1,5", 1},       {"1.5.5", 2},       {"inf", 32},
      {"3.49999999999999999", 3},          {"2.50000000000000001", 2},
      // 32 bits at most; far longer numbers saturate
      {"2147483646", 2147483646},          {"2147483647", 2147483647},
      {"99999999999", 2147483647},         {"9" + std::string(400, '9'), 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRotationSize(c.text), c.size) << "[" << c.text << "]";
}

// All passes every status and None passes none. Timeouts keeps only TimedOut, while Successes
// keeps everything except TimedOut, including unknown statuses such as 500.
TEST(PingSettings, LogModesDecideOnTheStatus) {
  using namespace EchoStatus;
  struct Case { LogMode mode; std::int32_t status; bool passes; };
  const Case cases[] = {
      {LogMode::All, Success, true},           {LogMode::All, TimedOut, true},
      {LogMode::All, DestHostUnreachable, true},
      {LogMode::Timeouts, TimedOut, true},     {LogMode::Timeouts, Success, false},
      {LogMode::Timeouts, DestHostUnreachable, false}, {LogMode::Timeouts, 500, false},
      {LogMode::Successes, Success, true},     {LogMode::Successes, TimedOut, false},
      // Every outcome but a time-out is kept with the successes.
      {LogMode::Successes, DestHostUnreachable, true}, {LogMode::Successes, BadAddress, true},
      {LogMode::Successes, 500, true},
      {LogMode::None, Success, false},         {LogMode::None, TimedOut, false}};
  for (const auto& c : cases)
    EXPECT_EQ(LogLinePasses(c.mode, c.status), c.passes)
        << static_cast<int>(c.mode) << " " << c.status;
}

// The line is the target, left and top joined by commas. The coordinates are printed with six
// significant digits in exponent style once that is needed: 999990 still fits, while 1234567
// becomes 1.23457e+06. An empty target still leads with its comma.
TEST(PingInstance, CommandLineOfAnotherInstance) {
  struct Case { const char* target; int left, top; const char* line; };
  const Case cases[] = {
      {"10.0.0.2", 4500, 3000, "10.0.0.2,4500,3000"},
      {"host.example", 0, 0, "host.example,0,0"},
      {"10.0.0.2", -450, -15, "10.0.0.2,-450,-15"},
      // Six significant digits, as a single-precision number prints.
      {"10.0.0.2", 999990, 1500000, "10.0.0.2,999990,1.5e+06"},
      {"10.0.0.2", 1234567, 16777217, "10.0.0.2,1.23457e+06,1.67772e+07"},
      // A tie rounds up; a carry moves the exponent.
      {"10.0.0.2", 1000005, -1000025, "10.0.0.2,1.00001e+06,-1.00003e+06"},
      {"10.0.0.2", 9999995, 1000000, "10.0.0.2,1e+07,1e+06"},
      {"", 15, 30, ",15,30"}};
  for (const auto& c : cases) EXPECT_EQ(InstanceCommandLine(c.target, c.left, c.top), c.line);
}

// Spaces are trimmed from the whole line and the target is the text before the first comma, or the
// whole line when there is none. ",1,2" gives an empty target, while an empty or all-space line
// gives no target at all.
TEST(PingInstance, TargetOfACommandLine) {
  struct Case { const char* line; std::optional<std::string> target; };
  const Case cases[] = {{"10.0.0.2,4500,3000", "10.0.0.2"},
                        {"  10.0.0.2,4500,3000  ", "10.0.0.2"},
                        {"router", "router"},
                        {" a b ,1,2", "a b "},  // only the spaces around the whole line go
                        {",1,2", ""},           // the local address
                        {"", std::nullopt},
                        {"    ", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(InstanceTarget(c.line), c.target) << "[" << c.line << "]";
}

}  // namespace
}  // namespace korvane
