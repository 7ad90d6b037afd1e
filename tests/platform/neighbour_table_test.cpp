// The neighbour table's netlink side: the parsing of crafted dump buffers (no socket),
// and one read of this machine's own table (read only: nothing is sent to any host).
#include "platform/net/neighbour_table.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/address_rules.h"
#include "core/mac_lookup.h"
#include "tests/platform/netlink_bytes.h"

namespace korvane {
namespace {

using testing::Attr;
using testing::Bytes;
using testing::kSeq;
using testing::Message;
using testing::Pad;
using testing::Put;

// An RTM_NEWNEIGH body: the ndmsg, then the attributes.
Bytes NeighBody(std::uint8_t family, int ifindex, std::uint16_t state, const std::vector<Bytes>& attrs) {
  // The body is the ndmsg with family, interface and NUD state set and the rest zeroed, then Pad,
  // then the attributes as given, which may carry deliberately wrong lengths.
  Bytes out;
  ndmsg m{};
  m.ndm_family = family;
  m.ndm_ifindex = ifindex;
  m.ndm_state = state;
  Put(out, &m, sizeof m);
  Pad(out);
  for (const Bytes& a : attrs) out.insert(out.end(), a.begin(), a.end());
  return out;
}

// The defaults are kSeq and NLM_F_MULTI, as a dump reply carries; cases pass another sequence or
// add NLM_F_DUMP_INTR to reach those paths.
Bytes Neigh(std::uint8_t family, int ifindex, std::uint16_t state, const std::vector<Bytes>& attrs,
            std::uint32_t seq = kSeq, std::uint16_t flags = NLM_F_MULTI) {
  return Message(RTM_NEWNEIGH, NeighBody(family, ifindex, state, attrs), seq, flags);
}

// An NLMSG_DONE body is an int error: 0 ends the dump cleanly, while a negative errno makes the
// parse fail, as the -EINTR case shows.
Bytes Done(int error = 0) {
  Bytes body;
  Put(body, &error, sizeof error);
  return Message(NLMSG_DONE, body);
}

// An nlmsgerr with error 0 is passed over like any other message; a negative errno fails the parse
// with that error's strerror text.
Bytes ErrorMessage(int error) {
  nlmsgerr e{};
  e.error = error;
  Bytes body;
  Put(body, &e, sizeof e);
  return Message(NLMSG_ERROR, body, kSeq, 0);
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kV4 = {198, 51, 100, 2};
const Bytes kV6 = {0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
const Bytes kMac = {0x02, 0x4b, 0x56, 0x00, 0x14, 0x02};

// Builds the entry the parser is expected to give, with the IPv4 address as a host-order integer,
// for comparison with operator==.
Neighbour V4(std::uint32_t address, int ifindex, NeighbourState state, Bytes mac) {
  Neighbour n;
  n.Address = IpAddress::V4(address);
  n.InterfaceIndex = ifindex;
  n.State = state;
  n.LinkAddress = std::move(mac);
  return n;
}

Neighbour V6(const Bytes& address, int ifindex, NeighbourState state, Bytes mac) {
  Neighbour n;
  std::array<std::uint8_t, 16> bytes{};
  // Copies exactly 16 bytes, so the address passed must hold at least that many.
  std::memcpy(bytes.data(), address.data(), 16);
  n.Address = IpAddress::V6(bytes);
  n.InterfaceIndex = ifindex;
  n.State = state;
  n.LinkAddress = std::move(mac);
  return n;
}

// Used only in failure messages; it prints the link address's length, not its bytes.
std::string Describe(const Neighbour& n) {
  std::ostringstream s;
  s << n.Address.ToString() << " if" << n.InterfaceIndex
    << " " << NeighbourStateName(n.State) << " mac[" << n.LinkAddress.size() << "]";
  return s.str();
}

constexpr std::uint32_t k198_51_100_2 = 0xC6336402;

TEST(NeighbourMessages, CasesOfOneBuffer) {
  struct Case {
    const char* name;
    Bytes buffer;
    std::vector<Neighbour> entries;
    bool done = false;
    bool interrupted = false;
  };
  const Bytes reachable = Neigh(AF_INET, 3, NUD_REACHABLE, {Attr(NDA_DST, kV4), Attr(NDA_LLADDR, kMac)});
  const Neighbour reachableEntry = V4(k198_51_100_2, 3, NeighbourState::Reachable, kMac);
  // These entries are each dropped alone, without failing the parse: a bad attribute length, an
  // address whose size doesn't fit the family, a missing NDA_DST, a link address over 32 bytes, or
  // a non-IP family. Messages of other types or of another sequence, including that sequence's
  // NLMSG_DONE, are skipped. Nothing after this request's NLMSG_DONE is read. NLM_F_DUMP_INTR sets
  // Interrupted but keeps the entries.
  const Case cases[] = {
      {"IPv4 with a link-layer address", reachable, {reachableEntry}},
      {"IPv4 without a link-layer address",
       Neigh(AF_INET, 4, NUD_INCOMPLETE, {Attr(NDA_DST, {10, 0, 0, 9})}),
       {V4(0x0A000009, 4, NeighbourState::Incomplete, {})}},
      {"IPv6 with a link-layer address, among other attributes",
       Neigh(AF_INET6, 5, NUD_STALE, {Attr(NDA_CACHEINFO, Bytes(16, 7)), Attr(NDA_DST, kV6), Attr(NDA_LLADDR, kMac),
                                      Attr(NDA_PROBES, {1, 0, 0, 0})}),
       {V6(kV6, 5, NeighbourState::Stale, kMac)}},
      {"both families, then the end",
       Join({reachable, Neigh(AF_INET6, 5, NUD_PERMANENT, {Attr(NDA_DST, kV6), Attr(NDA_LLADDR, kMac)}), Done()}),
       {reachableEntry, V6(kV6, 5, NeighbourState::Permanent, kMac)}, true},
      {"a link-layer address cut short (its length runs past the message) drops the entry alone",
       Join({Neigh(AF_INET, 3, NUD_REACHABLE, {Attr(NDA_DST, kV4), Attr(NDA_LLADDR, kMac, 200)}), reachable}),
       {reachableEntry}},
      {"an attribute length below its header drops the entry",
       Neigh(AF_INET, 3, NUD_REACHABLE, {Attr(NDA_DST, kV4), Attr(NDA_LLADDR, kMac, 2)}), {}},
      {"an IPv4 entry with a 16-byte address is dropped",
       Neigh(AF_INET, 3, NUD_REACHABLE, {Attr(NDA_DST, kV6), Attr(NDA_LLADDR, kMac)}), {}},
      {"an IPv6 entry with a 4-byte address is dropped",
       Neigh(AF_INET6, 3, NUD_REACHABLE, {Attr(NDA_DST, kV4), Attr(NDA_LLADDR, kMac)}), {}},
      {"an entry without an address is dropped", Neigh(AF_INET, 3, NUD_REACHABLE, {Attr(NDA_LLADDR, kMac)}), {}},
      {"a link-layer address over 32 bytes is dropped",
       Neigh(AF_INET, 3, NUD_REACHABLE, {Attr(NDA_DST, kV4), Attr(NDA_LLADDR, Bytes(33, 1))}), {}},
      {"a bridge's entry is of another family", Neigh(AF_BRIDGE, 3, NUD_REACHABLE, {Attr(NDA_LLADDR, kMac)}), {}},
      {"a neighbour message shorter than its ndmsg", Message(RTM_NEWNEIGH, Bytes(4, 0)), {}},
      {"messages of other types are passed over",
       Join({Message(RTM_NEWROUTE, NeighBody(AF_INET, 3, NUD_REACHABLE, {Attr(NDA_DST, kV4)})),
             Message(NLMSG_NOOP, {}), ErrorMessage(0), reachable}),
       {reachableEntry}},
      {"an answer to another request is passed over, its end too",
       Join({Neigh(AF_INET, 3, NUD_REACHABLE, {Attr(NDA_DST, {10, 0, 0, 1}), Attr(NDA_LLADDR, kMac)}, kSeq + 1),
             Message(NLMSG_DONE, Bytes(4, 0), kSeq + 1), reachable}),
       {reachableEntry}},
      {"nothing after the end is read", Join({Done(), reachable}), {}, true},
      {"a table that changed during the dump",
       Neigh(AF_INET, 3, NUD_REACHABLE, {Attr(NDA_DST, kV4), Attr(NDA_LLADDR, kMac)}, kSeq,
             NLM_F_MULTI | NLM_F_DUMP_INTR),
       {reachableEntry}, false, true},
      {"an empty buffer", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<Neighbour> entries;
    // The parser appends to entries and takes only messages whose sequence is kSeq; Done and
    // Interrupted report what it met in this buffer.
    const Result<NeighbourDumpPart> part = ParseNeighbourMessages(c.buffer, kSeq, entries);
    ASSERT_TRUE(part) << c.name << ": " << part.error();
    EXPECT_EQ(part->Done, c.done) << c.name;
    EXPECT_EQ(part->Interrupted, c.interrupted) << c.name;
    ASSERT_EQ(entries.size(), c.entries.size()) << c.name;
    for (std::size_t i = 0; i < entries.size(); ++i)
      EXPECT_EQ(entries[i], c.entries[i]) << c.name << ": " << Describe(entries[i]);

    // The same bytes at an odd address read the same.
    Bytes shifted(c.buffer.size() + 1);
    // Shifting by one byte puts every header and attribute at an odd address, so a parser that
    // casts into the span rather than copying out of it would misread or fault here.
    std::copy(c.buffer.begin(), c.buffer.end(), shifted.begin() + 1);
    std::vector<Neighbour> again;
    const Result<NeighbourDumpPart> unaligned =
        ParseNeighbourMessages(std::span(shifted).subspan(1), kSeq, again);
    ASSERT_TRUE(unaligned) << c.name;
    EXPECT_EQ(again, entries) << c.name;
  }
}

// Each failure's text must hold the expected fragment, either the strerror text, "malformed" or
// "short", and also "neighbour table", so callers can tell where it came from.
TEST(NeighbourMessages, FailuresOfTheDump) {
  struct Case {
    const char* name;
    Bytes buffer;
    std::string error;  // a part of the message
  };
  const Bytes reachable = Neigh(AF_INET, 3, NUD_REACHABLE, {Attr(NDA_DST, kV4), Attr(NDA_LLADDR, kMac)});
  Bytes cut = reachable;
  // With 8 bytes cut, the header's length runs past the end of the buffer, which must fail the
  // whole parse and not just drop the entry.
  cut.resize(cut.size() - 8);  // the message's length runs past what was received
  const Case cases[] = {
      {"an error from the kernel", ErrorMessage(-EACCES), std::strerror(EACCES)},
      {"an error at the end of the dump", Done(-EINTR), std::strerror(EINTR)},
      {"a message that runs past the buffer", Join({reachable, cut}), "malformed"},
      {"a header whose length is below its own size",
       Join({reachable, Message(RTM_NEWNEIGH, Bytes(12, 0), kSeq, NLM_F_MULTI, 8)}), "malformed"},
      {"a short error message", Message(NLMSG_ERROR, Bytes(2, 0), kSeq, 0), "short"},
  };
  for (const Case& c : cases) {
    std::vector<Neighbour> entries;
    const Result<NeighbourDumpPart> part = ParseNeighbourMessages(c.buffer, kSeq, entries);
    ASSERT_FALSE(part) << c.name;
    EXPECT_NE(part.error().find(c.error), std::string::npos) << c.name << ": " << part.error();
    EXPECT_NE(part.error().find("neighbour table"), std::string::npos) << c.name;
  }
}

// Each NUD value maps to one state and name. Only Reachable, Stale, Delay, Probe and Permanent
// count as resolved, and an unknown bit such as 0x100 reads as None.
TEST(NeighbourMessages, StatesAndTheirNames) {
  struct Case {
    std::uint16_t nud;
    NeighbourState state;
    const char* name;
    bool resolved;
  };
  const Case cases[] = {
      {NUD_INCOMPLETE, NeighbourState::Incomplete, "INCOMPLETE", false},
      {NUD_REACHABLE, NeighbourState::Reachable, "REACHABLE", true},
      {NUD_STALE, NeighbourState::Stale, "STALE", true},
      {NUD_DELAY, NeighbourState::Delay, "DELAY", true},
      {NUD_PROBE, NeighbourState::Probe, "PROBE", true},
      {NUD_FAILED, NeighbourState::Failed, "FAILED", false},
      {NUD_NOARP, NeighbourState::NoArp, "NOARP", false},
      {NUD_PERMANENT, NeighbourState::Permanent, "PERMANENT", true},
      {NUD_NONE, NeighbourState::None, "NONE", false},
      {0x100, NeighbourState::None, "NONE", false},  // a bit this program does not know
  };
  for (const Case& c : cases) {
    std::vector<Neighbour> entries;
    const Result<NeighbourDumpPart> part =
        ParseNeighbourMessages(Neigh(AF_INET, 1, c.nud, {Attr(NDA_DST, kV4)}), kSeq, entries);
    ASSERT_TRUE(part && entries.size() == 1) << c.name;
    EXPECT_EQ(entries[0].State, c.state) << c.name;
    EXPECT_STREQ(NeighbourStateName(entries[0].State), c.name);
    EXPECT_EQ(IsResolvedState(entries[0].State), c.resolved) << c.name;
  }
}

TEST(NeighbourMessages, StopsAtTheMostEntriesAsked) {
  std::vector<Bytes> messages;
  for (std::uint8_t i = 1; i <= 5; ++i)
    messages.push_back(Neigh(AF_INET, 2, NUD_STALE, {Attr(NDA_DST, {10, 0, 0, i}), Attr(NDA_LLADDR, kMac)}));
  messages.push_back(Done());
  const Bytes buffer = Join(messages);
  std::vector<Neighbour> entries;
  entries.push_back(V4(0x0A0000FF, 2, NeighbourState::Stale, kMac));  // one from an earlier buffer
  // The limit of 3 counts the entry already in the vector: 1 earlier + 2 parsed = 3, so parsing
  // stops before NLMSG_DONE and Done stays false.
  const Result<NeighbourDumpPart> part = ParseNeighbourMessages(buffer, kSeq, entries, 3);
  ASSERT_TRUE(part);
  EXPECT_FALSE(part->Done);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].Address, IpAddress::V4(0x0A000001u));
  EXPECT_EQ(entries[2].Address, IpAddress::V4(0x0A000002u));
}

TEST(ResolveNeighbour, RefusesAddressesOfNoSingleHost) {
  // Refused before any socket is opened: nothing is sent.
  for (const std::uint32_t address :
       {0x00000000u, 0x00FFFFFFu, 0xE0000001u, 0xEFFFFFFFu, 0xF0000001u, 0xFFFFFFFFu}) {
    const Status status = ResolveNeighbour(IpAddress::V4(address));
    ASSERT_FALSE(status) << DottedText(address);
    EXPECT_NE(status.error().find(DottedText(address)), std::string::npos) << status.error();
  }
}

TEST(ResolveNeighbour, RefusesIPv6AddressesForNow) {
  // Not resolved yet: a failure that names the address, and no socket, so nothing sent
  // (a mapped IPv4 address would otherwise reach its IPv4 host past the rules above).
  for (const char* text : {"fd00::2", "fe80::1%lo", "::ffff:10.0.0.255", "ff02::1", "::"}) {
    // Calling value() means each of these texts must parse, or the test throws instead of checking
    // the refusal.
    const IpAddress address = ParseIpv6(text).value();
    const Status status = ResolveNeighbour(address);
    ASSERT_FALSE(status) << text;
    EXPECT_NE(status.error().find(address.ToString()), std::string::npos) << status.error();
    EXPECT_NE(status.error().find("IPv6"), std::string::npos) << status.error();
  }
}

// This machine's own table, read only: every complete entry that /proc lists before and
// after the read is in the reading, with the same MAC.
TEST(NeighbourTableSystem, ReadsThisMachinesTable) {
  // Reads /proc/net/arp, whose columns start with IP address, HW type, flags and HW address; the
  // flag bit 0x2 marks a complete entry.
  const auto procEntries = [] {
    std::map<std::string, std::string> complete;
    std::ifstream arp("/proc/net/arp");
    std::string line;
    std::getline(arp, line);  // column titles
    while (std::getline(arp, line)) {
      std::istringstream words(line);
      std::string address, type, flags, hw;
      words >> address >> type >> flags >> hw;
      // The flags column is hex text such as 0x2, so it is parsed in base 16.
      if (std::stoul(flags, nullptr, 16) & 0x2) complete[address] = MacFromColonText(hw);
    }
    return complete;
  };
  // The /proc reads before and after bracket the netlink read, so an entry that changed in between
  // isn't held against the reading.
  const auto before = procEntries();
  const Result<std::vector<Neighbour>> table = ReadNeighbourTable();
  ASSERT_TRUE(table) << table.error();
  const auto after = procEntries();
  std::map<std::string, std::string> read;
  for (const Neighbour& n : *table) {
    EXPECT_GT(n.InterfaceIndex, 0);
    // Only IPv4 entries are compared, since /proc/net/arp lists IPv4 only.
    if (n.Address.IsV4()) read.emplace(n.Address.ToString(), MacText(n.LinkAddress));
  }
  for (const auto& [address, mac] : before) {
    if (!after.contains(address) || after.at(address) != mac) continue;  // changed meanwhile
    ASSERT_TRUE(read.contains(address)) << address;
    EXPECT_EQ(read.at(address), mac) << address;
  }
  // A read of one family holds only that family.
  const Result<std::vector<Neighbour>> v6 = ReadNeighbourTable(NeighbourFamilies::IPv6);
  ASSERT_TRUE(v6) << v6.error();
  for (const Neighbour& n : *v6) EXPECT_TRUE(n.Address.IsV6()) << n.Address.ToString();
  // A limit of 0 gives an empty table, not a failure.
  const Result<std::vector<Neighbour>> none = ReadNeighbourTable(NeighbourFamilies::Both, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace korvane
