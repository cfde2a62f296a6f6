#include "network/SecureDownload.h"

#include <sys/socket.h>

#include <array>
#include <chrono>

#include <Poco/Net/DNS.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/URI.h>
#include <openssl/x509v3.h>

#include "platform/BrokenPipes.h"
#include "platform/FileDescriptor.h"
#include "platform/HttpTransport.h"

namespace CORVANE_KIVO {
namespace {

namespace Net = Poco::Net;
using namespace std::chrono_literals;

constexpr int kMostRedirects = 10;
constexpr int kVerificationDepth = 9;
constexpr size_t kLargestBody = 32 << 20;
constexpr auto kSilenceLimit = 60s;
constexpr auto kStopCheckInterval = 50ms;

Poco::Timespan spanOf(std::chrono::microseconds duration) {
    return duration.count();
}

// The TLS set-up of one download. It is not the process's default, which belongs to the host, and a start-up that
// never connects does not pay for loading the authorities.
class SSLInitializer {
public:
    SSLInitializer() {
        prepareTls();
        m_context = Poco::makeAuto<Net::Context>(Net::Context::TLS_CLIENT_USE, platform::extraTrustedAuthority(),
                                                 Net::Context::VERIFY_RELAXED, kVerificationDepth, true,
                                                 "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH");
        // POCO would let the host's handler pardon a certificate, and skip the name of a server on this machine.
        ::SSL_CTX_set_verify(m_context->sslContext(), SSL_VERIFY_PEER, nullptr);
        ::SSL_CTX_set_cert_verify_callback(m_context->sslContext(), verifyChain, nullptr);
        m_context->enableExtendedCertificateVerification(false);
    }

    Net::SecureStreamSocket secure(const Net::StreamSocket& socket, const std::string& host) const {
        auto secured = Net::SecureStreamSocket::attach(socket, host, m_context);
        auto peer = secured.peerCertificate();
        auto* certificate = const_cast<X509*>(peer.certificate());
        if (::X509_check_host(certificate, host.c_str(), host.size(), 0, nullptr) != 1 &&
            ::X509_check_ip_asc(certificate, host.c_str(), 0) != 1)
            throw Net::CertificateValidationException("Unacceptable certificate from " + host);
        return secured;
    }

private:
    static int verifyChain(X509_STORE_CTX* chain, void*) {
        ::X509_STORE_CTX_set_verify_cb(chain, [](int isValid, X509_STORE_CTX*) { return isValid; });
        return ::X509_verify_cert(chain) == 1;
    }

    Net::Context::Ptr m_context;
};

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw Net::ConnectionAbortedException("the library is shutting down");
}

// Tries each address of the host.
Net::StreamSocket connectTo(const Poco::URI& uri, const std::stop_token& stop) {
    throwIfStopped(stop);
    const auto host = Net::DNS::resolve(uri.getHost());
    for (const auto& address : host.addresses()) {
        try {
            Net::StreamSocket socket;
            socket.connectNB({address, uri.getPort()});
            ::fcntl(socket.impl()->sockfd(), F_SETFD, FD_CLOEXEC);
            const auto deadline = std::chrono::steady_clock::now() + kSilenceLimit;
            bool isSettled = false;
            while (!isSettled && !stop.stop_requested() && std::chrono::steady_clock::now() < deadline)
                isSettled =
                    socket.poll(spanOf(kStopCheckInterval), Net::Socket::SELECT_WRITE | Net::Socket::SELECT_ERROR);
            if (isSettled && socket.impl()->socketError() == 0)
                return socket;
        } catch (const Poco::IOException&) {
            // The next address may be reachable.
        }
        throwIfStopped(stop);
    }
    throw Net::ConnectionRefusedException(uri.getAuthority());
}

std::string readBody(std::istream& stream, const Net::HTTPResponse& response) {
    stream.exceptions(std::ios::badbit);
    std::string body;
    std::array<char, 8192> block;
    while (stream.read(block.data(), block.size()).gcount() > 0) {
        body.append(block.data(), static_cast<size_t>(stream.gcount()));
        if (body.size() > kLargestBody)
            throw Net::MessageException("the answer is too large");
    }
    if (response.hasContentLength() && static_cast<size_t>(response.getContentLength64()) != body.size())
        throw Net::MessageException("the answer is incomplete");
    return body;
}

std::string get(const Poco::URI& uri, const SSLInitializer& tls, const std::stop_token& stop,
                Net::HTTPResponse& response) {
    if (uri.getScheme() != "https")
        throw Poco::UnknownURISchemeException(uri.toString());
    auto socket = connectTo(uri, stop);
    socket.setBlocking(true);
    socket.setReceiveTimeout(spanOf(kSilenceLimit));
    socket.setSendTimeout(spanOf(kSilenceLimit));

    // The session closes its descriptor when it likes, so the one that ends a wait is a copy.
    const platform::FileDescriptor connection(::fcntl(socket.impl()->sockfd(), F_DUPFD_CLOEXEC, 0));
    const std::stop_callback interrupt(stop, [&] { ::shutdown(connection.get(), SHUT_RDWR); });

    Net::HTTPClientSession session(tls.secure(socket, uri.getHost()));
    session.setKeepAlive(true);  // or it would drop this connection and make its own
    Net::HTTPRequest request(Net::HTTPRequest::HTTP_GET, uri.getPathAndQuery().empty() ? "/" : uri.getPathAndQuery(),
                             Net::HTTPMessage::HTTP_1_1);
    request.setHost(uri.getAuthority());
    session.sendRequest(request);
    auto body = readBody(session.receiveResponse(response), response);
    throwIfStopped(stop);
    return body;
}

}  // namespace

void prepareTls() {
    ::OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

std::string downloadSecurely(const std::string& url, const std::stop_token& stop) {
    const platform::BrokenPipesIgnored noSignal;
    const SSLInitializer tls;
    Poco::URI uri(url);
    for (int redirects = 0; redirects <= kMostRedirects; ++redirects) {
        Net::HTTPResponse response;
        auto body = get(uri, tls, stop, response);
        if (response.getStatus() == Net::HTTPResponse::HTTP_OK)
            return body;
        if (response.getStatus() / 100 != 3 || !response.has("Location"))
            throw Net::HTTPException(response.getReason(), uri.toString());
        uri.resolve(response.get("Location"));
    }
    throw Poco::TooManyURIRedirectsException(url);
}

}  // namespace CORVANE_KIVO
