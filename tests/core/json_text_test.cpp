#include "core/json_text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(JsonText, StringsAreEscaped) {
  // The nul case builds its string with an explicit length of 5, since a plain literal would end
  // at the embedded \0.
  const std::pair<std::string, const char*> cases[] = {
      {"host.example", R"("host.example")"},
      {"", R"("")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"line\nbreak\r\t", R"("line\nbreak\r\t")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x1b[31m\x7f", R"("\u001b[31m\u007f")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // UTF-8 passes through
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(JsonString(text), json) << text;
}

TEST(JsonText, LineKeepsTheOrderAndWritesNulls) {
  // Number takes a double or an optional string: 3.0 comes out as 3, and "0.045" is written
  // exactly as given.
  std::string line = JsonLine()
                         .Number("seq", 3.0)
                         .Text("target", "x\"y")
                         .Number("rtt_ms", std::optional<std::string>("0.045"))
                         .Number("ttl", std::nullopt)
                         .Number("loss", 33.5)
                         .Finish();
  EXPECT_EQ(line, R"({"seq":3,"target":"x\"y","rtt_ms":0.045,"ttl":null,"loss":33.5})");
  EXPECT_EQ(JsonLine().Finish(), "{}");
}

TEST(JsonText, OptionalTextsAndTruthValues) {
  // An empty string still gives "" rather than null; only nullopt writes null.
  const std::string line = JsonLine()
                               .OptionalText("name", std::string("a\nb"))
                               .OptionalText("mac", std::nullopt)
                               .OptionalText("empty", std::string())
                               .Bool("alive", true)
                               .Bool("dead", false)
                               .Bool("unknown", std::nullopt)
                               .Finish();
  EXPECT_EQ(line, R"({"name":"a\nb","mac":null,"empty":"","alive":true,"dead":false,"unknown":null})");
}

}  // namespace
}  // namespace korvane
