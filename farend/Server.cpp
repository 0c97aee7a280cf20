/*
 * Serves the far-end page, its event stream and the sound files over HTTP on a thread of its own.
 * Start binds a port and runs one io_context that accepts connections as Sessions. Each Session
 * answers one request and closes, or becomes an event stream listed in Impl. When the window
 * publishes a state, the feed's wake posts Broadcast, which turns the feed's current state into a
 * shared event string offered to every stream. Stop posts a final state, closes the acceptor and
 * every connection that is not a stream, and joins the thread once the streams have drained.
 */
#include "farend/Server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fstream>
#include <list>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "farend/Page.h"

namespace farend {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// Far more than any request of the page's takes; a longer one is refused.
constexpr std::size_t kHeaderLimit = 4096;
// The spoken numbers are a second or two of sound.
constexpr std::uintmax_t kSoundLimit = 16u << 20;

// OR-ing each byte's difference makes the time taken independent of where the strings differ; only
// a length mismatch returns early.
bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// "0".."255" written as the window writes them; anything else is no wire.
bool WireName(std::string_view text, unsigned& wire) {
  // Leading zeros such as "07" are rejected, so each wire has one name. Three digits cannot exceed
  // 999, so the loop cannot overflow, and "256" fails the range check below.
  if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 255) return false;
  wire = value;
  return true;
}

// The blank line ends one server-sent event.
std::string Event(const std::string& json) { return "data: " + json + "\n\n"; }

}  // namespace

// After Start, these members are touched only by handlers run on the single io_context thread.
// Other threads reach them only by posting.
struct Server::Impl {
  Impl(StateFeed& f, ServerOptions o) : feed(f), options(std::move(o)) {}

  void Accept();
  void Broadcast();
  void SendState();
  void KeepAlive();

  StateFeed& feed;
  ServerOptions options;
  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  net::steady_timer keepAliveTimer{ioc};
  net::steady_timer sendTimer{ioc};
  bool sendWaiting = false;  // the interval since the last sending is not over
  bool changed = false;      // and something changed in it
  std::thread thread;
  unsigned short port = 0;
  std::size_t clients = 0;  // the server's thread alone
  // The event streams; a stream's session lives as long as it is listed.
  std::list<std::shared_ptr<Session>> streams;
  // Every connection, each listing itself while it lives: the ones that are
  // no stream are let go at once when the server stops, or an idle one (a
  // browser opens a spare connection ahead of need) would hold the program's
  // end for as long as a client may take.
  std::list<Session*> sessions;
  // The newest state event, shared by every stream so one string serves all writers. A stream that
  // just opened is sent this first.
  std::shared_ptr<const std::string> lastEvent;
  // Once set, a stream with nothing pending closes instead of idling, and the timers stop
  // re-arming.
  bool stopping = false;
};

