#pragma once
// One small HTTPS client for the data service: GET with the key header, verified TLS from the
// system's certificate store, plain HTTP only to the loopback address, no proxies, no redirects,
// and bounded waits for a connection and for a transfer that stalls.

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quelbo::fetch {

// The address is not one the client may talk to. The message is for the user.
class UrlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws UrlError unless `url` is https://HOST[...] or http:// to 127.0.0.0/8, ::1 or localhost.
void CheckServiceUrl(const std::string& url);

struct HttpResponse {
  enum class Failure {
    None,        // an answer came (any status)
    Connection,  // no connection, or it dropped before the answer was whole
    Timeout,     // no connection in time, or the transfer stalled
    Tls,         // the certificate or the TLS handshake does not verify: never retried
    TooLarge,    // the answer exceeds what any answer of the service can be
  };
  Failure failure = Failure::None;
  long status = 0;
  std::string body;
  double retryAfter = -1;  // seconds from a Retry-After header, -1 when none
  std::string error;       // what went wrong when `failure` is not None
};

struct HttpLimits {
  long connectSeconds = 20;
  long stallSeconds = 60;  // a transfer slower than 1 byte/s for this long is dropped
  size_t maxBody = 256u << 20;
};

class HttpClient {
 public:
  // `baseUrl` must pass CheckServiceUrl. The key goes into the x-api-key header only.
  HttpClient(const std::string& baseUrl, const std::string& apiKey, HttpLimits limits = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET baseUrl + path?query (the values are escaped).
  HttpResponse Get(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quelbo::fetch
