/*
 * Runs the far-end HTTP server on loopback against a state feed and a temporary sound folder, and
 * drives it through a raw-socket client. The page and numbered sound files must be served only
 * under the token path, and everything else must get an error status with no body. The event
 * stream must send the current state, then each change, to every watcher. Further tests cover the
 * client limit, slow clients, what Stop does with open connections, and a port already taken.
 */
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <fstream>
#include <string>

#include "farend/Page.h"
#include "farend/Server.h"
#include "tests/support/TempDir.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// The one token the server is started with and every request path is built from.
const std::string kToken = "0123456789abcdef0123456789abcdef";

struct Reply {
  unsigned status = 0;  // 0: the connection closed with no answer
  std::string contentType;
  // Kept as text, so an absent header reads as empty, which the refusal test accepts alongside
  // "0".
  std::string contentLength;
  std::string body;
};

// A client on the loopback address, one connection per request.
class Client {
 public:
  explicit Client(unsigned short port) : port_(port) { Connect(); }

  void Connect() {
    // A fresh socket for each request, since these tests send one request per connection.
    socket_ = tcp::socket(ioc_);
    socket_.connect({net::ip::make_address("127.0.0.1"), port_});
  }

  void SendRaw(const std::string& bytes) { net::write(socket_, net::buffer(bytes)); }

  Reply Answer(bool head = false) {
    Reply reply;
    http::response_parser<http::string_body> parser;
    // For HEAD the parser must not wait for a body, although a length is announced.
    parser.skip(head);
    // The limit is raised to 64 MiB (64 << 20), so a large sound file is read whole.
    parser.body_limit(64u << 20);
    beast::error_code ec;
    http::read(socket_, buffer_, parser, ec);
    // A read failing before the header is complete means the server closed without answering, and
    // status stays 0. An error after the header still returns what was parsed.
    if (ec && !parser.is_header_done()) return reply;
    const auto& r = parser.get();
    reply.status = r.result_int();
    reply.contentType = std::string(r[http::field::content_type]);
    reply.contentLength = std::string(r[http::field::content_length]);
    reply.body = r.body();
    return reply;
  }

