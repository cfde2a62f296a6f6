/*
 * Sends requests through HTTPConnector to local servers and compares what goes over the wire, what
 * the caller gets back and what is logged. A handler gives the raw answer, and the server keeps
 * the requests for later checks. A connector holds its credentials from one send to the next, so
 * the order of the sends within a test matters.
 */
#include <cstdarg>

#include <Poco/DeflatingStream.h>

#include "NestoUtils/LogSink.h"
#include "NestoUtils/http/HTTPConnector.h"
#include "NestoUtils/text/Gunzip.h"
#include "platform/HttpTransport.h"
#include "support/RootTest.h"
#include "support/Servers.h"

namespace NestoUtils {
namespace {

using namespace support;
using testing::HasSubstr;
using testing::Not;

std::string reports;

// Fits a logger that is set as a bare function pointer, which is why the text goes to a global. It
// takes the first argument after the format as a string and does no formatting.
void takeReport(int, const char*, const char*, const char*, const char*, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    reports += va_arg(arguments, const char*);
    va_end(arguments);
}

std::string gzip(const std::string& text) {
    std::ostringstream bytes;
    Poco::DeflatingOutputStream deflater(bytes, Poco::DeflatingStreamBuf::STREAM_GZIP);
    deflater << text;
    // Writes the end of the gzip stream; without it the bytes read next would be cut short.
    deflater.close();
    return bytes.str();
}

class HTTPConnectorTest : public RootTest {
protected:
    static WebServer::Handler always(const std::string& answer) {
        return [=](const std::string&) { return answer; };
    }

    HTTPConnectorResponse get(const WebServer& server, int timeout = 60) {
        return connector.sendHTTPRequest(
            {.address = server.address(), .path = "/", .method = "GET", .timeout = timeout}, &headers, body);
    }

