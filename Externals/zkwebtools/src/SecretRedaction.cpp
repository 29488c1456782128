#include "SecretRedaction.h"

#include <cstddef>

namespace zkwebtools {

namespace {

bool IsSecretName(const std::string& name)
{
    static const char* const kSecretNames[] = {"access_token", "password", "refresh_token", "secret", "token"};
    for (const char* secret : kSecretNames) {
        if (name == secret) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string RedactSecrets(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t begin = 0;
    while (begin <= text.size()) {
        // A parameter runs to the next separator of a query or form body.
        size_t end = text.find_first_of("&?#", begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string field = text.substr(begin, end - begin);
        const size_t equals = field.find('=');
        if (equals != std::string::npos && IsSecretName(field.substr(0, equals))) {
            out += field.substr(0, equals + 1);
            out += "***";
        } else {
            out += field;
        }
        if (end < text.size()) {
            out += text[end];
        }
        begin = end + 1;
    }
    return out;
}

}  // namespace zkwebtools
