// Random input for the two parsers that read what another process sends: the report
// decoder with its handler, and the NetBIOS node status reader. Run under ASan/UBSan,
// every out-of-bounds read or write fails the test. Fixed seeds: a failure repeats.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/clean_text.h"
#include "core/node_status.h"
#include "core/scan_table.h"
#include "core/worker_report.h"

namespace korvane {
namespace {

// Each property test runs this many random cases. With the fixed seeds below, every run draws the
// same sequence.
constexpr int kRounds = 20000;

// The size is drawn from [0, maxSize] inclusive, so empty inputs are drawn too, and each byte is
// uniform over 0..255.
std::vector<std::uint8_t> RandomBytes(std::mt19937& rng, std::size_t maxSize) {
  std::uniform_int_distribution<std::size_t> size(0, maxSize);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> bytes(size(rng));
  for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(rng));
  return bytes;
}

TEST(ReportDecoderProperty, RandomDatagramsKeepTheInvariants) {
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> pick(0, 7);
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::uint8_t> bytes = RandomBytes(rng, 600);
    // Often a real tag, a plausible length and report-like text, so the handler's
    // field logic is reached and not only its first check.
    if (bytes.size() >= 8 && pick(rng) < 5) {
      // Five times in eight, the first four bytes (the little-endian tag) are set to 3, the value
      // WorkerReportTag has in the codec test. The declared length in bytes 4..7 stays random, and
      // six in eight text bytes become digits, commas, spaces or letters of "Dead".
      bytes[0] = 3, bytes[1] = bytes[2] = bytes[3] = 0;
      for (std::size_t i = 8; i < bytes.size(); ++i)
        if (pick(rng) < 6) bytes[i] = static_cast<std::uint8_t>("0123456789, Dead"[bytes[i] % 16]);
    }
    // Decoding depends only on the 8-byte header being present, whatever the declared length or
    // the text holds.
    std::optional<WorkerReport> report = DecodeReportDatagram(bytes.data(), bytes.size());
    ASSERT_EQ(report.has_value(), bytes.size() >= 8);
    if (!report) continue;
    const std::string text = ReportText(*report);
    // The text must fit the fixed buffer and stop before any NUL, whatever the declared length
    // says.
    ASSERT_LE(text.size(), ReportBufferSize);
    ASSERT_EQ(text.find('\0'), std::string::npos);
    // Nothing past min(declared, present, 255) was taken from the datagram.
    const std::size_t copied = std::min<std::size_t>({report->cbData, bytes.size() - 8, ReportBufferSize});
    for (std::size_t i = copied; i < ReportBufferSize; ++i) ASSERT_EQ(report->Data[i], 0) << round;

    ProcessState process;
    // The scanner window is picked six times in eight, because the scan path has the most counter
    // logic.
    const ReportWindow receiver = pick(rng) < 6 ? ReportWindow::Scan : ReportWindow::Ping;
    ScanProgress scan;
    // Tables of 0, 4, ..., 28 rows, so random row numbers often fall outside the table or on its
    // last row.
    scan.Table.resize(static_cast<std::size_t>(pick(rng)) * 4);
    scan.RemainingCount = 100;
    const ReportEffect effect = OnWorkerReport(*report, receiver, process, scan);
    // A tag other than WorkerReportTag must leave everything alone at either window.
    if (report->dwData != WorkerReportTag) {
      ASSERT_EQ(effect, ReportEffect::Ignored);
    } else if (receiver == ReportWindow::Scan) {
      // One report moves the counters by exactly one step, counted or ignored, and at most one of
      // the alive and dead counts rises.
      const bool counted = effect == ReportEffect::ScanCounted;
      ASSERT_TRUE(counted || effect == ReportEffect::ScanIgnored);
      ASSERT_EQ(scan.ReportCount, counted ? 1 : 0);
      ASSERT_EQ(scan.IgnoredCount, counted ? 0 : 1);
      ASSERT_EQ(scan.RemainingCount, counted ? 99 : 100);
      ASSERT_LE(scan.AliveCount + scan.DeadCount, 1);
    } else {
      // Clean text: a byte that is no UTF-8 becomes U+FFFD (three bytes), a control "?".
      ASSERT_LE(process.SessionHostText.size(), 3 * text.size());
      // The stored text must already be a fixed point of ValidUtf8, and it must hold no C0 control
      // character and no DEL.
      ASSERT_EQ(ValidUtf8(process.SessionHostText), process.SessionHostText);
      for (const char c : process.SessionHostText) ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
    }
  }
}