    HTTPConnector connector;
    HTTPHeaders headers;
    std::string body;
};

TEST_F(HTTPConnectorTest, SendsItsDefaultsAndKeepsSecretsOutOfTheLog) {
    SetLogger(reinterpret_cast<void*>(takeReport), nullptr);
    const WebServer server(always(httpAnswer(200)));
    HTTPRequest request{
        .method = "POST",
        .headers = {{"AUTHORIZATION", "secret"}, {"x-api-key", "secret"}, {"Empty", ""}, {"user-agent", "own"}},
        .body = std::string(42, 'x'),
        .timeout = 60,
        .compression = true};
    // Splits the URL into address, port and path. The %25 stays encoded, as the request line below
    // shows.
    HTTPConnector::FillHttpRequestFromUrl("http://ignored:1/a?b=100%25", request);
    EXPECT_EQ(std::tie(request.address, request.port), std::tuple("http://ignored", 1));
    request.address = server.address();
    request.port = 0;

    ASSERT_EQ(connector.sendHTTPRequest(request, nullptr, body), kHttpSuccess);
    // Headers go out sorted by name, not in the order given, and the empty one is left out. The
    // request's own user agent is used. substr(8) cuts the scheme from the address.
    EXPECT_EQ(
        server.requests().at(0),
        "POST /a?b=100%25 HTTP/1.1\r\nHost: " + server.address().substr(8) +
            "\r\nContent-Type: text/xml; charset=utf-8\r\nConnection: close\r\nAccept-Encoding: compress, gzip\r\n"
            "AUTHORIZATION: secret\r\nuser-agent: own\r\nx-api-key: secret\r\nContent-Length:    42\r\n\r\n" +
            request.body);
    // The empty header is still logged, and the values are hidden whatever the case of the
    // header's name.
    EXPECT_THAT(reports, testing::AllOf(HasSubstr("Empty : \n"), Not(HasSubstr("secret"))));

    // The line break in the value would start a header of its own, so the request is given up.
    request.headers = {{"Split", "a\r\nInjected: b"}};
    EXPECT_EQ(connector.sendHTTPRequest(request, nullptr, body), kHttpAborted);
    EXPECT_EQ(connector.sendHTTPRequest({}, nullptr, body), kHttpInvalidArguments);
}

TEST_F(HTTPConnectorTest, ClassifiesEachAnswer) {
    // One byte past the limit once inflated, though small on the wire.
    const auto bomb = gzip(std::string(StringUtils::kMaxInflatedSize + 1, '\0'));
    // An answer is inflated only if compression was asked for, and one that is not gzip in spite
    // of its header comes as it is. An oversized inflation leaves the packed bytes in the body; an
    // oversized or cut body leaves it empty. A redirect is a success and is not followed, and 503
    // is passed on as the number itself.
    const std::tuple<std::string, bool, HTTPConnectorResponse, std::string> cases[] = {
        {httpAnswer(200, gzip("inflated"), "Content-Encoding: gzip\r\n"), true, kHttpSuccess, "inflated"},
        {httpAnswer(200, gzip("unasked"), "Content-Encoding: gzip\r\n"), false, kHttpSuccess, gzip("unasked")},
        {httpAnswer(200, "raw", "Content-Encoding: gzip\r\n"), true, kHttpSuccess, "raw"},
        {httpAnswer(200, bomb, "Content-Encoding: gzip\r\n"), true, kHttpAnswerTooLarge, bomb},
        {httpAnswer(200, std::string(platform::kMaxHttpBodySize + 1, 'x')), false, kHttpAnswerTooLarge, ""},
        {httpAnswer(302, "moved", "Location: /elsewhere\r\n"), false, kHttpSuccess, "moved"},
        {httpAnswer(401, "who?", "WWW-Authenticate: Basic realm=\"r\"\r\n"), false, kHttpUnauthorized, "who?"},
        {httpAnswer(503, "later"), false, 503, "later"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\ncut", false, kHttpProtocolError, ""},
        {"", false, kHttpProtocolError, ""},
    };
    for (const auto& [answer, isCompressionAsked, result, expectedBody] : cases) {
        const WebServer server(always(answer), Identity::Plain);
        headers.clear();
        body.clear();
        const HTTPRequest request{.address = server.address(),
                                  .path = "/",
                                  .method = "GET",
                                  .timeout = 60,
                                  .compression = isCompressionAsked};
        EXPECT_EQ(connector.sendHTTPRequest(request, &headers, body), result) << answer.substr(0, 100);
        // Not EXPECT_EQ, which would print both bodies in full.
        EXPECT_TRUE(body == expectedBody) << body.substr(0, 100);
        EXPECT_EQ(server.requests().size(), 1U);
    }
}

TEST_F(HTTPConnectorTest, NamesWhyAServerCannotBeReached) {
    EXPECT_EQ(get(WebServer(always(kStall)), 1), kHttpTimedOut);
    EXPECT_FALSE(connector.isExtendedCodeSet());
    EXPECT_EQ(get(WebServer(always(httpAnswer(200)), Identity::Untrusted)), kHttpUnknownRootCertificate);
    EXPECT_EQ(get(WebServer(always(httpAnswer(200)), Identity::WrongName)), kHttpOtherError);
    EXPECT_TRUE(connector.isExtendedCodeSet());

    // The temporary server ends with this statement and leaves an address where nothing listens.
    const auto closed = WebServer(always("")).address();
    EXPECT_EQ(connector.sendHTTPRequest({.address = closed, .method = "GET", .timeout = 60}, nullptr, body),
              kHttpConnectionError);
}

TEST_F(HTTPConnectorTest, AnswersAProxyAndThenTheServer) {
    const ProxyServer proxy;
    const WebServer server([](const std::string& request) {
        // Must match the Basic header made from the credentials that setAuthCredentials() gets
        // below, so both change together.
        const bool isKnown = request.find("Authorization: Basic Ym9iOnB3\r\n") != std::string::npos;
        return isKnown ? httpAnswer(200, "welcome")
                       : httpAnswer(401, "who?", "WWW-Authenticate: Basic realm=\"r\"\r\n");
    });

    EXPECT_FALSE(connector.setProxyCredentials("", "unused"));
    EXPECT_EQ(get(server), kHttpProxyLoginFailed);
    // Two requests without credentials; the wrong ones cost three more, which makes five.
    EXPECT_EQ(proxy.server.requests().size(), 2U);
    connector.setProxyCredentials("ann", "wrong");
    EXPECT_EQ(get(server), kHttpProxyLoginFailed);
    EXPECT_EQ(proxy.server.requests().size(), 5U);

    connector.setProxyCredentials("DOMAIN\\ann", "proxy-secret");
    connector.setAuthCredentials("bob", "pw");
    // One call gets through both logins, the proxy's, with a domain before the name, and then the
    // server's.
    EXPECT_EQ(get(server), kHttpSuccess);
    EXPECT_EQ(body, "welcome");
}

TEST_F(HTTPConnectorTest, AnAsynchronousSendRunsAloneAndCanBeCancelled) {
    // The first request stalls and later ones are answered, as exchange() hands out true only
    // once.
    const WebServer server([isFirst = true](const std::string&) mutable {
        return std::exchange(isFirst, false) ? kStall : httpAnswer(200);
    });
    const HTTPRequest request{.address = server.address(), .method = "GET", .timeout = 600};
    const HTTPConnector::Callback keep = [](HTTPConnectorResponse result, const HTTPHeaders*, const std::string&,
                                            void* context) { *static_cast<HTTPConnectorResponse*>(context) = result; };
    HTTPConnectorResponse result = -1;

    ASSERT_EQ(connector.sendHTTPRequestAsync(request, &result, keep), kHttpSuccess);
    EXPECT_EQ(connector.sendHTTPRequestAsync(request, &result, keep), kHttpInvalidArguments);
    // The cancel must meet a request that has already taken the stalling answer. Otherwise the
    // second send could get it and wait up to 600 seconds.
    server.awaitRequests(1);
    connector.cancelCurrentRequest();
    EXPECT_EQ(connector.waitForAsyncFinish(), 0);
    EXPECT_EQ(result, kHttpAborted);

    ASSERT_EQ(connector.sendHTTPRequestAsync(request, &result, keep), kHttpSuccess);
    connector.waitForAsyncFinish();
    EXPECT_EQ(result, kHttpSuccess);
}

}  // namespace
}  // namespace NestoUtils
