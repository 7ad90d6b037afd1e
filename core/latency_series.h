#pragma once
// The echoes of one session for the latency graph, kept compactly (8 bytes an echo:
// time offset and round-trip time, or a mark for an echo without a reply), and the
// down-sampling the graph draws from: per pixel column the fastest and slowest reply and
// whether an echo without reply fell in it. Such an echo is never lost to down-sampling.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace korvane {

class LatencySeries {
 public:
  // One echo: when it went out (ms after the session start) and its round-trip time in
  // microseconds, or NoReply.
  struct Point {
    std::uint32_t OffsetMs = 0;
    std::uint32_t Micros = 0;
  };
  static constexpr std::uint32_t NoReply = 0xFFFFFFFFu;

  // One pixel column of a query. MinMicros/MaxMicros only mean something when
  // HasReply; Lost when any echo of the column got no reply.
  struct Column {
    bool HasReply = false;
    bool Lost = false;
    std::uint32_t MinMicros = 0;
    std::uint32_t MaxMicros = 0;
  };

  // Offsets are expected in sending order; one earlier than the last is taken as the
  // last (the query relies on the order). Offsets and times past the 32-bit range are
  // held at its top.
  void AddReply(std::uint64_t offsetMs, std::uint64_t micros);
  void AddLoss(std::uint64_t offsetMs);
  void Clear();

  std::size_t Size() const { return size_; }
  std::size_t Replies() const { return size_ - losses_; }
  std::size_t Losses() const { return losses_; }
  bool Empty() const { return size_ == 0; }
  Point At(std::size_t index) const { return (*chunks_[index / ChunkPoints])[index % ChunkPoints]; }
  // Offset of the newest echo; 0 when empty.
  std::uint32_t LastOffsetMs() const { return size_ ? At(size_ - 1).OffsetMs : 0; }
  // Heap bytes held by the points and their block summaries.
  std::size_t MemoryBytes() const;

  // The echoes sent in [fromMs, toMs] (both ends included) spread over `columns` equal
  // parts of the window, oldest first. Empty for no columns or a window that ends
  // before it starts.
  std::vector<Column> Columns(std::uint64_t fromMs, std::uint64_t toMs, int columns) const;
  // The same into `out` (resized), so a view can reuse one buffer.
  void ColumnsInto(std::uint64_t fromMs, std::uint64_t toMs, int columns, std::vector<Column>& out) const;

 private:
  static constexpr std::size_t ChunkPoints = 8192;  // 64 KiB: grows without copying
  static constexpr std::size_t BlockPoints = 64;    // points summed up per block
  struct Block {
    std::uint32_t MinMicros = NoReply;  // NoReply: no reply in the block
    std::uint32_t MaxMicros = 0;
    bool Lost = false;
  };
  using Chunk = std::array<Point, ChunkPoints>;

  void Add(std::uint64_t offsetMs, std::uint32_t micros);
  std::size_t FirstAtOrAfter(std::uint64_t offsetMs) const;

  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<Block> blocks_;
  std::size_t size_ = 0;
  std::size_t losses_ = 0;
};

}  // namespace korvane
