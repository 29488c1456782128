/*
 * Masks credentials by name in URLs, form bodies, JSON documents and headers. RedactSecrets does
 * the plain text work; RedactBodySecrets walks a parsed document and passes its strings there, and
 * falls back to it when the body is not usable JSON. RedactHeaderValue does the same for headers
 * whose name is not on its list.
 */
#include "SecretRedaction.h"

#include <json/json.h>

#include <cstddef>
#include <memory>

#include "JsonText.h"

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

void RedactJsonValue(Json::Value* value)
{
    if (value->isObject()) {
        // getMemberNames returns a separate list, so assigning to members inside the loop does not
        // disturb the iteration.
        for (const std::string& name : value->getMemberNames()) {
            Json::Value& member = (*value)[name];
            if (IsSecretName(name) && !member.isObject() && !member.isArray()) {
                // Any scalar is replaced, so a number or null under such a name also becomes the
                // string "***".
                member = "***";
            } else {
                RedactJsonValue(&member);
            }
        }
    } else if (value->isArray()) {
        for (Json::Value& element : *value) {
            RedactJsonValue(&element);
        }
    } else if (value->isString()) {
        *value = RedactSecrets(value->asString());
    }
}

}  // namespace

std::string RedactBodySecrets(const std::string& body)
{
    Json::Value document;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // A document that is only a number, a boolean or null has nothing to walk and is treated as
    // plain text.
    if (body.empty() || !reader->parse(body.data(), body.data() + body.size(), &document, &errors) ||
        !(document.isObject() || document.isArray() || document.isString())) {
        return RedactSecrets(body);
    }
    RedactJsonValue(&document);
    std::string text = CompactJson(document);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::string RedactHeaderValue(const std::string& name, const std::string& value)
{
    // Only the incoming name is folded to lower case below, so entries must be written in lower
    // case or they would not match.
    static const char* const kSecretHeaders[] = {"authorization", "proxy-authorization", "cookie", "set-cookie"};
    for (const char* secret : kSecretHeaders) {
        size_t i = 0;
        while (i < name.size() && secret[i] != 0 &&
               char(name[i] >= 'A' && name[i] <= 'Z' ? name[i] - 'A' + 'a' : name[i]) == secret[i]) {
            ++i;
        }
        // Both names must end together; otherwise "cookie" would also match a longer name such as
        // "cookie2".
        if (i == name.size() && secret[i] == 0) {
            return "***";
        }
    }
    return RedactSecrets(value);
}

std::string RedactSecrets(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t begin = 0;
    // `begin` may equal the size, for empty text or after a final separator. The field is then
    // empty, and moving past `end` stops the loop.
    while (begin <= text.size()) {
        // A parameter runs to the next separator of a query or form body.
        size_t end = text.find_first_of("&?#", begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        // "/p?token=abc&x=1" splits into "/p", "token=abc" and "x=1" and comes out as
        // "/p?token=***&x=1".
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
