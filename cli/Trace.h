// dx61x -v: every transaction on standard error, through the one transaction observer.
#pragma once

#include <cstdio>

namespace dx::cli {

// Prints each transaction to the stream while it lives.
class Trace {
  public:
    explicit Trace(std::FILE* stream);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

  private:
    std::FILE* stream_;
};

} // namespace dx::cli