// One connection: one request, one answer, then closed; or an event stream
// until either end goes.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // The session lists itself and counts toward maxClients. The destructor undoes both when the
  // last shared_ptr, held by a pending handler or by `streams`, goes.
  Session(Server::Impl& server, tcp::socket socket)
      : server_(server),
        stream_(std::move(socket)),
        listed_(server_.sessions.insert(server_.sessions.end(), this)) {
    ++server_.clients;
  }
  ~Session() {
    --server_.clients;
    server_.sessions.erase(listed_);
  }

  // A fresh parser is made per request. A body limit of 0 refuses any request body as too large,
  // and the deadline covers the whole header read.
  void Start() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(0);
    stream_.expires_after(server_.options.clientTime);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRequest(ec); });
  }

  // The latest state for the event stream; one written at a time, and a
  // newer one replaces a waiting one. None only nudges a stream that the
  // server is closing.
  void Offer(std::shared_ptr<const std::string> event) {
    // A null event keeps whatever is pending. It only starts WriteNext, which closes the stream
    // once it is stopping and has nothing left to send.
    if (event) pending_ = std::move(event);
    if (!writing_) WriteNext();
  }

  bool Closed() const { return closed_; }
  bool Streaming() const { return streaming_; }

  // `closed_` lets SendState and the keep-alive drop the session from `streams`.
  void Close() {
    closed_ = true;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

 private:
  void OnRequest(beast::error_code ec) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      return Refuse(http::status::request_header_fields_too_large);
    }
    if (ec == http::error::body_limit) return Refuse(http::status::payload_too_large);
    // These mean the client left or timed out, so nothing is answered.
    if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == net::error::eof ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset) {
      return Close();
    }
    if (ec) return Refuse(http::status::bad_request);
    Route(parser_->get());
  }

  void Route(const http::request<http::empty_body>& request) {
    const bool head = request.method() == http::verb::head;
    if (request.method() != http::verb::get && !head) {
      return Refuse(http::status::method_not_allowed);
    }
    const std::string_view target(request.target().data(), request.target().size());
    const std::string& token = server_.options.token;
    // The size check comes first, so the substr and the index past the token stay in range. A
    // wrong token gets the same 404 as an unknown path.
    if (target.size() < token.size() + 2 || target[0] != '/' ||
        !SameSecret(target.substr(1, token.size()), token) || target[token.size() + 1] != '/') {
      return Refuse(http::status::not_found);
    }
    // With token "abc", the target "/abc/events" leaves `rest` as "events".
    const std::string_view rest = target.substr(token.size() + 2);
    if (rest.empty()) return Send(head, "text/html; charset=utf-8", std::string(kPage));
    if (rest == "events") return StartStream(head);
    constexpr std::string_view kSound = "sound/", kWav = ".wav";
    unsigned wire = 0;
    // "sound/12.wav" gives wire 12. "sound/012.wav" and any name with other characters fail
    // WireName, so the file path is built only from a plain number.
    if (rest.starts_with(kSound) && rest.ends_with(kWav) &&
        WireName(rest.substr(kSound.size(), rest.size() - kSound.size() - kWav.size()), wire)) {
      return SendSound(head, wire);
    }
    Refuse(http::status::not_found);
  }

  void SendSound(bool head, unsigned wire) {
    const std::filesystem::path file =
        server_.options.soundFolder / (std::to_string(wire) + ".wav");
    std::error_code ec;
    // A missing file, a non-regular file, a size error or an oversized file all answer 404.
    if (!std::filesystem::is_regular_file(file, ec)) return Refuse(http::status::not_found);
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kSoundLimit) return Refuse(http::status::not_found);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) return Refuse(http::status::not_found);
    Send(head, "audio/wav", bytes.str());
  }

  template <class Body>
  void Write(std::shared_ptr<http::response<Body>> response) {
    response->set(http::field::server, "wireprobe");
    response->set(http::field::cache_control, "no-store");
    response->keep_alive(false);
    stream_.expires_after(server_.options.clientTime);
    http::async_write(
        stream_, *response,
        [self = shared_from_this(), response](beast::error_code, std::size_t) { self->Finish(); });
  }

  // Closing with the rest of a refused request unread would reset the
  // connection under the answer: the client's side goes first.
  void Finish() {
    // The session reads and discards until end of file, an error or the deadline, then closes;
    // each read re-arms the deadline.
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(server_.options.clientTime);
    stream_.async_read_some(net::buffer(drain_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->Close();
                              self->Finish();
                            });
  }

  void Refuse(http::status status) {
    // Beast writes HTTP/1.1 as version 11.
    auto response = std::make_shared<http::response<http::empty_body>>(status, 11);
    response->content_length(0);
    Write(response);
  }

  void Send(bool head, const char* type, std::string body) {
    // HEAD gets GET's headers, including the length the body would have, but no body.
    if (head) {
      auto response = std::make_shared<http::response<http::empty_body>>(http::status::ok, 11);
      response->set(http::field::content_type, type);
      response->content_length(body.size());
      return Write(response);
    }
    auto response = std::make_shared<http::response<http::string_body>>(http::status::ok, 11);
    response->set(http::field::content_type, type);
    response->body() = std::move(body);
    response->prepare_payload();
    Write(response);
  }

  // Only the header goes through Beast, with no content length. Events follow as raw bytes, and
  // the stream ends when either side closes.
  void StartStream(bool head) {
    streaming_ = true;
    header_.emplace(http::status::ok, 11);
    header_->set(http::field::server, "wireprobe");
    header_->set(http::field::content_type, "text/event-stream; charset=utf-8");
    header_->set(http::field::cache_control, "no-store");
    header_->keep_alive(false);
    serializer_.emplace(*header_);
    stream_.expires_after(server_.options.clientTime);
    writing_ = true;
    http::async_write_header(stream_, *serializer_,
                             [self = shared_from_this(), head](beast::error_code ec, std::size_t) {
                               // The session joins `streams` only after its header is out. It then
                               // starts from lastEvent, so it begins with the current state.
                               self->writing_ = false;
                               if (ec || head) return self->Close();
                               self->server_.streams.push_back(self);
                               self->Offer(self->server_.lastEvent);
                             });
  }

  // `out_` keeps the bytes alive during the write. An Offer made meanwhile replaces `pending_`, so
  // three states arriving during a slow write send only the newest next.
  void WriteNext() {
    if (!pending_) {
      if (server_.stopping) Close();
      return;
    }
    out_ = std::move(pending_);
    pending_.reset();
    writing_ = true;
    stream_.expires_after(server_.options.clientTime);
    net::async_write(stream_, net::buffer(*out_),
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       self->writing_ = false;
                       if (ec) return self->Close();
                       self->WriteNext();
                     });
  }

  Server::Impl& server_;
  beast::tcp_stream stream_;
  // The buffer is capped at kHeaderLimit, so an overlong header can end as buffer_overflow, which
  // OnRequest maps to 431.
  beast::flat_buffer buffer_{kHeaderLimit};
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::optional<http::response<http::empty_body>> header_;
  std::optional<http::response_serializer<http::empty_body>> serializer_;
  std::shared_ptr<const std::string> out_, pending_;
  bool writing_ = false;
  bool closed_ = false;
  bool streaming_ = false;
  std::list<Session*>::iterator listed_;
  char drain_[1024];
};

