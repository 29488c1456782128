#pragma once

namespace swfcore {

// The player's log: printf-style, handed to the host's print (level 0 for
// messages, 1 for errors) and its result returned; 0 without a host, and
// then nothing is formatted. The text is cut to 499 characters. Both share
// one buffer, so they are for the thread that runs the player.
int log_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
int log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The host's print levels. What scripts trace is their own output, not a
// message of the player, and has a level of its own so that a host can keep
// it apart from the log; hosts that ignore the level print it like the rest.
enum LogLevel {
    kLogMessage = 0,
    kLogError = 1,
    kLogTrace = 2,
};
// One line a script traced: `text` then a newline, at kLogTrace, cut like
// the log's texts.
int log_trace(const char* text);

}  // namespace swfcore