TEST(ReportDecoderProperty, EveryTextUpTo254CharactersRoundTrips) {
  std::mt19937 rng(7);
  // Bytes run from 1, so no NUL inside the text ends it early; 254 is the longest text
  // MakeWorkerReport accepts.
  std::uniform_int_distribution<int> length(0, 254), byte(1, 255);
  for (int round = 0; round < kRounds; ++round) {
    std::string text(static_cast<std::size_t>(length(rng)), ' ');
    for (char& c : text) c = static_cast<char>(byte(rng));
    std::optional<WorkerReport> report = MakeWorkerReport(text);
    ASSERT_TRUE(report);
    std::vector<std::uint8_t> wire = EncodeReportDatagram(*report);
    // On the wire: the 8-byte header, the text, and one terminating NUL.
    ASSERT_EQ(wire.size(), 8 + text.size() + 1);
    std::optional<WorkerReport> back = DecodeReportDatagram(wire.data(), wire.size());
    ASSERT_TRUE(back);
    ASSERT_EQ(ReportText(*back), text);
  }
}

// A well-formed answer, for mutation: header, the name "*", NBSTAT IN, and a record
// with `names` entries and a unit ID.
std::vector<std::uint8_t> Answer(std::uint16_t id, std::uint8_t names, const HardwareAddress& mac) {
  // The header holds the transaction id big-endian, the flags 0x84 0x00 (a response), no questions
  // and one answer record.
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x84, 0x00,
                                   0, 0, 0, 1, 0, 0, 0, 0};
  std::vector<std::uint8_t> request = BuildNodeStatusRequest(id);
  // The encoded name is taken from the request: a length byte of 32, 32 encoded characters and the
  // closing 0 make 34 bytes.
  out.insert(out.end(), request.begin() + 12, request.begin() + 12 + 34);  // the name
  // The length is one count byte, 18 bytes per name entry, then 46 bytes of statistics (a 6-byte
  // unit ID and 40 zeros). With 3 names that is 1 + 54 + 46 = 101.
  const std::size_t rdlength = 1 + names * 18u + 46;
  // Type 0x0021 (NBSTAT), class 0x0001 (IN), a zero four-byte TTL and the record length
  // big-endian.
  const std::uint8_t tail[] = {0x00, 0x21, 0x00, 0x01, 0, 0, 0, 0, static_cast<std::uint8_t>(rdlength >> 8),
                               static_cast<std::uint8_t>(rdlength)};
  out.insert(out.end(), std::begin(tail), std::end(tail));
  out.push_back(names);
  for (int n = 0; n < names; ++n)
    for (int i = 0; i < 18; ++i) out.push_back(static_cast<std::uint8_t>(i < 15 ? 'N' : 0));
  // The unit ID comes right after the names; the 40 zero bytes complete the 46 counted in
  // rdlength.
  out.insert(out.end(), mac.begin(), mac.end());
  out.resize(out.size() + 40, 0);
  return out;
}

TEST(NodeStatus, RequestBytes) {
  const std::vector<std::uint8_t> r = BuildNodeStatusRequest(0xBEEF);
  // 12 header bytes, 34 name bytes and 4 bytes of type and class make 50.
  ASSERT_EQ(r.size(), 50u);
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.begin() + 12),
            (std::vector<std::uint8_t>{0xBE, 0xEF, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r[12], 32);
  // In the first-level encoding each half-byte becomes 'A' plus its value: '*' (0x2A) gives "CK"
  // and each NUL gives "AA".
  EXPECT_EQ(std::string(r.begin() + 13, r.begin() + 45), "CK" + std::string(30, 'A'));  // "*" and 15 NULs
  // The 0 ends the name, then type 0x0021 and class 0x0001 follow.
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + 45, r.end()), (std::vector<std::uint8_t>{0, 0, 0x21, 0, 1}));
}

TEST(NodeStatus, ReplyTable) {
  const HardwareAddress mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  EXPECT_EQ(FormatHardwareAddress(mac), "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(FormatHardwareAddress({0x0a, 0xb0, 0xff, 0x01, 0x10, 0x00}), "0A-B0-FF-01-10-00");

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool found;
  };
  const std::vector<std::uint8_t> good = Answer(0x1234, 3, mac);
  auto with = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> b = good;
    b[at] = value;
    return b;
  };
  // Offsets from `record`: +1 is the type's low byte, +3 the class's low byte, +8 the record
  // length's high byte, and +10 the name count.
  const std::size_t record = 12 + 34;  // type, class, ttl, rdlength follow the name
  std::vector<std::uint8_t> pointer(good.begin(), good.begin() + 12);  // the name as a pointer to offset 12
  // 0xC0 0x0C is a two-byte compression pointer to offset 12, where a name starts in the question
  // section.
  pointer.push_back(0xC0);
  pointer.push_back(12);
  pointer.insert(pointer.end(), good.begin() + record, good.end());
  // Cut after type through rdlength (10 bytes), the count byte and three 18-byte names, leaving
  // only 3 of the 6 unit-ID bytes.
  std::vector<std::uint8_t> cutInUnitId(good.begin(), good.begin() + record + 10 + 1 + 3 * 18 + 3);
  const std::vector<Case> cases = {
      {"well-formed answer", good, true},
      {"answer with no names", Answer(0x1234, 0, mac), true},
      {"name given as a pointer", pointer, true},
      {"another transaction", with(1, 0x35), false},
      {"a request, not a response", with(2, 0x04), false},
      {"an error code", with(3, 0x03), false},
      {"no answer record", with(7, 0), false},
      {"record of another type", with(record + 1, 0x20), false},
      {"record of another class", with(record + 3, 0x02), false},
      {"record length past the datagram", with(record + 8, 0xFF), false},
      {"name count past the record", with(record + 10, 200), false},
      {"datagram ends inside the unit ID", cutInUnitId, false},
      {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 12), false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    // Every case is parsed as the answer to transaction 0x1234, so "another transaction" differs
    // only in its id byte.
    std::optional<HardwareAddress> got = ParseNodeStatusReply(c.bytes.data(), c.bytes.size(), 0x1234);
    EXPECT_EQ(got.has_value(), c.found) << c.what;
    if (got && c.found) {
      EXPECT_EQ(*got, mac) << c.what;
    }
  }
}