// An accept error while the acceptor is open is skipped, and accepting goes on. Once Stop closes
// the acceptor, the loop ends. Connections over maxClients are closed without an answer.
void Server::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (!acceptor.is_open()) return;
    } else if (clients >= options.maxClients) {
      beast::error_code ignored;
      socket.close(ignored);
    } else {
      std::make_shared<Session>(*this, std::move(socket))->Start();
    }
    Accept();
  });
}

// The first change is sent at once, then at most once per sendInterval. With 20 ms, a change at 0
// is sent, and changes at 5 and 10 ms go out together as the state read at 20 ms.
void Server::Impl::Broadcast() {
  if (sendWaiting) {
    changed = true;
    return;
  }
  SendState();
  sendWaiting = true;
  sendTimer.expires_after(options.sendInterval);
  sendTimer.async_wait([this](beast::error_code ec) {
    sendWaiting = false;
    // Stop's cancel arrives here as an error, so nothing is resent.
    if (ec || stopping || !changed) return;
    changed = false;
    Broadcast();
  });
}

// The state is read whole from the feed rather than built from changes. Closed streams are dropped
// before offering.
void Server::Impl::SendState() {
  lastEvent = std::make_shared<const std::string>(Event(ToJson(feed.Read())));
  streams.remove_if([](const auto& session) { return session->Closed(); });
  for (const auto& session : std::list(streams)) session->Offer(lastEvent);
}

// The timer re-arms after each ping. The default of 5 s stays well inside the page's 15-second
// watchdog.
void Server::Impl::KeepAlive() {
  keepAliveTimer.expires_after(options.keepAlive);
  keepAliveTimer.async_wait([this](beast::error_code ec) {
    if (ec || stopping) return;
    // An event, not a comment: the page's script sees only events.
    auto comment = std::make_shared<const std::string>("event: ping\ndata: 1\n\n");
    streams.remove_if([](const auto& session) { return session->Closed(); });
    for (const auto& session : std::list(streams)) session->Offer(comment);
    KeepAlive();
  });
}

Server::Server(StateFeed& feed, ServerOptions options)
    : impl_(std::make_unique<Impl>(feed, std::move(options))) {}

// Stop returns at once if Start never made the thread, or if Stop has already run.
Server::~Server() { Stop(); }

void Server::Start() {
  Impl& s = *impl_;
  const auto address = net::ip::make_address(s.options.address);
  beast::error_code ec;
  // For example, from 8057 with 32 tries the loop covers 8057 to 8089, never past 65535. Only
  // address-in-use and access-denied move on to the next port; any other error stops the search.
  for (unsigned i = 0; i <= s.options.portsToTry && s.options.port + i <= 65535; ++i) {
    const auto port = static_cast<unsigned short>(s.options.port + i);
    s.acceptor.close(ec);
    s.acceptor.open(address.is_v6() ? tcp::v6() : tcp::v4(), ec);
    if (ec) break;
    s.acceptor.bind({address, port}, ec);
    if (ec == net::error::address_in_use || ec == net::error::access_denied) continue;
    if (ec) break;
    s.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) break;
    s.port = s.acceptor.local_endpoint().port();
    break;
  }
  // `port` stays 0 unless listen succeeded.
  if (s.port == 0) {
    throw std::runtime_error("no free port from " + std::to_string(s.options.port) +
                             (ec ? ": " + ec.message() : std::string()));
  }
  // Set before the thread starts, so even the first stream has a state to send.
  s.lastEvent = std::make_shared<const std::string>(Event(ToJson(s.feed.Read())));
  // The wake only posts, so the thread that publishes never touches server state; Broadcast runs
  // on the server thread.
  s.feed.SetWake([&s] { net::post(s.ioc, [&s] { s.Broadcast(); }); });
  s.Accept();
  s.KeepAlive();
  // run returns once the acceptor is closed, the timers are cancelled and every session has ended,
  // which is what lets Stop's join finish.
  s.thread = std::thread([&s] { s.ioc.run(); });
}

unsigned short Server::Port() const { return impl_->port; }

void Server::Stop() {
  Impl& s = *impl_;
  if (!s.thread.joinable()) return;
  // The wake is cleared first, so no Broadcast is posted after the final state.
  s.feed.SetWake(nullptr);
  net::post(s.ioc, [&s] {
    s.stopping = true;
    s.SendState();
    s.sendTimer.cancel();
    beast::error_code ignored;
    s.acceptor.close(ignored);
    s.keepAliveTimer.cancel();
    // Each stream closes once the last state is out (WriteNext).
    for (const auto& session : std::list(s.streams)) session->Offer(nullptr);
    s.streams.clear();
    // Idle connections close at once. Streams close themselves in WriteNext once their final state
    // is written.
    for (Session* session : std::list(s.sessions)) {
      if (!session->Streaming()) session->Close();
    }
  });
  s.thread.join();
}

}  // namespace farend
