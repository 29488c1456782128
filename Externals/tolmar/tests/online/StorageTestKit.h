#pragma once

#include <json/reader.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "CoreTestFixture.h"
#include "tolmar/TolmarRequest.h"
#include "zkwebtools/Hex.h"

namespace tolmar::test {

// The core's storage-side operations against the loopback services, with
// readers of what the services logged.
class StorageTestBase : public CoreTest {
protected:
    // A request handle with the parameters of a JSON text.
    static TolmarRequest StorageHandle(const char* parameters)
    {
        TolmarRequest request;
        Json::Value values;
        std::istringstream stream(parameters);
        std::string errors;
        Json::parseFromStream(Json::CharReaderBuilder(), stream, &values, &errors);
        request.Parameters() = values;
        return request;
    }
    static std::string Encoded(const std::string& text)
    {
        std::string out;
        zkwebtools::UrlEncode(text, out);
        return out;
    }
    // The logged requests whose path begins with the prefix.
    std::vector<Json::Value> LoggedUnder(const std::string& prefix)
    {
        std::vector<Json::Value> found;
        for (const Json::Value& entry : services.Log()) {
            if (entry["path"].asString().rfind(prefix, 0) == 0) {
                found.push_back(entry);
            }
        }
        return found;
    }
    // The scopes of the logged authorisations, in order.
    std::vector<std::string> LoggedScopes()
    {
        std::vector<std::string> scopes;
        for (const Json::Value& entry : LoggedUnder("/auth/authorize")) {
            const std::string form = entry["form"].asString();
            const size_t at = form.find("&scope=");
            const size_t end = form.find('&', at + 1);
            scopes.push_back(at == std::string::npos ? "" : form.substr(at + 7, end - at - 7));
        }
        return scopes;
    }
    // The parameter text of a logged request: the form of a POST, else the query.
    static std::string ParameterText(const Json::Value& entry)
    {
        return entry["method"].asString() == "POST" ? entry["form"].asString() : entry["query"].asString();
    }
    // That route answers the bodies in turn, the last one from then on.
    void ScriptRoute(const char* method, const std::string& path, int status, std::initializer_list<std::string> texts,
                     int delayMs = 0)
    {
        Json::Value bodies(Json::arrayValue);
        for (const std::string& text : texts) {
            bodies.append(text);
        }
        Json::Value script;
        script["method"] = method;
        script["path"] = path;
        script["status"] = status;
        script["bodies"] = bodies;
        script["delay"] = delayMs;
        services.Script(script);
    }
};

}  // namespace tolmar::test
