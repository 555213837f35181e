/*
 * A first-in, first-out line of requests from every client, served one at a time.
 */
#include "RequestQueue.h"

#include <algorithm>

namespace dx::gateway {

PendingRequest RequestQueue::Pop() {
    PendingRequest front = std::move(queue_.front());
    queue_.pop_front();
    return front;
}

// The count comes from the size before and after.
size_t RequestQueue::Drop(int client) {
    const size_t before = queue_.size();
    std::erase_if(queue_, [client](const PendingRequest& r) { return r.client == client; });
    return before - queue_.size();
}

} // namespace dx::gateway
