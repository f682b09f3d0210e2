/*
 * Runs a SpotServer on loopback addresses and talks to it over real TCP sockets, then checks the
 * address parser and the telnet line reader alone, with no socket. The servers listen on a port
 * the system picks, and each client asks the server for that number. A client gathers what it
 * reads into one growing string, and a test waits for a piece of text there before its next step.
 * Those waits set the order: a greeting must be seen before a line is published that the client
 * should get live.
 */
#include "platform/net/spot_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/spot_address.h"
#include "platform/net/telnet_lines.h"

namespace tavrin::testing {
namespace {

// Bounds one whole readUntil or readUntilClosed call, however many polls it takes. Only a failing
// wait uses it up.
constexpr auto kLimit = std::chrono::seconds(10);

// A telnet client of the server, reading with a time limit.
class Client {
 public:
  // A refused connection is recorded rather than asserted, because one test expects it.
  Client(const std::string& host, int port, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Must come before connect, so that the small buffer already limits the window offered to the
    // server.
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }
  // MSG_NOSIGNAL turns a send to a closed connection into an error instead of a signal that ends
  // the test program. The assertion returns from this method only; the calling test runs on,
  // marked as failed.
  void type(const std::string& text) { ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size())); }
  // Reads until `text` has come (true) or the time is up or the server closed (false).
  bool readUntil(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    // Searches everything received so far, so text that came earlier matches at once without a
    // read. Wait for text that has not appeared yet.
    while (received.find(text) == std::string::npos) {
      if (!readSome(deadline)) return false;
    }
    return true;
  }
  // Reads until the server closes the connection.
  bool readUntilClosed() {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (readSome(deadline)) {
    }
    // The loop ends on a close and on a timeout alike; closed_ tells the two apart.
    return closed_;
  }
  std::string received;