// The MAC a worker reports from an answer: a unit ID of six zero bytes (as Samba's nmbd
// sends) is no MAC, so the neighbour table fills the row after the scan.
TEST(NodeStatus, ReportedMacTable) {
  struct Case {
    const char* what;
    HardwareAddress unitId;
    std::string mac;
  };
  const std::vector<Case> cases = {
      {"an adapter", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "00-1A-2B-3C-4D-5E"},
      {"all zero, as nmbd answers", {0, 0, 0, 0, 0, 0}, ""},
      {"zero but the last byte", {0, 0, 0, 0, 0, 1}, "00-00-00-00-00-01"},
      {"zero but the first byte", {0x80, 0, 0, 0, 0, 0}, "80-00-00-00-00-00"},
      {"all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "FF-FF-FF-FF-FF-FF"},
  };
  for (const Case& c : cases) {
    for (std::uint8_t names : {0, 3}) {
      const std::vector<std::uint8_t> answer = Answer(0x1234, names, c.unitId);
      // An all-zero unit ID gives an empty string, not nullopt: the answer counts, but it carries
      // no MAC.
      EXPECT_EQ(NodeStatusMac(answer.data(), answer.size(), 0x1234), std::optional<std::string>(c.mac)) << c.what;
      // An answer to another transaction yields nothing at all.
      EXPECT_EQ(NodeStatusMac(answer.data(), answer.size(), 0x4321), std::nullopt) << c.what << ": not its answer";
    }
  }
  EXPECT_EQ(NodeStatusMac(nullptr, 0, 0x1234), std::nullopt);
  EXPECT_TRUE(IsZeroMacText("00-00-00-00-00-00"));
  // Only the exact dash-separated all-zero text counts as zero: a trailing space, colons or an
  // empty text do not.
  for (const char* mac : {"", "00-00-00-00-00-01", "00:00:00:00:00:00 ", "00-1A-2B-3C-4D-5E"})
    EXPECT_FALSE(IsZeroMacText(mac)) << mac;
}

TEST(NodeStatusProperty, RandomAndMutatedAnswers) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> byte(0, 255), flips(1, 6);
  const HardwareAddress mac = {0x02, 0x4B, 0x56, 0x00, 0x13, 0x7A};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::uint8_t> bytes = RandomBytes(rng, 300);
    // The expected id is taken from the first two bytes, so random input passes the id check and
    // reaches the deeper parsing. Only memory errors matter here, so the result is thrown away.
    const std::uint16_t id = bytes.size() >= 2 ? static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]) : 0;
    (void)ParseNodeStatusReply(bytes.data(), bytes.size(), id);

    // Name counts cycle through 0..4, and each unmutated answer must still parse to the MAC.
    std::vector<std::uint8_t> answer = Answer(0x1234, static_cast<std::uint8_t>(round % 5), mac);
    ASSERT_EQ(ParseNodeStatusReply(answer.data(), answer.size(), 0x1234), mac);
    const int n = flips(rng);
    // One to six bytes are overwritten at random places. Then the answer is cut to a random length
    // from 0 to its full size; the largest answer is 175 bytes, so the modulo of a byte reaches
    // every length.
    for (int i = 0; i < n; ++i)
      answer[static_cast<std::size_t>(byte(rng)) % answer.size()] = static_cast<std::uint8_t>(byte(rng));
    answer.resize(static_cast<std::size_t>(byte(rng)) % (answer.size() + 1));
    // Copied to a buffer of exactly that size, so ASan sees any read past its end.
    std::vector<std::uint8_t> exact(answer.begin(), answer.end());
    (void)ParseNodeStatusReply(exact.data(), exact.size(), 0x1234);
  }
}

}  // namespace
}  // namespace korvane
