#pragma once
// The TLS side of a connection to the broker. The publisher connects to the
// broker's addresses, not its name (the name was looked up off the event
// loop), so the certificate is checked here against the name from the URL:
// a certificate that vouches for the address but not for the name is
// refused, as is one for another name. The name also goes out as the server
// name (SNI), for brokers behind a proxy that routes by it.

#include <QByteArray>
#include <QString>

#include <memory>

struct ssl_ctx_st;
struct ssl_st;
struct x509_store_ctx_st;

namespace kel::publish {

class TlsContext {
public:
    // Trusting the PEM certificates in `caFile`, or the system's when it is
    // empty, and checking the broker's certificate for `brokerName` (a host
    // name, or an IPv4/IPv6 address as the URL gave it). Nothing and `error`
    // when the CA file cannot be used (missing, unreadable, not PEM).
    static std::unique_ptr<TlsContext> make(const QString& caFile, const QByteArray& brokerName, QString* error);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    ssl_ctx_st* context() const { return ctx_; }
    // Why the last handshake refused the broker's certificate, once; empty
    // when it did not.
    QString takeFailure();

private:
    TlsContext() = default;
    static int verify(int ok, x509_store_ctx_st* store);
    static void info(const ssl_st* ssl, int where, int ret);

    ssl_ctx_st* ctx_ = nullptr;
    QByteArray name_;
    bool nameIsAddress_ = false;
    QString failure_;
};

}  // namespace kel::publish
