/*
 * Stores echoes as fixed-size heap chunks of points, plus a min, max and lost summary for every 64
 * points. AddReply and AddLoss feed Add, which keeps offsets from decreasing. FirstAtOrAfter
 * relies on that order for its binary search, and ColumnsInto relies on it to count a whole block
 * through its summary.
 */
#include "core/latency_series.h"

#include <algorithm>
#include <limits>

namespace korvane {

namespace {
constexpr std::uint64_t kTop32 = std::numeric_limits<std::uint32_t>::max();
}

void LatencySeries::AddReply(std::uint64_t offsetMs, std::uint64_t micros) {
  // The mark for no reply stays apart from every real time.
  Add(offsetMs, static_cast<std::uint32_t>(std::min(micros, kTop32 - 1)));
}

void LatencySeries::AddLoss(std::uint64_t offsetMs) {
  Add(offsetMs, NoReply);
  ++losses_;
}

void LatencySeries::Add(std::uint64_t offsetMs, std::uint32_t micros) {
  // Holding the offset at the last one keeps offsets non-decreasing: offsets 5, 9, 7 are stored as
  // 5, 9, 9.
  std::uint32_t offset = static_cast<std::uint32_t>(std::min(offsetMs, kTop32));
  if (size_ > 0) offset = std::max(offset, LastOffsetMs());
  // A new chunk starts at each multiple of 8192 points. Chunks are never moved, so only the vector
  // of pointers grows.
  if (size_ % ChunkPoints == 0) chunks_.push_back(std::make_unique<Chunk>());
  (*chunks_.back())[size_ % ChunkPoints] = {offset, micros};
  // Block i/64 sums up points i to i+63. A new block starts with MinMicros at NoReply, meaning no
  // reply yet.
  if (size_ % BlockPoints == 0) blocks_.emplace_back();
  Block& block = blocks_.back();
  if (micros == NoReply) {
    block.Lost = true;
  } else {
    if (block.MinMicros == NoReply || micros < block.MinMicros) block.MinMicros = micros;
    block.MaxMicros = std::max(block.MaxMicros, micros);
  }
  ++size_;
}

void LatencySeries::Clear() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  blocks_.clear();
  blocks_.shrink_to_fit();
  size_ = 0;
  losses_ = 0;
}

std::size_t LatencySeries::MemoryBytes() const {
  // Every allocated chunk counts in full, the partly filled last one included.
  return chunks_.capacity() * sizeof(chunks_[0]) + chunks_.size() * sizeof(Chunk) +
         blocks_.capacity() * sizeof(Block);
}

// Lower bound: the index of the first point whose offset is not below offsetMs, or Size() when
// there is none.
std::size_t LatencySeries::FirstAtOrAfter(std::uint64_t offsetMs) const {
  std::size_t lo = 0, hi = size_;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (At(mid).OffsetMs < offsetMs) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

std::vector<LatencySeries::Column> LatencySeries::Columns(std::uint64_t fromMs, std::uint64_t toMs,
                                                          int columns) const {
  std::vector<Column> out;
  ColumnsInto(fromMs, toMs, columns, out);
  return out;
}

void LatencySeries::ColumnsInto(std::uint64_t fromMs, std::uint64_t toMs, int columns,
                                std::vector<Column>& out) const {
  out.assign(columns > 0 && toMs >= fromMs ? static_cast<std::size_t>(columns) : 0, Column{});
  if (out.empty()) return;
  const std::uint64_t span = toMs - fromMs + 1;  // whole milliseconds, both ends in
  const std::uint64_t n = out.size();
  // Example: a window of 0..999 (span 1000) over 100 columns puts offset 999 in column 99 and
  // offset 10 in column 1. Offsets here are never below fromMs, because the scan starts at
  // FirstAtOrAfter.
  auto columnOf = [&](std::uint32_t offset) {
    return static_cast<std::size_t>((offset - fromMs) * n / span);
  };
  auto merge = [](Column& c, std::uint32_t minMicros, std::uint32_t maxMicros, bool lost) {
    if (lost) c.Lost = true;
    if (minMicros == NoReply) return;
    if (!c.HasReply || minMicros < c.MinMicros) c.MinMicros = minMicros;
    if (!c.HasReply || maxMicros > c.MaxMicros) c.MaxMicros = maxMicros;
    c.HasReply = true;
  };

  std::size_t i = FirstAtOrAfter(fromMs);
  while (i < size_) {
    const Point p = At(i);
    if (p.OffsetMs > toMs) break;
    const std::size_t column = columnOf(p.OffsetMs);
    // A whole block inside one column counts through its summary.
    if (i % BlockPoints == 0 && i + BlockPoints <= size_) {
      const std::uint32_t lastOffset = At(i + BlockPoints - 1).OffsetMs;
      // Offsets never decrease, so when the first and last point fall in one column, every point
      // between them does too.
      if (lastOffset <= toMs && columnOf(lastOffset) == column) {
        const Block& b = blocks_[i / BlockPoints];
        merge(out[column], b.MinMicros, b.MaxMicros, b.Lost);
        i += BlockPoints;
        continue;
      }
    }
    merge(out[column], p.Micros, p.Micros, p.Micros == NoReply);
    ++i;
  }
}

}  // namespace korvane