  Reply Get(const std::string& target, const std::string& method = "GET") {
    SendRaw(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // A HEAD answer is parsed without a body.
    return Answer(method == "HEAD");
  }

  // The event stream: its header, then one event at a time.
  unsigned OpenStream() {
    SendRaw("GET /" + kToken + "/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Reads until the blank line that ends the header. The status code sits in characters 9 to 11,
    // right after "HTTP/1.1 ".
    net::read_until(socket_, net::dynamic_buffer(stream_), "\r\n\r\n");
    const unsigned status = std::stoi(stream_.substr(9, 3));
    EXPECT_NE(stream_.find("Content-Type: text/event-stream"), std::string::npos) << stream_;
    // Bytes past the header may already hold events, so only the header is erased and the rest is
    // kept for NextEvent.
    stream_.erase(0, stream_.find("\r\n\r\n") + 4);
    return status;
  }
  // The next event's data; empty at the end of the stream.
  std::string NextEvent() {
    for (;;) {
      beast::error_code ec;
      // A read error (the server closing) is ignored. An event already complete in the buffer is
      // still returned, and only when none is left is the stream over.
      net::read_until(socket_, net::dynamic_buffer(stream_), "\n\n", ec);
      const std::size_t end = stream_.find("\n\n");
      if (end == std::string::npos) return "";
      std::string event = stream_.substr(0, end);
      stream_.erase(0, end + 2);
      // Blocks that do not start with a data line are dropped, and the loop reads on.
      if (event.starts_with("data: ")) return event.substr(6);
    }
  }
  // True when the server closes the connection without a byte.
  bool ClosedSilently() {
    char byte;
    beast::error_code ec;
    // Silent means the first read gets no byte and ends with an error such as end of stream. A
    // single byte of any reply makes this false.
    const std::size_t n = socket_.read_some(net::buffer(&byte, 1), ec);
    return n == 0 && ec;
  }

 private:
  net::io_context ioc_;
  unsigned short port_;
  // Declared after ioc_, so the context exists when the socket is built from it.
  tcp::socket socket_{ioc_};
  beast::flat_buffer buffer_;
  // Stream bytes read past the current event wait here for the next call.
  std::string stream_;
};

class ServerTest : public ::testing::Test {
 protected:
  void Start(farend::ServerOptions options = {}) {
    options.address = "127.0.0.1";
    options.port = 0;  // the system's choice: tests run side by side
    options.token = kToken;
    options.soundFolder = sounds.path();
    // The server is declared last, so it is destroyed before the feed and the folder it uses.
    server = std::make_unique<farend::Server>(feed, options);
    server->Start();
  }
  std::string Path(const std::string& rest) { return "/" + kToken + "/" + rest; }

  TempDir sounds;
  farend::StateFeed feed;
  std::unique_ptr<farend::Server> server;
};

TEST_F(ServerTest, ServesThePageUnderTheToken) {
  Start();
  Client client(server->Port());
  // The page lives at the token followed by a slash.
  const Reply page = client.Get(Path(""));
  EXPECT_EQ(page.status, 200u);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(page.body, farend::kPage);
  EXPECT_NE(page.body.find("<html lang=\"ru\">"), std::string::npos);

  client.Connect();
  const Reply head = client.Get(Path(""), "HEAD");
  EXPECT_EQ(head.status, 200u);
  // HEAD must announce the page's full length while sending no body.
  EXPECT_EQ(head.contentLength, std::to_string(farend::kPage.size()));
  EXPECT_EQ(head.body, "");
}

TEST_F(ServerTest, ServesTheSoundFileAsItIsOnDisk) {
  std::string bytes = "RIFF";
  // 70000 bytes after "RIFF". Since i*7 runs through every byte value, zero bytes included, the
  // file must come back unchanged.
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7);
  std::ofstream(sounds / "7.wav", std::ios::binary) << bytes;
  // 0 and 255 are the ends of the wire numbers served; 256 is refused among the cases below.
  std::ofstream(sounds / "0.wav", std::ios::binary) << "zero";
  std::ofstream(sounds / "255.wav", std::ios::binary) << "last";
  Start();
  Client client(server->Port());
  const Reply seven = client.Get(Path("sound/7.wav"));
  EXPECT_EQ(seven.status, 200u);
  EXPECT_EQ(seven.contentType, "audio/wav");
  // EXPECT_TRUE keeps a 70000-byte mismatch out of the failure message.
  EXPECT_TRUE(seven.body == bytes) << "the body differs from the file";
  for (const char* name : {"0", "255"}) {
    client.Connect();
    EXPECT_EQ(client.Get(Path(std::string("sound/") + name + ".wav")).status, 200u) << name;
  }
}

struct Refusal {
  const char* name;
  std::string request;  // {T} stands for the token
  unsigned status;
};

// Names each parameterised case by its name field in test output.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class Refused : public ServerTest, public ::testing::WithParamInterface<Refusal> {};

// Anything but the page, its stream and the spoken numbers gets an error
// status and not a byte of content.
TEST_P(Refused, WithAnErrorStatusAndNoContent) {
  // Files a path trick might reach: a wire's sound, a file that is no sound, and a backup copy.
  std::ofstream(sounds / "7.wav") << "seven";
  std::ofstream(sounds / "secret.txt") << "secret";
  std::ofstream(sounds / "8.wav.bak") << "old";
  Start();
  std::string request = GetParam().request;
  // Every {T} is replaced, not only the first.
  for (std::size_t at; (at = request.find("{T}")) != std::string::npos;)
    request.replace(at, 3, kToken);
  Client client(server->Port());
  client.SendRaw(request);
  const Reply reply = client.Answer();
  EXPECT_EQ(reply.status, GetParam().status);
  EXPECT_EQ(reply.body, "");
  // An error answer may state a zero length or none at all.
  EXPECT_TRUE(reply.contentLength == "0" || reply.contentLength.empty()) << reply.contentLength;
}

// A minimal GET for a raw target, used by the refusal cases.
std::string Get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Each case is a raw request and the status it must get. Any path besides the token's page and
// sounds gets 404, which covers a missing, zero-padded or signed number and dot segments, plain or
// encoded. Other methods get 405. An 8000-byte request line or header gets 431, a GET with a body
// 413, and bytes that are not HTTP 400.
INSTANTIATE_TEST_SUITE_P(
    Requests, Refused,
    ::testing::Values(
        Refusal{"NoToken", Get("/"), 404},
        Refusal{"WrongToken", Get("/0123456789abcdef0123456789abcdee/"), 404},
        Refusal{"TokenCut", Get("/0123456789abcdef/"), 404},
        Refusal{"TokenWithoutSlash", Get("/{T}"), 404},
        Refusal{"OtherFileInTheSoundFolder", Get("/{T}/sound/secret.txt"), 404},
        Refusal{"NotAWireNumber", Get("/{T}/sound/256.wav"), 404},
        Refusal{"LeadingZero", Get("/{T}/sound/07.wav"), 404},
        Refusal{"Signed", Get("/{T}/sound/+7.wav"), 404},
        Refusal{"MissingNumber", Get("/{T}/sound/9.wav"), 404},
        Refusal{"DotDot", Get("/{T}/sound/../sound/7.wav"), 404},
        Refusal{"DotDotOut", Get("/{T}/../../etc/passwd"), 404},
        Refusal{"EncodedDotDot", Get("/{T}/sound/%2e%2e/7.wav"), 404},
        Refusal{"AbsolutePath", Get("/etc/passwd"), 404},
        Refusal{"AbsoluteAfterToken", Get("/{T}//etc/passwd"), 404},
        Refusal{"AbsoluteForm", Get("http://127.0.0.1/{T}/"), 404},
        Refusal{"Query", Get("/{T}/?x=1"), 404},
        Refusal{"Post", "POST /{T}/ HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n", 405},
        Refusal{"Put", "PUT /{T}/sound/7.wav HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n",
                405},
        Refusal{"Delete", "DELETE /{T}/sound/7.wav HTTP/1.1\r\nHost: a\r\n\r\n", 405},
        Refusal{"LongRequestLine", Get("/{T}/" + std::string(8000, 'a')), 431},
        Refusal{"LongHeader", "GET /{T}/ HTTP/1.1\r\nX: " + std::string(8000, 'b') + "\r\n\r\n",
                431},
        Refusal{"GetWithABody", "GET /{T}/ HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello",
                413},
        Refusal{"NotHttp", "hello there\r\n\r\n", 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTest, TheStreamSendsTheStateAndEachChange) {
  // The count is fed before the server starts, so each watcher's first event must already carry
  // it.
  feed.Counted(12);
  Start();
  Client a(server->Port()), b(server->Port());
  ASSERT_EQ(a.OpenStream(), 200u);
  ASSERT_EQ(b.OpenStream(), 200u);
  EXPECT_NE(a.NextEvent().find("\"count\":12"), std::string::npos);
  EXPECT_NE(b.NextEvent().find("\"count\":12"), std::string::npos);
  feed.Shown(7, "7");
  std::string event;
  // Other events may come first, so this reads until number 7 appears or the stream ends; empty
  // means it ended first.
  do {
    event = a.NextEvent();
  } while (!event.empty() && event.find("\"number\":\"7\"") == std::string::npos);
  EXPECT_NE(event, "");
  do {
    event = b.NextEvent();
  } while (!event.empty() && event.find("\"number\":\"7\"") == std::string::npos);
  EXPECT_NE(event, "") << "both watchers see the same";
  // The scan's end is fed before Stop, and the watcher must still receive it before its stream
  // closes.
  feed.ScanOver("");
  server->Stop();
  std::string last;
  while (!(event = a.NextEvent()).empty()) last = event;
  EXPECT_NE(last.find("\"over\":true"), std::string::npos)
      << "the last state goes out before the stream ends with the server: " << last;
}

TEST_F(ServerTest, ClientsPastTheLimitAreClosedAtOnce) {
  farend::ServerOptions options;
  // With two streams open, a third connection must be closed without a reply.
  options.maxClients = 2;
  Start(options);
  Client a(server->Port()), b(server->Port());
  ASSERT_EQ(a.OpenStream(), 200u);
  ASSERT_EQ(b.OpenStream(), 200u);
  // Reading each first event makes sure both streams are up before the third client connects.
  a.NextEvent();
  b.NextEvent();
  Client c(server->Port());
  EXPECT_TRUE(c.ClosedSilently());
}

TEST_F(ServerTest, ASlowClientIsLetGo) {
  farend::ServerOptions options;
  options.clientTime = std::chrono::milliseconds(300);
  Start(options);
  Client slow(server->Port());
  slow.SendRaw("GET /" + kToken + "/ HTTP/1.1\r\n");  // and nothing more
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(slow.ClosedSilently());
  // The close may come no sooner than 250 ms, just under the 300 ms given.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  // Letting the slow client go must leave the server answering new ones.
  Client next(server->Port());
  EXPECT_EQ(next.Get(Path("")).status, 200u);
}

// A client may take an hour here: Stop returns only because it lets go of
// connections that are no stream at once, and would hang without.
TEST_F(ServerTest, StopLetsGoAtOnceOfConnectionsThatAreNoStream) {
  farend::ServerOptions options;
  options.clientTime = std::chrono::hours(1);
  Start(options);
  // idle sends nothing, partial sends a request line without its end, and watcher opens the
  // stream.
  Client idle(server->Port()), partial(server->Port()), watcher(server->Port());
  partial.SendRaw("GET /" + kToken + "/ HTTP/1.1\r\n");
  ASSERT_EQ(watcher.OpenStream(), 200u);  // accepted after the two before it
  // The first event shows the stream is up before the end is fed and Stop is called.
  watcher.NextEvent();
  feed.ScanOver("");
  server->Stop();
  // Both connections that are no stream must be closed with no reply.
  EXPECT_TRUE(idle.ClosedSilently());
  EXPECT_TRUE(partial.ClosedSilently());
  std::string event, last;
  while (!(event = watcher.NextEvent()).empty()) last = event;
  EXPECT_NE(last.find("\"over\":true"), std::string::npos)
      << "the stream still gets the last state";
}

TEST_F(ServerTest, ATakenPortGivesTheNextFreeOne) {
  net::io_context ioc;
  // Holding a loopback port open forces the server off the port it asks for.
  tcp::acceptor taken(ioc, {net::ip::make_address("127.0.0.1"), 0});
  const unsigned short port = taken.local_endpoint().port();
  farend::ServerOptions options;
  options.address = "127.0.0.1";
  options.port = port;
  options.token = kToken;
  farend::Server next(feed, options);
  next.Start();
  // The server must move on to a higher port rather than fail.
  EXPECT_GT(next.Port(), port);
  Client client(next.Port());
  EXPECT_EQ(client.Get(Path("")).status, 200u);
}

}  // namespace
