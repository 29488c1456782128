#pragma once

#include <cstdint>
#include <string>

#include "zkwebtools/Handle.h"

namespace zkwebtools {

// A handle on one HTTP exchange's description: URL, method, form data and
// extra header lines. Reusable: after a transfer it can be set up and sent
// again. Every setter answers kResultInvalidHandle when the handle does not
// resolve and kResultAlreadySent while a connection is sending it.
class UrlRequest : public Handle {
public:
    enum Method : int32_t { kGet = 1, kPost = 2, kHead = 3, kDelete = 4 };

    struct CreationSettings {
        // Empty keeps the body in memory.
        std::string outputFile;
        // Order in the task group's queue, higher first.
        int32_t priority = 0;
    };

    UrlRequest() = default;
    explicit UrlRequest(uint32_t identifier) : Handle(identifier) {}

    int32_t SetUrl(const char* url, int32_t port = 0);
    // "https://" + host, then "/" + path when a path is given.
    int32_t SetUrl(const char* host, const char* path, int32_t port);
    // Always gives a path, so an empty one yields a trailing "/".
    int32_t SetUrl(const std::string& host, const std::string& path, int32_t port);
    // Kept as given; a value outside Method sends a GET.
    int32_t SetMethod(int32_t method);
    // The text up to its first zero byte.
    int32_t SetData(const std::string& data);
    // Appends key=value, after "&" when data is not empty; nothing is escaped.
    int32_t AddData(const char* key, const char* value);
    int32_t AddData(const char* key, const std::string& value);
    int32_t AddHeader(const char* name, const char* value);
    int32_t AddHeader(const std::string& name, const std::string& value);
};

}  // namespace zkwebtools
