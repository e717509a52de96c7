/*
 * Runs a Mosquitto broker as a child process for tests, plus a mosquitto_sub client that collects
 * what it receives. start() writes a configuration into the temporary folder and launches the
 * broker, then waits until its port accepts a TCP connection. The configuration holds a loopback
 * listener on a port picked once and kept across restarts, persistence, and an optional access
 * list and TLS listener. stop(), kill(), pause() and resume() act on that one process through its
 * process id, and enableTls() must run before start() so its files and port go into the
 * configuration. Subscriber splits mosquitto_sub's merged output line by line into a debug log and
 * topic/payload messages, and seqOf and fieldOf read fields of JSON payloads.
 */
#include "tests/publish/MosquittoBroker.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/QtTestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace kel::test {

namespace {

// A port nobody listens on now: the kernel's choice for a socket bound to 0.
quint16 freePort()
{
    // Binding to port 0 lets the kernel choose a port, and getsockname reads the choice back. The
    // socket is closed before returning, so the port is only known to be free at that moment;
    // start() retries when it turns out to be taken. Any failed step gives 0, which start()
    // reports as no free port.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// True once a TCP connect to the port on loopback succeeds, which is how start() tells that the
// broker is listening. The connection is closed at once, with no MQTT traffic.
bool accepts(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Looks on PATH first, then in the sbin folders where the broker is often installed outside PATH.
// If neither finds it, the bare name is returned so that QProcess reports the failure to start.
QString program(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/local/sbin", "/usr/bin"});
    return path.isEmpty() ? name : path;
}

}  // namespace

MosquittoBroker::MosquittoBroker() = default;

// Stopping with SIGTERM lets the broker write its persistence while the temporary folder still
// exists.
MosquittoBroker::~MosquittoBroker()
{
    stop();
}

bool MosquittoBroker::start(QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // A second start() while running succeeds without rewriting the configuration, so setAcl() or
    // enableTls() need a stop() first.
    if (running())
        return true;
    if (!dir_.isValid())
        return fail(QStringLiteral("no temporary folder"));
    // Up to five attempts, but only a first start moves to a new port. A restart keeps port_ so
    // that clients find the broker where it was, and it fails at once if that port cannot be used.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const bool firstStart = port_ == 0;
        if (firstStart)
            port_ = freePort();
        if (port_ == 0)
            return fail(QStringLiteral("no free port"));
        // Persistence lives in the test's folder, so a restart on the same folder brings back
        // retained messages and persistent sessions.
        QByteArray conf = "listener " + QByteArray::number(port_) + " 127.0.0.1\n"
            "allow_anonymous true\n"
            "persistence true\n"
            "persistence_location " + dir_.path().toUtf8() + "/\n"
            "log_dest file " + dir_.path().toUtf8() + "/broker.log\n"
            "log_type all\n";
        // Started as root, the broker would otherwise switch to its default user; "user root"
        // keeps it able to use the files in the temporary folder.
        if (::geteuid() == 0)
            conf += "user root\n";
        // The access list is rewritten on every start, so setAcl() takes effect at the next
        // start(). An empty list writes no acl_file line.
        if (!acl_.isEmpty()) {
            QFile acl(dir_.filePath("acl"));
            if (!acl.open(QIODevice::WriteOnly | QIODevice::Truncate) || acl.write(acl_) != acl_.size())
                return fail(QStringLiteral("cannot write the broker's access list"));
            conf += "acl_file " + acl.fileName().toUtf8() + "\n";
        }
        // tlsPort_ is nonzero only after enableTls() succeeded. The second listener uses the CA,
        // certificate and key that it wrote into the folder.
        if (tlsPort_ != 0) {
            const QByteArray d = dir_.path().toUtf8();
            conf += "listener " + QByteArray::number(tlsPort_) + " 127.0.0.1\n"
                "cafile " + d + "/ca.crt\ncertfile " + d + "/server.crt\nkeyfile " + d + "/server.key\n";
        }
        QFile file(dir_.filePath("mosquitto.conf"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(conf) != conf.size())
            return fail(QStringLiteral("cannot write the broker's configuration"));
        file.close();

        // A fresh QProcess for each attempt. Merged channels put the broker's error output into
        // what is read below when it fails.
        process_ = std::make_unique<QProcess>();
        endWithTheTest(*process_);
        process_->setProcessChannelMode(QProcess::MergedChannels);
        process_->start(program("mosquitto"), {"-c", file.fileName()});
        if (!process_->waitForStarted(20000))
            return fail(QStringLiteral("mosquitto did not start: %1").arg(process_->errorString()));
        // Stops waiting when the port accepts a connection or when the process exits (for example
        // because the port is taken). up is true only if the broker is still running at the end.
        const bool up = pumpUntil([&] { return accepts(port_) || process_->state() != QProcess::Running; }, 20000)
            && process_->state() == QProcess::Running;
        if (up)
            return true;
        const QByteArray output = process_->readAll();
        stop();
        // On a restart the port is fixed, so a failure there is reported together with the
        // broker's output rather than retried on another port.
        if (!firstStart)
            return fail(QStringLiteral("mosquitto did not come back on port %1: %2")
                            .arg(port_)
                            .arg(QString::fromUtf8(output)));
        port_ = 0;  // somebody took the port in between: another one
    }
    // Reached only after five first-start attempts, each on a newly picked port, all failed.
    return fail(QStringLiteral("mosquitto did not accept connections"));
}

void MosquittoBroker::stop()
{
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        ::kill(pid_t(process_->processId()), SIGCONT);  // a paused broker ends too
        process_->terminate();  // SIGTERM to its own process id
        // Five seconds for a clean exit after SIGTERM, then SIGKILL.
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
    // Once the QProcess is dropped, running() is false and the next start() uses a new process on
    // the same port.
    process_.reset();
}

void MosquittoBroker::kill()
{
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();  // a paused broker too, without a moment to answer
        process_->waitForFinished(5000);
    }
    process_.reset();
}

void MosquittoBroker::pause()
{
    // SIGSTOP keeps the process, its sockets and its state. QProcess still reports Running, so
    // running() stays true while it is paused.
    if (running())
        ::kill(pid_t(process_->processId()), SIGSTOP);
}

void MosquittoBroker::resume()
{
    if (running())
        ::kill(pid_t(process_->processId()), SIGCONT);
}

bool MosquittoBroker::enableTls(QString* error)
{
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program("openssl"), args);
        if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        if (error)
            *error = QStringLiteral("openssl %1: %2").arg(args.join(' '), QString::fromUtf8(p.readAll()));
        return false;
    };
    // An EC P-256 key without a passphrase (-nodes), so the broker can read it unattended.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QFile ext(dir_.filePath("server.ext"));
    // A failure to write the extensions file returns false without setting error.
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1,DNS:" + QByteArray(kTlsName) + "\n") < 0)
        return false;
    ext.close();
    const bool made = run(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=kel test CA"})
        && run(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "other-ca.key", "-out", "other-ca.crt", "-days", "2", "-subj", "/CN=kel other CA"})
        && run(QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
        && run({"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                "server.crt", "-days", "2", "-extfile", "server.ext"});
    if (!made)
        return false;
    QFile::setPermissions(dir_.filePath("server.key"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Chosen here once; later restarts keep the same TLS port.
    tlsPort_ = freePort();
    return tlsPort_ != 0;
}

bool MosquittoBroker::running() const
{
    return process_ && process_->state() == QProcess::Running;
}

QString MosquittoBroker::url(const QString& root) const
{
    return QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(port_).arg(root);
}

// Launches mosquitto_sub and returns without waiting; waitSubscribed() is what confirms the
// SUBACK. Its flags: -c keeps a persistent session under the client id, -v prints the topic before
// each payload, -d adds the debug lines that read() sorts out, and -k 5 sets the keep-alive in
// seconds.
Subscriber::Subscriber(const MosquittoBroker& broker, const QString& filter, const QString& clientId)
{
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { read(); });
    endWithTheTest(process_);
    // Line-buffered, so each line is there when it is printed, not when the
    // pipe's buffer fills.
    process_.start(program("stdbuf"),
                   {"-oL", program("mosquitto_sub"), "-h", "127.0.0.1", "-p", QString::number(broker.port()), "-t", filter, "-q", "1", "-i", clientId,
                    "-c", "-v", "-d", "-k", "5"});
}

// Killed at once. The session stays on the broker because mosquitto_sub was started with -c.
Subscriber::~Subscriber()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

// Appends new output to partial_ and consumes only complete lines, so a line split across two
// reads waits for its newline. Debug lines go to log_, and the first one containing SUBACK marks
// the subscription as confirmed. Any other line is split at its first space: "kt/a {"x": 1}" gives
// topic "kt/a" and payload "{"x": 1}". Payloads may therefore contain spaces, and a line without
// any space goes to log_.
void Subscriber::read()
{
    partial_ += process_.readAllStandardOutput();
    qsizetype end;
    while ((end = partial_.indexOf('\n')) >= 0) {
        const QByteArray line = partial_.left(end);
        partial_.remove(0, end + 1);
        // Debug lines start with "Client " or "Subscribed ("; a message is "topic payload".
        if (line.startsWith("Client ") || line.startsWith("Subscribed (")) {
            log_ += line + '\n';
            if (line.contains("SUBACK"))
                subscribed_ = true;
            continue;
        }
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            log_ += line + '\n';
        else
            messages_.append({line.left(space), line.mid(space + 1)});
    }
}

// Calls read() on each check, so it sees new output whether or not readyRead was delivered between
// checks.
bool Subscriber::waitSubscribed(int timeoutMs)
{
    return pumpUntil(
        [this] {
            read();
            return subscribed_;
        },
        timeoutMs);
}

// Reads pending output first, then returns a copy of all messages so far. Messages are never
// removed.
QList<Message> Subscriber::messages()
{
    read();
    return messages_;
}

// Exact topic match, in arrival order.
QList<Message> Subscriber::messagesOn(const QByteArray& topic)
{
    QList<Message> out;
    for (const Message& m : messages())
        if (m.topic == topic)
            out << m;
    return out;
}

// done is given the whole list, read again on every check.
bool Subscriber::waitFor(const std::function<bool(const QList<Message>&)>& done, int timeoutMs)
{
    return pumpUntil([&] { return done(messages()); }, timeoutMs);
}

// -1 when the payload is not a JSON object, has no seq, or seq is not integral: {"seq":7} gives 7,
// {"seq":"7"} gives -1.
long long seqOf(const QByteArray& payload)
{
    const QJsonObject o = QJsonDocument::fromJson(payload).object();
    return o.contains("seq") ? o.value("seq").toInteger(-1) : -1;
}

// A missing key and a non-string value both give a null QByteArray; {"run":3} with key "run" gives
// null.
QByteArray fieldOf(const QByteArray& payload, const char* key)
{
    const QJsonObject o = QJsonDocument::fromJson(payload).object();
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().toUtf8() : QByteArray();
}

}  // namespace kel::test
