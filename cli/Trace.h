// dx61x -v: every transaction on standard error, through the one transaction observer;
// -vv adds the bytes on the wire, where the driver reports them.
#pragma once

#include <cstdio>

namespace dx::cli {

// Prints each transaction to the stream while it lives; from level 2 on also the bytes
// sent and received.
class Trace {
  public:
    explicit Trace(std::FILE* stream, int level = 1);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // What the observer is handed: where to print, and how much.
    struct Sink {
        std::FILE* stream;
        int level;
    };

  private:
    Sink sink_;
};

} // namespace dx::cli
