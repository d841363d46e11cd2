#pragma once
// The exchange worker: one HTTP or HTTPS request over libcurl, on a thread of its own. It reads
// the request record from the exchange stream, carries the exchange out and rewrites the stream
// from its start with the result record (see exchange_record.h). It touches nothing else.

#include <atomic>
#include <cstddef>
#include <string>

namespace selvana::web
{

class MemoryStream;

// The most of an answer's body kept, and of its header text: a server that sends more (a
// counter answering a gigabyte, or without end) has its transfer stopped there, and the
// exchange ends with what was kept, as an answer that broke off does.
inline constexpr size_t answerBytesLimit = size_t{1} << 20;

// Once per process, before any thread starts; later calls only tell again whether libcurl could
// be set up (without it every exchange fails as if nothing could be connected).
bool initHttpLibrary();

// The thread body. When `stopRequested` becomes true the transfer is aborted and nothing is
// written back: the caller has abandoned the exchange.
void runExchange(MemoryStream &stream, const std::atomic<bool> &stopRequested);

// Tests only: a certificate file to trust for HTTPS in addition to nothing else (the system's
// store is replaced). Empty: the system's store. Set it before any exchange starts.
void setTrustedCertificatesForTests(const std::string &path);

} // namespace selvana::web
