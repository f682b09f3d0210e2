/*
 * Serves text lines over TCP to clients that log in with a call, replaying recent lines first and
 * then passing on new ones. One thread does the accepting, reading, sending and closing of
 * clients: it polls without the lock and serves with it held. Publishing only appends to the
 * client queues and the replay list under the same mutex, then wakes that thread through an
 * eventfd. A client to be removed is first marked as closing; its descriptor is closed at the end
 * of a pass, or when the thread ends.
 */
#include "platform/net/spot_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/telnet_lines.h"

namespace tavrin {

namespace {

// Kept small, so that a client which stops reading fills its queue (and is
// dropped) instead of the kernel's buffers growing to megabytes for it.
constexpr int kSocketSendBuffer = 16 * 1024;
constexpr size_t kReadChunk = 1024;
// At most this many lines are kept for the clients still to come.
constexpr size_t kRecentLinesKept = 2000;

// Steady time, so setting the system clock neither ages the kept lines nor cuts a login short.
int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The call a client typed, as it goes into the greeting: upper case, the
// characters a call (or a name with a suffix) is made of.
std::string typedCall(const std::string& line) {
  // "k1abc/p" gives "K1ABC/P". Other characters are skipped rather than refused, and the stop at
  // 16 bounds what a client can put into its greeting.
  std::string call;
  for (char c : line) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-') call += c;
    if (call.size() == 16) break;
  }
  return call;
}

struct Client {
  int fd = -1;
  bool loggedIn = false;
  bool closing = false;  // to be closed by the server thread (dropped, or gone)
  int64_t acceptedMicros = 0;
  TelnetLines input;
  std::string out;  // queued, not yet taken by the socket
};

struct TimedLine {
  int64_t micros;
  std::string text;  // with its CR LF
};

}  // namespace

struct SpotServer::State {
  explicit State(Options options) : options(std::move(options)) {}

  Options options;
  int listenFd = -1;
  int wakeFd = -1;
  int boundPort = 0;
  std::string host;
  std::thread thread;
  std::atomic<uint64_t> dropped{0};

  mutable std::mutex mutex;  // everything below
  std::list<Client> clients;
  std::deque<TimedLine> recent;
  bool stopping = false;

  // An eventfd adds up writes until it is read, so several wakes merge into one, and a wake sent
  // before poll begins still ends that poll.
  void wake() const {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFd, &one, sizeof one);
  }

  void forgetOldLines(int64_t now) {
    while (!recent.empty() && (now - recent.front().micros > options.replayMicros || recent.size() > kRecentLinesKept))
      recent.pop_front();
  }

  // Queues text for a client; one too far behind is dropped.
  void queue(Client& client, const std::string& text) {
    if (client.closing) return;
    // Counts only bytes still waiting here, not those the socket has taken. The backlog is freed
    // at once, but the descriptor stays open until the server thread's pass, since that thread may
    // be polling it.
    if (client.out.size() + text.size() > options.queueLimitBytes) {
      client.closing = true;
      client.out.clear();
      dropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    client.out += text;
  }

  void flush(Client& client) {
    while (!client.closing && !client.out.empty()) {
      // Without MSG_NOSIGNAL, sending to a connection the client has closed would raise SIGPIPE,
      // which by default ends the process.
      ssize_t sent = ::send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        client.out.erase(0, static_cast<size_t>(sent));
      } else if (sent < 0 && errno == EINTR) {
        continue;
      } else {
        // The socket's buffer is full: what is left stays queued, and run then asks poll for
        // POLLOUT.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        client.closing = true;  // the client went away
      }
    }
  }

  void lineTyped(Client& client, const std::string& line) {
    if (client.loggedIn) {
      std::string word = typedCall(line);
      if (word == "BYE" || word == "QUIT") client.closing = true;
      return;  // commands are not served: the lines are all there is
    }
    std::string call = typedCall(line);
    if (call.empty()) {
      queue(client, "login: ");
      return;
    }
    // Login and replay happen under the lock that publish also takes, so a line comes to this
    // client either from the replay or live, never both.
    client.loggedIn = true;
    queue(client, "Hello " + call + ", this is " + options.name + ", spots as they are heard.\r\n\r\n");
    forgetOldLines(steadyMicros());
    for (const TimedLine& line : recent) queue(client, line.text);
  }

  void readFrom(Client& client) {
    char buffer[kReadChunk];
    for (;;) {
      ssize_t got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        std::vector<std::string> lines;
        client.input.feed(std::string_view(buffer, static_cast<size_t>(got)), lines);
        for (const std::string& line : lines) lineTyped(client, line);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      client.closing = true;  // end of stream, or an error
      return;
    }
  }

  void acceptClients() {
    for (;;) {
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;  // none waiting (or a client that gave up on the way)
      }
      // Accepted and closed at once rather than left waiting: a pending connection would keep the
      // listening socket readable and make every poll return immediately.
      if (static_cast<int>(clients.size()) >= options.maxClients) {
        ::close(fd);
        continue;
      }
      int size = kSocketSendBuffer;
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
      Client& client = clients.emplace_back();
      client.fd = fd;
      client.acceptedMicros = steadyMicros();
      queue(client, "login: ");
    }
  }

  // One pass over what poll found; with the lock held (all of it is
  // non-blocking, so publish never waits long for the lock).
  void serve(const std::vector<pollfd>& polled) {
    if (polled[1].revents & POLLIN) acceptClients();
    const int64_t now = steadyMicros();
    // Entries 0 and 1 are the wake and listening descriptors. Clients follow in list order, which
    // still holds here: new ones are appended at the end and none is erased before this walk is
    // over. A client accepted in this pass has no entry, so it is not read yet, but its prompt is
    // flushed.
    size_t at = 2;
    for (Client& client : clients) {
      if (at < polled.size() && polled[at].fd == client.fd) {
        if (polled[at].revents & (POLLIN | POLLHUP | POLLERR)) readFrom(client);
        ++at;
      }
      if (!client.loggedIn && now - client.acceptedMicros > options.loginMicros) client.closing = true;
      flush(client);
    }
    for (auto it = clients.begin(); it != clients.end();) {
      if (!it->closing) {
        ++it;
        continue;
      }
      ::close(it->fd);
      it = clients.erase(it);
    }
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
      std::vector<pollfd> polled = {{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
      // POLLOUT is asked for only with text queued; an idle socket is nearly always writable and
      // would turn the wait into a busy loop.
      for (const Client& client : clients)
        polled.push_back({client.fd, static_cast<short>(POLLIN | (client.out.empty() ? 0 : POLLOUT)), 0});
      lock.unlock();
      // Woken by publish and stop; the timeout only closes silent logins.
      int ready = ::poll(polled.data(), polled.size(), 1000);
      if (polled[0].revents & POLLIN) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t got = ::read(wakeFd, &count, sizeof count);
      }
      lock.lock();
      if (ready < 0 && errno != EINTR) break;
      serve(polled);
    }
    for (Client& client : clients) ::close(client.fd);
    clients.clear();
  }
};

