// Input: a request head as a client could send it. Parsing gives a verdict
// and, when it reads, a path, query and headers that the page's language
// choice and escaping take without trouble.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/http/HttpServer.h"
#include "server/http/OperatorSite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  RedzoneServer::Http::Request request;
  if (RedzoneServer::Http::ParseRequestHead(head, request) != RedzoneServer::Http::HeadResult::Bad) {
    (void)RedzoneServer::Http::ChooseLanguage(request.Header("accept-language"), request.Query("lang"));
    (void)RedzoneServer::Http::HtmlEscape(request.path);
  }
  (void)RedzoneServer::Http::ChooseLanguage(std::string(head), "");
  return 0;
}
