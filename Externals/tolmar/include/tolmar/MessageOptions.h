#pragma once

#include <map>
#include <string>

namespace tolmar {

// What a message without a payload says; the message send reads it.
struct MessageOptions {
    std::string from;
    std::string body;
    std::string replyTo;
    std::string attachment;
    std::string sound;
    std::string launchButton;
    std::string templateName;
    std::string templateArgs;
    std::map<std::string, std::string> extras;
};

// The name the messaging operations use for it.
using MessageContent = MessageOptions;

}  // namespace tolmar