SpotServer::SpotServer(Options options) : state_(std::make_unique<State>(std::move(options))) {}

SpotServer::~SpotServer() { stop(); }

namespace {

// A listening socket on the address; -1 with the problem.
int listenOn(const SpotAddress& address, int& boundPort, std::string& problem) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  if (int error = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found); error != 0) {
    problem = "cannot find the host \"" + address.host + "\" (" + ::gai_strerror(error) + ")";
    return -1;
  }
  int fd = -1;
  // A name may resolve to several addresses, IPv4 and IPv6; the first that can be bound and
  // listened on is used.
  for (addrinfo* at = found; at; at = at->ai_next) {
    fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && ::listen(fd, 16) == 0) break;
    // Put together before the socket is closed, because close may change errno.
    problem = std::string("cannot listen on ") + address.host + ":" + port + " (" + std::strerror(errno) + ")";
    closeIfOpen(fd);
  }
  ::freeaddrinfo(found);
  if (fd < 0) return -1;
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  // Read back from the socket, so that a request for port 0 yields the port the kernel chose.
  boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                          : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return fd;
}

}  // namespace

bool SpotServer::start(const SpotAddress& address, std::string& problem) {
  State& s = *state_;
  // While a thread is held, a second start changes nothing and the new address is ignored.
  if (s.thread.joinable()) return true;
  s.listenFd = listenOn(address, s.boundPort, problem);
  if (s.listenFd < 0) return false;
  s.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (s.wakeFd < 0) {
    problem = std::string("cannot start the spot server (") + std::strerror(errno) + ")";
    closeIfOpen(s.listenFd);
    return false;
  }
  s.host = address.host;
  s.stopping = false;
  // The reference stays valid because the state lives on the heap and the destructor joins the
  // thread before freeing it.
  s.thread = std::thread([&s] { s.run(); });
  return true;
}

void SpotServer::stop() {
  State& s = *state_;
  if (s.thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.stopping = true;
    }
    s.wake();
    s.thread.join();
  }
  // Closed only after the join, as the thread polls both descriptors until it ends. They become
  // -1, so a repeated stop does nothing.
  closeIfOpen(s.listenFd);
  closeIfOpen(s.wakeFd);
}

int SpotServer::port() const { return state_->boundPort; }

std::string SpotServer::describe() const {
  const std::string& host = state_->host;
  // Host "::1" with port 7300 gives "[::1]:7300", a form parseSpotAddress accepts.
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port());
}

void SpotServer::publish(std::string_view line) {
  State& s = *state_;
  TimedLine timed{steadyMicros(), std::string(line) + "\r\n"};
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Nothing is sent here, so a slow client costs the caller only an append to its queue.
    for (Client& client : s.clients)
      if (client.loggedIn) s.queue(client, timed.text);
    s.forgetOldLines(timed.micros);
    s.recent.push_back(std::move(timed));
  }
  if (s.wakeFd >= 0) s.wake();
}

size_t SpotServer::loggedInClients() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  size_t count = 0;
  for (const Client& client : state_->clients) count += client.loggedIn && !client.closing ? 1 : 0;
  return count;
}

// Counts clients dropped for a full queue, not those that left or never logged in.
uint64_t SpotServer::droppedClients() const { return state_->dropped.load(std::memory_order_relaxed); }

}  // namespace tavrin
