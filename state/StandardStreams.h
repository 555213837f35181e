// The three standard streams of a program that also opens lines, files and sockets.
//
// A program started with standard output (or error) closed would hand descriptor 1 (or 2)
// to the next thing it opens: a serial port, a converter's socket, a configuration file.
// Text meant for the person would then go onto the module's line. And a program whose
// output could not be written (a full disk, /dev/full, a closed stream) must not say it
// succeeded. Both rules live here, for every program of the package.
#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>

namespace dx {

// Gives each of descriptors 0, 1 and 2 that is closed to /dev/null, opened read-only: no
// line, file or socket can become standard input, output or error, and every write to a
// closed standard output or error fails (EBADF) as it should. Call first in main, before
// anything is opened. False when /dev/null itself cannot be opened (the program should
// then stop with exit 1).
bool TakeStandardDescriptors();

// Standard output as a C++ stream of its own, written with write(2): every write that
// fails is noted with its reason (NoteOutputLost) and sets the stream's badbit, so that a
// command sees the loss at once and the end of main can say why. The program's output
// goes here rather than through std::cout.
std::ostream& StandardOutput();

// Notes that a write to standard output failed, with the error it met (the first one
// noted is kept): the reason the program gives at its end.
void NoteOutputLost(int error);

struct StreamsEnd {
    bool outputLost = false; // standard output did not take everything written to it
    std::error_code output;  // why, when known
    bool errorLost = false;  // standard error did not take everything
};

// The close_stdout rule: flushes std::cout and stdout and closes descriptor 1 (so that a
// failure the system reports only at close is seen too), then flushes std::cerr and
// stderr; says what was lost. Descriptor 1 is given to /dev/null again afterwards, so a
// late flush can never reach anything else. Call once, at the end of main, before the
// exit status is decided.
StreamsEnd CloseStandardStreams();

// For the end of main: CloseStandardStreams, then, when standard output was lost and
// standard error still takes text, the line `message` makes of the reason (a reader that
// went away, EPIPE, is told nothing: it has gone). The reason is empty when the system
// did not tell it. Gives the exit status: the program's
// own when that already tells of a failure, else 1 when a stream was lost.
int FinishStandardStreams(int code,
                          const std::function<std::string(const std::error_code&)>& message);

} // namespace dx
