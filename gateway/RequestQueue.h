// The requests of every client, in the order they came, waiting for the line: the line
// runs one transaction at a time, so requests are taken one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace dx::gateway {

struct PendingRequest {
    int client = -1;          // the server's number for the client
    std::vector<uint8_t> adu; // the request as received, header included
};

class RequestQueue {
  public:
    void Push(PendingRequest request) { queue_.push_back(std::move(request)); }
    bool Empty() const { return queue_.empty(); }
    size_t Size() const { return queue_.size(); }
    // The oldest request; the queue must not be empty.
    PendingRequest Pop();
    // Forgets the requests of a client that went away; gives how many there were.
    size_t Drop(int client);

  private:
    std::deque<PendingRequest> queue_;
};

} // namespace dx::gateway
