#pragma once
// ConsoleWriter: writes the console's text to a terminal or pipe without ever letting a
// reader that does not read hold the program.
//
// A terminal stopped with Ctrl+S, or a pipe whose reader has stalled
// (`tovanek *.wav 2>&1 | slow-reader`), blocks a plain write() for as long as it likes,
// and a main thread sitting in write() hears no stop request. The writer therefore writes
// through a description of its own opened without blocking (for a pipe or a terminal;
// a regular file never holds a writer), and:
// - WriteAll waits for the reader as long as no stop-now is requested (questions,
//   notices and the last line are not to be lost to a slow reader), but gives up the
//   moment one is: the stop then takes effect whatever the output does;
// - WriteIfReady drops the text when the output cannot take it at once (a redraw of the
//   status line: the next one says the same, newer). Text of which a part went out is
//   finished as WriteAll finishes it, so that a line is never left cut.
//
// On Windows (ConsoleWriterWin32.cpp) the text goes to a console through its wide
// function and to a pipe or file in UTF-8, and every write waits until it is done.
//
// The descriptor passed in stays the caller's. Main thread only.

#include <string>

namespace framework::console {

class ConsoleWriter {
  public:
    explicit ConsoleWriter(int fd);
    ~ConsoleWriter();
    ConsoleWriter(const ConsoleWriter&) = delete;
    ConsoleWriter& operator=(const ConsoleWriter&) = delete;

    // False when the text, or some of it, was dropped.
    bool WriteAll(const std::string& text);
    bool WriteIfReady(const std::string& text);

  private:
    // Writes what it can of text from `done` on without waiting; false on an error other
    // than a full output.
    bool WriteSome(const std::string& text, std::size_t& done);
    // Waits until the output can take more, or a stop-now is requested (false).
    bool WaitWritable();

    int fd_;
    int own_ = -1;       // the non-blocking description of the same file, or -1
    bool poll_ = false;  // no own description: look before each write instead
};

// Writes a line to `fd` (the console's last line, after the renderer has gone) as
// ConsoleWriter::WriteAll does.
bool WriteAllToConsole(int fd, const std::string& text);

}  // namespace framework::console
