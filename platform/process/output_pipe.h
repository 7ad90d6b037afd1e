#pragma once
// A pipe that carries a child's output to this process, read without blocking.
#include <cstddef>

namespace korvane {

class OutputPipe {
 public:
  OutputPipe() = default;  // closed until Open
  ~OutputPipe();
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;

  // Opens the pipe: both ends close-on-exec and above the standard three (an end that
  // landed on 0, 1 or 2, when this process was started with one of them closed, would
  // be replaced or kept open in a child by its redirections); reads do not block.
  // Returns 0, or the system's error number (the console shows the number).
  int Open();

  int ReadEnd() const { return read_; }
  int WriteEnd() const { return write_; }
  // Once the child has its copy: the output then ends when every writer has closed it.
  void CloseWriteEnd();
  void CloseReadEnd();

  struct Read {
    enum class State { Data, NothingYet, Ended };
    State state;
    std::size_t bytes;  // Data: how many
  };
  // One read of at most `size` bytes. A failed read ends the output as its end does.
  Read ReadSome(char* buffer, std::size_t size);

 private:
  int read_ = -1;
  int write_ = -1;
};

}  // namespace korvane
