/*
 * Builds an OpenSSL client context for one broker. It requires TLS 1.2 or newer, trusts either the
 * system's CA certificates or one given PEM file, and verifies the peer against the broker's host
 * name or IP address. The context stores a pointer to its TlsContext as app data, which is how the
 * static callbacks find the object again. verify records why a certificate was refused, for
 * takeFailure to hand out. info sets the server name at the start of each handshake. make returns
 * null, with a reason in error, at the first step that fails.
 */
#include "publish/TlsContext.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <utility>

namespace kel::publish {

namespace {

// Drains OpenSSL's error queue and keeps the text of the last entry. It falls back to a fixed text
// when the queue was empty.
QString lastOpenSslError()
{
    QString text;
    while (const unsigned long e = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(e, buffer, sizeof buffer);
        text = QString::fromUtf8(buffer);
    }
    return text.isEmpty() ? QStringLiteral("unknown TLS error") : text;
}

}  // namespace

std::unique_ptr<TlsContext> TlsContext::make(const QString& caFile, const QByteArray& brokerName, QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return nullptr;
    };
    std::unique_ptr<TlsContext> tls(new TlsContext);
    tls->name_ = brokerName;
    // setAddress succeeds only when the name parses as an IPv4 or IPv6 address. This one choice
    // decides both how the certificate is checked and whether a server name is sent.
    tls->nameIsAddress_ = QHostAddress().setAddress(QString::fromUtf8(brokerName));
    // Clears earlier errors, so lastOpenSslError reports only errors from this setup.
    ERR_clear_error();
    tls->ctx_ = SSL_CTX_new(TLS_client_method());
    if (!tls->ctx_)
        return fail(QStringLiteral("Cannot set up TLS: %1").arg(lastOpenSslError()));
    SSL_CTX_set_min_proto_version(tls->ctx_, TLS1_2_VERSION);
    // The object is on the heap, so the pointer stored here stays valid while the unique_ptr is
    // passed around.
    SSL_CTX_set_app_data(tls->ctx_, tls.get());
    if (caFile.isEmpty()) {
        if (SSL_CTX_set_default_verify_paths(tls->ctx_) != 1)
            return fail(QStringLiteral("Cannot use the system's CA certificates for TLS: %1").arg(lastOpenSslError()));
    } else {
        const QFileInfo file(caFile);
        if (!file.exists())
            return fail(QStringLiteral("Cannot use the CA file %1: it does not exist.").arg(caFile));
        if (!file.isFile() || !file.isReadable())
            return fail(QStringLiteral("Cannot use the CA file %1: it cannot be read.").arg(caFile));
        // OpenSSL takes a file with no PEM certificate in it as an error.
        if (SSL_CTX_load_verify_locations(tls->ctx_, QFile::encodeName(caFile).constData(), nullptr) != 1)
            return fail(QStringLiteral("Cannot use the CA file %1: it holds no PEM certificate (%2).")
                            .arg(caFile, lastOpenSslError()));
    }
    // verify never turns a failed check into success. With SSL_VERIFY_PEER, a refused certificate
    // therefore ends the handshake.
    SSL_CTX_set_verify(tls->ctx_, SSL_VERIFY_PEER, &TlsContext::verify);
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(tls->ctx_);
    // Rules out partial wildcards such as "b*.example".
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An address is matched against the certificate's IP entries, and a name against its host
    // names. The length 0 means brokerName is read up to its NUL.
    const int named = tls->nameIsAddress_ ? X509_VERIFY_PARAM_set1_ip_asc(param, brokerName.constData())
                                          : X509_VERIFY_PARAM_set1_host(param, brokerName.constData(), 0);
    if (named != 1)
        return fail(QStringLiteral("Cannot check certificates for the broker %1: %2")
                        .arg(QString::fromUtf8(brokerName), lastOpenSslError()));
    SSL_CTX_set_info_callback(tls->ctx_, &TlsContext::info);
    return tls;
}

TlsContext::~TlsContext()
{
    if (ctx_)
        SSL_CTX_free(ctx_);
}

QString TlsContext::takeFailure()
{
    return std::exchange(failure_, QString());
}

int TlsContext::verify(int ok, X509_STORE_CTX* store)
{
    if (ok)
        return ok;
    // Finds the connection through the store's ex data, then this object through the context's app
    // data. If either is missing, OpenSSL's result stands and no reason is recorded.
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = ssl ? static_cast<TlsContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
    if (!self)
        return ok;
    const int code = X509_STORE_CTX_get_error(store);
    // A name mismatch gets its own message naming the broker. Every other failure is described
    // with OpenSSL's text for the error code.
    if (code == X509_V_ERR_HOSTNAME_MISMATCH || code == X509_V_ERR_IP_ADDRESS_MISMATCH)
        self->failure_ = QStringLiteral("the broker's certificate is not made out to %1").arg(QString::fromUtf8(self->name_));
    else
        self->failure_ = QStringLiteral("the broker's certificate was refused: %1")
                             .arg(QString::fromUtf8(X509_verify_cert_error_string(code)));
    // The result is passed through unchanged: this callback only records a reason and never
    // accepts a certificate.
    return ok;
}

void TlsContext::info(const SSL* constSsl, int where, int)
{
    if (!(where & SSL_CB_HANDSHAKE_START))
        return;
    // The connection goes to an address; the server name it announces is the
    // broker's name (none for an address, as TLS wants).
    SSL* ssl = const_cast<SSL*>(constSsl);
    auto* self = static_cast<TlsContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    if (self) {
        // A null name sends no server name, so an IP address is never announced as one.
        char* name = self->nameIsAddress_ ? nullptr : const_cast<char*>(self->name_.constData());
        SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, name);
    }
}

}  // namespace kel::publish
