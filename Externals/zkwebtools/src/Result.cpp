/*
 * Translates libcurl result codes into the library's own. Codes without a case of their own become
 * the general kResultError, so that is also what any other libcurl failure turns into.
 */
#include "zkwebtools/Result.h"

#include <curl/curl.h>

namespace zkwebtools {

int32_t ResultFromCurl(int curlCode)
{
    switch (curlCode) {
    case CURLE_OK:
        return kResultOk;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return kResultUnsupportedProtocol;
    case CURLE_URL_MALFORMAT:
        return kResultMalformedUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
        return kResultHostNotResolved;
    case CURLE_COULDNT_CONNECT:
        return kResultConnectFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return kResultTimedOut;
    case CURLE_SSL_CONNECT_ERROR:
        return kResultTlsHandshakeFailed;
    // libcurl gives this code when a callback asks it to stop, which counts as a cancel here.
    case CURLE_ABORTED_BY_CALLBACK:
        return kResultCancelled;
    case CURLE_TOO_MANY_REDIRECTS:
        return kResultTooManyRedirects;
    default:
        return kResultError;
    }
}

}  // namespace zkwebtools
