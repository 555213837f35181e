// Input that reached a window while one of its handlers blocked in an exchange with the
// module (a mouse click, a key press) waits in the queue until the handler returns.
#pragma once

class QWidget;

namespace dx {

// Delivers that input now, while the caller still counts its sequence as running: a
// click on a button that starts a sequence is then ignored as any click during the
// sequence is, and "Ok", "Cancel" or a close are taken up as the dialog takes them up
// during a sequence. A button pressed meanwhile but still held gives no click when it
// is let go. Call it at the end of the sequence, before marking it ended.
void DeliverQueuedInputAsStale(QWidget* window);

} // namespace dx
