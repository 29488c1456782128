#pragma once

#include <string>

namespace zkwebtools {

// `text` (a URL or a form body) with the values of the parameters that carry
// credentials (access_token, password, refresh_token, secret, token) replaced
// by "***", for log lines and transfer reports.
std::string RedactSecrets(const std::string& text);

}  // namespace zkwebtools
