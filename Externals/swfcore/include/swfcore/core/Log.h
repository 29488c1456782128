#pragma once

namespace swfcore {

// The player's log: printf-style, handed to the host's print (level 0 for
// messages, 1 for errors) and its result returned; 0 without a host, and
// then nothing is formatted. The text is cut to 499 characters. Both share
// one buffer, so they are for the thread that runs the player.
int log_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
int log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace swfcore
