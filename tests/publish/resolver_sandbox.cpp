// A name server of our own, slow on purpose, for a command run under
//   unshare --user --map-root-user --mount --net
// (a network of loopback only and a mount table of its own, so nothing of
// the machine's changes). It brings loopback up, puts an /etc in place whose
// resolv.conf names 127.0.0.1, whose hosts file lists localhost only and
// whose nsswitch.conf asks files then DNS, answers DNS queries on
// 127.0.0.1:53 after a delay -- NAME as ::1 and 127.0.0.1 (IPv6 first, as a
// fresh machine lists localhost), any other name as unknown -- runs COMMAND
// and ends with its status.
//
//   kel_resolver_sandbox [--delay MS] NAME -- COMMAND [ARG...]
//
// Exit status 77: the sandbox cannot be set up here (not in a namespace of
// its own, no permission to mount): a test skips then.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kCannot = 77;

[[noreturn]] void cannot(const char* what)
{
    std::fprintf(stderr, "resolver sandbox: %s: %s\n", what, std::strerror(errno));
    std::exit(kCannot);
}

void bringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &ifr) != 0)
        cannot("loopback");
    ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP);
    if (::ioctl(fd, SIOCSIFFLAGS, &ifr) != 0)
        cannot("bringing loopback up");
    ::close(fd);
}

void writeFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()))
        cannot(path.c_str());
    ::close(fd);
}

// An /etc that is the machine's except for the three files name lookups
// read: every other entry is bound in from the real one.
void replaceNameFiles()
{
    // Built on a tmpfs over /mnt, seen in this mount namespace only: nothing
    // is left behind on the machine.
    if (::mount("kel-etc", "/mnt", "tmpfs", 0, "mode=0755") != 0)
        cannot("mounting a tmpfs on /mnt");
    const std::string etc = "/mnt/etc";
    if (::mkdir(etc.c_str(), 0755) != 0)
        cannot(etc.c_str());
    DIR* dir = ::opendir("/etc");
    if (!dir)
        cannot("/etc");
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == "resolv.conf" || name == "hosts" || name == "nsswitch.conf")
            continue;
        const std::string from = "/etc/" + name, to = etc + "/" + name;
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(from.c_str(), target, sizeof target - 1);
            if (n > 0 && ::symlink(std::string(target, std::size_t(n)).c_str(), to.c_str()) != 0)
                cannot(to.c_str());
            continue;
        }
        if (S_ISDIR(st.st_mode) ? ::mkdir(to.c_str(), 0755) != 0 : ::close(::open(to.c_str(), O_WRONLY | O_CREAT, 0644)) != 0)
            cannot(to.c_str());
        if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            cannot(from.c_str());
    }
    ::closedir(dir);
    writeFile(etc + "/resolv.conf", "nameserver 127.0.0.1\noptions timeout:10 attempts:1\n");
    writeFile(etc + "/hosts", "127.0.0.1 localhost\n");
    writeFile(etc + "/nsswitch.conf", "hosts: files dns\n");
    if (::mount(etc.c_str(), "/etc", nullptr, MS_BIND | MS_REC, nullptr) != 0)
        cannot("binding the new /etc");
}

// The question's name as dotted text, and where the question ends.
bool question(const unsigned char* q, std::size_t size, std::string* name, std::size_t* end)
{
    std::size_t at = 12;
    name->clear();
    while (at < size && q[at] != 0) {
        const std::size_t len = q[at];
        if (len > 63 || at + 1 + len > size)
            return false;
        if (!name->empty())
            *name += '.';
        for (std::size_t i = 0; i < len; ++i)
            *name += char(std::tolower(q[at + 1 + i]));
        at += 1 + len;
    }
    if (at + 5 > size)
        return false;
    *end = at + 5;  // the root label, type and class
    return true;
}

std::vector<unsigned char> answer(const unsigned char* q, std::size_t size, const std::string& served)
{
    std::string name;
    std::size_t end = 0;
    if (size < 12 || !question(q, size, &name, &end))
        return {};
    const unsigned type = unsigned(q[end - 4]) << 8 | q[end - 3];
    std::vector<unsigned char> r(q, q + end);
    r[2] = 0x81;  // a response, recursion desired
    r[3] = 0x80;  // recursion available, no error
    r[4] = 0, r[5] = 1;
    r[6] = r[7] = r[8] = r[9] = r[10] = r[11] = 0;
    if (name != served) {
        r[3] = 0x83;  // no such name
        return r;
    }
    std::vector<unsigned char> data;
    if (type == 1)
        data = {127, 0, 0, 1};
    else if (type == 28)
        data = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (data.empty())
        return r;
    r[7] = 1;
    const unsigned char record[] = {0xc0, 0x0c, 0, (unsigned char)type, 0, 1, 0, 0, 0, 0, 0, (unsigned char)data.size()};
    r.insert(r.end(), record, record + sizeof record);
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    int delayMs = 3000;
    int at = 1;
    if (at + 1 < argc && std::strcmp(argv[at], "--delay") == 0) {
        delayMs = std::atoi(argv[at + 1]);
        at += 2;
    }
    if (at + 2 >= argc || std::strcmp(argv[at + 1], "--") != 0) {
        std::fprintf(stderr, "usage: %s [--delay MS] NAME -- COMMAND [ARG...]\n", argv[0]);
        return 2;
    }
    const std::string served = argv[at];
    char** command = argv + at + 2;

    bringLoopbackUp();
    replaceNameFiles();
    const int dns = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (dns < 0 || ::bind(dns, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        cannot("a name server on 127.0.0.1:53");

    const pid_t child = ::fork();
    if (child == 0) {
        ::close(dns);
        ::execvp(command[0], command);
        std::perror(command[0]);
        ::_exit(127);
    }
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        sockaddr_in to;
        std::vector<unsigned char> reply;
    };
    std::vector<Pending> pending;
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pollfd p{dns, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            unsigned char query[512];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(dns, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) {
                auto reply = answer(query, std::size_t(n), served);
                if (!reply.empty())
                    pending.push_back({Clock::now() + std::chrono::milliseconds(delayMs), from, std::move(reply)});
            }
        }
        const auto now = Clock::now();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            ::sendto(dns, it->reply.data(), it->reply.size(), 0, reinterpret_cast<const sockaddr*>(&it->to), sizeof it->to);
            it = pending.erase(it);
        }
    }
}
