#pragma once

#include <string>

namespace zkwebtools {

// `text` (a URL or a form body) with the values of the parameters that carry
// credentials (access_token, password, refresh_token, secret, token) replaced
// by "***", for log lines and transfer reports.
std::string RedactSecrets(const std::string& text);

// A response body for a report: in a JSON document the values of members
// with those names are masked and every string is masked as above (the
// document is written again, compactly); any other body as above.
std::string RedactBodySecrets(const std::string& body);

// A header's value for a log line or a report: "***" for the headers that
// carry credentials or sessions (Authorization, Proxy-Authorization, Cookie,
// Set-Cookie, in any case), any other value as above.
std::string RedactHeaderValue(const std::string& name, const std::string& value);

}  // namespace zkwebtools
