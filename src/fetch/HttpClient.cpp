#include "fetch/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

namespace quelbo::fetch {

namespace {

// curl_global_init runs once per process, whichever thread gets here first. Every constructor
// reaches it through CheckServiceUrl before it calls curl_easy_init.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string s) {
  // The unsigned char cast keeps bytes above 127 from reaching tolower as negative values. Only
  // ASCII letters change.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool IsLoopback(std::string host) {
  host = Lower(host);
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 written as four decimal parts
  int parts = 0, value = -1;
  // Running up to i == size lets the last part close like the others, without a trailing dot.
  for (size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      // value stays -1 for an empty part, so "127..0.1" or a trailing dot is refused here.
      if (value < 0 || value > 255) return false;
      if (parts == 0 && value != 127) return false;
      ++parts;
      value = -1;
    } else if (host[i] >= '0' && host[i] <= '9') {
      value = (value < 0 ? 0 : value * 10) + (host[i] - '0');
      // The cap at 999 keeps a long run of digits from overflowing int before the 255 check sees
      // it.
      if (value > 999) return false;
    } else {
      return false;
    }
  }
  return parts == 4;
}

// user points at the response and the body limit. Returning 0 makes libcurl stop with a write
// error, which Get reports as TooLarge. A chunk that would go past the limit is dropped whole, so
// the body never exceeds it.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<std::pair<HttpResponse*, size_t>*>(user);
  const size_t n = size * count;
  if (r->first->body.size() + n > r->second) {
    r->first->failure = HttpResponse::Failure::TooLarge;
    return 0;  // ends the transfer
  }
  r->first->body.append(data, n);
  return n;
}

// Called once per header line, status line included. The line still carries its CRLF, where
// from_chars stops.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<HttpResponse*>(user);
  const size_t n = size * count;
  const std::string line(data, n);
  const size_t colon = line.find(':');
  // The header name is compared without case. Only whole seconds are taken, so an HTTP-date or a
  // negative number leaves retryAfter as it was.
  if (colon != std::string::npos && Lower(line.substr(0, colon)) == "retry-after") {
    size_t p = colon + 1;
    while (p < line.size() && line[p] == ' ') ++p;
    long seconds = 0;
    const auto [end, ec] = std::from_chars(line.data() + p, line.data() + line.size(), seconds);
    if (ec == std::errc() && end != line.data() + p && seconds >= 0) r->retryAfter = static_cast<double>(seconds);
  }
  // A status line starts a fresh header set (after a 100 Continue, say), so a Retry-After from an
  // earlier answer is dropped.
  if (line.rfind("HTTP/", 0) == 0) r->retryAfter = -1;  // a new answer's headers begin
  return n;
}

}  // namespace

void CheckServiceUrl(const std::string& url) {
  GlobalInit();
  CURLU* u = curl_url();
  if (!u) throw UrlError("アドレスを確かめられません");
  char* scheme = nullptr;
  char* host = nullptr;
  const bool parsed = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK;
  // Both values are copied before curl_free and curl_url_cleanup release them. curl_free ignores
  // null, so a parse that stopped early needs no separate path.
  const std::string s = parsed ? Lower(scheme) : "", h = parsed ? host : "";
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(u);
  if (!parsed) throw UrlError(url + ": アドレスとして読めません");
  // Any other scheme, such as ftp or file, falls through to the last throw.
  if (s == "https") return;
  if (s == "http" && IsLoopback(h)) return;
  if (s == "http") throw UrlError(url + ": 暗号化されない http:// はこのコンピューター自身 (127.0.0.1) にしか使えません。https:// を指定してください");
  throw UrlError(url + ": https:// のアドレスではありません");
}

// Holds the base without trailing slashes, the ready key header line, the limits and the one easy
// handle that every Get reuses.
struct HttpClient::Impl {
  std::string base;
  std::string keyHeader;
  HttpLimits limits;
  CURL* curl = nullptr;
  ~Impl() {
    if (curl) curl_easy_cleanup(curl);
    // The header text is overwritten with zero bytes before the string frees it, so the key does
    // not linger in that buffer.
    std::fill(keyHeader.begin(), keyHeader.end(), '\0');
  }
};

HttpClient::HttpClient(const std::string& baseUrl, const std::string& apiKey, HttpLimits limits)
    : impl_(std::make_unique<Impl>()) {
  // Checking first means a refused address throws UrlError before any handle exists.
  CheckServiceUrl(baseUrl);
  impl_->base = baseUrl;
  while (!impl_->base.empty() && impl_->base.back() == '/') impl_->base.pop_back();
  impl_->keyHeader = "x-api-key: " + apiKey;
  impl_->limits = limits;
  // If this throws, Impl's destructor sees a null handle and skips cleanup.
  impl_->curl = curl_easy_init();
  if (!impl_->curl) throw std::runtime_error("通信の準備ができません");
}

HttpClient::~HttpClient() = default;

// Names go in as given, and only values are escaped. For example, {{"code","7203"},{"q","a b"}}
// appends "?code=7203&q=a%20b".
HttpResponse HttpClient::Get(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query) {
  CURL* c = impl_->curl;
  std::string url = impl_->base + path;
  char sep = '?';
  for (const auto& [name, value] : query) {
    char* escaped = curl_easy_escape(c, value.data(), static_cast<int>(value.size()));
    // If escaping fails, the name is still sent, with an empty value.
    url += sep + name + "=" + (escaped ? escaped : "");
    curl_free(escaped);
    sep = '&';
  }

  HttpResponse r;
  // r and sink live on this frame, so the pointers libcurl gets are only valid during the perform
  // below.
  std::pair<HttpResponse*, size_t> sink{&r, impl_->limits.maxBody};
  // Reset drops every option of the previous call, so each request starts from exactly the
  // settings below.
  curl_easy_reset(c);
  curl_slist* headers = curl_slist_append(nullptr, impl_->keyHeader.c_str());
  headers = curl_slist_append(headers, "Accept: application/json");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // only the configured address, whatever the environment says
  // Keeps libcurl from using signals for its timeouts, which matters when Get runs off the main
  // thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, impl_->limits.connectSeconds);
  // A transfer moving under 1 byte/s for stallSeconds ends with CURLE_OPERATION_TIMEDOUT. There is
  // no overall cap, so a steady large download may take as long as it needs.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, impl_->limits.stallSeconds);
  // The empty string asks for every encoding libcurl supports. OnBody sees decoded bytes, so
  // maxBody limits the decoded size.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "quelbo");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r);
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  const CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(headers);  // the key's copy in the list goes with it
  // The reused handle must not keep pointers to the freed list or to this frame's error buffer.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  // status stays 0 when no status line arrived.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  if (rc == CURLE_OK) return r;

  r.error = error[0] ? error : curl_easy_strerror(rc);
  // OnBody's TooLarge takes precedence over the write error libcurl reports for it.
  if (r.failure == HttpResponse::Failure::TooLarge) {
    r.error = "応答が大きすぎます";
    return r;
  }
  // Other failures drop any partial body, so a cut answer never comes back as data.
  r.body.clear();
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      r.failure = HttpResponse::Failure::Timeout;
      break;
    // Certificate and handshake failures are counted as Tls.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      r.failure = HttpResponse::Failure::Tls;
      break;
    // Resolve and connect failures, dropped connections and anything else count as Connection.
    default:
      r.failure = HttpResponse::Failure::Connection;
      break;
  }
  return r;
}

}  // namespace quelbo::fetch