 private:
  bool readSome(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Poll takes a negative timeout as no limit at all, so a deadline already passed has to stop
    // here.
    if (left.count() <= 0) return false;
    pollfd polled{fd_, POLLIN, 0};
    if (::poll(&polled, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[8192];
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    // Zero is an orderly close and a negative result an error such as a reset; both count as the
    // server having closed.
    if (got <= 0) {
      closed_ = true;
      return false;
    }
    received.append(buffer, static_cast<size_t>(got));
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

// Uses EXPECT because ASSERT cannot return from a function with a value. If the start fails, the
// test is marked failed and still gets the server.
std::unique_ptr<SpotServer> startedServer(SpotServer::Options options = {}, const std::string& host = "127.0.0.1") {
  auto server = std::make_unique<SpotServer>(options);
  std::string problem;
  SpotAddress address{host, 0};
  EXPECT_TRUE(server->start(address, problem)) << problem;
  return server;
}

const char kLine[] = "DX de W1AW-#:     14025.3  K2XYZ        23 dB  25 WPM  CQ                    1516Z";

TEST(SpotServerTest, AsksForACallGreetsWhateverIsTypedAndThenSendsEachSpotWithCrLf) {
  SpotServer::Options options;
  options.name = "W1AW-#";
  auto server = startedServer(options);
  Client client("127.0.0.1", server->port());
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.readUntil("login: "));
  // Telnet negotiation before the call is no part of it; an empty line asks again.
  client.type(std::string("\xff\xfb\x18\xff\xfd\x01", 6) + "\r\n");
  // Matches only if nothing came between the two prompts: neither the negotiation nor the empty
  // line puts a byte there.
  ASSERT_TRUE(client.readUntil("login: login: "));
  client.type("k1abc\r\n");
  ASSERT_TRUE(client.readUntil("Hello K1ABC, this is W1AW-#"));
  server->publish(kLine);
  ASSERT_TRUE(client.readUntil(std::string(kLine) + "\r\n"));
}

TEST(SpotServerTest, EveryClientLoggedInGetsEveryLineInOrderAndALateOneGetsTheRecentLinesFirst) {
  auto server = startedServer();
  std::vector<std::unique_ptr<Client>> clients;
  for (const char* call : {"K1ABC", "N2DEF", "W3GHI"}) {
    clients.push_back(std::make_unique<Client>("127.0.0.1", server->port()));
    ASSERT_TRUE(clients.back()->readUntil("login: "));
    clients.back()->type(std::string(call) + "\n");
    // The greeting repeats the call, so once it is here the login has been handled and the lines
    // published below go to this client.
    ASSERT_TRUE(clients.back()->readUntil(call));
  }
  // One connected and not logged in gets no spots before its call.
  Client waiting("127.0.0.1", server->port());
  ASSERT_TRUE(waiting.readUntil("login: "));
  server->publish("first");
  server->publish("second");
  for (auto& client : clients) {
    ASSERT_TRUE(client->readUntil("second\r\n"));
    EXPECT_NE(client->received.find("first\r\nsecond\r\n"), std::string::npos);
  }
  EXPECT_EQ(server->loggedInClients(), 3u);
  EXPECT_EQ(waiting.received, "login: ");
  waiting.type("K4JKL\r\n");
  ASSERT_TRUE(waiting.readUntil("second\r\n"));
  EXPECT_NE(waiting.received.find("first\r\nsecond\r\n"), std::string::npos);
}

TEST(SpotServerTest, AClientLoggingInLateGetsOnlyTheLinesYoungerThanTheSpotsLifetime) {
  SpotServer::Options options;
  options.replayMicros = 1;  // every line published before the login is older than this
  auto server = startedServer(options);
  server->publish("gone by");
  Client late("127.0.0.1", server->port());
  ASSERT_TRUE(late.readUntil("login: "));
  late.type("K1ABC\r\n");
  ASSERT_TRUE(late.readUntil("Hello"));
  // Serves as an end mark: once it has arrived, an older line sent at login would already be in
  // the received text, so its absence can be checked without waiting out the limit.
  server->publish("new");
  ASSERT_TRUE(late.readUntil("new\r\n"));
  EXPECT_EQ(late.received.find("gone by"), std::string::npos);
}

TEST(SpotServerTest, AClientThatStopsReadingIsDroppedWhileTheOthersGoOn) {
  SpotServer::Options options;
  // A small queue here and a small receive buffer on the stalled client make its backlog overflow
  // after few lines.
  options.queueLimitBytes = 16 * 1024;
  auto server = startedServer(options);
  Client stalled("127.0.0.1", server->port(), 4096);
  Client reader("127.0.0.1", server->port());
  for (Client* client : {&stalled, &reader}) {
    ASSERT_TRUE(client->readUntil("login: "));
    client->type("K1ABC\r\n");
    ASSERT_TRUE(client->readUntil("Hello"));
  }
  // The reader keeps up batch by batch; the stalled client never reads again.
  int sent = 0;
  // The cap of 40000 lines, 400 batches, ends the loop if no client is ever dropped.
  while (server->droppedClients() == 0 && sent < 40000) {
    for (int i = 0; i < 100; ++i) server->publish(std::string(kLine) + " " + std::to_string(sent++));
    // A batch of 100 lines is under 10000 bytes, below the 16384 set above, and the reader empties
    // it before the next. The blank and the line end make the whole number match: " 99" is not
    // found in " 199".
    ASSERT_TRUE(reader.readUntil(" " + std::to_string(sent - 1) + "\r\n"));
  }
  EXPECT_EQ(server->droppedClients(), 1u);
  EXPECT_TRUE(stalled.readUntilClosed());
  server->publish("after the drop");
  EXPECT_TRUE(reader.readUntil("after the drop\r\n"));
  EXPECT_EQ(server->loggedInClients(), 1u);
}

TEST(SpotServerTest, AHostGivenIsTheOnlyAddressServed) {
  auto server = startedServer({}, "127.0.0.2");
  EXPECT_EQ(server->describe(), "127.0.0.2:" + std::to_string(server->port()));
  Client there("127.0.0.2", server->port());
  EXPECT_TRUE(there.connected());
  EXPECT_TRUE(there.readUntil("login: "));
  Client elsewhere("127.0.0.1", server->port());
  EXPECT_FALSE(elsewhere.connected());
}

TEST(SpotServerTest, APortInUseIsToldInWords) {
  auto first = startedServer();
  SpotServer second({});
  std::string problem;
  // The first server must still be alive here, since it holds the port.
  EXPECT_FALSE(second.start({"127.0.0.1", first->port()}, problem));
  EXPECT_NE(problem.find("cannot listen on 127.0.0.1:" + std::to_string(first->port())), std::string::npos) << problem;
}

// The host and port are compared only for good cases; a refused text must just leave a problem in
// words.
struct AddressCase {
  const char* text;
  bool good;
  const char* host;
  int port;
};

TEST(SpotAddressTest, APortOrAHostAndAPortAndNothingElse) {
  // A bare port means loopback, and an IPv6 host needs brackets, which are not kept in the host.
  // Port 0 is refused in text, though the tests above set it directly in a SpotAddress.
  const AddressCase cases[] = {
      {"7300", true, "127.0.0.1", 7300},
      {"0.0.0.0:7373", true, "0.0.0.0", 7373},
      {"localhost:23", true, "localhost", 23},
      {"[::1]:7300", true, "::1", 7300},
      {"65535", true, "127.0.0.1", 65535},
      {"", false, "", 0},
      {"telnet", false, "", 0},
      {"0", false, "", 0},
      {"65536", false, "", 0},
      {"7300x", false, "", 0},
      {":7300", false, "", 0},
      {"host:", false, "", 0},
      {"::1:7300", false, "", 0},
  };
  for (const AddressCase& c : cases) {
    SpotAddress address;
    std::string problem;
    EXPECT_EQ(parseSpotAddress(c.text, address, problem), c.good) << c.text;
    if (c.good) {
      EXPECT_EQ(address.host, c.host) << c.text;
      EXPECT_EQ(address.port, c.port) << c.text;
    } else {
      EXPECT_FALSE(problem.empty()) << c.text;
    }
  }
}

TEST(TelnetLinesTest, NegotiationControlBytesAndOverlongTextNeverReachALine) {
  TelnetLines reader;
  std::vector<std::string> lines;
  // Split mid-sequence and mid-line on purpose: bytes come as the network cuts them.
  reader.feed(std::string("\xff\xfa\x18\x00xterm\xff", 10), lines);
  reader.feed(std::string("\xf0k1\x1b[2Jab\x08", 10), lines);
  reader.feed("c\r", lines);
  reader.feed("\nsecond\n" + std::string(200, 'x') + "\r\n", lines);
  ASSERT_EQ(lines.size(), 3u);
  // The escape byte is dropped but the printable "[2J" after it stays, and the backspace takes
  // away the "b" before the "c" of the next feed.
  EXPECT_EQ(lines[0], "k1[2Jac");
  EXPECT_EQ(lines[1], "second");
  EXPECT_EQ(lines[2], std::string(TelnetLines::kLongestLine, 'x'));
}

}  // namespace
}  // namespace tavrin::testing
