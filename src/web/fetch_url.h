#pragma once
// The station's one entry into web access: a request carried out on a worker thread under a
// time limit, while the calling (GUI) thread keeps dispatching window events. Texts are code
// page 936 bytes.

#include <optional>
#include <string>

namespace selvana::web
{

// Once at program start, before any thread.
void initWebAccess();

// Requests `url` and returns the response body, converted when `bodyEncoding` is 1 (UTF-8) or
// 2 (Big5, traditional characters simplified); the fixed time-out text when the limit
// (`timeoutSeconds`, 60 when omitted) passes first; "" for a blank `url` or when nothing could
// be connected. A `url` without "http://" or "https://" gets "http://" in front, in the
// caller's variable too. `method` 1 is POST, any other value GET. The outputs are written only
// after a finished exchange, and only when given. An abandoned exchange never touches the
// caller's memory again and its late result is dropped.
std::string fetchUrl(std::string &url, int method = 0, const std::string &proxy = {},
                     const std::string &headers = {}, const std::string &body = {},
                     const std::string &cookies = {}, std::optional<int> timeoutSeconds = {},
                     std::string *responseHeaders = nullptr, int bodyEncoding = 0,
                     std::string *responseCookies = nullptr,
                     std::optional<bool> allowRedirect = {});

// The time-out text, as its code page 936 bytes.
std::string timeoutText();

// The start-up hit at the studio's statistics counter `url` ("统计地址" of the settings, read by
// the caller; no exchange at all when it is ""); the answer is discarded. Waits at most
// `statisticsHitWaitMs` for it while dispatching window events; an exchange still going on then
// continues in the background until its 60 s limit or stopWebWorkers, whichever comes first.
void sendStatisticsHit(std::string url);
inline constexpr int statisticsHitWaitMs = 3000;
// At exit: every exchange, in the background or still awaited, is told to stop at its next
// progress check (about once a second while nothing arrives), and its worker is joined. Waits
// at most `limitMs`; true when no worker is left. An awaited exchange that is stopped gives "".
inline constexpr int webWorkersStopLimitMs = 3000;
bool stopWebWorkers(int limitMs = webWorkersStopLimitMs);

// Worker threads still running, abandoned ones included (for tests and orderly shutdowns).
int webWorkersRunning();

} // namespace selvana::web
