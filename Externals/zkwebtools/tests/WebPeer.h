#pragma once

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/PeerProcess.h"

namespace zkwebtools::test {

// The ports (and the CA file) a loopback web peer printed on its first line
// as name-value pairs.
struct WebPeer {
    std::map<std::string, std::string> fields;

    explicit WebPeer(const std::vector<std::string>& arguments) : process(arguments)
    {
        std::istringstream line(process.ReadLine());
        std::string name;
        std::string value;
        while (line >> name >> value) {
            fields[name] = value;
        }
    }
    // 0 when the peer did not start or has no such listener.
    int Port(const std::string& name) const
    {
        const auto found = fields.find(name);
        return found != fields.end() ? std::atoi(found->second.c_str()) : 0;
    }
    std::string Field(const std::string& name) const
    {
        const auto found = fields.find(name);
        return found != fields.end() ? found->second : std::string();
    }

    zkwebtools::test::PeerProcess process;
};

// The plain peer, one per test binary.
inline const WebPeer& PlainPeer()
{
    static const WebPeer peer({"python3", ZKWEBTOOLS_TEST_DIR "/webpeer.py"});
    return peer;
}

// The peer with its TLS listeners, started only by the tests that use them:
// it makes the run's certificates first.
inline const WebPeer& TlsPeer()
{
    static const WebPeer peer({"python3", ZKWEBTOOLS_TEST_DIR "/webpeer.py", "--tls"});
    return peer;
}

inline int PeerPort()
{
    return PlainPeer().Port("port");
}

inline std::string PeerUrl(const std::string& path)
{
    return "http://127.0.0.1:" + std::to_string(PeerPort()) + path;
}

// `listener` is "tls" (the test CA's certificate), "other" (an unrelated
// CA's) or "wrong" (the test CA's, for another name).
inline std::string TlsUrl(const std::string& listener, const std::string& path)
{
    return "https://127.0.0.1:" + std::to_string(TlsPeer().Port(listener)) + path;
}

}  // namespace zkwebtools::test
